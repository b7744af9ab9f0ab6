#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class Preferences;

/// The open memo's lines in `memo_draft`: their totals and the change and removal of one line, which give the
/// line's stock difference back to the backend with `process_sell_transaction_update`.
class CORVANTA_CORE_EXPORT MemoLines
{
public:
    struct Totals
    {
        double subTotal = 0;
        double totalBuy = 0;
        double totalMrp = 0;
        double totalCharged = 0;
    };

    /// A line change: the procedure's parameters and the row's new values.
    struct Change
    {
        QJsonObject params;
        QVariantMap values;
    };

    /// A value read through its text; 0 when missing or not a number. Not cleaned.
    static double number(const QVariant& value);
    /// All rows in the table's natural order. Raises SqliteError.
    static QList<QVariantMap> readAll();
    /// Cleaned sums of `tp`, `bby`, `bmp` and `csp`, each value cleaned before it is added.
    static Totals totals(const QList<QVariantMap>& rows);

    /// A typed quantity the editor accepts: a number above 0.
    static std::optional<double> acceptQuantity(const QString& text);
    /// The change of `line` to quantity q and charge c; nothing when no difference is left after cleaning.
    static std::optional<Change> change(const QVariantMap& line, double q, double c);
    /// The parameters that give the whole line back.
    static QJsonObject removal(const QVariantMap& line);

    /// True while the open memo is built with MEMO ONLY: its lines took nothing off the stock.
    static bool isMemoOnly(const Preferences& preferences);

    /// Sends the change to `client` (unless the memo is memo-only) and writes the row. Nothing for no difference.
    /// Raises the backend's or the store's error, and fails without a client when the change is to be sent; the row
    /// is only written after the backend accepted the change. Both must outlive the call.
    static QCoro::Task<bool> applyChange(backend::SupabaseClient* client, const Preferences* preferences,
                                         QVariantMap line, double q, double c);
    /// Gives the line back (unless the memo is memo-only) and deletes its rows. Raises like applyChange.
    static QCoro::Task<> applyRemoval(backend::SupabaseClient* client, const Preferences* preferences,
                                      QVariantMap line);

    /// The idempotency key of a line change: the line, the number of its changes so far plus one, and the change's
    /// old and new quantity and charge. A change repeated after a lost answer has the same key; a later change of
    /// the line, even back to earlier values, has another.
    static QString changeKey(const QVariantMap& line, double q, double c);
    static void ensureChangeTable();
    /// Drops the change counts of lines that are no longer on the memo (after a saved memo).
    static void forgetChangesOfRemovedLines();

    /// Every row in `id` order with the amount columns read as cleaned numbers (the save snapshot's copy).
    static QList<QVariantMap> storedRows();
    /// Puts rows taken by storedRows back in place of whatever the table holds.
    static void restoreRows(const QList<QVariantMap>& rows);
};
