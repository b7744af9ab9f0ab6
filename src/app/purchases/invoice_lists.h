#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcorotask.h>

/// The reads of the purchase invoice lists: every invoice of the account (newest date first), the invoices of
/// one day (highest invoice id first) and those of one supplier (newest date first). Each row is a map of the
/// columns `won_uid`, `date`, `inv_id`, `cname` and `item_name`.
class CORVANTA_CORE_EXPORT InvoiceLists
{
public:
    enum class Kind { All, Today, Company };

    static QString columns() { return QStringLiteral("won_uid, date, inv_id, cname, item_name"); }

    /// The query of one list. `day` is used by Today, `companyName` (matched exactly) by Company. Rows of one
    /// date or invoice id keep the order they were saved in, newest first, so reading page after page never
    /// repeats or skips one.
    static backend::TableQuery query(backend::SupabaseClient& client, Kind kind, const QString& ownerUid,
                                     const QDate& day = {}, const QString& companyName = {});
    /// Every row of the list, past the server's row cap; throws the read's failure.
    static QCoro::Task<QList<QVariantMap>> read(backend::SupabaseClient& client, Kind kind, QString ownerUid,
                                                QDate day = {}, QString companyName = {});

    /// A column value as display text: nothing gives "", any other value its text without surrounding blanks.
    static QString text(const QVariant& value);
    /// "yyyy-MM-dd", the form of the `date` column.
    static QString dayText(const QDate& day);
};
