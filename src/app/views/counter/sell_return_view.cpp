#include "views/counter/sell_return_view.h"

#include "backend/failure_text.h"
#include "core/log_categories.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/return_figures.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/sales_return_search.h"
#include "sales_records/sales_return_transaction.h"
#include "sales_records/saved_memo_list_model.h"
#include "shared/amounts.h"
#include "shared/payment_split_service.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/elided_button.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "utils/local_session.h"
#include "views/widgets/memo_list_parts.h"
#include "views/widgets/memo_preview_blocks.h"
#include "views/widgets/payment_method_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

using Rules = MemoArchiveRules;
using Figures = ReturnFigures::Figures;

/// Digits with at most one decimal point, no sign.
const QRegularExpression kDecimalPattern(QStringLiteral("^\\d*\\.?\\d*$"));

const MemoListParts::PaneNames kPaneNames { QStringLiteral("returnListPane"), QStringLiteral("returnMemoList"),
                                            QStringLiteral("returnMemoListBody"), true, 2 };

/// A line's sold quantity as its return row shows it: one decimal.
QString returnLineQty(double qty)
{
    return QString::number(qty, 'f', 1);
}

/// A right-aligned summary row of the return summary.
QLabel* addSummaryRow(QGridLayout* grid, const QString& label, const QString& valueName)
{
    const int row = grid->rowCount();
    auto* l = new QLabel(label);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* v = new QLabel;
    v->setObjectName(valueName);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setMinimumWidth(70);
    grid->addWidget(l, row, 0);
    grid->addWidget(v, row, 1);
    return v;
}

/// What a return whose backend steps did not all go through keeps beside its request: the entry it was confirmed
/// with, which stays locked until the return is finished. It is kept in its operation's entry, on disk, so a
/// program closed or killed after the goods came back opens the memo with the same locked entry and a retry sends
/// the same idempotency keys: the return is never applied twice and each booking happens once.
struct PendingReturn
{
    SalesReturnTransaction::Request request;
    QStringList quantities;
    double refunded = 0;
    QString refundedText;
    std::optional<double> lastRefundable;
    PaymentSplit split;
    QString label;
};

ResumableOperation::Entry entryOf(const QString& key, const PendingReturn& p)
{
    QJsonObject shown { { QStringLiteral("quantities"), QJsonArray::fromStringList(p.quantities) },
                        { QStringLiteral("refundedText"), p.refundedText },
                        { QStringLiteral("label"), p.label } };
    if (p.lastRefundable)
        shown.insert(QStringLiteral("lastRefundable"), *p.lastRefundable);
    return SalesReturnTransaction::entry(key, p.request, p.split, p.refunded, shown);
}

PendingReturn pendingOf(const ResumableOperation::Entry& entry)
{
    PendingReturn p;
    p.request = SalesReturnTransaction::requestOf(entry);
    const QJsonObject shown = SalesReturnTransaction::shownOf(entry);
    for (const QJsonValue& q : shown.value(QStringLiteral("quantities")).toArray())
        p.quantities << q.toString();
    p.refunded = entry.total;
    p.refundedText = shown.value(QStringLiteral("refundedText")).toString();
    if (shown.value(QStringLiteral("lastRefundable")).isDouble())
        p.lastRefundable = shown.value(QStringLiteral("lastRefundable")).toDouble();
    p.split = entry.amounts;
    p.label = shown.value(QStringLiteral("label")).toString();
    return p;
}

} // namespace

class SellReturnView::SavedMemoPreviewWidget : public QWidget
{
public:
    static inline const QString kFinishNote
        = QStringLiteral("The return is saved. Press CONFIRM RETURN again to finish what failed.");
    static inline const QString kPendingNote
        = QStringLiteral("An earlier return of this memo is being finished with the figures it was confirmed with. "
                         "It was sent but not confirmed: press CONFIRM RETURN to finish it.");

    SavedMemoPreviewWidget(SellReturnView* page, MemoListParts::TextMeasure measure)
        : m_page(page)
        , m_measure(std::move(measure))
    {
        setObjectName(QStringLiteral("returnPreview"));
        build();
        init();
        loadPaymentMethods();
    }

    bool isRunning() const { return m_running; }

    /// The memo with its lines as it stands after its returns, as its summary and reprint show it; nothing until the
    /// server has told its returns.
    const std::optional<SavedMemo>& memoAfterReturns() const { return m_afterReturns; }

    /// The memo id of this account's unfinished return (a program closed or killed during it), empty for none.
    QString unfinishedMemoId() const
    {
        const QList<ResumableOperation::Record> left = m_returns->unfinished();
        if (left.isEmpty())
            return {};
        return SalesReturnTransaction::requestOf(left.first().entry)
            .returnArgs.value(QStringLiteral("p_memo_id"))
            .toString();
    }

