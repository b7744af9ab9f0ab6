/*
 * Keeps the open memo's header fields under fixed preference keys. save writes them together, load
 * reads them back with defaults, and clear removes every key that keys() lists. The payment split
 * is stored as JSON text and decoded through PaymentSplitService, with its amounts cleaned by
 * Amounts::cleanSale.
 */
#include "counter/memo_draft_fields.h"

#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "shared/amounts.h"

#include <QDebug>

namespace {
const QString kName = QStringLiteral("memo_draft_customer_name");
const QString kMobile = QStringLiteral("memo_draft_customer_mobile");
const QString kDiscount = QStringLiteral("memo_draft_discount");
const QString kPaid = QStringLiteral("memo_draft_paid");
const QString kPreviousDue = QStringLiteral("memo_draft_previous_due");
const QString kCondition = QStringLiteral("memo_draft_condition");
const QString kMethods = QStringLiteral("memo_draft_payment_methods");
const QString kPaidPayable = QStringLiteral("memo_draft_paid_payable");
const QString kPaidTyped = QStringLiteral("memo_draft_paid_typed");
} // namespace

const QStringList& MemoDraftFields::keys()
{
    // Lists all nine keys, including the optional payable key, so clear removes each one.
    static const QStringList all { kName,      kMobile,  kDiscount,    kPaid,     kPreviousDue,
                                   kCondition, kMethods, kPaidPayable, kPaidTyped };
    return all;
}

void MemoDraftFields::save(Preferences& preferences, const Values& values)
{
    // One write for the whole memo: each write of the file is a sync to disk on the window's thread, and the Paid
    // is never kept apart from the payable it belongs to.
    QList<QPair<QString, QVariant>> kept {
        { kName, values.customerName },
        { kMobile, values.customerMobile },
        { kDiscount, values.discount },
        { kPaid, values.paid },
        { kPreviousDue, values.previousDue },
        { kCondition, values.condition },
        { kMethods, PaymentSplitService::toJson(values.split) },
        { kPaidTyped, values.paidTyped },
    };
    // Without a payable, the stale key is removed instead of written, so load then reads it as
    // absent.
    if (values.paidPayable)
        kept.append({ kPaidPayable, *values.paidPayable });
    else
        preferences.remove(kPaidPayable);
    preferences.setValues(kept);
}

MemoDraftFields::Values MemoDraftFields::load(const Preferences& prefs)
{
    Values v;
    v.customerName = prefs.stringOr(kName);
    v.customerMobile = prefs.stringOr(kMobile);
    v.discount = prefs.stringOr(kDiscount, QStringLiteral("0"));
    v.paid = prefs.stringOr(kPaid);
    v.previousDue = prefs.doubleOr(kPreviousDue, 0);
    v.condition = prefs.stringOr(kCondition, QStringLiteral("Condition (Tap to edit.)"));
    // Read as an optional, so a missing key stays absent instead of becoming 0.
    v.paidPayable = prefs.getDouble(kPaidPayable);
    v.paidTyped = prefs.boolOr(kPaidTyped, false);
    const QString split = prefs.stringOr(kMethods);
    // A blank split keeps the default split; a split that fails to decode is logged, and the
    // default stays.
    if (!split.trimmed().isEmpty()) {
        try {
            v.split = PaymentSplitService::fromJson(split, &Amounts::cleanSale);
        } catch (const std::exception& e) {
            qCDebug(lcCounter).noquote() << QStringLiteral("Payment method draft load error: ")
                    + QString::fromUtf8(e.what());
        }
    }
    return v;
}

void MemoDraftFields::clear(Preferences& preferences)
{
    preferences.removeAll(keys());
}

void MemoDraftFields::savePreviousDue(Preferences& preferences, double previousDue)
{
    // Writes only this key; the other saved fields stay as they were.
    preferences.setDouble(kPreviousDue, previousDue);
}

bool MemoDraftFields::memoHasLines()
{
    // LIMIT 1 stops at the first row; any row at all counts as lines.
    return !MemoDB::database().query(QStringLiteral("SELECT id FROM memo_draft LIMIT 1")).isEmpty();
}
