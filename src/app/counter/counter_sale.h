#pragma once

#include "core_export.h"

#include "counter/sale_entry.h"

#include <qcorotask.h>

#include <optional>
#include <stdexcept>

class CounterBackend;
struct CounterServices;
class Preferences;

/// Writes one line onto the open memo: SALE through the backend, MEMO ONLY locally.
///
/// A sale takes stock, so it is a resumable operation of the account: the line's values and its id (which
/// keys the stock step) are captured on disk before the call. A sale whose call got no answer stays
/// unfinished; the next SALE finishes it with what it captured under the same key, whatever the dialog now
/// holds, and puts its line on the memo. Only a refusal frees it. No stock is taken twice, and none without
/// a memo line.
class CORVANTA_CORE_EXPORT CounterSale
{
public:
    /// SALE finished an earlier sale instead of the one in the dialog: the earlier line is on the memo, the one in
    /// the dialog was not sent. Its text names the earlier line and its quantity.
    class CORVANTA_CORE_EXPORT EarlierSaleFinished : public std::runtime_error
    {
    public:
        EarlierSaleFinished(const QString& line, const QString& qty);
    };

    /// `process_sell_transaction`, then the `memo_draft` insert. When the insert fails after the backend took
    /// the stock, the stock is given back with `process_sell_transaction_update` and the error says whether
    /// that worked. The memo's sale day is kept in `preferences`, which must outlive the call. When an earlier
    /// sale is unfinished, it is finished instead and, unless it was this very sale, the call throws
    /// EarlierSaleFinished. Throws with the text to show.
    static QCoro::Task<MemoLine> sell(CounterBackend* backend, Preferences* preferences, SaleEntryInput input,
                                      QString userName);
    /// Before the open memo is saved: a sale whose call got no answer is finished with what it captured and its
    /// line put on the memo, so that the memo saves what the backend took. True when there was one; raises when it
    /// still gets no answer.
    static QCoro::Task<bool> finishPending(CounterBackend* backend, Preferences* preferences);
    /// The sale whose call got no answer, as the cashier reads it ("SALE of Napa (Tab) x 2"), or nothing.
    static std::optional<QString> unsettled(CounterBackend* backend);
    /// At start-up, before the memo is shown: a sale whose stock step was answered but whose line a killed
    /// program did not write gets its line now. Sales still waiting for an answer are left to the next SALE.
    static void finishInterrupted(const CounterServices& services);
    /// The `memo_draft` insert of MEMO ONLY; throws on failure.
    static MemoLine memoOnly(Preferences& preferences, const SaleEntryInput& input, const QString& userName);
};
