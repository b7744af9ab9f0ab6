#pragma once

#include "core_export.h"
#include "counter/payment_split_service.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcorotask.h>

class PurchaseBackend;

/// What the purchase page's money block holds when Save Purchase is pressed.
struct CORVANTA_CORE_EXPORT PurchaseMoneyTexts
{
    QString company;
    QString totalBuy;
    QString paid;
    QString due;
    QString adjust;
    QString invoiceId;
};

/// The invoice of a saved purchase, as the preview card shows it and `cli_invoice` keeps it.
struct CORVANTA_CORE_EXPORT PurchaseInvoice
{
    struct Line
    {
        QString name;
        QString qty;
        QString buy; // the exact unit price with 3 decimals, empty without a total buy price
        bool hasBuy = false;
    };
    QString title = QStringLiteral("Purchase"); // the text's first line
    QString date; // yyyy-MM-dd
    QString company;
    QString invoiceId;
    QList<Line> lines; // newest first
    QString totalBuy;
    QString paid;
    QString due;
    QString adjust;

    /// From the list's rows (newest first) and the money block's texts.
    static PurchaseInvoice from(const QList<QVariantMap>& rows, const PurchaseMoneyTexts& texts, const QDate& day);
    /// The stored text: the title, the lines, the four totals and the invoice id, the labels padded so that their
    /// colons line up; no line feed after the last line.
    QString text() const;

    QJsonObject toJson() const;
    static PurchaseInvoice fromJson(const QJsonObject& o);
};

/// The save of a purchase, in steps that a retry never repeats: the stock, price and supplier changes
/// (`apply_stock_action2`), one booking per payment method, the invoice row, and the emptying of the open list.
/// The values are captured once, before the first step, under a save id; every later attempt (after a failure, or
/// after the program was killed) sends exactly those values and runs only the steps not yet done. The stock step
/// and the bookings carry idempotency keys made of the save id and the step, so a step whose answer was lost is
/// answered as done.
class CORVANTA_CORE_EXPORT PurchaseSave
{
public:
    /// The operation kind in OperationStepLog.
    static const QString kKind;
    static const QString kReturnKind;

    /// What is saved: a purchase brings stock in and pays money out; a return takes the quantities and the due
    /// back (sent negated, reason "Purchase Return") and books the money received.
    enum class Flow { Purchase, Return };
    static QString kindOf(Flow flow);
    static constexpr const char* kStepStock = "stock";
    static constexpr const char* kStepInvoice = "invoice";
    static constexpr const char* kStepClear = "clear_list";

    /// A quantity as the procedure takes it: an integer when whole, else the decimal number.
    static QJsonValue quantityValue(const QString& qtyText);
    /// The named parameters of `apply_stock_action2`, in the order sent (p_items newest first).
    static QJsonObject stockActionArgs(const QString& ownerUid, const QList<QVariantMap>& rows,
                                       const PurchaseMoneyTexts& texts, const QString& netPayText, const QDate& today,
                                       Flow flow = Flow::Purchase);

    struct Pending
    {
        QString id;
        QJsonObject values;
        bool stockApplied = false;
        Flow flow = Flow::Purchase;
        /// The stock step was sent and its answer never came: it may be applied.
        bool stockUnanswered = false;
        /// The stock is or may be off: the save must be finished with the values it captured.
        bool mustFinish() const { return stockApplied || stockUnanswered; }
    };
    /// The save that was started and not finished, if any.
    static std::optional<Pending> pending(Flow flow = Flow::Purchase);
    /// Captures the values of a new save, or answers the pending save when it is for the same values or its stock
    /// is or may be applied (which then must be finished as it was captured). A pending save for other values whose
    /// stock step was never sent, or was refused, is dropped.
    static Pending begin(const QString& ownerUid, const QList<QVariantMap>& rows, const PurchaseMoneyTexts& texts,
                         const QString& netPayText, const PaymentSplit& split, const QDate& today,
                         Flow flow = Flow::Purchase);

    static PaymentSplit splitOf(const Pending& p);
    static PurchaseInvoice invoiceOf(const Pending& p);
    static PurchaseMoneyTexts textsOf(const Pending& p);

    struct Hooks
    {
        /// After the bookings: the page empties its split and shows the invoice preview.
        std::function<void(const PurchaseInvoice&)> booked;
        /// Empties the open list; a throw fails the save.
        std::function<void()> clearList;
    };
    /// Runs the steps of the save not yet done; the first failure is raised and the done steps stay recorded.
    /// Afterwards the save is forgotten.
    static QCoro::Task<> run(PurchaseBackend& backend, Pending save, Hooks hooks);
};
