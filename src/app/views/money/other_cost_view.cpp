/*
 * Lists the account's other-cost records as cards and adds new costs through a dialog. The
 * constructor builds the search field, the amount filter menu, the refresh button, a ListStates
 * body holding a CardColumn, and the add button, then starts the first load and any unfinished
 * save. loadHistory reads every record into m_all; applyFilters narrows them by search text and
 * amount filter into m_shown and resets the column, which builds each card from m_shown through
 * costCard. A click on a card toggles m_expanded and rebuilds the cards. Saving runs an entry
 * through m_action with the steps in m_costSteps, and m_saving keeps saveCost and resumeUnfinished
 * from overlapping.
 */
#include "views/money/other_cost_view.h"

#include "backend/failure_text.h"
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "money/money_rows.h"
#include "money/other_cost_record.h"
#include "money/unfinished_actions.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/message_dialog.h"
#include "views/widgets/card_column.h"
#include "views/widgets/list_states.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_action_dialog.h"
#include "views/widgets/money_page_parts.h"
#include "views/widgets/scroll_paging.h"

#include <QActionGroup>
#include <QDate>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

using MoneyPageParts::cardLabel;

// Dynamic property holding each card's history id; eventFilter reads it to tell card clicks apart,
// and an object without it gives an invalid QVariant and is passed on.
const char* const kHistIdProperty = "costHistId";

/// The widest an amount badge gets; a longer amount is shortened with "…" and shown whole in its tool tip.
constexpr int kBadgeMaxWidth = 200;

/// The menu entries of the amount filter with the value each chooses.
const QList<QPair<QString, QString>>& filterEntries()
{
    // Built once. The second value is both what setAmountFilter receives and the suffix of each
    // action's object name, which setAmountFilter matches to check the right entry; "0-100" gives
    // the button text "Filter: 0-100".
    static const QList<QPair<QString, QString>> entries {
        { QStringLiteral("Amount: All"), QStringLiteral("All") },
        { QStringLiteral("0 - 100"), QStringLiteral("0-100") },
        { QStringLiteral("101 - 500"), QStringLiteral("101-500") },
        { QStringLiteral("501 - 1000"), QStringLiteral("501-1000") },
        { QStringLiteral("1001+"), QStringLiteral("1001+") },
    };
    return entries;
}

using OtherCostRecord::kSubject;
using OtherCostRecord::valueText;

// Shown when an unfinished cost is resumed at opening, and thrown by saveCost when m_action
// refuses a run.
const QString kCostBusy = QStringLiteral("Another cost is being saved.");
const QString kCostWhat = QStringLiteral("cost");

} // namespace