    /// The screen gives the selected memo and its lines; another memo (id or source) starts a fresh entry.
    void setMemo(const SavedMemo& memo, const QList<SavedMemoItem>& lines)
    {
        const bool another = !m_memo || memo.memoId != m_memo->memoId || memo.source != m_memo->source;
        m_memo = memo;
        m_returnMemo = ReturnFigures::Memo::of(memo);
        if (another) {
            m_lines = lines;
            m_dueLeft.reset();
            m_returnedBefore.clear();
            m_afterReturns.reset();
            // A memo sold to no mobile has nobody who owes its due on the books.
            m_customerDue = m_returnMemo.customerMobile.isEmpty() ? std::optional<double>(0.0) : std::nullopt;
            resetEntry();
            buildItems();
            restorePending();
            readDueLeft();
        }
        rebuildMemoBlocks();
        refreshFigures();
    }

    /// No memo in the preview: the next memo given, even the same one again, starts a fresh entry (an unfinished
    /// return still comes back with its locked entry).
    void clearMemo()
    {
        m_memo.reset();
        m_returnMemo = {};
    }

private:
    // --- building ---------------------------------------------------------------------------------------------

    void build()
    {
        m_column = MemoPreviewBlocks::scrollingColumn(this, [this] { m_page->printSelected(); });
        m_headerBox = new QVBoxLayout;
        m_column->addLayout(m_headerBox);
        m_itemBox = new QVBoxLayout;
        m_column->addLayout(m_itemBox);
        m_memoSummaryBox = new QVBoxLayout;
        m_column->addLayout(m_memoSummaryBox);
        m_returnSummary = MemoPreviewBlocks::framed(buildReturnSummary());
        m_column->addWidget(m_returnSummary);
        m_conditionBox = new QVBoxLayout;
        m_column->addLayout(m_conditionBox);
        m_pendingNote = new QLabel;
        m_pendingNote->setObjectName(QStringLiteral("returnPendingNote"));
        m_pendingNote->setWordWrap(true);
        AppTheme::setRole(m_pendingNote, AppTheme::Role::pendingText);
        m_pendingNote->hide();
        m_column->addWidget(m_pendingNote);
        m_confirm = new QPushButton(QStringLiteral("CONFIRM RETURN"));
        m_confirm->setObjectName(QStringLiteral("confirmReturnButton"));
        m_confirm->setMinimumHeight(42);
        AppTheme::setRole(m_confirm, AppTheme::Role::dangerButton);
        connect(m_confirm, &QPushButton::clicked, this, [this] { confirmReturn(); });
        m_column->addWidget(m_confirm);
        m_column->addStretch(1);
    }

