#pragma once

#include "core_export.h"
#include "sales_records/saved_memo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

/// The money rules of a sales return against a saved memo. R, the return price of the goods that come back,
/// first settles the customer's due on the memo (D); F is what is left for the customer in cash. Refunding less
/// than F keeps the difference in the shop and lowers the returned lines' prices in equal shares; refunding more
/// leaves the customer owing the excess as the new due.
class CORVANTA_CORE_EXPORT ReturnFigures
{
public:
    /// A refusal before anything is sent; its message is shown after "Exception: ".
    class Refusal : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    /// What a return reads of the saved memo, read once when the memo is opened.
    struct CORVANTA_CORE_EXPORT Memo
    {
        /// Trimmed.
        QString memoId;
        /// Trimmed.
        QString customerMobile;
        /// Trimmed.
        QString customerName;
        double totalPrice = 0;
        double discount = 0;
        double payable = 0;
        double paid = 0;
        /// The due as sold.
        double currentDue = 0;

        /// From the saved memo: each figure as read, 0 when absent, not a number or not finite.
        static Memo of(const SavedMemo& memo);
    };

    /// What the return entry holds.
    struct Entry
    {
        Memo memo;
        QList<SavedMemoItem> lines; // its lines with their final ids and derived figures, in memo order
        QStringList quantities; // the return quantity text per line position; a missing one is none
        double refunded = 0; // P
        QString refundedText; // the Refunded field
        std::optional<double> lastRefundable; // the F the refund was last reset to
        /// The due still owed on the memo after its earlier returns; none: no earlier return, the memo's due.
        std::optional<double> dueLeft;
        /// The customer's due as the server holds it, 0 while the memo's due record is not in the customer's
        /// history (the memo's due is then on nobody's books); none: not read (yet).
        std::optional<double> customerDue;
        /// What came back of each line (by position) in the memo's earlier returns; empty: not read (yet).
        QList<double> returnedBefore;
    };

    struct Figures
    {
        double returnPrice = 0; // R
        double currentDue = 0; // D
        double refundable = 0; // F
        double refunded = 0; // P
        int returnedCount = 0; // N: only the returned lines
        double newDue = 0; // ND
        double dueCollect = 0; // DC
        double finalReturnPrice = 0; // FR
        double lineDiscount = 0; // the returned lines' share of the line discounts
        QJsonArray returnedLines; // final_item_id ... ndisc, one per returned line
        double totalBuyPrice = 0; // sum of nbby
        double totalMrp = 0; // sum of nbmp
        QString memoDate; // the first returned line's date, trimmed; empty when none has one
    };

    /// A number of a backend answer: its text read as a decimal, 0 when absent or not a number.
    static double number(const QVariant& value);
    /// A return quantity field's text: trimmed and read as a decimal, 0 when empty or not a number.
    static double quantity(const QString& text);
    /// What is left of the line (by position) to return: its sold `qty` less what came back of it before.
    static double left(const Entry& entry, int index);
    /// The line's return quantity: the field's value with the three decimals stock keeps, never above what is
    /// left of the line.
    static double returnQuantity(const Entry& entry, int index);
    /// Whether the line comes back: its `qty` and its return quantity are above 0.
    static bool isReturned(const Entry& entry, int index);

    /// D: the due the return settles. The saved memo keeps its due as sold; what earlier returns collected is taken
    /// off (their last `due`), and never more than the customer owes now (a due paid at Customers/Due is not the
    /// memo's to collect again), so a due is never collected twice. Never below 0.
    static double due(const Entry& entry);
    /// The due left by a memo's earlier returns: the `due` of the latest of its return rows (highest `id`), none
    /// when there is no row.
    static std::optional<double> dueLeftByReturns(const QJsonArray& returnRows);

    /// What came back of each of `lines` in the return rows (`returnRows` as SalesRecordsBackend::memoReturnRows
    /// answers them), by position.
    static QList<double> returnedBefore(const QList<SavedMemoItem>& lines, const QJsonArray& returnRows);
    /// The line as it stands after `returned` of it came back: its quantity and figures less that share; nothing
    /// when nothing is left of it.
    static std::optional<SavedMemoItem> lineLeft(const SavedMemoItem& line, double returned);
    /// The memo as it stands after its returns (`returnRows` as SalesRecordsBackend::memoReturnRows answers them),
    /// as its preview and reprint show it: each line less what came back of it (a line returned whole is left
    /// out), and the money of the latest return's rows: sub total, discount and payable, and the due it left. Paid
    /// is what the payable keeps beyond that due. With no return, the memo as it is.
    static SavedMemo memoAfterReturns(const SavedMemo& memo, const QJsonArray& returnRows);

    /// R alone (the pane switches on it): each returned line's price as the server works it out, the line's
    /// charged amount for what has come back of it, rounded once over all its returns (SalesReturnRules), so the
    /// refund the page offers is one the server books.
    static double returnPrice(const Entry& entry);
    /// F of a return price and a due.
    static double refundable(double returnPrice, double due);
    /// ND of the return price, due and refund.
    static double newDue(double returnPrice, double due, double refunded);
    static Figures compute(const Entry& entry);

    /// The arguments of `process_return_transaction_from_memo`. Refuses a blank memo id ("Memo ID not found."),
    /// an entry without a returned line ("Please enter Return Qty for at least one item."), returned lines
    /// without a date ("Memo date not found from item sell_date.") and a refund above the return price.
    static QJsonObject transactionArgs(const Entry& entry, const Figures& f, const QString& userName,
                                       const QDateTime& now);
    /// The customer's due record text: eleven parts, each line ending with a line break.
    static QString dueRecordText(const Entry& entry, const Figures& f);
    /// The arguments of `save_customer_due_return_record`.
    static QJsonObject dueRecordArgs(const Entry& entry, const Figures& f, const QString& userName,
                                     const QDateTime& now);
};
