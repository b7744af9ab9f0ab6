#pragma once

#include "core_export.h"
#include "counter/checkout_memo.h"
#include "counter/memo_draft_fields.h"
#include "counter/memo_line.h"
#include "counter/memo_save_snapshot.h"
#include "printing/receipt_content.h"
#include "shared/payment_split_service.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class Preferences;
class QTimer;

/// The sale open on the counter, without any widget: its lines and totals, the discount, the paid amount, the
/// previous due and the customer, the payment split, the memo number and its reservation, the shop texts and the
/// memo's date and time. Every change ends with one changed().
///
/// The paid amount follows the payable whenever the cashier changes it (lines, discount, customer), is never shown
/// above the payable, and a discount never leaves the payable of the lines below 0. A Paid or split the cashier typed
/// stays as typed when only the customer's due moves behind the memo (read again at start-up or after the server
/// refused the memo for it): the Due takes the difference.
class CORVANTA_CORE_EXPORT OpenMemo : public QObject
{
    Q_OBJECT
public:
    static inline const QString kDefaultShopInfo = QStringLiteral("Shop Info,\nTap to edit.");
    static inline const QString kDefaultCondition = QStringLiteral("Condition (Tap to edit.)");
    static inline const QString kFound = QStringLiteral("Found");
    static inline const QString kNoCustomer = QStringLiteral("No customer found");

    /// The memo number is reserved on `client` for the account signed in there (none without a client); the
    /// reservation and the header fields are kept in `preferences`. Both must outlive the memo.
    OpenMemo(backend::SupabaseClient* client, Preferences& preferences, QObject* parent = nullptr);
    ~OpenMemo() override;

    /// How long after a new line the Paid that followed it is kept (see queueDraftFieldsSave).
    static constexpr int kDraftSaveDelayMs = 100;

    // --- lines and totals
    const QList<MemoLine>& lines() const { return m_lines; }
    bool hasLines() const { return !m_lines.isEmpty(); }
    double subTotal() const { return m_subTotal; }
    double totalBuy() const { return m_totalBuy; }
    double totalMrp() const { return m_totalMrp; }
    double totalCharged() const { return m_totalCharged; }
    /// Takes the lines read from `memo_draft`: the totals follow, a discount above the new sub total is lowered to
    /// it (true then), an empty memo drops its split, and an empty Paid starts at the payable.
    bool setLines(const QList<MemoLine>& lines);
    /// Takes a line off the list shown until the store answers.
    void dropLine(const QString& historyId);

    // --- discount
    double discountAmount() const { return m_discountAmount; }
    /// The discount input's text.
    QString discountText() const { return m_discountText; }
    /// "4.94%" while the sub total and the discount are above 0.
    QString percentText() const { return m_percentText; }
    /// A typed discount; a discount above the sub total is refused (false) and the text goes back to the last
    /// accepted one.
    bool editDiscount(const QString& text);
    /// The discount input lost the focus with `text` in it: the text is read as the discount, lowered to the sub
    /// total, and written back as a number.
    void finishDiscount(const QString& text);
    /// floor(sub total x percent / 100).
    void setDiscountPercent(int percent);

    // --- paid, payable, due
    double paidAmount() const;
    QString paidText() const { return m_paidText; }
    double previousDue() const;
    double payable() const;
    double due() const;
    /// A typed paid amount: lowered to the payable, taken as cash.
    void editPaid(const QString& text);
    /// True while the Paid (or the split it totals) is the cashier's own, not one the memo filled in from the
    /// payable.
    bool isPaidTyped() const { return m_paidTyped; }

    // --- customer
    QString customerName() const { return m_customerName; }
    QString customerMobile() const { return m_customerMobile; }
    /// "Found", "No customer found" or empty.
    QString customerStatus() const { return m_customerStatus; }
    void setCustomerName(const QString& name);
    void setCustomerMobile(const QString& mobile);
    /// The mobile number was emptied: no customer, no previous due.
    void clearCustomer();
    /// The answer of a customer lookup: the customer's name and due, or none (failed or unknown).
    void applyCustomer(const std::optional<QString>& name, double due);
    /// What reading the customer's due again did to the memo.
    struct DueReadAgain
    {
        double before = 0;
        double after = 0;
        /// The Paid the cashier typed stayed (lowered only where the payable fell below it).
        bool paidKept = false;
        /// The typed Paid stood above the new payable and was lowered to it.
        bool paidLowered = false;
        double paid = 0;
        double due = 0;
        bool moved() const { return before != after; }
        /// The cashier's notice: what moved, and what Paid and Due are now ("The customer's due changed from 500.00
        /// to 450.00 on another computer. Paid stays 100.00; Due is now 351.20.").
        QString text() const;
    };
    /// The customer of the memo looked up again (at start-up, or after the server refused the memo because the due
    /// had moved): the name stays when none is found, and an answer (`answered`) keeps the new previous due. Nothing
    /// the cashier typed moves with it: a typed Paid and its split stay, lowered only to a payable below them.
    DueReadAgain applyKeptCustomer(const std::optional<QString>& name, double due, bool answered);
    void setCustomerStatus(const QString& status);