    QWidget* buildReturnSummary()
    {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("returnSummary"));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(10);
        grid->setColumnStretch(0, 1);
        m_returnPrice = addSummaryRow(grid, QStringLiteral("Return Price:"), QStringLiteral("returnPriceValue"));
        m_prevDue = addSummaryRow(grid, QStringLiteral("Prev. Due:"), QStringLiteral("returnPrevDueValue"));
        m_refundable = addSummaryRow(grid, QStringLiteral("Refundable:"), QStringLiteral("refundableValue"));
        const int row = grid->rowCount();
        auto* refundedLabel = new QLabel(QStringLiteral("Refunded:"));
        refundedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_refundedInput = new QLineEdit;
        m_refundedInput->setObjectName(QStringLiteral("refundedInput"));
        m_refundedInput->setAlignment(Qt::AlignRight);
        m_refundedInput->setMinimumWidth(70);
        m_refundedInput->setMaximumWidth(140);
        m_refundedInput->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        AmountFieldValidator::install(m_refundedInput, kDecimalPattern);
        connect(m_refundedInput, &QLineEdit::textEdited, this, [this](const QString& text) { onRefundTyped(text); });
        grid->addWidget(refundedLabel, row, 0);
        grid->addWidget(m_refundedInput, row, 1, Qt::AlignRight);
        m_newDue = addSummaryRow(grid, QStringLiteral("New Due:"), QStringLiteral("newDueValue"));
        m_method = new ElidedButton;
        m_method->setObjectName(QStringLiteral("refundMethodButton"));
        m_method->setFlat(true);
        m_method->setCursor(Qt::PointingHandCursor);
        AppTheme::setRole(m_method, AppTheme::Role::textButton);
        connect(m_method, &QPushButton::clicked, this, [this] {
            const Figures f = ReturnFigures::compute(entry());
            showPaymentMethodDialog(f.returnPrice, f.refundable);
        });
        // The method's name may be long: it may take the row's whole width before it is cut, and never widens the
        // summary.
        auto* methodRow = new QHBoxLayout;
        methodRow->setSpacing(10);
        methodRow->addStretch(1);
        methodRow->addWidget(new QLabel(QStringLiteral("Method:")));
        methodRow->addWidget(m_method);
        grid->addLayout(methodRow, grid->rowCount(), 0, 1, 2);
        return box;
    }

    void clearBox(QVBoxLayout* box)
    {
        while (QLayoutItem* item = box->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }

    void rebuildMemoBlocks()
    {
        const SavedMemo memo = m_afterReturns ? *m_afterReturns : m_memo.value_or(SavedMemo());
        clearBox(m_headerBox);
        m_headerBox->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::headerBlock(memo, &Rules::formatDateTime)));
        clearBox(m_memoSummaryBox);
        m_memoSummary = MemoPreviewBlocks::framed(MemoPreviewBlocks::summaryBlock(memo));
        m_memoSummaryBox->addWidget(m_memoSummary);
        clearBox(m_conditionBox);
        m_condition = MemoPreviewBlocks::framed(MemoPreviewBlocks::conditionBlock(memo));
        m_conditionBox->addWidget(m_condition);
    }

    /// The item table of what is left of each line after the memo's earlier returns, as the memo's preview shows it:
    /// widths measured on qty with 1 decimal and up and tp with 2; one return line row per line with something left,
    /// and none for a line returned whole, which offers no return. The typed quantities stay by line position.
    void buildItems()
    {
        QStringList typed;
        for (const QLineEdit* input : std::as_const(m_qtyInputs))
            typed << (input ? input->text() : QString());
        clearBox(m_itemBox);
        m_qtyInputs.clear();
        auto* table = new QWidget;
        table->setObjectName(QStringLiteral("itemTable"));
        auto* v = new QVBoxLayout(table);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        QList<std::optional<SavedMemoItem>> left;
        for (int i = 0; i < m_lines.size(); ++i)
            left << ReturnFigures::lineLeft(m_lines.at(i), m_returnedBefore.value(i));
        if (std::none_of(left.begin(), left.end(), [](const auto& line) { return line.has_value(); })) {
            m_qtyInputs = QList<QLineEdit*>(m_lines.size(), nullptr);
            v->addWidget(MemoListParts::centredMessage(QStringLiteral("No items found"), QStringLiteral("noItems")));
            m_itemBox->addWidget(MemoPreviewBlocks::framed(table));
            return;
        }
        QList<SavedMemoItem> measured;
        for (const auto& line : std::as_const(left)) {
            if (!line)
                continue;
            const SavedMemoItem& item = *line;
            SavedMemoItem m;
            m.qty = MemoFigure::of(returnLineQty(item.qty.value()));
            m.up = MemoFigure::of(Amounts::moneyText(item.up.value()));
            m.tp = MemoFigure::of(Amounts::moneyText(item.tp.value()));
            measured << m;
        }
        const auto widths = Rules::columnWidths(measured, m_measure);
        v->addWidget(MemoPreviewBlocks::memoHeader(widths));
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        v->addWidget(divider);
        for (int i = 0; i < m_lines.size(); ++i) {
            if (left.at(i))
                v->addWidget(buildLineRow(i, *left.at(i), widths));
            else
                m_qtyInputs << nullptr;
        }
        m_itemBox->addWidget(MemoPreviewBlocks::framed(table));
        for (int i = 0; i < m_qtyInputs.size() && i < typed.size(); ++i) {
            if (QLineEdit* input = m_qtyInputs.at(i)) {
                // A quantity typed before the earlier returns were read comes back no more than is left now; a
                // locked return keeps what it was confirmed with.
                const double leftNow = ReturnFigures::left(entry(), i);
                const bool above = !m_locked && ReturnFigures::quantity(typed.at(i)) > leftNow;
                const QSignalBlocker quiet(input);
                input->setText(above ? Amounts::shortEcho(leftNow) : typed.at(i));
            }
        }
        setLocked(m_locked);
    }

    /// `item` is the line as it stands after the memo's earlier returns.
    QWidget* buildLineRow(int index, const SavedMemoItem& item, const Rules::ColumnWidths& widths)
    {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("returnLineRow"));
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 2, 0, 6);
        v->setSpacing(2);
        auto* cols = new QHBoxLayout;
        cols->setSpacing(4);
        auto* nameCol = new QVBoxLayout;
        // At most two lines, cut with an ellipsis; the whole name is the tooltip.
        auto* name = new WrapLabel(item.name, 2);
        name->setObjectName(QStringLiteral("returnLineName"));
        nameCol->addWidget(name);
        auto* disc = new QLabel(QStringLiteral("Discount: ") + Amounts::moneyText(item.disc.value()));
        AppTheme::setRole(disc, AppTheme::Role::errorCaption);
        nameCol->addWidget(disc);
        cols->addLayout(nameCol, 1);
        const auto numberCell = [](const QString& text, int width) {
            auto* l = new QLabel(text);
            l->setAlignment(Qt::AlignRight | Qt::AlignTop);
            l->setFixedWidth(width);
            return l;
        };
        cols->addWidget(numberCell(returnLineQty(item.qty.value()), widths.qty));
        cols->addWidget(numberCell(Amounts::moneyText(item.up.value()), widths.up));
        auto* tpCol = new QVBoxLayout;
        tpCol->addWidget(numberCell(item.tp.cellText(), widths.tp));
        auto* green = numberCell(Amounts::moneyText(item.greenTp.value()), widths.tp);
        AppTheme::setRole(green, AppTheme::Role::gainCaption);
        tpCol->addWidget(green);
        cols->addLayout(tpCol);
        v->addLayout(cols);

        auto* entryRow = new QHBoxLayout;
        auto* hint = new QLabel(QStringLiteral("Type Return Qty"));
        AppTheme::setRole(hint, AppTheme::Role::secondaryText);
        entryRow->addWidget(hint);
        auto* input = new QLineEdit;
        input->setObjectName(QStringLiteral("returnQtyInput_%1").arg(index));
        input->setPlaceholderText(QStringLiteral("0"));
        input->setFixedSize(85, 30);
        input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        AmountFieldValidator::install(input, kDecimalPattern);
        connect(input, &QLineEdit::textChanged, this, [this, index, input](const QString& text) {
            // No more comes back than is left of the line.
            const double left = ReturnFigures::left(entry(), index);
            if (m_lines.value(index).qty.value() > 0 && ReturnFigures::quantity(text) > left) {
                const QString capped = Amounts::shortEcho(left);
                const QSignalBlocker quiet(input);
                input->setText(capped);
                input->setCursorPosition(int(capped.size()));
            }
            refreshFigures();
        });
        entryRow->addWidget(input);
        entryRow->addStretch(1);
        v->addLayout(entryRow);
        m_qtyInputs << input;
        return row;
    }

    // --- the entry ----------------------------------------------------------------------------------------------

    ReturnFigures::Entry entry() const
    {
        ReturnFigures::Entry e;
        e.memo = m_returnMemo;
        e.lines = m_lines;
        for (const QLineEdit* input : m_qtyInputs)
            e.quantities << (input ? input->text() : QString());
        e.refunded = m_refunded;
        e.refundedText = m_refundedInput->text();
        e.lastRefundable = m_lastRefundable;
        e.dueLeft = m_dueLeft;
        e.customerDue = m_customerDue;
        e.returnedBefore = m_returnedBefore;
        return e;
    }

    void resetEntry()
    {
        for (QLineEdit* input : std::as_const(m_qtyInputs)) {
            if (!input)
                continue;
            const QSignalBlocker quiet(input);
            input->clear();
        }
        m_refunded = 0;
        {
            const QSignalBlocker quiet(m_refundedInput);
            m_refundedInput->clear();
        }
        m_lastRefundable.reset();
        m_split.clear();
        m_label = QStringLiteral("Cash");
        m_captured.reset();
        setLocked(false);
    }

    void setLocked(bool locked)
    {
        m_locked = locked;
        for (QLineEdit* input : std::as_const(m_qtyInputs)) {
            if (input)
                input->setReadOnly(locked);
        }
        m_refundedInput->setReadOnly(locked);
        m_method->setEnabled(!locked);
        m_pendingNote->setVisible(locked);
    }

    /// Names the memo's return: the account and the memo id, so two shops' memos of one id never meet.
    QString memoKey() const
    {
        return m_memo ? m_memo->uid.trimmed() + u'/' + m_memo->id().toLower() : QStringLiteral("/");
    }

    /// A memo whose return was sent but not finished opens with the entry it was confirmed with, locked.
    bool hasPending(const QString& key) const { return m_returns->pending(key).has_value(); }

    void restorePending()
    {
        const auto record = m_returns->pending(memoKey());
        if (!record)
            return;
        const PendingReturn p = pendingOf(record->entry);
        for (int i = 0; i < m_qtyInputs.size() && i < p.quantities.size(); ++i) {
            if (QLineEdit* input = m_qtyInputs.at(i)) {
                const QSignalBlocker quiet(input);
                input->setText(p.quantities.at(i));
            }
        }
        m_refunded = p.refunded;
        {
            const QSignalBlocker quiet(m_refundedInput);
            m_refundedInput->setText(p.refundedText);
        }
        m_lastRefundable = p.lastRefundable;
        m_split = p.split;
        m_label = p.label;
        m_captured = Captured::of(p.request);
        setLocked(true);
        const bool returned = record->doneSteps.contains(SalesReturnTransaction::kReturnStep);
        m_pendingNote->setText(returned ? kFinishNote : kPendingNote);
    }

    void refreshFigures()
    {
        const ReturnFigures::Entry e = entry();
        // A return being finished shows the figures it was confirmed with, which are what it sends; the page's own
        // figures (the due may have changed since) would not be.
        const double r = m_captured ? m_captured->returnPrice : ReturnFigures::returnPrice(e);
        const bool returning = r > 0;
        if (m_memoSummary)
            m_memoSummary->setVisible(!returning);
        if (m_condition)
            m_condition->setVisible(!returning);
        m_returnSummary->setVisible(returning);
        m_confirm->setVisible(returning);
        m_confirm->setEnabled(!m_running);
        if (!returning)
            return;
        const double due = m_captured ? m_captured->due : ReturnFigures::due(e);
        const double f = m_captured ? m_captured->refundable : ReturnFigures::refundable(r, due);
        // Every change that moves F puts the refund back to the whole refundable amount; the split stays.
        if (!m_locked && (!m_lastRefundable || *m_lastRefundable != f)) {
            m_refunded = f;
            m_lastRefundable = f;
            const QSignalBlocker quiet(m_refundedInput);
            m_refundedInput->setText(Amounts::moneyText(f));
        }
        m_returnPrice->setText(Amounts::moneyText(r));
        m_prevDue->setText(Amounts::moneyText(due));
        m_refundable->setText(Amounts::moneyText(f));
        m_newDue->setText(
            Amounts::moneyText(m_captured ? m_captured->newDue : ReturnFigures::newDue(r, due, m_refunded)));
        m_method->setFullText(QStringLiteral("Refunded by: ") + m_label);
        const bool inRange = m_refunded >= f - 0.0005 && m_refunded <= r + 0.0005;
        m_refundedInput->setProperty("outOfRange", !inRange);
        AppTheme::setRole(m_refundedInput, AppTheme::Role::amountInput);
    }

    void onRefundTyped(const QString& text)
    {
        m_refunded = Amounts::cleanSale(Amounts::parseOr(text, 0.0));
        m_split.clear();
        if (m_refunded > 0)
            m_split.append({ QStringLiteral("cash"), m_refunded });
        m_label = QStringLiteral("Cash");
        refreshFigures();
    }

    void setRefunded(double amount)
    {
        m_refunded = amount;
        const QSignalBlocker quiet(m_refundedInput);
        m_refundedInput->setText(Amounts::moneyText(amount));
        m_refundedInput->setCursorPosition(int(m_refundedInput->text().size()));
    }

    // --- the due still owed on the memo ------------------------------------------------------------------------

    /// Reads what the memo's earlier returns left of its due; false (and the reason in m_dueLeftError) when it
    /// could not be read or another memo was opened meanwhile.
    QCoro::Task<bool> loadDueLeft()
    {
        QPointer<SavedMemoPreviewWidget> self(this);
        const QString key = memoKey();
        const QString memoId = m_returnMemo.memoId;
        const std::shared_ptr<SalesRecordsBackend> backend = m_page->m_backend;
        const QString mobile = m_returnMemo.customerMobile;
        QJsonArray rows;
        double customerDue = 0;
        try {
            rows = co_await backend->memoReturnRows(backend->ownerUid(), memoId);
            // What the customer owes now bounds the due the return settles.
            if (!mobile.isEmpty())
                customerDue = co_await backend->customerDue(backend->ownerUid(), mobile, memoId);
        } catch (...) {
            const QString error = FailureText::of(std::current_exception());
            qCWarning(lcSalesRecords).noquote() << QStringLiteral("RETURN DUE LOAD ERROR: ") + error;
            if (self)
                m_dueLeftError = error;
            co_return false;
        }
        if (!self || memoKey() != key)
            co_return false;
        m_dueLeft = ReturnFigures::dueLeftByReturns(rows);
        m_customerDue = customerDue;
        // What is left of each line: the rows show it and no more can come back.
        if (const QList<double> before = ReturnFigures::returnedBefore(m_lines, rows); before != m_returnedBefore) {
            m_returnedBefore = before;
            buildItems();
        }
        if (m_memo) {
            SavedMemo sold = *m_memo;
            sold.items = m_lines;
            m_afterReturns = ReturnFigures::memoAfterReturns(sold, rows);
            rebuildMemoBlocks();
        }
        refreshFigures();
        co_return true;
    }

    QCoro::Task<> readDueLeft()
    {
        if (m_returnMemo.memoId.isEmpty())
            co_return;
        co_await loadDueLeft();
    }

    // --- payment methods ----------------------------------------------------------------------------------------

    QCoro::Task<> init()
    {
        QPointer<SavedMemoPreviewWidget> self(this);
        const auto session = co_await LocalSession::load(m_page->m_prefs);
        if (!self)
            co_return;
        m_userName = session ? session->value(LocalSession::kUsername) : QString();
        m_userNameLoaded = true;
    }

    QCoro::Task<> loadPaymentMethods()
    {
        QPointer<SavedMemoPreviewWidget> self(this);
        const auto methods = co_await PaymentSplitService::loadMethods(
            m_page->m_backend->client(), QStringLiteral("Return payment method RPC load error: "), &lcSalesRecords);
        if (!self || !methods)
            co_return;
        m_methods = *methods;
        m_label = PaymentSplitService::label(m_split, m_methods);
        QJsonArray listed;
        for (const QVariantMap& m : std::as_const(m_methods))
            listed.append(QJsonObject::fromVariantMap(m));
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("RETURN PAYMENT METHODS LOADED: ")
                + QString::fromUtf8(QJsonDocument(listed).toJson(QJsonDocument::Compact));
        refreshFigures();
    }

    QCoro::Task<> showPaymentMethodDialog(double r, double f)
    {
        QPointer<SavedMemoPreviewWidget> self(this);
        if (m_methods.isEmpty()) {
            co_await loadPaymentMethods();
            if (!self)
                co_return;
        }
        auto* dialog
            = new PaymentMethodDialog(m_methods, m_split, m_refunded, r, PaymentMethodDialog::Policy::refund(f), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &PaymentMethodDialog::refundTyped, this, [this](double total) {
            setRefunded(total);
            refreshFigures();
        });
        connect(dialog, &QDialog::accepted, this, [this, dialog] {
            m_split = dialog->split();
            setRefunded(dialog->total());
            m_label = PaymentSplitService::label(m_split, m_methods);
            refreshFigures();
        });
        dialog->open();
    }

    // --- the return ---------------------------------------------------------------------------------------------

    QCoro::Task<> confirmReturn()
    {
        if (m_running)
            co_return;
        QPointer<SavedMemoPreviewWidget> self(this);
        QPointer<SellReturnView> page(m_page);
        m_running = true;
        m_confirm->setEnabled(false);
        const auto finish = [this] {
            m_running = false;
            refreshFigures();
        };
        // The performer is never sent empty only because the session record was still being read.
        if (!m_userNameLoaded) {
            co_await init();
            if (!self)
                co_return;
        }
        if (!hasPending(memoKey()) && !m_returnMemo.memoId.isEmpty()) {
            // The memo's returns and the due are read again right before the return: another return of the memo may
            // have taken back part of a line or collected the due since the memo was opened.
            const QString opened = memoKey();
            const double shownDue = ReturnFigures::due(entry());
            const double shownPrice = ReturnFigures::returnPrice(entry());
            const bool read = co_await loadDueLeft();
            if (!self)
                co_return;
            if (memoKey() != opened) {
                finish();
                co_return;
            }
            if (!read) {
                m_page->notify(QStringLiteral("Return failed: ") + m_dueLeftError, true);
                finish();
                co_return;
            }
            if (ReturnFigures::returnPrice(entry()) != shownPrice) {
                m_page->notify(QStringLiteral("Return failed: Exception: Part of this memo was returned meanwhile: "
                                              "the return price is now %1. Check the return and confirm again.")
                                   .arg(Amounts::moneyText(ReturnFigures::returnPrice(entry()))),
                               true);
                finish();
                co_return;
            }
            const double due = ReturnFigures::due(entry());
            if (Amounts::cleanSale(due) != Amounts::cleanSale(shownDue)) {
                m_page->notify(QStringLiteral("Return failed: Exception: The memo's due changed to %1. Check the "
                                              "refund and confirm again.")
                                   .arg(Amounts::moneyText(due)),
                               true);
                finish();
                co_return;
            }
        }
        const QString key = memoKey();
        SalesReturnTransaction::Request request;
        Figures figures;
        const auto earlier = m_returns->pending(key);
        if (earlier) {
            request = SalesReturnTransaction::requestOf(earlier->entry);
        } else {
            try {
                const ReturnFigures::Entry e = entry();
                figures = ReturnFigures::compute(e);
                const QDateTime now = QDateTime::currentDateTime();
                request.returnArgs = ReturnFigures::transactionArgs(e, figures, m_userName, now);
                request.returnPrice = figures.returnPrice;
                if (m_memo && Amounts::cleanSale(figures.dueCollect) > 0)
                    request.dueArgs = ReturnFigures::dueRecordArgs(e, figures, m_userName, now);
            } catch (const ReturnFigures::Refusal& refusal) {
                const QString error = QStringLiteral("Exception: ") + QString::fromUtf8(refusal.what());
                qCWarning(lcSalesRecords).noquote() << QStringLiteral("RETURN RPC ERROR: ") + error;
                m_page->notify(QStringLiteral("Return failed: ") + error, true);
                finish();
                co_return;
            }
        }
        if (!isVisible()) {
            finish();
            co_return;
        }
        const bool yes = co_await MessageDialog::confirm(
            this, QStringLiteral("Confirm Return"), QStringLiteral("Are you sure you want to confirm this return?"),
            QStringLiteral("CANCEL"), QStringLiteral("CONFIRM"));
        if (!self)
            co_return;
        if (!yes) {
            finish();
            co_return;
        }

        // An unfinished return goes on with the entry it was confirmed with; a new one captures this entry.
        PendingReturn p;
        p.request = request;
        for (const QLineEdit* input : std::as_const(m_qtyInputs))
            p.quantities << (input ? input->text() : QString());
        p.refunded = m_refunded;
        p.refundedText = m_refundedInput->text();
        p.lastRefundable = m_lastRefundable;
        p.split = m_split;
        p.label = m_label;
        const ResumableOperation::Entry entry = earlier ? earlier->entry : entryOf(key, p);
        const PendingReturn pending = pendingOf(entry);
        auto outcome = std::make_shared<SalesReturnTransaction::Outcome>();
        std::exception_ptr failure;
        const std::shared_ptr<ResumableOperation> returns = m_returns;
        try {
            if (!co_await returns->run(entry, SalesReturnTransaction::body(m_page->m_backend->client(), outcome)))
                throw std::runtime_error("Another return is being saved.");
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        const auto record = returns->pending(key);
        const bool returned = !failure || (record && record->doneSteps.contains(SalesReturnTransaction::kReturnStep));
        if (!returned) {
            const QString error = FailureText::of(failure);
            qCWarning(lcSalesRecords).noquote() << QStringLiteral("RETURN RPC ERROR: ") + error;
            // Only a refusal is certain to have written nothing, and it frees the return. Without an answer the
            // return may have gone through: the entry stays locked and a retry sends the same key, which the
            // backend answers as done.
            if (record && memoKey() == key)
                restorePending();
            // A refusal freed the return: the figures it was refused for (the due may have changed) are read again.
            if (!record && memoKey() == key)
                readDueLeft();
            // Told while the page shows, even when another search hid the memo meanwhile.
            if (page && page->isVisible())
                m_page->notify(QStringLiteral("Return failed: ") + error, true);
            finish();
            co_return;
        }
        if (!self)
            co_return;
        const QString partly = QStringLiteral("Return completed, but customer due record could not be saved: ");
        if (!outcome->dueRefused.isEmpty())
            m_page->notify(partly + outcome->dueRefused, true);
        if (!outcome->dueError.isEmpty())
            m_page->notify(partly + outcome->dueError, true);
        if (!outcome->bookingError.isEmpty())
            m_page->notify(
                QStringLiteral("Return completed, but the refund could not be booked on the payment methods: ")
                    + outcome->bookingError,
                true);
        if (outcome->incomplete()) {
            // The goods are back: the entry stays as confirmed, and the next press finishes only what failed.
            m_pendingNote->setText(kFinishNote);
            m_captured = Captured::of(pending.request);
            setLocked(true);
        } else {
            m_page->notify(QStringLiteral("Return completed successfully."), false);
            // The goods came back: a second press cannot return them again. The due this return left is what
            // the memo still owes (read again from the server to be sure).
            if (memoKey() == key)
                m_dueLeft
                    = ReturnFigures::number(pending.request.returnArgs.value(QStringLiteral("p_udue")).toVariant());
            resetEntry();
            readDueLeft();
        }
        finish();
    }

    SellReturnView* m_page;
    MemoListParts::TextMeasure m_measure;
    std::optional<SavedMemo> m_memo;
    /// What the return reads of the memo, read once when it is given.
    ReturnFigures::Memo m_returnMemo;
    /// Its lines with their final ids and derived figures.
    QList<SavedMemoItem> m_lines;

    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_headerBox = nullptr;
    QVBoxLayout* m_itemBox = nullptr;
    QVBoxLayout* m_memoSummaryBox = nullptr;
    QVBoxLayout* m_conditionBox = nullptr;
    QPointer<QWidget> m_memoSummary;
    QPointer<QWidget> m_condition;
    QWidget* m_returnSummary = nullptr;
    QLabel* m_returnPrice = nullptr;
    QLabel* m_prevDue = nullptr;
    QLabel* m_refundable = nullptr;
    QLabel* m_newDue = nullptr;
    QLineEdit* m_refundedInput = nullptr;
    ElidedButton* m_method = nullptr;
    QPushButton* m_confirm = nullptr;
    QLabel* m_pendingNote = nullptr;
    /// One per line position; none for a line with nothing left to return.
    QList<QLineEdit*> m_qtyInputs;

    /// The figures a return being finished was confirmed with.
    struct Captured
    {
        double returnPrice = 0;
        double due = 0;
        double refundable = 0;
        double newDue = 0;

        static Captured of(const SalesReturnTransaction::Request& request)
        {
            const auto figure = [&](const char* name) {
                return ReturnFigures::number(request.returnArgs.value(QLatin1String(name)).toVariant());
            };
            return { request.returnPrice, figure("p_due"), figure("p_rf"), figure("p_new_due") };
        }
    };

    double m_refunded = 0;
    std::optional<double> m_lastRefundable;
    std::optional<double> m_dueLeft;
    std::optional<double> m_customerDue;
    /// What came back of each line in the memo's earlier returns, by position; empty until read.
    QList<double> m_returnedBefore;
    std::optional<SavedMemo> m_afterReturns;
    std::optional<Captured> m_captured;
    QString m_dueLeftError;
    PaymentSplit m_split;
    QString m_label = QStringLiteral("Cash");
    QList<QVariantMap> m_methods;
    QString m_userName;
    bool m_userNameLoaded = false;
    bool m_running = false;
    bool m_locked = false;
    // Unfinished returns, one per memo, kept on disk until they are finished.
    // Shared with a run in progress, which may outlive this widget.
    std::shared_ptr<ResumableOperation> m_returns
        = std::make_shared<ResumableOperation>(QStringLiteral("sales-return"), m_page->m_backend->client());
};

