#pragma once

#include "core_export.h"

#include "counter/sale_entry.h"

#include <QVariantMap>

#include <qcorotask.h>

class CounterBackend;
class Preferences;

/// Writes one line onto the open memo: SALE through the backend, MEMO ONLY locally.
class CORVANTA_CORE_EXPORT CounterSale
{
public:
    /// `process_sell_transaction`, then the `memo_draft` insert. When the insert fails after the backend took
    /// the stock, the stock is given back with `process_sell_transaction_update` and the error says whether
    /// that worked: no stock is taken without a memo line. The memo's sale day is kept in `preferences`, which
    /// must outlive the call. Throws with the text to show.
    static QCoro::Task<QVariantMap> sell(CounterBackend* backend, Preferences* preferences, SaleEntryInput input,
                                         QString userName);
    /// The `memo_draft` insert of MEMO ONLY; throws on failure.
    static QVariantMap memoOnly(Preferences& preferences, const SaleEntryInput& input, const QString& userName);
};
