/*
 * Builds and runs the purchase invoice list reads on the cli_invoice table, always limited to the
 * owner's won_uid. query picks the filter and sort order from the Kind, and read fetches every
 * page through PagedRead. Each row then becomes a map keyed by the names in columns().
 */
#include "purchases/invoice_lists.h"

#include "backend/paged_read.h"
#include "backend/value_text.h"

#include <QJsonArray>
#include <QJsonObject>

backend::TableQuery InvoiceLists::query(backend::SupabaseClient& client, Kind kind, const QString& ownerUid,
                                        const QDate& day, const QString& companyName)
{
    backend::TableQuery q
        = client.from(QStringLiteral("cli_invoice")).select(columns()).eq(QStringLiteral("won_uid"), ownerUid);
    switch (kind) {
    case Kind::All:
        q.order(QStringLiteral("date"), false, false);
        break;
    case Kind::Today:
        q.eq(QStringLiteral("date"), dayText(day)).order(QStringLiteral("inv_id"), false, false);
        break;
    case Kind::Company:
        q.eq(QStringLiteral("cname"), companyName).order(QStringLiteral("date"), false, false);
        break;
    }
    // The row key last: the newest saved first within a date or an invoice id, and a stable order for paging.
    q.order(QStringLiteral("id"), false);
    return q;
}

QCoro::Task<QList<QVariantMap>> InvoiceLists::read(backend::SupabaseClient& client, Kind kind, QString ownerUid,
                                                   QDate day, QString companyName)
{
    const QJsonArray rows = co_await PagedRead::all(query(client, kind, ownerUid, day, companyName));
    QList<QVariantMap> out;
    out.reserve(rows.size());
    // The split relies on columns() separating names with exactly ", ".
    const QStringList names = columns().split(QStringLiteral(", "));
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        QVariantMap map;
        for (const QString& name : names)
            map.insert(name, row.value(name).toVariant());
        out.append(map);
    }
    co_return out;
}

QString InvoiceLists::text(const QVariant& value)
{
    // Invalid and null values give "" before any conversion to text.
    if (!value.isValid() || value.isNull())
        return {};
    return ValueText::of(value).trimmed();
}

QString InvoiceLists::dayText(const QDate& day)
{
    // Month and day are zero-padded to match the stored text, so eq() matches exactly.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}