SellReturnView::SellReturnView(std::shared_ptr<SalesRecordsBackend> backend, Preferences& prefs,
                               MemoListParts::PrintAction print, QWidget* parent, MemoListParts::TextMeasure measure)
    : QWidget(parent)
    , m_backend(std::move(backend))
    , m_prefs(prefs)
    , m_print(std::move(print))
    , m_measure(MemoListParts::measureOrProgram(std::move(measure)))
{
    setObjectName(QStringLiteral("sellReturnView"));
    m_search = new SalesReturnSearch(*m_backend, this);
    connect(m_search, &SalesReturnSearch::changed, this, &SellReturnView::refresh);
    connect(m_search, &SalesReturnSearch::notice, this, &SellReturnView::notify);
    build();
    refresh();
    m_search->loadShopCondition();
    connect(m_bar.input, &QLineEdit::textChanged, m_search, &SalesReturnSearch::onSearchChanged);
    // A return a closed or killed program left unfinished is shown at once, locked on what it was confirmed with.
    m_resumeMemoId = m_preview->unfinishedMemoId();
    if (!m_resumeMemoId.isEmpty())
        m_bar.input->setText(m_resumeMemoId);
}

SellReturnView::~SellReturnView()
{
    // The search goes first: its pending steps see that it is gone and stop.
    delete m_search;
    m_search = nullptr;
}

