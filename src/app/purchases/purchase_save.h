#pragma once

#include "core_export.h"
#include "purchases/stock_list_line.h"
#include "shared/payment_split_service.h"
#include "shared/resumable_operation.h"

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

    /// From the list's lines (newest first) and the money block's texts.
    static PurchaseInvoice from(const QList<StockListLine>& lines, const PurchaseMoneyTexts& texts, const QDate& day);
    /// The stored text: the title, the lines, the four totals and the invoice id, the labels padded so that their
    /// colons line up; no line feed after the last line.
    QString text() const;

    QJsonObject toJson() const;
    static PurchaseInvoice fromJson(const QJsonObject& o);
};

/// The steps of a purchase's save, run as a `ResumableOperation`: the stock, price and supplier changes
/// (`apply_stock_action2`), one booking per payment method, the invoice row, and the emptying of the open list.
/// The stock step cannot be taken back, so once any step may have reached the backend the save is finished with
/// the values it captured, whatever the page holds meanwhile (the page keeps them locked).
class CORVANTA_CORE_EXPORT PurchaseSave
{
public:
    /// The operation kinds.
    static const QString kKind;
    static const QString kReturnKind;
    /// The open list is the one subject: one unfinished save per flow and account.
    static const QString kSubject;

    /// What is saved: a purchase brings stock in and pays money out; a return takes the quantities and the due
    /// back (sent negated, reason "Purchase Return") and books the money received.
    enum class Flow { Purchase, Return };
    static QString kindOf(Flow flow);
    static constexpr const char* kStepStock = "stock";
    static constexpr const char* kStepInvoice = "invoice";
    static constexpr const char* kStepClear = "clear_list";

    /// A quantity as the procedure takes it: an integer when whole, else the decimal number.
    static QJsonValue quantityValue(double qty);
    /// The named parameters of `apply_stock_action2`, in the order sent (p_items newest first).
    static QJsonObject stockActionArgs(const QString& ownerUid, const QList<StockListLine>& lines,
                                       const PurchaseMoneyTexts& texts, double netPay, const QDate& today,
                                       Flow flow = Flow::Purchase);

    /// The save of `flow` kept for `account` (the owner whose list it is), sent over `client`.
    static ResumableOperation operation(Flow flow, backend::SupabaseClient* client, const QString& account);
    /// What a save of the list sends, captured before its first step.
    static ResumableOperation::Entry entryOf(const QString& ownerUid, const QList<StockListLine>& lines,
                                             const PurchaseMoneyTexts& texts, double netPay, const PaymentSplit& split,
                                             const QDate& today, Flow flow = Flow::Purchase);

    /// The unfinished save of `account`'s list whose stock is or may be applied: it must be finished as captured.
    static std::optional<ResumableOperation::Record> mustFinish(Flow flow, backend::SupabaseClient* client,
                                                                const QString& account);
    static PurchaseInvoice invoiceOf(const ResumableOperation::Entry& entry);
    static PurchaseMoneyTexts textsOf(const ResumableOperation::Entry& entry);

    struct Hooks
    {
        /// After the bookings: the page empties its split and shows the invoice preview.
        std::function<void(const PurchaseInvoice&)> booked;
        /// Empties the open list; a throw fails the save.
        std::function<void()> clearList;
    };
    /// Saves `entry`, or finishes the unfinished save of the list, over `backend` and its client; the first failure
    /// is raised.
    static QCoro::Task<> run(PurchaseBackend& backend, Flow flow, QString account, ResumableOperation::Entry entry,
                             Hooks hooks);
};
