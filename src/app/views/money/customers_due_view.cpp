/*
 * Manages customer dues in two panels: customer cards searchable by mobile on the left, the
 * selected customer's history on the right. The list is read into m_all and filtered into
 * m_filtered, and loadHistory fetches one customer's history while ignoring answers that arrive
 * late. A card's "Collection" button opens one dialog whose amounts either collect from or add to
 * the due, through two resumable operations, m_collection and m_dueAddition. m_unfinished records
 * which of the two owns the dialog's amounts, and setActionButtonsEnabled follows it. eventFilter
 * turns card clicks into history loads and list resizes into a choice between a row and a column
 * of card buttons.
 */
#include "views/money/customers_due_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "money/customer_due_action.h"
#include "money/money_rows.h"
#include "money/performer_name.h"
#include "money/unfinished_actions.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/dialog_keys.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "views/widgets/card_column.h"
#include "views/widgets/list_states.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_action_dialog.h"
#include "views/widgets/money_page_parts.h"
#include "views/widgets/scroll_paging.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

using CustomerDueAction::kTable;
using MoneyPageParts::wrappingLabel;

// Each card carries its customer's mobile under this property; eventFilter reads it back to tell
// which card was clicked.
const char* const kCustomerProperty = "customerMobile";

const QString kCollectionWhat = QStringLiteral("due collection");
const QString kAdditionWhat = QStringLiteral("due addition");
// One busy text for both operations, since the two never run at once.
const QString kActionBusy = QStringLiteral("Another collection or due addition is being saved.");

/// A unique-key refusal of an insert (two clients adding the same mobile at once).
bool isDuplicate(std::exception_ptr error)
{
    // The stored error is rethrown only to inspect its type; any error that is not a BackendError
    // counts as no duplicate.
    try {
        std::rethrow_exception(error);
    } catch (const backend::BackendError& e) {
        // 23505 is PostgreSQL's unique_violation code, and HTTP 409 is a conflict; either one
        // marks the insert as a duplicate.
        return e.code() == QLatin1String("23505") || e.httpStatus() == 409;
    } catch (...) {
        return false;
    }
}

} // namespace