bool SellReturnView::isReturnRunning() const
{
    return m_preview && m_preview->isRunning();
}

QWidget* SellReturnView::preview() const
{
    return m_preview && m_preview->isVisible() ? m_preview : nullptr;
}

void SellReturnView::build()
{
    m_bar = MemoListParts::searchBar(QStringLiteral("return"), QStringLiteral("Search by memo ID (mini 3 characters)"));
    connect(m_bar.refresh, &QPushButton::clicked, m_bar.input, &QLineEdit::clear);
    m_panes = MemoListParts::twoPanes(this, m_bar.bar, kPaneNames);
    m_placeholder = MemoListParts::centredMessage(QStringLiteral("Select a memo to preview"),
                                                  QStringLiteral("previewPlaceholder"));
    m_panes.previewLayout->addWidget(m_placeholder);
    m_preview = new SavedMemoPreviewWidget(this, m_measure);
    m_preview->hide();
    m_panes.previewLayout->addWidget(m_preview, 1);
    MemoListParts::placePanes(m_panes, kPaneNames, width());
}

void SellReturnView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    MemoListParts::placePanes(m_panes, kPaneNames, width());
}

void SellReturnView::refresh()
{
    MemoListParts::setRefreshLoading(m_bar, m_search->isLoading());
    rebuildList();
    updatePreview();
    if (!m_resumeMemoId.isEmpty()) {
        for (const SavedMemo& memo : m_search->shownMemos()) {
            if (memo.memoId.compare(m_resumeMemoId, Qt::CaseInsensitive) == 0) {
                m_resumeMemoId.clear();
                m_search->selectMemo(memo);
                break;
            }
        }
    }
}

