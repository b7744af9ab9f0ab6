#pragma once

#include "core_export.h"
#include "counter/memo_line.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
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

    /// All lines in the table's natural order. Raises SqliteError.
    static QList<MemoLine> readAll();
    /// Cleaned sums of `tp`, `bby`, `bmp` and `csp`, each value cleaned before it is added.
    static Totals totals(const QList<MemoLine>& lines);

    /// A typed quantity the editor accepts: a number above 0.
    static std::optional<double> acceptQuantity(const QString& text);
    /// The change of `line` to quantity q and charge c; nothing when no difference is left after cleaning.
    static std::optional<Change> change(const MemoLine& line, double q, double c);
    /// The parameters that give the whole line back.
    static QJsonObject removal(const MemoLine& line);

    /// True while the open memo is built with MEMO ONLY: its lines took nothing off the stock.
    static bool isMemoOnly(const Preferences& preferences);

    /// Sends the change to `client` (unless the memo is memo-only) and writes the row. Nothing for no difference.
    /// A change that takes or gives back stock is a resumable operation of the line: its parameters, its key and
    /// the row's new values are captured on disk before the call, a call without an answer keeps them, and the
    /// next change or removal of the line (or the memo's save) first finishes it under the same key. The change is
    /// then made from the line as it is stored. Raises the backend's or the store's error, and fails without a
    /// client when the change is to be sent; the row is only written after the backend accepted the change. Both
    /// must outlive the call.
    static QCoro::Task<bool> applyChange(backend::SupabaseClient* client, const Preferences* preferences, MemoLine line,
                                         double q, double c);
    /// Gives the line back (unless the memo is memo-only) and deletes its row, as a resumable operation of the line
    /// like applyChange. Raises like applyChange.
    static QCoro::Task<> applyRemoval(backend::SupabaseClient* client, const Preferences* preferences, MemoLine line);
    /// Before the open memo is saved: finishes every change or removal of its lines that got no answer, so that the
    /// memo saves what the backend holds. True when one was finished (the lines are to be read again); raises when
    /// one still gets no answer.
    static QCoro::Task<bool> finishPending(backend::SupabaseClient* client);
    /// The changes and removals that went out without an answer, each as the cashier reads it ("Napa changed to
    /// x 5", "Napa removed").
    static QStringList unsettled(backend::SupabaseClient* client);
    /// At start-up: writes the rows of changes the backend answered but a killed program did not write. Changes
    /// still waiting for an answer are left to finishPending or the line's next change.
    static void finishInterrupted(backend::SupabaseClient* client, const QString& account);

    /// Every line in `id` order with its quantity and amounts cleaned (the save snapshot's copy).
    static QList<MemoLine> storedLines();
    /// Puts lines taken by storedLines back in place of whatever the table holds, each with its `id`.
    static void restoreLines(const QList<MemoLine>& lines);
};
