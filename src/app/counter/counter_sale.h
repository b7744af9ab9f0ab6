#pragma once

#include "core_export.h"

#include "counter/counter_services.h"
#include "counter/sale_entry.h"

#include <QVariantMap>

#include <qcorotask.h>

class CounterBackend;

/// Writes one line onto the open memo: SALE through the backend, MEMO ONLY locally.
class CORVANTA_CORE_EXPORT CounterSale
{
public:
    /// `process_sell_transaction`, then the `memo_draft` insert. When the insert fails after the backend took
    /// the stock, the stock is given back with `process_sell_transaction_update` and the error says whether
    /// that worked: no stock is taken without a memo line. The line's time and the memo's sale day come from the
    /// services' clock and preferences. Throws with the text to show.
    static QCoro::Task<QVariantMap> sell(CounterBackend* backend, CounterServices services, SaleEntryInput input,
                                         QString userName);
    /// The `memo_draft` insert of MEMO ONLY; throws on failure.
    static QVariantMap memoOnly(const CounterServices& services, const SaleEntryInput& input, const QString& userName);
};