void SellReturnView::rebuildList()
{
    while (QLayoutItem* item = m_panes.listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const SalesReturnSearch& s = *m_search;
    const QString query = s.query();
    if (s.isLoading()) {
        auto* busy = new BusyIndicator;
        busy->setObjectName(QStringLiteral("returnListBusy"));
        m_panes.listLayout->addWidget(busy, 0, Qt::AlignHCenter);
    } else if (query.isEmpty()) {
        m_panes.listLayout->addWidget(
            MemoListParts::centredMessage(QStringLiteral("Search memo ID"), QStringLiteral("returnListMessage")));
    } else if (query.size() < SalesReturnSearch::kMinQuery) {
        m_panes.listLayout->addWidget(MemoListParts::centredMessage(
            QStringLiteral("Type minimum 3 characters to search"), QStringLiteral("returnListMessage")));
    } else if (s.shownMemos().isEmpty()) {
        m_panes.listLayout->addWidget(
            MemoListParts::centredMessage(QStringLiteral("No memo found"), QStringLiteral("returnListMessage")));
    } else {
        const QString selectedId = s.selectedMemo() ? s.selectedMemo()->memoId : QString();
        for (const SavedMemo& memo : s.shownMemos()) {
            const QString title = memo.shownMemoNumber();
            m_panes.listLayout->addWidget(
                buildRow(memo, SavedMemoRow::of(memo, s.selectedMemo().has_value() && selectedId == title)));
        }
    }
    m_panes.listLayout->addStretch(1);
}

QWidget* SellReturnView::buildRow(const SavedMemo& memo, const SavedMemoRow& shown)
{
    auto* row = MemoListParts::memoRow(shown, [this, memo] { m_search->selectMemo(memo); });
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(10, 6, 6, 6);
    v->setSpacing(1);
    MemoListParts::addRowTexts(v, shown);
    return row;
}

void SellReturnView::updatePreview()
{
    const auto& selected = m_search->selectedMemo();
    m_placeholder->setVisible(!selected);
    m_preview->setVisible(selected.has_value());
    if (selected)
        m_preview->setMemo(*selected, m_search->selectedLines());
    else
        m_preview->clearMemo();
}

QCoro::Task<> SellReturnView::printSelected()
{
    const auto& selected = m_search->selectedMemo();
    if (!selected)
        co_return;
    // The reprint shows the memo as it stands after its returns, as the preview does.
    const bool after = m_preview && m_preview->memoAfterReturns();
    SavedMemo memo = after ? *m_preview->memoAfterReturns() : *selected;
    QList<SavedMemoItem> lines = after ? memo.items : m_search->selectedLines();
    co_await MemoListParts::printOnce(this, &m_printing, m_print, std::move(memo), std::move(lines));
}

void SellReturnView::notify(const QString& text, bool isError)
{
    m_messages << text;
    m_queue.append({ text, isError });
    if (!m_snackShowing)
        showNextMessage();
}

void SellReturnView::showNextMessage()
{
    if (m_queue.isEmpty()) {
        m_snackShowing = false;
        return;
    }
    const auto [text, isError] = m_queue.takeFirst();
    m_snackShowing = true;
    SnackBar::show(this, text, isError ? SnackBar::Kind::Error : SnackBar::Kind::Success, 4000);
    QTimer::singleShot(4000, this, &SellReturnView::showNextMessage);
}