CustomersDueView::CustomersDueView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_collectionSteps(client ? CustomerDueAction::collectionSteps(*client) : ResumableOperation::Body())
    , m_additionSteps(client ? CustomerDueAction::additionSteps(*client) : ResumableOperation::Body())
{
    setObjectName(QStringLiteral("customersDueView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(QStringLiteral("Customers / Due"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    outer->addWidget(title);
    // Filled and shown by showUnfinished with the notices of both operations.
    m_unfinishedBanner = MoneyPageParts::unfinishedBanner(this);
    outer->addWidget(m_unfinishedBanner);

    m_body = new ListStates(QStringLiteral("customersDueBody"), QStringLiteral("customersDueLoading"), this);
    m_body->addError(QStringLiteral("customersDueError"));
    outer->addWidget(m_body, 1);

    auto* panels = new QWidget(m_body);
    auto* panelsLayout = new QHBoxLayout(panels);
    panelsLayout->setContentsMargins(0, 0, 0, 0);

    // Left: search, the customer cards and "Add Customer".
    auto* left = new QFrame(panels);
    left->setObjectName(QStringLiteral("customerPanel"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("customerSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search by mobile..."));
    m_search->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_search->setClearButtonEnabled(true);
    auto* refresh = new QToolButton(left);
    refresh->setObjectName(QStringLiteral("refreshCustomersButton"));
    refresh->setText(QStringLiteral("\u21BB"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setFixedSize(32, 32);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(refresh);
    leftLayout->addLayout(searchRow);

    // Emptiness has its own label inside the list page rather than a ListStates page, so the
    // search field stays usable when nothing matches.
    m_noCustomers = new QLabel(QStringLiteral("No customer due found."), left);
    m_noCustomers->setObjectName(QStringLiteral("noCustomersLabel"));
    m_noCustomers->setAlignment(Qt::AlignCenter);
    m_noCustomers->hide();
    leftLayout->addWidget(m_noCustomers);
    m_list = new CardColumn(QStringLiteral("customerList"), QStringLiteral("customerCards"), kWindowStep, left, -1,
                            kLoadMoreDistance);
    leftLayout->addWidget(m_list, 1);
    // Viewport resizes are watched so the card buttons can switch between a row and a column.
    m_list->viewport()->installEventFilter(this);
    auto* add = new QPushButton(QStringLiteral("Add Customer"), left);
    add->setObjectName(QStringLiteral("addCustomerButton"));
    AppTheme::setRole(add, AppTheme::Role::actionButton);
    leftLayout->addWidget(add);

    // Right: the selected customer's history.
    auto* right = new QFrame(panels);
    right->setObjectName(QStringLiteral("historyPanel"));
    AppTheme::setRole(right, AppTheme::Role::edgedPanel);
    auto* rightLayout = new QVBoxLayout(right);
    m_historyPlaceholder = new QWidget(right);
    m_historyPlaceholder->setObjectName(QStringLiteral("historyPlaceholder"));
    auto* placeholderLayout = new QVBoxLayout(m_historyPlaceholder);
    auto* select = new QLabel(QStringLiteral("Select a customer"), m_historyPlaceholder);
    AppTheme::setRole(select, AppTheme::Role::strong);
    select->setAlignment(Qt::AlignCenter);
    auto* appear = new QLabel(QStringLiteral("Customer history will appear here"), m_historyPlaceholder);
    appear->setAlignment(Qt::AlignCenter);
    appear->setWordWrap(true);
    AppTheme::setRole(appear, AppTheme::Role::secondaryText);
    placeholderLayout->addStretch();
    placeholderLayout->addWidget(select);
    placeholderLayout->addWidget(appear);
    placeholderLayout->addStretch();
    rightLayout->addWidget(m_historyPlaceholder, 1);

    m_historyHeader = new QWidget(right);
    m_historyHeader->setObjectName(QStringLiteral("historyHeader"));
    auto* headerLayout = new QHBoxLayout(m_historyHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* headerText = new QVBoxLayout;
    m_historyName = wrappingLabel({}, QStringLiteral("historyName"), m_historyHeader);
    AppTheme::setRole(m_historyName, AppTheme::Role::cardTitle);
    m_historyMobile = wrappingLabel({}, QStringLiteral("historyMobile"), m_historyHeader);
    headerText->addWidget(m_historyName);
    headerText->addWidget(m_historyMobile);
    headerLayout->addLayout(headerText, 1);
    auto* clear = new QToolButton(m_historyHeader);
    clear->setObjectName(QStringLiteral("clearHistoryButton"));
    clear->setText(QStringLiteral("\u2715"));
    clear->setToolTip(QStringLiteral("Clear"));
    headerLayout->addWidget(clear, 0, Qt::AlignTop);
    rightLayout->addWidget(m_historyHeader);
    // Loading, empty and error pages for the history, with the history list as its list page.
    m_historyStates = new ListStates({}, QStringLiteral("historyLoading"), right);
    m_historyStates->addEmpty(QStringLiteral("No record found of this customer"), QStringLiteral("noHistoryLabel"));
    m_historyStates->addError(QStringLiteral("historyError"));
    // Every entry of the selected customer at once: a customer's history is short.
    m_historyList = new CardColumn(QStringLiteral("historyList"), QStringLiteral("historyEntries"),
                                   std::numeric_limits<int>::max(), m_historyStates);
    m_historyStates->addList(m_historyList);
    rightLayout->addWidget(m_historyStates, 1);

    panelsLayout->addWidget(left, 1);
    panelsLayout->addWidget(right, 1);
    m_body->addList(panels);

    connect(m_search, &QLineEdit::textChanged, this, &CustomersDueView::filterByMobile);
    connect(refresh, &QToolButton::clicked, this, &CustomersDueView::reload);
    connect(add, &QPushButton::clicked, this, &CustomersDueView::showAddCustomerDialog);
    connect(clear, &QToolButton::clicked, this, &CustomersDueView::clearHistory);
    connect(m_list->paging(), &ScrollPaging::nearEnd, this, &CustomersDueView::loadMoreCustomers);

    // The right panel starts on its placeholder. The performer's name, the list and the finishing
    // of earlier actions are started without being awaited.
    showHistory();
    showBody();
    init();
    loadCustomersDue();
    resumeUnfinished();
}

// Collections and due additions an earlier attempt left part-way (a time-out, a closed program, a cashier who
// signed out) are finished as the page opens, with what they captured; those that cannot be yet stay on the page.
QCoro::Task<> CustomersDueView::resumeUnfinished()
{
    // Nothing runs while an action is being saved, or when neither operation has anything
    // unfinished.
    if (isActionRunning() || (m_collection.unfinished().isEmpty() && m_dueAddition.unfinished().isEmpty()))
        co_return;
    QPointer<CustomersDueView> self(this);
    // Disables the buttons of a collection dialog opened while the earlier actions are being
    // finished.
    setActionButtonsEnabled(false);
    // What could not be finished yet is logged and stays on the page's banner.
    co_await UnfinishedActions::finishAtOpening(m_collection, m_collectionSteps, kCollectionWhat, kActionBusy);
    if (!self)
        co_return;
    co_await UnfinishedActions::finishAtOpening(m_dueAddition, m_additionSteps, kAdditionWhat, kActionBusy);
    if (!self)
        co_return;
    showUnfinished();
    // A dialog opened meanwhile holds the amounts of an action that is finished now: it has nothing left to send.
    const bool dialogHeldOne = m_unfinished != Unfinished::None;
    const QString dialogMobile = m_collectionCustomer.mobile;
    if (dialogHeldOne && !m_collection.pending(dialogMobile) && !m_dueAddition.pending(dialogMobile)) {
        m_unfinished = Unfinished::None;
        if (m_collectionDialog)
            m_collectionDialog->reject();
    }
    setActionButtonsEnabled(true);
    // The dues, and the open history, may have changed through what was finished.
    co_await loadCustomersDue();
    if (!self)
        co_return;
    if (m_selected)
        co_await loadHistory(*m_selected);
}

void CustomersDueView::showUnfinished()
{
    MoneyPageParts::showUnfinished(m_unfinishedBanner,
                                   { UnfinishedActions::notice(m_collection, kCollectionWhat),
                                     UnfinishedActions::notice(m_dueAddition, kAdditionWhat) });
}

QString CustomersDueView::dateTimeText(const QDateTime& at)
{
    return CustomerDueAction::dateTimeText(at);
}

int CustomersDueView::visibleCount() const
{
    // The number of cards made so far, not the number of matches.
    return m_list->windowSize();
}

QList<DueCustomer> CustomersDueView::visibleCustomers() const
{
    // mid clamps, so this never holds more customers than match.
    return m_filtered.mid(0, m_list->windowSize());
}

QString CustomersDueView::selectedMobile() const
{
    return m_selected ? m_selected->mobile : QString();
}

bool CustomersDueView::isActionRunning() const
{
    return m_collection.isRunning() || m_dueAddition.isRunning();
}

QCoro::Task<> CustomersDueView::init()
{
    QPointer<CustomersDueView> self(this);
    // The name recorded as performer in new entries; when none is loaded, m_userName keeps
    // whatever it held.
    const auto name = co_await PerformerName::load(m_prefs, QStringLiteral("Local session load failed: "));
    if (self && name)
        m_userName = *name;
}

void CustomersDueView::reload()
{
    m_loading = true;
    // The loading page shows at once, before the coroutine starts.
    showBody();
    loadCustomersDue();
}

QCoro::Task<> CustomersDueView::loadCustomersDue()
{
    QPointer<CustomersDueView> self(this);
    m_loading = true;
    m_error.clear();
    showBody();
    // Every "person" row of the account, whatever the server's cap on one read.
    const MoneyRows::Listing list = co_await MoneyRows::listing(
        PaymentSplitService::accountId(m_client),
        [client = m_client](const QString& uid) { return DueCustomer::listQuery(*client, uid); },
        QStringLiteral("Failed to load customer due list: "));
    if (!self)
        co_return;
    m_error = list.error;
    m_all = MoneyRows::records<DueCustomer>(list.rows);
    // The search text stays in its field and applies again at its next change.
    m_filtered = m_all;
    m_loading = false;
    rebuildCards();
    showBody();
    emit customersLoaded();
}

void CustomersDueView::filterByMobile(const QString& text)
{
    // Plain substring match on the mobile as stored; for example "017" matches "01712345678".
    // Blank text shows every customer.
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        m_filtered = m_all;
    } else {
        m_filtered.clear();
        for (const DueCustomer& customer : std::as_const(m_all))
            if (customer.mobile.contains(query))
                m_filtered << customer;
    }
    rebuildCards();
    m_list->verticalScrollBar()->setValue(0);
}

void CustomersDueView::loadMoreCustomers()
{
    m_list->showMore();
}

void CustomersDueView::showBody()
{
    // Without an empty page the list page shows even with no customers, and m_noCustomers carries
    // the message.
    if (m_loading)
        m_body->showLoading();
    else if (!m_error.isEmpty())
        m_body->showError(m_error);
    else
        m_body->showList();
}

void CustomersDueView::rebuildCards()
{
    m_list->reset(int(m_filtered.size()),
                  [this](int i, QWidget* parent) { return customerCard(m_filtered.at(i), parent); });
    m_noCustomers->setVisible(m_filtered.isEmpty());
    // Hidden when empty, so the list's width is only taken up again on the next rebuild; hence the
    // queued placement below.
    m_list->setVisible(!m_filtered.isEmpty());
    // Decided once the list has its width: a list just shown still has the size it had hidden.
    QMetaObject::invokeMethod(this, &CustomersDueView::placeCardButtons, Qt::QueuedConnection);
}

QWidget* CustomersDueView::customerCard(const DueCustomer& customer, QWidget* parent)
{
    const QString& mobile = customer.mobile;
    auto* card = MoneyPageParts::listCard(parent, QStringLiteral("customerCard_") + mobile);
    card->setProperty(kCustomerProperty, mobile);
    card->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(2);
    layout->addWidget(wrappingLabel(QStringLiteral("Mobile: ") + mobile, QStringLiteral("customerMobile"), card));
    layout->addWidget(wrappingLabel(QStringLiteral("Name: ") + customer.name, QStringLiteral("customerName"), card));
    auto* due = wrappingLabel(QStringLiteral("Due: ") + customer.dueText(), QStringLiteral("customerDue"), card);
    AppTheme::setRole(due, AppTheme::Role::strongErrorText);
    layout->addWidget(due);
    // The direction is fixed when the card is made, so a change of m_cardButtonsStacked takes
    // effect only through a rebuild of the list.
    auto* buttons = new QBoxLayout(m_cardButtonsStacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    auto* edit = new QPushButton(QStringLiteral("Edit"), card);
    edit->setObjectName(QStringLiteral("editCustomerButton"));
    // Editing a customer is not offered yet.
    edit->setEnabled(false);
    auto* collect = new QPushButton(QStringLiteral("Collection"), card);
    collect->setObjectName(QStringLiteral("collectionButton"));
    // Right-aligned in a row; in a column the buttons take the full width.
    if (!m_cardButtonsStacked)
        buttons->addStretch();
    buttons->addWidget(edit);
    buttons->addWidget(collect);
    layout->addLayout(buttons);
    connect(collect, &QPushButton::clicked, this, [this, customer] { showCollectionDialog(customer); });
    // Clicks on the card reach eventFilter, which opens its history.
    card->installEventFilter(this);
    // Only row-form cards are measured, so m_cardRowWidth keeps what a row needs even while the
    // cards are stacked, and std::max never lets it shrink. Widths of 280 and 310 leave 310.
    if (!m_cardButtonsStacked) {
        card->ensurePolished();
        m_cardRowWidth = std::max(m_cardRowWidth, card->minimumSizeHint().width());
    }
    return card;
}

// A list narrower than a card's row of buttons would scroll sideways: its cards put the buttons one under the
// other instead.
void CustomersDueView::placeCardButtons()
{
    if (!m_list->isVisible())
        return;
    const QMargins margins = m_list->cards()->layout()->contentsMargins();
    const int room = m_list->viewport()->width() - margins.left() - margins.right();
    // With 310 needed and a viewport of 300 the buttons stack; with nothing measured yet (0) they
    // never do. Returning when nothing changes keeps a rebuild from setting off further rebuilds.
    const bool stacked = m_cardRowWidth > 0 && room < m_cardRowWidth;
    if (stacked == m_cardButtonsStacked)
        return;
    m_cardButtonsStacked = stacked;
    m_list->rebuild();
}

bool CustomersDueView::eventFilter(QObject* watched, QEvent* event)
{
    // Queued so the width is read after the resize has been applied.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &CustomersDueView::placeCardButtons, Qt::QueuedConnection);
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant mobile = watched->property(kCustomerProperty);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the card itself carries the property, so only its own left releases count, and they
        // are consumed even when no customer matches.
        if (mobile.isValid() && mouse->button() == Qt::LeftButton) {
            // A card is rebuilt with every load of the list, so its customer is in it.
            for (const DueCustomer& customer : std::as_const(m_filtered))
                if (customer.mobile == mobile.toString()) {
                    showCustomerRecords(customer);
                    break;
                }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomersDueView::showCustomerRecords(const DueCustomer& customer)
{
    loadHistory(customer);
}

QCoro::Task<> CustomersDueView::loadHistory(DueCustomer customer)
{
    QPointer<CustomersDueView> self(this);
    // Only the answer for the customer selected last is shown; an earlier one arriving late is set aside.
    const quint64 request = m_historyRequest.start();
    m_selected = customer;
    m_historyLoading = true;
    // The new customer's header and loading page show at once, without the previous customer's
    // entries.
    m_history.clear();
    showHistory();
    QList<DueHistoryEntry> entries;
    QString failure;
    const QString uid = PaymentSplitService::accountId(m_client);
    // Without an account id nothing is read, and the panel shows "No record found" with no error.
    if (!uid.isEmpty()) {
        try {
            // The history lives in the "record" row of this mobile, in its buy_hist column, not in
            // the "person" row the list shows.
            const QJsonArray rows = co_await m_client->from(kTable)
                                        .select(QStringLiteral("uid, mobile, customer, name, amount, buy_hist"))
                                        .eq(QStringLiteral("uid"), uid)
                                        .eq(QStringLiteral("mobile"), customer.mobile)
                                        .eq(QStringLiteral("customer"), QStringLiteral("record"))
                                        .limit(1)
                                        .execute();
            // A clear or a newer selection made during the read drops this answer.
            if (!self || !m_historyRequest.isLatest(request))
                co_return;
            if (!rows.isEmpty())
                entries = DueHistoryEntry::fromHistory(rows.first().toObject().value(QStringLiteral("buy_hist")));
        } catch (...) {
            if (!self || !m_historyRequest.isLatest(request))
                co_return;
            failure = QStringLiteral("History load failed: ") + FailureText::of(std::current_exception());
            qCWarning(lcMoney).noquote() << failure;
        }
    }
    // Reached after a read or after a missing account id; the same latest-request test guards
    // both.
    if (!self || !m_historyRequest.isLatest(request))
        co_return;
    m_historyFailure = failure;
    m_history = entries;
    m_historyLoading = false;
    showHistory();
    emit historyLoaded();
}

void CustomersDueView::clearHistory()
{
    // An in-flight load that returns later fails isLatest and is dropped.
    m_historyRequest.cancel();
    m_selected.reset();
    m_history.clear();
    m_historyFailure.clear();
    m_historyLoading = false;
    showHistory();
}

void CustomersDueView::showHistory()
{
    const bool selected = m_selected.has_value();
    m_historyPlaceholder->setVisible(!selected);
    m_historyHeader->setVisible(selected);
    m_historyStates->setVisible(selected);
    if (m_historyLoading)
        m_historyStates->showLoading();
    else
        m_historyStates->showRows(m_history.size(), m_historyFailure);
    if (!selected) {
        // With no customer selected the list is emptied.
        m_historyList->reset(0, {});
        return;
    }
    const QString& name = m_selected->name;
    // A customer without a name gets a generic title.
    m_historyName->setText(name.isEmpty() ? QStringLiteral("Customer History") : name);
    const QString& mobile = m_selected->mobile;
    m_historyMobile->setText(mobile);
    m_historyMobile->setVisible(!mobile.isEmpty());
    m_historyList->reset(int(m_history.size()),
                         [this](int i, QWidget* parent) { return historyCard(m_history.at(i), parent); });
}

QWidget* CustomersDueView::historyCard(const DueHistoryEntry& entry, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("historyEntry"));
    AppTheme::setRole(card, AppTheme::Role::insetBox);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(2);
    const QString& date = entry.date;
    // Each part of an entry appears only when it has text, so an entry with only a record shows
    // just that label.
    if (!date.isEmpty()) {
        auto* label = wrappingLabel(date, QStringLiteral("historyDate"), card);
        AppTheme::setRole(label, AppTheme::Role::strong);
        layout->addWidget(label);
        auto* rule = new QFrame(card);
        rule->setFrameShape(QFrame::HLine);
        AppTheme::setRole(rule, AppTheme::Role::divider);
        layout->addWidget(rule);
    }
    const QString& record = entry.record;
    if (!record.isEmpty()) {
        auto* label = wrappingLabel(record, QStringLiteral("historyRecord"), card);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    const QString& action = entry.action;
    if (!action.isEmpty())
        layout->addWidget(wrappingLabel(QStringLiteral("Action: ") + action, QStringLiteral("historyAction"), card));
    const QString& perform = entry.perform;
    if (!perform.isEmpty())
        layout->addWidget(
            wrappingLabel(QStringLiteral("Perform by: ") + perform, QStringLiteral("historyPerform"), card));
    return card;
}

void CustomersDueView::snack(const QString& text, bool error)
{
    m_lastMessage = text;
    QWidget* page = this;
    // The snack goes over a visible dialog so it is not hidden behind it; the collection dialog
    // comes before the add dialog.
    if (m_collectionDialog && m_collectionDialog->isVisible())
        page = m_collectionDialog;
    else if (m_addDialog && m_addDialog->isVisible())
        page = m_addDialog;
    SnackBar::show(page, text, error ? SnackBar::Kind::Error : SnackBar::Kind::Success);
}

// --- adding a customer ---------------------------------------------------------------------------------

void CustomersDueView::showAddCustomerDialog()
{
    // An earlier add dialog is deleted later and its field pointers are replaced below.
    if (m_addDialog)
        m_addDialog->deleteLater();
    auto* dialog
        = MoneyPageParts::titledDialog(this, QStringLiteral("Add Customer"), QStringLiteral("addCustomerDialog"), 340);
    m_addDialog = dialog;
    // Relies on titledDialog giving the dialog a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    const auto addField = [&](const QString& label, const QString& hint, const QString& name) {
        layout->addWidget(new QLabel(label, dialog));
        auto* edit = new QLineEdit(dialog);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        layout->addWidget(edit);
        return edit;
    };
    m_nameField = addField(QStringLiteral("Customer Name"), QStringLiteral("Enter customer name"),
                           QStringLiteral("customerNameField"));
    m_mobileField = addField(QStringLiteral("Mobile Number"), QStringLiteral("Enter mobile number"),
                             QStringLiteral("customerMobileField"));
    m_mobileField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_dueField = addField(QStringLiteral("Previous Due"), QStringLiteral("Enter previous due"),
                          QStringLiteral("previousDueField"));
    m_dueField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AmountFieldValidator::install(m_dueField, AmountFieldValidator::Filter::None);
    // A customer without a previous due starts at 0.
    m_dueField->setText(QStringLiteral("0"));
    const auto buttons
        = MoneyPageParts::addCloseAndAction(dialog, QStringLiteral("cancelAddCustomerButton"), QStringLiteral("Save"),
                                            QStringLiteral("saveCustomerButton"), QStringLiteral("Cancel"));
    m_cancelAddButton = buttons.close;
    m_saveButton = buttons.action;
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveCustomer(); });
    // A new dialog starts with saving off, whatever the previous one left.
    m_saving = false;
    dialog->open();
}

void CustomersDueView::setSaving(bool saving)
{
    m_saving = saving;
    MoneyPageParts::setCloseAndActionBusy(m_saveButton, m_cancelAddButton, saving);
}

QCoro::Task<> CustomersDueView::saveCustomer()
{
    if (m_saving || !m_addDialog)
        co_return;
    QPointer<CustomersDueView> self(this);
    const QString name = m_nameField->text().trimmed();
    const QString mobile = m_mobileField->text().trimmed();
    const QString dueText = m_dueField->text().trimmed();
    double opening = 0;
    // Name, mobile and due are checked in that order, and only the first problem is shown.
    if (name.isEmpty()) {
        snack(QStringLiteral("Please enter customer name."), true);
        co_return;
    }
    if (mobile.isEmpty()) {
        snack(QStringLiteral("Please enter mobile number."), true);
        co_return;
    }
    // A text that does not parse, or a negative due such as "-5", is refused; 0 is allowed.
    if (!Amounts::parse(dueText, &opening) || opening < 0) {
        snack(QStringLiteral("Please enter a valid previous due."), true);
        co_return;
    }
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty()) {
        snack(QStringLiteral("User not logged in."), true);
        co_return;
    }
    setSaving(true);
    try {
        // Looks for a "person" row with this mobile in this account before inserting.
        const QJsonArray existing = co_await m_client->from(kTable)
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("uid"), uid)
                                        .eq(QStringLiteral("customer"), QStringLiteral("person"))
                                        .eq(QStringLiteral("mobile"), mobile)
                                        .limit(1)
                                        .execute();
        if (!self)
            co_return;
        if (!existing.isEmpty()) {
            setSaving(false);
            snack(QStringLiteral("This mobile number already exists."), true);
            co_return;
        }
        QJsonObject row;
        row.insert(QStringLiteral("uid"), uid);
        row.insert(QStringLiteral("customer"), QStringLiteral("person"));
        row.insert(QStringLiteral("mobile"), mobile);
        row.insert(QStringLiteral("name"), name);
        // The previous due entered becomes the new row's amount.
        row.insert(QStringLiteral("amount"), opening);
        co_await m_client->from(kTable).insert(row).execute();
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        const std::exception_ptr error = std::current_exception();
        setSaving(false);
        // Another client added the same mobile between the test and the insert: the unique key refused it.
        if (isDuplicate(error))
            snack(QStringLiteral("This mobile number already exists."), true);
        else
            snack(QStringLiteral("Failed to add customer: ") + FailureText::of(error), true);
        co_return;
    }
    // The dialog closes and the list is reloaded before the success snack, which then shows on the
    // page.
    setSaving(false);
    if (m_addDialog)
        m_addDialog->accept();
    co_await loadCustomersDue();
    if (!self)
        co_return;
    snack(QStringLiteral("Customer added successfully."), false);
    emit customerSaved();
}

// --- the collection dialog -------------------------------------------------------------------------

void CustomersDueView::showCollectionDialog(const DueCustomer& customer)
{
    openCollectionDialog(customer);
}

QCoro::Task<> CustomersDueView::openCollectionDialog(DueCustomer customer)
{
    // Fills m_methods and may refuse to open, leaving m_collectionCustomer and m_unfinished as
    // they were.
    if (!co_await MoneyActionDialog::readyToOpen(m_client, this, &m_methods, m_collectionDialog))
        co_return;
    // runAction reads the customer from here, not from the card.
    m_collectionCustomer = customer;
    auto* dialog = new MoneyActionDialog(this, QStringLiteral("Collection"), QStringLiteral("collectionDialog"), 340);
    m_collectionDialog = dialog;
    QVBoxLayout* layout = dialog->body();
    auto* who = new WrapLabel(customer.name + QStringLiteral("  ") + customer.mobile, 2, dialog);
    who->setObjectName(QStringLiteral("collectionCustomer"));
    AppTheme::setRole(who, AppTheme::Role::secondaryText);
    layout->addWidget(who);
    layout->addWidget(new QLabel(QStringLiteral("Fill up amount as Payment Method"), dialog));
    // A collection or due addition of this customer that stopped part-way is finished with what it started
    // with: its amounts come back locked and only its own button stays.
    const QString mobile = customer.mobile;
    const auto collection = m_collection.pending(mobile);
    // A pending collection takes precedence; a pending addition is looked up only when there is
    // none.
    const auto addition = collection ? std::optional<ResumableOperation::Record>() : m_dueAddition.pending(mobile);
    const auto pending = collection ? collection : addition;
    m_unfinished = collection ? Unfinished::Collection : addition ? Unfinished::Addition : Unfinished::None;
    dialog->addUnfinishedNote(pending.has_value());
    // Every loaded method gets a field, filled and locked with the pending amounts when there are
    // any.
    dialog->addAmountFields(m_methods, pending ? pending->entry.amounts : PaymentSplit {}, pending.has_value());
    auto* buttons = new QHBoxLayout;
    m_addDueButton = new QPushButton(QStringLiteral("Add Due"), dialog);
    m_addDueButton->setObjectName(QStringLiteral("addDueButton"));
    m_collectDueButton = new QPushButton(QStringLiteral("Collect Due"), dialog);
    m_collectDueButton->setObjectName(QStringLiteral("collectDueButton"));
    buttons->addWidget(m_addDueButton);
    buttons->addWidget(m_collectDueButton);
    layout->addLayout(buttons);
    // Collecting is what the dialog is for; adding to the due is the other way of using its amounts.
    DialogKeys::install(dialog, m_collectDueButton);
    // Buttons start disabled while any action of either kind is running.
    setActionButtonsEnabled(!isActionRunning());
    connect(m_collectDueButton, &QPushButton::clicked, this, [this] { collectDue(); });
    connect(m_addDueButton, &QPushButton::clicked, this, [this] { addDue(); });
    dialog->open();
}

void CustomersDueView::setActionButtonsEnabled(bool enabled)
{
    // An action waiting to be finished is finished first.
    if (m_collectDueButton)
        m_collectDueButton->setEnabled(enabled && m_unfinished != Unfinished::Addition);
    if (m_addDueButton)
        m_addDueButton->setEnabled(enabled && m_unfinished != Unfinished::Collection);
}

QCoro::Task<> CustomersDueView::collectDue()
{
    co_await runAction(m_collection, m_collectionSteps, QStringLiteral("Collection completed successfully."));
}

QCoro::Task<> CustomersDueView::addDue()
{
    co_await runAction(m_dueAddition, m_additionSteps, QStringLiteral("Due added successfully."));
}

QCoro::Task<> CustomersDueView::runAction(ResumableOperation& operation, ResumableOperation::Body body, QString done)
{
    // One action at a time, and only while the collection dialog exists.
    if (isActionRunning() || !m_collectionDialog)
        co_return;
    QPointer<CustomersDueView> self(this);
    const QString mobile = m_collectionCustomer.mobile;
    // An unfinished action goes on with what it captured, whatever the fields hold.
    const auto pending = operation.pending(mobile);
    // A new entry takes the dialog's amounts and total, m_userName as performer and the current
    // time.
    const ResumableOperation::Entry entry = pending
        ? pending->entry
        : CustomerDueAction::entry(mobile, m_collectionDialog->amountFields()->amounts(),
                                   m_collectionDialog->amountFields()->total(), m_userName,
                                   QDateTime::currentDateTime());
    // Written as a negation so zero, negative and NaN totals are all refused.
    if (!(entry.total > 0)) {
        snack(QStringLiteral("Please enter a valid amount."), true);
        co_return;
    }
    setActionButtonsEnabled(false);
    std::exception_ptr failure;
    try {
        co_await operation.run(entry, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The banner is refreshed after success as well as after failure.
    showUnfinished();
    if (failure) {
        // Kept after a failure without an answer: the amounts belong to that action until it is finished.
        const bool kept = operation.pending(mobile).has_value();
        // Not kept means no pending action, so the amounts are free again; kept means the
        // operation that ran now owns them.
        m_unfinished = !kept              ? Unfinished::None
            : &operation == &m_collection ? Unfinished::Collection
                                          : Unfinished::Addition;
        if (m_collectionDialog)
            m_collectionDialog->setUnfinished(kept);
        // Re-enabled through m_unfinished, so only the kept action's own button becomes active.
        setActionButtonsEnabled(true);
        snack(FailureText::shown(failure), true);
        emit actionFinished();
        co_return;
    }
    m_unfinished = Unfinished::None;
    co_await finishAction(mobile, done);
}

QCoro::Task<> CustomersDueView::finishAction(QString mobile, QString message)
{
    QPointer<CustomersDueView> self(this);
    // Closes the dialog before the reload; the history is reloaded only when the acted-on customer
    // is the one selected.
    if (m_collectionDialog)
        m_collectionDialog->accept();
    co_await loadCustomersDue();
    if (!self)
        co_return;
    if (m_selected && m_selected->mobile == mobile) {
        co_await loadHistory(*m_selected);
        if (!self)
            co_return;
    }
    snack(message, false);
    emit actionFinished();
}