// With a null client, m_costSteps is a default Body, so no steps are built from a missing client.
OtherCostView::OtherCostView(backend::SupabaseClient* client, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_costSteps(client ? OtherCostRecord::steps(*client) : ResumableOperation::Body())
{
    setObjectName(QStringLiteral("otherCostView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    auto* topBar = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("costSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search by date, mobile, history id"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(280);
    m_search->setMinimumWidth(120);
    topBar->addWidget(m_search, 1);
    m_filterButton = new QToolButton(this);
    m_filterButton->setObjectName(QStringLiteral("costFilterButton"));
    m_filterButton->setPopupMode(QToolButton::InstantPopup);
    // Room on the right for the menu arrow, so it never covers the filter's last letter.
    AppTheme::setRole(m_filterButton, AppTheme::Role::menuButton);
    m_filterButton->setText(QStringLiteral("Filter: All"));
    auto* menu = new QMenu(m_filterButton);
    menu->setObjectName(QStringLiteral("costFilterMenu"));
    // The group makes the entries exclusive: checking one unchecks the one checked before.
    auto* group = new QActionGroup(menu);
    for (const auto& [label, value] : filterEntries()) {
        QAction* action = menu->addAction(label);
        action->setObjectName(QStringLiteral("costFilter_") + value);
        action->setCheckable(true);
        action->setChecked(value == m_filter);
        group->addAction(action);
        // Each lambda captures its own copy of value, so each entry sets its own filter.
        connect(action, &QAction::triggered, this, [this, value] { setAmountFilter(value); });
    }
    m_filterButton->setMenu(menu);
    topBar->addWidget(m_filterButton);
    topBar->addStretch();
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("refreshCostsButton"));
    topBar->addWidget(m_refresh);
    outer->addLayout(topBar);

    m_body = new ListStates(QStringLiteral("costBody"), QStringLiteral("costLoading"), this);
    m_body->addEmpty(QStringLiteral("No cost history found"), QStringLiteral("noCostLabel"));
    m_body->addError(QStringLiteral("costError"));
    m_list = new CardColumn(QStringLiteral("costList"), QStringLiteral("costCards"), kWindowStep, m_body, 10);
    m_body->addList(m_list);
    outer->addWidget(m_body, 1);

    auto* add = new QPushButton(QStringLiteral("Add Cost"), this);
    add->setObjectName(QStringLiteral("addCostButton"));
    AppTheme::setRole(add, AppTheme::Role::actionButton);
    outer->addWidget(add);

    // Typing only filters the rows already read; no new read is made.
    connect(m_search, &QLineEdit::textChanged, this, &OtherCostView::applyFilters);
    connect(m_refresh, &QPushButton::clicked, this, &OtherCostView::reload);
    connect(add, &QPushButton::clicked, this, &OtherCostView::showAddDialog);
    // The column asks for more cards on nearEnd, and a refresh gesture from its paging reloads
    // like the button.
    connect(m_list->paging(), &ScrollPaging::refreshRequested, this, &OtherCostView::reload);
    connect(m_list->paging(), &ScrollPaging::nearEnd, this, &OtherCostView::showMoreCards);

    // Both coroutines are started without awaiting; the constructor returns at their first
    // suspension.
    loadHistory();
    resumeUnfinished();
}

QCoro::Task<> OtherCostView::resumeUnfinished()
{
    // Nothing to do when a save already holds m_saving or no cost is pending.
    if (m_saving || !m_action.pending(kSubject))
        co_return;
    // The view may be destroyed while awaiting; members are touched only after self is checked.
    QPointer<OtherCostView> self(this);
    m_saving = true;
    const bool finished = co_await UnfinishedActions::finishAtOpening(m_action, m_costSteps, kCostWhat, kCostBusy);
    if (!self)
        co_return;
    // A dialog opened meanwhile on the cost holds its texts locked with its amounts: that cost is saved now.
    MoneyActionDialog::afterFinishing(finished, &m_saving, m_addDialog);
    // The list is read again only when the pending cost was finished, so its new record shows.
    if (finished)
        co_await loadHistory();
}

int OtherCostView::cardCount() const
{
    return m_list->cardCount();
}

void OtherCostView::reload()
{
    loadHistory();
}

void OtherCostView::showMsg(const QString& title, const QString& message)
{
    m_lastTitle = title;
    m_lastMessage = message;
    MessageDialog::inform(this, title, message)->setObjectName(QStringLiteral("costMessage"));
}

// --- the list ----------------------------------------------------------------------------------------------

QCoro::Task<> OtherCostView::loadHistory()
{
    QPointer<OtherCostView> self(this);
    m_loading = true;
    showBody();
    // An empty account id clears everything without a read, so the body shows the empty state.
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty()) {
        m_all.clear();
        m_shown.clear();
        m_failure.clear();
    } else {
        try {
            // Every record of the account, whatever the server's cap on one read.
            const QJsonArray rows = co_await PagedRead::all(CostRecord::listQuery(*m_client, uid));
            if (!self)
                co_return;
            // m_all is replaced only on a successful read.
            m_all = MoneyRows::records<CostRecord>(MoneyRows::objects(rows));
            m_failure.clear();
        } catch (...) {
            if (!self)
                co_return;
            // The list keeps the rows it had; with none, the failure stands in its place.
            const QString error = FailureText::of(std::current_exception());
            // Kept with its prefix; showBody shows it only when m_all is empty.
            m_failure = QStringLiteral("Load Failed: ") + error;
            showMsg(QStringLiteral("Load Failed"), error);
        }
    }
    // Cleared before applyFilters so showBody chooses the rows instead of the loading state.
    m_loading = false;
    applyFilters();
    // Emitted after success, failure or no account; only a destroyed view skips it.
    emit recordsLoaded();
}

void OtherCostView::applyFilters()
{
    // The search text is trimmed and lowercased first, so "  ABC " filters as "abc".
    m_shown = OtherCostRecord::filterRecords(m_all, m_search->text().trimmed().toLower(), m_filter);
    // Run before reset, so the rebuilt cards never hold an expanded record that is no longer
    // shown.
    forgetHiddenExpanded();
    // The factory indexes m_shown, so m_shown must stay the list the column was reset with; each
    // change goes through here.
    m_list->reset(int(m_shown.size()), [this](int i, QWidget* parent) { return costCard(m_shown.at(i), parent); });
    // The rows were replaced, so the list starts again at its top.
    m_list->verticalScrollBar()->setValue(0);
    showBody();
}

// Unchecks the other entries by matching object names built the same way as in the constructor.
void OtherCostView::setAmountFilter(const QString& filter)
{
    m_filter = filter;
    m_filterButton->setText(QStringLiteral("Filter: ") + filter);
    for (QAction* action : m_filterButton->menu()->actions())
        action->setChecked(action->objectName() == QStringLiteral("costFilter_") + filter);
    applyFilters();
}

void OtherCostView::showBody()
{
    if (m_loading)
        m_body->showLoading();
    else
        m_body->showRows(m_shown.size(), m_all.isEmpty() ? m_failure : QString());
}

void OtherCostView::showMoreCards()
{
    m_list->showMore();
}

// Returns at the first shown record with the expanded id; otherwise m_expanded is cleared.
void OtherCostView::forgetHiddenExpanded()
{
    // The expanded record stays expanded while it is shown; hidden or gone, nothing is expanded.
    if (m_expanded.isEmpty())
        return;
    for (const CostRecord& r : std::as_const(m_shown))
        if (r.histId == m_expanded)
            return;
    m_expanded.clear();
}

QWidget* OtherCostView::costCard(const CostRecord& record, QWidget* parent)
{
    const QString& histId = record.histId;
    // An empty history id never expands, since m_expanded must equal a non-empty id.
    const bool expanded = !histId.isEmpty() && histId == m_expanded;
    auto* card = MoneyPageParts::listCard(parent, QStringLiteral("costCard_") + histId, expanded);
    card->setProperty(kHistIdProperty, histId);
    card->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(3);
    auto* head = new QHBoxLayout;
    const QString& name = record.name;
    auto* title = cardLabel(name.isEmpty() ? QStringLiteral("No Name") : name, QStringLiteral("costName"), card);
    AppTheme::setRole(title, AppTheme::Role::cardTitle);
    head->addWidget(title, 1);
    const QString amount = QStringLiteral("\u09F3 ") + Amounts::moneyText(record.amount);
    auto* badge = new QLabel(card);
    badge->setObjectName(QStringLiteral("costAmountBadge"));
    AppTheme::setRole(badge, AppTheme::Role::amountBadge);
    QFont badgeFont = badge->font();
    badgeFont.setBold(true);
    // Measured with a bold copy of the badge font and cut to 180 px, 20 under the badge's maximum
    // width; the tool tip keeps the whole amount.
    badge->setText(QFontMetrics(badgeFont).elidedText(amount, Qt::ElideRight, kBadgeMaxWidth - 20));
    badge->setToolTip(amount);
    badge->setMaximumWidth(kBadgeMaxWidth);
    head->addWidget(badge, 0, Qt::AlignTop);
    layout->addLayout(head);
    layout->addWidget(cardLabel(QStringLiteral("Mobile: ") + record.mobile, QStringLiteral("costMobile"), card));
    layout->addWidget(cardLabel(QStringLiteral("Date: ") + record.date, QStringLiteral("costDate"), card));
    const QString& reason = record.reason;
    layout->addWidget(cardLabel(QStringLiteral("Reason: ") + (reason.isEmpty() ? QStringLiteral("-") : reason),
                                QStringLiteral("costReason"), card));
    if (expanded) {
        // Details appear only on the expanded card, and can be selected with the mouse.
        auto* box = cardLabel(record.details, QStringLiteral("costDetails"), card);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->setMargin(8);
        AppTheme::setRole(box, AppTheme::Role::insetBox);
        layout->addWidget(box);
    }
    // The view watches each card, so a left release anywhere on it toggles it.
    card->installEventFilter(this);
    return card;
}

bool OtherCostView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant histId = watched->property(kHistIdProperty);
        // Only a left release on a card is consumed; every other event and button goes to the base
        // filter.
        if (histId.isValid() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            toggleCard(histId.toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OtherCostView::toggleCard(const QString& histId)
{
    // Clicking the expanded card collapses it; clicking another expands that one, so at most one
    // is expanded.
    m_expanded = m_expanded == histId ? QString() : histId;
    // rebuild recreates the cards, so the scroll position is saved and restored to keep the list
    // from jumping.
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->rebuild();
    m_list->verticalScrollBar()->setValue(scroll);
}

// --- adding a cost -----------------------------------------------------------------------------------------

void OtherCostView::showAddDialog()
{
    // A plain slot around the coroutine so it can be connected to clicked; the task is not
    // awaited.
    openAddDialog();
}

QCoro::Task<> OtherCostView::openAddDialog()
{
    // When readyToOpen answers false no dialog is built.
    if (!co_await MoneyActionDialog::readyToOpen(m_client, this, &m_methods, m_addDialog))
        co_return;
    auto* dialog = new MoneyActionDialog(this, QStringLiteral("Add Cost"), QStringLiteral("addCostDialog"), 420);
    m_addDialog = dialog;
    // A cost that stopped part-way (in this run or an earlier one) is finished with what it started with: its
    // texts and amounts come back locked, and the retry makes no second record and books no method twice.
    const auto pending = m_action.pending(kSubject);
    dialog->addUnfinishedNote(pending.has_value());
    QVBoxLayout* layout = dialog->body();
    const auto addLine = [&](const QString& label, const QString& name) {
        layout->addWidget(new QLabel(label, dialog));
        auto* edit = new QLineEdit(dialog);
        edit->setObjectName(name);
        layout->addWidget(edit);
        return edit;
    };
    m_nameField = addLine(QStringLiteral("Name"), QStringLiteral("costNameField"));
    m_mobileField = addLine(QStringLiteral("Mobile"), QStringLiteral("costMobileField"));
    m_mobileField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    layout->addWidget(new QLabel(QStringLiteral("Cost reason"), dialog));
    m_reasonField = new QPlainTextEdit(dialog);
    m_reasonField->setObjectName(QStringLiteral("costReasonField"));
    m_reasonField->setTabChangesFocus(true);
    // Three text lines tall plus 14 px.
    m_reasonField->setFixedHeight(m_reasonField->fontMetrics().lineSpacing() * 3 + 14);
    layout->addWidget(m_reasonField);

    // Only methods with a key get a field.
    dialog->addAmountFields(PaymentMethod::keyed(m_methods), pending ? pending->entry.amounts : PaymentSplit {}, false)
        ->setTotalVisible(false);
    BusyButton* save = dialog->addCloseAndAction(
        QStringLiteral("closeAddCostButton"), QStringLiteral("Add Cost Record"), QStringLiteral("addCostRecordButton"));
    connect(save, &QPushButton::clicked, this, [this] { saveCost(); });
    if (pending) {
        m_nameField->setText(valueText(pending->entry, "name"));
        m_mobileField->setText(valueText(pending->entry, "mobile"));
        m_reasonField->setPlainText(valueText(pending->entry, "reason"));
        // A pending cost comes back read-only and the dialog is marked unfinished.
        lockInputs();
    }
    // If a run is already going, for example one resumed at opening, the dialog opens busy.
    dialog->setBusy(m_action.isRunning());
    dialog->open();
}

void OtherCostView::lockInputs()
{
    // Each pointer is checked, since this is also called after a failed save when the dialog may
    // be gone.
    if (m_nameField)
        m_nameField->setReadOnly(true);
    if (m_mobileField)
        m_mobileField->setReadOnly(true);
    if (m_reasonField)
        m_reasonField->setReadOnly(true);
    if (m_addDialog)
        m_addDialog->setUnfinished(true);
}

QCoro::Task<> OtherCostView::saveCost()
{
    // A second click during a save, or a save with no open dialog and fields, does nothing.
    if (m_saving || !m_addDialog || !m_nameField || !m_mobileField || !m_reasonField)
        co_return;
    QPointer<OtherCostView> self(this);
    // m_saving is held for the rest of this save, so the guard above turns away overlapping saves.
    const MoneyPageParts::ScopedFlag saving(this, &m_saving);
    // An unfinished cost goes on with what it captured, whatever the fields hold.
    const auto pending = m_action.pending(kSubject);
    // A fresh entry takes the trimmed fields and today's date.
    const ResumableOperation::Entry entry = pending
        ? pending->entry
        : OtherCostRecord::entry(m_addDialog->amountFields()->amounts(), m_addDialog->amountFields()->total(),
                                 m_nameField->text().trimmed(), m_mobileField->text().trimmed(),
                                 m_reasonField->toPlainText().trimmed(), QDate::currentDate());
    const QString warning = QStringLiteral("Warning");
    // Written as not-greater-than-zero, so a zero, negative or NaN total is refused.
    if (!(entry.total > 0)) {
        showMsg(warning, QStringLiteral("Please enter payment amount"));
        co_return;
    }
    // Checks run on the entry, so a pending entry is checked too; the first failing one, in the
    // order amount, name, mobile, reason, shows its warning and stops.
    if (valueText(entry, "name").isEmpty()) {
        showMsg(warning, QStringLiteral("Please enter name"));
        co_return;
    }
    if (valueText(entry, "mobile").isEmpty()) {
        showMsg(warning, QStringLiteral("Please enter mobile"));
        co_return;
    }
    if (valueText(entry, "reason").isEmpty()) {
        showMsg(warning, QStringLiteral("Please enter cost reason"));
        co_return;
    }
    m_addDialog->setBusy(true);
    // Shared so the body lambda, copied into m_action's run, and this coroutine see the same
    // string for the new history id.
    auto histId = std::make_shared<QString>();
    std::exception_ptr failure;
    try {
        // The steps are captured by value, so the body holds no reference through this.
        const ResumableOperation::Body steps = m_costSteps;
        const ResumableOperation::Body body = [histId, steps](ResumableOperation& action) -> QCoro::Task<> {
            co_await steps(action);
            *histId = OtherCostRecord::histIdOf(action);
        };
        // A false answer means the run was refused; throwing sends it to the same catch as other
        // failures.
        if (!co_await m_action.run(entry, body))
            throw backend::BackendError(kCostBusy);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked after the try so no member is touched on a destroyed view.
    if (!self)
        co_return;
    if (failure) {
        // A refusal freed the cost: the entries may be changed and tried again. Any other failure may have
        // reached the server, so the cost stays this one (same keys) until it is finished.
        if (m_action.pending(kSubject))
            lockInputs();
        if (m_addDialog)
            m_addDialog->setBusy(false);
        showMsg(QStringLiteral("Failed"), FailureText::of(failure));
        emit saveFinished(false);
        co_return;
    }
    // On success the dialog is closed, the new history id is shown, and the list is read again.
    if (m_addDialog) {
        m_addDialog->setBusy(false);
        m_addDialog->accept();
    }
    showMsg(QStringLiteral("Success"), QStringLiteral("Cost record added successfully\n\nHistory ID: ") + *histId);
    // Awaited before saveFinished(true), so listeners find the new record already listed.
    co_await loadHistory();
    if (!self)
        co_return;
    emit saveFinished(true);
}