    // --- payment split
    PaymentSplit paymentSplit() const { return m_split; }
    QList<QVariantMap> paymentMethods() const { return m_methods; }
    QString methodLabel() const { return m_methodLabel; }
    void setPaymentMethods(const QList<QVariantMap>& methods);
    /// The split dialog's answer: the split and its total as the paid amount.
    void setPaymentSplit(const PaymentSplit& split, double total);

    // --- memo number
    QString userName() const { return m_userName; }
    void setUserName(const QString& userName);
    std::optional<qint64> counter() const { return m_counter; }
    bool isReserved() const { return m_reserved && m_reservedNo.has_value(); }
    std::optional<qint64> reservedNumber() const { return m_reservedNo; }
    /// The staff user whose name the reserved number carries (the one who reserved it).
    QString reservedUserName() const { return m_reservedUser.isEmpty() ? m_userName : m_reservedUser; }
    /// The reserved number, else the account's counter plus one; empty until the counter or a reservation is known.
    /// While a reservation waits for its lost answer the memo's number is not known yet: the text says so instead
    /// of a forecast the memo will not get.
    QString memoNumberText() const;
    /// A reservation of this memo got no answer; the next reserveNumber learns its number.
    bool isReservationPending() const { return m_reservationPending; }
    void setCounter(qint64 counter);
    /// A number was reserved for this memo.
    void setReserved(qint64 number);
    void setReservation(bool reserved, std::optional<qint64> number, const QString& reservedBy = {});
    /// The memo was saved: the next one has no reservation yet.
    void releaseReservation();
    /// Keeps the reservation in preferences for this account and the user who made it.
    void saveReservation() const;
    /// Takes the reservation kept for this account, if any, with the name of the user who made it.
    void loadReservation();
    /// True when the memo holds a reserved number afterwards: reserves the account's next number when it has none
    /// and keeps it. False when the backend gives none.
    QCoro::Task<bool> reserveNumber();

    // --- shop texts and date
    QString shopInfo() const { return m_shopInfo; }
    QString condition() const { return m_condition; }
    void setShopTexts(const std::optional<QString>& shopInfo, const std::optional<QString>& condition);
    QDateTime memoDateTime() const { return m_memoDateTime; }
    void setMemoDateTime(const QDateTime& when);

    // --- kept fields
    MemoDraftFields::Values draftValues() const;
    /// Keeps the header fields while the memo has lines.
    void saveDraftFields() const;
    /// Keeps them shortly, after the screen has shown the change; a direct save meanwhile takes its place.
    void queueDraftFieldsSave();
    /// Takes the kept header fields back at start-up; true when the discount had to be lowered.
    bool applyDraftFields(const MemoDraftFields::Values& kept);
    /// From now on a change of the payable also rewrites the kept fields.
    void setDraftFieldsLoaded();
    void setPreviousDue(double due);

    // --- print and save
    /// Why the memo may not be printed or saved yet, or nothing.
    std::optional<QString> validationError() const;
    ReceiptContent receiptContent() const;
    /// The memo as it stands, with the stored `memo_draft` lines given.
    MemoSaveSnapshot snapshot(const QList<MemoLine>& storedLines) const;
    CheckoutMemo checkoutMemo(const MemoSaveSnapshot& snapshot) const;
    /// Puts a snapshot's memo back (the stored lines are the caller's).
    void restore(const MemoSaveSnapshot& snapshot);
    /// Empties the memo while its save runs: the split, the number and the date stay until the save has used them.
    void clearForSave();
    /// The next memo: no split, customer or amounts.
    void clearAfterSave();

signals:
    void changed();

private:
    void clearCustomerAndPayment();
    void updatePercentText();
    void updateMethodLabel();
    bool capDiscountToSubTotal();
    /// Paid follows a changed payable and never stands above it.
    void settlePaid();
    /// The payable moved without the cashier: a typed Paid stays, lowered (with its split) only to a payable below it.
    /// True when it had to be lowered.
    bool keepTypedPaid();
    void finish();

    QString accountId() const;

    backend::SupabaseClient* m_client;
    Preferences& m_preferences;
    QList<MemoLine> m_lines;
    double m_subTotal = 0;
    double m_totalBuy = 0;
    double m_totalMrp = 0;
    double m_totalCharged = 0;

    double m_discountAmount = 0;
    QString m_discountText = QStringLiteral("0");
    QString m_percentText;
    QString m_paidText;
    double m_paidAmount = 0;
    bool m_paidTyped = false;
    double m_previousDue = 0;
    std::optional<double> m_lastPayable;

    QString m_customerName;
    QString m_customerMobile;
    QString m_customerStatus;

    QList<QVariantMap> m_methods;
    PaymentSplit m_split;
    QString m_methodLabel = QStringLiteral("Cash");

    QString m_userName;
    std::optional<qint64> m_counter;
    bool m_reserved = false;
    std::optional<qint64> m_reservedNo;
    QString m_reservedUser;
    bool m_numberKnown = false;
    bool m_reservationPending = false;

    QString m_shopInfo = kDefaultShopInfo;
    QString m_condition = kDefaultCondition;
    QDateTime m_memoDateTime;
    bool m_draftFieldsLoaded = false;
    mutable bool m_draftSaveQueued = false;
    QTimer* m_draftSaveTimer = nullptr;
};
