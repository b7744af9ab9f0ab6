#pragma once

#include "core_export.h"
#include "counter/checkout_memo.h"
#include "counter/memo_price.h"

#include <QJsonArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

class CheckoutSale;

/// The sums and texts of a saved sale, worked out the same way by every checkout step from the memo read once as
/// sales figures (CheckoutSale); figures are written as Amounts::recordText where they leave as text.
class CORVANTA_CORE_EXPORT CheckoutRules
{
public:
    using Settled = MemoPrice::Settled;

    /// The settled amounts (MemoPrice::settle) of the memo's snapshot.
    static Settled settle(const CheckoutMemo& memo);
    static const QString kNegativePayable;
    /// Why a memo may not be printed or saved yet, or nothing: it needs a line, a payable of at least 0, and a
    /// previous or current due needs the customer's mobile number to keep the due on record.
    static std::optional<QString> validationError(bool hasLines, double subTotal, double discount, double previousDue,
                                                  const QString& paidText, double paidAmount, const QString& mobile);

    /// Step 1 items: one per memo line.
    static QJsonArray sellHistoryItems(const CheckoutSale& sale);
    static QJsonArray sellHistoryItems(const CheckoutMemo& memo);
    /// Step 3 items: the lines with an item id, a name, a sale date and a quantity above 0.
    static QJsonArray itemTotalItems(const CheckoutSale& sale);
    static QJsonArray itemTotalItems(const CheckoutMemo& memo);
    /// The customer's due record: item lines, an empty line and the six totals.
    static QString customerRecordText(const CheckoutSale& sale);
    /// As above; the settled amounts are the memo's own.
    static QString customerRecordText(const CheckoutMemo& memo, const Settled& settled);
    /// The final memo items, one per stored row.
    static QVariantList finalMemoItems(const CheckoutSale& sale, const QString& memoIdText);
    /// Whether a refusal of `save_sell_history_and_memo` says that this memo is already stored: a unique violation
    /// (23505) of the memo's own key `sell_history_memo_key`. Any other refusal is a failure.
    static bool isMemoAlreadySaved(const QString& code, const QString& message);
    /// Tells one sale from another under the same memo number: lines, amounts, customer and split.
    static QString fingerprint(const CheckoutSale& sale);
    static QString fingerprint(const CheckoutMemo& memo);
};
