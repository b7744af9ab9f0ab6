#pragma once

#include "core/log_categories.h"
#include "core_export.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// A payment split: method key -> amount, in the order the cashier saw the methods.
using PaymentSplit = QList<QPair<QString, double>>;

/// The payment-method routines every screen that takes or pays money shares: the account's "cash" row, the
/// method list, the label of a split, the split dialog's field total and the booking of a paid amount into the
/// methods' running totals. Each caller brings its own sign and its own cleaning of amounts, and the backend client the
/// booking goes to: a null client stands for "nobody signed in".
class CORVANTA_CORE_EXPORT PaymentSplitService
{
public:
    using CleanRule = std::function<double(double)>;

    /// Money coming in (a sale) is booked positive, money going out negative.
    enum Sign { MoneyIn = 1, MoneyOut = -1 };

    /// The signed-in account id of the client, empty without one.
    static QString accountId(backend::SupabaseClient* client);

    /// Makes sure the account has its "cash" row. Failures are logged in `category`, never raised.
    static QCoro::Task<> ensureCashRow(backend::SupabaseClient* client, QString accountId,
                                       LogCategory category = &lcCheckout);
    /// `get_client_payment_methods`; raises a backend error, or std::runtime_error when the answer is not a list.
    static QCoro::Task<QList<QVariantMap>> fetchMethods(backend::SupabaseClient* client);
    /// ensureCashRow, then fetchMethods. Without a signed-in user: nothing. A failed list load is logged after
    /// `errorPrefix`, in the caller's `category`, and answers nothing, so the caller keeps its old list.
    static QCoro::Task<std::optional<QList<QVariantMap>>>
    loadMethods(backend::SupabaseClient* client,
                QString errorPrefix = QStringLiteral("Payment method RPC load error: "),
                LogCategory category = &lcCheckout);

    /// "Multiple" for two or more amounts above 0; for one, the listed method's name (its key when the method is
    /// not listed or has no name); "Cash" for none.
    static QString label(const PaymentSplit& split, const QList<QVariantMap>& methods);

    /// The split dialog's total: each text trimmed and read (0 when it is not a number), cleaned, added, the
    /// running sum cleaned after each addition and once more at the end.
    static double fieldTotal(const QStringList& texts, const CleanRule& clean);

    /// The amount of `key` in the split; nothing when absent.
    static std::optional<double> amountOf(const PaymentSplit& split, const QString& key);

    /// The split as a JSON object text (key -> number), and back; a text that is not a JSON object raises
    /// std::runtime_error. Amounts read back are cleaned.
    static QString toJson(const PaymentSplit& split);
    static PaymentSplit fromJson(const QString& text, const CleanRule& clean);

    /// Which methods of a booking an earlier attempt already booked, and where each new booking is recorded: a
    /// booking retried after a failure then books every method once.
    struct BookingLedger
    {
        std::function<bool(const QString& key)> isBooked;
        /// Called after the backend took the method's amount, before the next method is booked.
        std::function<void(const QString& key)> markBooked;
        /// The idempotency key sent with the method's booking, when the caller keeps them; called just before
        /// the booking is sent.
        std::function<QString(const QString& key)> idempotencyKey;
        /// The caller's log category, where the booking's lines go (money's when none is given). A ledger that
        /// keeps steps logs each method's booking as its step; the booking logs only what it decides.
        std::function<const QLoggingCategory&()> logCategory;
    };

    /// Books a paid amount into the methods' running totals with `increment_client_payment_method`.
    /// paid = paidText read as a number (paidAmount when it does not read), cleaned, lowered to `cap` when one is
    /// given; nothing is booked when it is not above 0 or nobody is signed in. The split's entries (keys trimmed,
    /// blank keys and amounts not above 0 dropped) are booked in order when they add up to paid; otherwise the
    /// whole paid amount is booked as "cash". Every amount is multiplied by `sign`. The date texts come from
    /// `dateTime` (local time). Calls run one after another; the first failure is raised and stops the booking.
    /// Methods the ledger knows as booked are skipped.
    static QCoro::Task<> book(backend::SupabaseClient* client, QString paidText, double paidAmount, PaymentSplit split,
                              QDateTime dateTime, Sign sign, CleanRule clean, std::optional<double> cap = std::nullopt,
                              BookingLedger ledger = {});

    /// Books the split's entries as they stand with `increment_client_payment_method`: keys trimmed, amounts
    /// cleaned by `clean`, only keys that are not blank with an amount above 0, each amount times `sign`, the date
    /// texts from `day`. No cash fallback: an empty split books nothing. Nothing is booked without a signed-in user.
    /// Calls run one after another; the first failure is raised and stops the booking. Methods the ledger knows as
    /// booked are skipped.
    static QCoro::Task<> bookEntries(backend::SupabaseClient* client, PaymentSplit split, QDate day, Sign sign,
                                     CleanRule clean, BookingLedger ledger = {});
    /// The entries bookEntries books, unsigned, in order.
    static PaymentSplit entriesToBook(const PaymentSplit& split, const CleanRule& clean);

private:
    /// Books prepared entries (already cleaned and signed) one after another.
    static QCoro::Task<> sendBookings(backend::SupabaseClient* client, PaymentSplit booking, QDate day,
                                      BookingLedger ledger);

    /// What a paid amount is booked as: the split's entries (keys trimmed, blank keys and amounts not above 0
    /// dropped) when they add up to paid, otherwise the whole paid amount as "cash".
    static PaymentSplit bookingsFor(double paid, const PaymentSplit& split, const CleanRule& clean,
                                    const QLoggingCategory& category);
};
