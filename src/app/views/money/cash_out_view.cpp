/*
 * Runs the cash out/in page: a pane of person cards with their balances and a pane with the
 * selected person's booking history, shown side by side or, when narrow, one at a time with a back
 * button. loadPersons and loadHistory number each read, so only the newest answer changes the
 * lists. The cash dialog gathers per-method amounts and a reason, and doCashAction hands the
 * resulting entry to m_action with m_cashSteps. A booking that stops part-way stays pending, and
 * the dialog reopens it with its amounts, reason and direction fixed. resumeUnfinished tries to
 * finish such bookings as the page opens, and m_busy keeps the cash buttons disabled while a
 * booking runs.
 */
#include "views/money/cash_out_view.h"

#include "backend/failure_text.h"
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "common/cash_record.h"
#include "core/log_categories.h"
#include "money/cash_booking.h"
#include "money/money_rows.h"
#include "money/performer_name.h"
#include "money/unfinished_actions.h"
#include "platform/clock.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/dialog_frame.h"
#include "ui/common/dialog_keys.h"
#include "ui/common/message_dialog.h"
#include "ui/common/wrap_label.h"
#include "views/widgets/card_column.h"
#include "views/widgets/list_states.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_action_dialog.h"
#include "views/widgets/money_page_parts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <stdexcept>

namespace {

using CashBooking::kPersons;
using MoneyPageParts::wrappingLabel;

// Dynamic property set on each person card to its pid; eventFilter uses its presence to tell cards
// from other watched objects, and its value to find the person.
const char* const kPersonProperty = "personPid";
/// Room for "Close", "Cash Out" and "Cash In" side by side at their own widths.
constexpr int kCashDialogWidth = 400;
/// Persons and a person's history are listed whole.
constexpr int kAll = std::numeric_limits<int>::max();

// A negative balance takes the error text role and any other balance the gain text role; the card
// and the history header both use this, so they colour a balance alike.
const char* personBalanceRole(const CashPerson& person)
{
    return person.isNegative() ? AppTheme::Role::errorText : AppTheme::Role::gainText;
}

} // namespace

// m_cashSteps is built from the client only when there is one; with a null client it is an empty
// Body.
CashOutView::CashOutView(backend::SupabaseClient* client, Preferences& prefs, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_cashSteps(client ? CashBooking::steps(*client) : ResumableOperation::Body())
    , m_clock(clock)
{
    setObjectName(QStringLiteral("cashOutView"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    // Persons pane: title with help, the cards, "Add".
    m_personsPane = new QWidget(this);
    m_personsPane->setObjectName(QStringLiteral("personsPane"));
    auto* persons = new QVBoxLayout(m_personsPane);
    persons->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    auto* title = wrappingLabel(QStringLiteral("Add Cash Out/In Records"), QStringLiteral("pageTitle"), m_personsPane);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    auto* help = new QToolButton(m_personsPane);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    titleRow->addWidget(title, 1);
    titleRow->addWidget(help);
    persons->addLayout(titleRow);
    m_unfinishedBanner = MoneyPageParts::unfinishedBanner(m_personsPane);
    persons->addWidget(m_unfinishedBanner);
    m_personsBody = new ListStates({}, {}, m_personsPane);
    m_personsList = new CardColumn(QStringLiteral("personsList"), {}, kAll, m_personsBody);
    m_personsBody->addList(m_personsList);
    m_personsBody->addEmpty(QStringLiteral("No person found"), QStringLiteral("noPersons"));
    m_personsBody->addError(QStringLiteral("personsError"));
    persons->addWidget(m_personsBody, 1);
    auto* add = new QPushButton(QStringLiteral("+  Add"), m_personsPane);
    add->setObjectName(QStringLiteral("addPersonButton"));
    persons->addWidget(add);
    // Stretch 4 here against 5 for the history pane: when both show, the persons pane gets 4 of
    // every 9 parts of the spare width.
    outer->addWidget(m_personsPane, 4);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::VLine);
    outer->addWidget(m_divider);

    // History pane: "Select history", or the header and the rows.
    m_historyPane = new QWidget(this);
    m_historyPane->setObjectName(QStringLiteral("historyPane"));
    auto* historyOuter = new QVBoxLayout(m_historyPane);
    historyOuter->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the "Select history" label and page 1 the person's header and rows; rebuildHistory
    // picks between them by whether a person is selected.
    m_historyBody = new QStackedWidget(m_historyPane);
    auto* select = wrappingLabel(QStringLiteral("Select history"), QStringLiteral("selectHistory"), m_historyBody);
    select->setAlignment(Qt::AlignCenter);
    m_historyBody->addWidget(select);
    auto* shown = new QWidget(m_historyBody);
    auto* shownLayout = new QVBoxLayout(shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);
    auto* headRow = new QHBoxLayout;
    m_backButton = new QPushButton(QStringLiteral("←"), shown);
    m_backButton->setObjectName(QStringLiteral("historyBackButton"));
    m_backButton->setFixedWidth(36);
    auto* historyTitle = wrappingLabel(QStringLiteral("History"), QStringLiteral("historyTitle"), shown);
    AppTheme::setRole(historyTitle, AppTheme::Role::sectionTitle);
    headRow->addWidget(m_backButton);
    headRow->addWidget(historyTitle, 1);
    shownLayout->addLayout(headRow);
    m_historyName = wrappingLabel(QString(), QStringLiteral("historyName"), shown);
    AppTheme::setRole(m_historyName, AppTheme::Role::strong);
    m_historyMobile = wrappingLabel(QString(), QStringLiteral("historyMobile"), shown);
    m_historyAmount = wrappingLabel(QString(), QStringLiteral("historyAmount"), shown);
    shownLayout->addWidget(m_historyName);
    shownLayout->addWidget(m_historyMobile);
    shownLayout->addWidget(m_historyAmount);
    auto* historyButtons = new QHBoxLayout;
    m_historyCashButton = new QPushButton(QStringLiteral("Cash Out/In"), shown);
    m_historyCashButton->setObjectName(QStringLiteral("historyCashButton"));
    m_refreshHistoryButton = new QPushButton(QStringLiteral("Refresh History"), shown);
    m_refreshHistoryButton->setObjectName(QStringLiteral("refreshHistoryButton"));
    historyButtons->addWidget(m_historyCashButton);
    historyButtons->addWidget(m_refreshHistoryButton);
    shownLayout->addLayout(historyButtons);
    m_historyStates = new ListStates({}, {}, shown);
    m_historyStates->addEmpty(QStringLiteral("No history found"), QStringLiteral("noHistory"));
    m_historyStates->addError(QStringLiteral("historyError"));
    m_historyRows = new CardColumn(QStringLiteral("historyList"), {}, kAll, m_historyStates);
    m_historyStates->addList(m_historyRows);
    shownLayout->addWidget(m_historyStates, 1);
    m_historyBody->addWidget(shown);
    historyOuter->addWidget(m_historyBody);
    outer->addWidget(m_historyPane, 5);

    connect(help, &QToolButton::clicked, this, &CashOutView::showHelp);
    connect(add, &QPushButton::clicked, this, &CashOutView::openAddPersonDialog);
    connect(m_backButton, &QPushButton::clicked, this, &CashOutView::showPersons);
    // Both history buttons act on the selected person, and do nothing while none is selected.
    connect(m_historyCashButton, &QPushButton::clicked, this, [this] {
        if (m_selected)
            openCashDialog(*m_selected);
    });
    connect(m_refreshHistoryButton, &QPushButton::clicked, this, [this] {
        if (m_selected)
            loadHistory(m_selected->pid);
    });

    // The panes get their first states before applyLayout decides which of them show.
    rebuildPersons();
    rebuildHistory();
    applyLayout();
    // init and resumeUnfinished are coroutines that are started here but not awaited, so the
    // constructor returns without waiting for their reads.
    init();
    resumeUnfinished();
}

namespace {
// Passed to UnfinishedActions as the kind of action in notices and as the message for a booking
// already in progress.
const QString kCashWhat = QStringLiteral("cash out/in");
const QString kCashBusy = QStringLiteral("Another cash out/in is being saved.");
} // namespace

// Bookings an earlier attempt left part-way (a time-out, a closed program, a cashier who signed out) are finished
// as the page opens, with what they captured; those that cannot be yet stay on the page.
QCoro::Task<> CashOutView::resumeUnfinished()
{
    // Nothing is resumed while the page is busy, while a booking is running, or when no booking
    // was left unfinished.
    if (m_busy || m_action.isRunning() || m_action.unfinished().isEmpty())
        co_return;
    // The page can be deleted while this coroutine is suspended; self is checked after each await
    // before members are touched.
    QPointer<CashOutView> self(this);
    // Page and dialog buttons stay disabled while the leftovers are being finished, so no new
    // booking can start alongside them.
    setBusy(true);
    setDialogBusy(true);
    // What could not be finished yet is logged and stays on the page's banner.
    co_await UnfinishedActions::finishAtOpening(m_action, m_cashSteps, kCashWhat, kCashBusy);
    if (!self)
        co_return;
    showUnfinished();
    // A dialog opened meanwhile holds the amounts of a booking that is finished now: it has nothing left to send.
    if (m_pendingOut && !m_action.pending(m_dialogPerson.pid)) {
        m_pendingOut.reset();
        if (m_cashDialog)
            m_cashDialog->reject();
    }
    setBusy(false);
    setDialogBusy(false);
    // Finished bookings may have changed balances, so the persons and the selected person's
    // history are read again.
    co_await loadPersons();
    if (self && m_selected)
        co_await loadHistory(m_selected->pid);
}

void CashOutView::showUnfinished()
{
    // The banner gets one notice, built from what m_action still holds unfinished.
    MoneyPageParts::showUnfinished(m_unfinishedBanner, { UnfinishedActions::notice(m_action, kCashWhat) });
}

// Each rule is given in Bengali and then in English; the empty string becomes a blank line between
// the two rules once joined with newlines.
QString CashOutView::helpText()
{
    return QStringList {
        QStringLiteral("১. ব্যবসায়িক খরচ ছাড়া ক্যাশ বক্স থেকে নগদ টাকা নিলে Cash Out ব্যবহার করুন।"),
        QStringLiteral("   Use Cash Out when taking cash from the cash box for non-business purposes."),
        QString(),
        QStringLiteral("২. যেকোনো প্রয়োজনে ক্যাশ বক্সে নগদ টাকা যোগ করলে Cash In ব্যবহার করুন। যেমন: Opening Cash, "
                       "Investment বা অন্যান্য নগদ জমা।"),
        QStringLiteral("   Use Cash In when adding cash to the cash box for any purpose, such as Opening Cash, "
                       "Investment, or other cash deposits."),
    }
        .join(QLatin1Char('\n'));
}

// loadPersons is started without waiting, so the person list is read alongside the performer name
// lookup.
QCoro::Task<> CashOutView::init()
{
    QPointer<CashOutView> self(this);
    loadPersons();
    const auto name = co_await PerformerName::load(m_prefs, QStringLiteral("Profile init error: "));
    // When the lookup yields no name, m_userName keeps its earlier value.
    if (self && name)
        m_userName = *name;
}

// Starts a new numbered load; the answer of any load still in flight is dropped when it arrives.
void CashOutView::reload()
{
    loadPersons();
}

// Keeps the last title and message in members before showing them in a message dialog.
void CashOutView::showMsg(const QString& title, const QString& message)
{
    m_lastTitle = title;
    m_lastMessage = message;
    MessageDialog::inform(this, title, message);
}

void CashOutView::showHelp()
{
    MessageDialog::inform(this, QStringLiteral("Cash Out/In Information"), helpText())
        ->setObjectName(QStringLiteral("cashHelpDialog"));
}

// --- loading -----------------------------------------------------------------------------------------------

QCoro::Task<> CashOutView::loadPersons()
{
    // Example: reload twice quickly and loads 1 and 2 run; when load 1 answers, isLatest(1) is
    // false and it returns without touching m_loading, which load 2 clears when it answers.
    QPointer<CashOutView> self(this);
    const quint64 request = m_personsRequest.start();
    m_loading = true;
    rebuildPersons();
    const QString uid = PaymentSplitService::accountId(m_client);
    // With no account, the persons, the selection and the history are all cleared, and
    // personsLoaded is still emitted so anyone waiting for the load settles.
    if (uid.isEmpty()) {
        m_persons.clear();
        m_personsFailure.clear();
        m_history.clear();
        m_selected.reset();
        m_loading = false;
        rebuildPersons();
        rebuildHistory();
        emit personsLoaded();
        co_return;
    }
    const MoneyRows::Read read = co_await MoneyRows::readAll(CashPerson::listQuery(*m_client, uid));
    if (!self || !m_personsRequest.isLatest(request))
        co_return;
    m_loading = false;
    // On failure m_persons keeps its previous rows; the failure text goes to rebuildPersons with
    // them, and a message dialog shows the error.
    if (read.failure) {
        const QString error = FailureText::of(read.failure);
        m_personsFailure = QStringLiteral("Load failed: ") + error;
        rebuildPersons();
        showMsg(QStringLiteral("Load failed"), error);
        emit personsLoaded();
        co_return;
    }
    m_personsFailure.clear();
    m_persons = MoneyRows::records<CashPerson>(read.rows);
    rebuildPersons();
    emit personsLoaded();
}

// pid is taken by value, so it stays valid across the await.
QCoro::Task<> CashOutView::loadHistory(QString pid)
{
    QPointer<CashOutView> self(this);
    const quint64 request = m_historyRequest.start();
    m_historyLoading = true;
    rebuildHistory();
    const QString uid = PaymentSplitService::accountId(m_client);
    MoneyRows::Read read;
    // With no account the query is skipped, and the default-constructed Read is taken in as the
    // answer.
    if (!uid.isEmpty())
        read = co_await MoneyRows::readAll(m_client->from(CashBooking::kHistory)
                                               .select(QStringLiteral("*"))
                                               .eq(QStringLiteral("uid"), uid)
                                               .eq(QStringLiteral("pid"), pid)
                                               .order(QStringLiteral("created_at"), false)
                                               .order(QStringLiteral("id"), false));
    // An answer for an older request, or for a person selected before the current one, is dropped
    // here.
    if (!self || !m_historyRequest.isLatest(request))
        co_return;
    m_historyLoading = false;
    if (read.failure) {
        const QString error = FailureText::of(read.failure);
        m_historyFailure = QStringLiteral("History load failed: ") + error;
        rebuildHistory();
        showMsg(QStringLiteral("History load failed"), error);
        emit historyLoaded();
        co_return;
    }
    m_historyFailure.clear();
    m_history = MoneyRows::records<CashHistoryRow>(read.rows);
    rebuildHistory();
    emit historyLoaded();
}

// --- the panes ---------------------------------------------------------------------------------------------

QFrame* CashOutView::personCard(const CashPerson& person, QWidget* parent)
{
    auto* card = new QFrame(parent);
    const QString& pid = person.pid;
    // The pid in the object name gives each person card a distinct name.
    card->setObjectName(QStringLiteral("personCard_") + pid);
    const bool selected = m_selected && m_selected->pid == pid;
    card->setFrameShape(QFrame::StyledPanel);
    // Only the card of the selected person gets the selectedRow role; every other card has its
    // role cleared with nullptr.
    AppTheme::setRole(card, selected ? AppTheme::Role::selectedRow : nullptr);
    auto* row = new QHBoxLayout(card);
    const QString& name = person.name;
    // The badge is the first letter of the trimmed name in upper case, e.g. "  x y" gives "X"; a
    // blank name gives "?".
    auto* badge = new QLabel(name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper(), card);
    badge->setObjectName(QStringLiteral("personBadge"));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(badge, AppTheme::Role::avatar);
    row->addWidget(badge);
    auto* col = new QVBoxLayout;
    // One line cut with an ellipsis at the card's width, which leaves the button its room; the whole name is the
    // tooltip.
    auto* nameLabel = new WrapLabel(name, 1, card);
    nameLabel->setObjectName(QStringLiteral("personName"));
    AppTheme::setRole(nameLabel, AppTheme::Role::strong);
    col->addWidget(nameLabel);
    // The pid is the mobile number, as addPerson stores the entered mobile under pid.
    col->addWidget(wrappingLabel(QStringLiteral("Mobile: ") + pid, QStringLiteral("personMobile"), card));
    auto* amount
        = wrappingLabel(QStringLiteral("Amount: ") + person.balanceText(), QStringLiteral("personAmount"), card);
    AppTheme::setRole(amount, personBalanceRole(person));
    col->addWidget(amount);
    row->addLayout(col, 1);
    auto* cash = new QPushButton(QStringLiteral("Add Cash Out/In"), card);
    cash->setObjectName(QStringLiteral("personCashButton"));
    // Cards built while a booking runs start disabled; setBusy updates the cards already built by
    // finding them through this object name.
    cash->setEnabled(!m_busy);
    row->addWidget(cash);
    // The lambda keeps its own copy of the person, so the button still works after m_persons is
    // replaced by a later load.
    connect(cash, &QPushButton::clicked, this, [this, person] { openCashDialog(person); });
    // A tap on the card (not on its button) selects the person.
    card->setProperty(kPersonProperty, person.pid);
    // Mouse releases on the card itself now reach eventFilter.
    card->installEventFilter(this);
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

bool CashOutView::eventFilter(QObject* watched, QEvent* event)
{
    // Only button releases on objects carrying the pid property are handled; every other event
    // goes to QWidget.
    if (event->type() == QEvent::MouseButtonRelease && watched->property(kPersonProperty).isValid()) {
        // A card is rebuilt with every load of the persons, so its person is in the list.
        const QString pid = watched->property(kPersonProperty).toString();
        // When no loaded person has the card's pid, nothing is selected, but the release is still
        // consumed.
        for (const CashPerson& person : std::as_const(m_persons))
            if (person.pid == pid) {
                selectPerson(person);
                break;
            }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CashOutView::rebuildPersons()
{
    // While loading, only the loading state is shown and the card list is left as it was.
    if (m_loading) {
        m_personsBody->showLoading();
        return;
    }
    // Every card is rebuilt from m_persons, so the selection highlight and enabled state follow
    // the current members.
    m_personsList->reset(int(m_persons.size()),
                         [this](int i, QWidget* parent) { return personCard(m_persons.at(i), parent); });
    m_personsBody->showRows(m_persons.size(), m_personsFailure);
}

void CashOutView::rebuildHistory()
{
    // With no person selected, the history pane shows only "Select history".
    if (!m_selected) {
        m_historyBody->setCurrentIndex(0);
        return;
    }
    m_historyBody->setCurrentIndex(1);
    const CashPerson& person = *m_selected;
    // The back button is needed only when the panes show one at a time.
    m_backButton->setVisible(isNarrow());
    m_historyName->setText(person.name);
    m_historyMobile->setText(QStringLiteral("Mobile: ") + person.pid);
    m_historyAmount->setText(QStringLiteral("Amount: ") + person.balanceText());
    AppTheme::setRole(m_historyAmount, personBalanceRole(person));
    m_historyCashButton->setEnabled(!m_busy);
    m_refreshHistoryButton->setEnabled(!m_busy);
    // The header shows the person's data even while the rows are still loading.
    if (m_historyLoading) {
        m_historyStates->showLoading();
        return;
    }
    m_historyRows->reset(int(m_history.size()),
                         [this](int i, QWidget* parent) { return historyCard(m_history.at(i), parent); });
    m_historyStates->showRows(m_history.size(), m_historyFailure);
}

QFrame* CashOutView::historyCard(const CashHistoryRow& row, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("historyCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* col = new QVBoxLayout(card);
    const QString& date = row.date;
    // A row with an empty date gets no date line.
    if (!date.isEmpty())
        col->addWidget(wrappingLabel(QStringLiteral("Date: ") + date, QStringLiteral("historyDate"), card));
    auto* record = wrappingLabel(row.history, QStringLiteral("historyText"), card);
    // The history text can be selected with the mouse, so it can be copied.
    record->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(record);
    return card;
}

// The previous person's rows and failure are cleared before the read starts, so they do not show
// under the new name.
void CashOutView::selectPerson(const CashPerson& person)
{
    m_selected = person;
    m_history.clear();
    m_historyFailure.clear();
    // On a narrow page, selecting a person switches to the history pane; on a wide page both panes
    // already show.
    if (isNarrow())
        m_historyShown = true;
    // The persons list is rebuilt so the new selection is highlighted.
    rebuildPersons();
    applyLayout();
    loadHistory(person.pid);
}

// Only changes what shows on a narrow page; the selection and its history are kept.
void CashOutView::showPersons()
{
    m_historyShown = false;
    applyLayout();
}

// Wide: both panes and the divider show. Narrow: the persons pane, or the history pane with its
// back button when m_historyShown is set.
void CashOutView::applyLayout()
{
    const bool narrow = isNarrow();
    m_personsPane->setVisible(!narrow || !m_historyShown);
    m_historyPane->setVisible(!narrow || m_historyShown);
    m_divider->setVisible(!narrow);
    m_backButton->setVisible(narrow);
}

void CashOutView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Crossing the narrow width while resizing switches between the two layouts.
    applyLayout();
}

// Cards built later read m_busy themselves; those already built are found by object name and
// updated here.
void CashOutView::setBusy(bool busy)
{
    m_busy = busy;
    for (auto* button : m_personsPane->findChildren<QPushButton*>(QStringLiteral("personCashButton")))
        button->setEnabled(!busy);
    m_historyCashButton->setEnabled(!busy);
    m_refreshHistoryButton->setEnabled(!busy);
}

// --- adding a person ---------------------------------------------------------------------------------------

void CashOutView::openAddPersonDialog()
{
    // Only one add dialog is open at a time; an earlier one is closed first.
    if (m_addDialog)
        m_addDialog->close();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("addPersonDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Person"));
    // The dialog deletes itself when closed, so its fields and buttons go with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogFrame::fitWidth(dialog, 380);
    m_addDialog = dialog;
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = wrappingLabel(QStringLiteral("Add Person"), QStringLiteral("addPersonTitle"), dialog);
    AppTheme::setRole(heading, AppTheme::Role::sectionTitle);
    layout->addWidget(heading);
    m_nameField = new QLineEdit(dialog);
    m_nameField->setObjectName(QStringLiteral("personNameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Name"));
    m_mobileField = new QLineEdit(dialog);
    m_mobileField->setObjectName(QStringLiteral("personMobileField"));
    m_mobileField->setPlaceholderText(QStringLiteral("Mobile"));
    // Asks input methods, such as on-screen keyboards, for dialable characters only.
    m_mobileField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    layout->addWidget(new QLabel(QStringLiteral("Name"), dialog));
    layout->addWidget(m_nameField);
    layout->addWidget(new QLabel(QStringLiteral("Mobile"), dialog));
    layout->addWidget(m_mobileField);
    auto* buttons = new QHBoxLayout;
    m_closeAddButton = new QPushButton(QStringLiteral("Close"), dialog);
    m_closeAddButton->setObjectName(QStringLiteral("closeAddPersonButton"));
    m_addButton = new BusyButton(QStringLiteral("Add Person"), QStringLiteral("Add Person"), dialog);
    m_addButton->setObjectName(QStringLiteral("savePersonButton"));
    buttons->addWidget(m_closeAddButton);
    buttons->addWidget(m_addButton);
    layout->addLayout(buttons);
    // The add button is handed to DialogKeys here, while the cash dialog hands it none.
    DialogKeys::install(dialog, m_addButton);
    connect(m_closeAddButton, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addPerson(); });
    // open() shows the dialog window-modal and returns at once.
    dialog->open();
}

QCoro::Task<> CashOutView::addPerson()
{
    // Nothing happens without an open dialog or while a save is already running.
    if (!m_addDialog || m_addButton->isBusy())
        co_return;
    QPointer<CashOutView> self(this);
    const QString name = m_nameField->text().trimmed();
    const QString mobile = m_mobileField->text().trimmed();
    // Name is checked before mobile, so with both empty only the name warning shows.
    if (name.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter name"));
        co_return;
    }
    if (mobile.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter mobile"));
        co_return;
    }
    // Each widget is checked before use, as the dialog and its buttons can be gone after an await.
    const auto saving = [this](bool on) {
        if (m_addButton)
            m_addButton->setBusy(on);
        if (m_closeAddButton)
            m_closeAddButton->setEnabled(!on);
    };
    saving(true);
    // The exception is stored and handled after the try block, since co_await is not allowed
    // inside a catch handler.
    std::exception_ptr failure;
    try {
        const QString uid = PaymentSplitService::accountId(m_client);
        if (uid.isEmpty())
            throw std::runtime_error(std::string("User not logged in"));
        // The key (uid, pid) refuses a mobile the account already has, so one balance row per person.
        const QJsonObject row { { QStringLiteral("uid"), uid },
                                { QStringLiteral("pid"), mobile },
                                { QStringLiteral("name"), name },
                                { QStringLiteral("amount"), 0 } };
        co_await m_client->from(kPersons).insert(row).execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure the dialog stays open with its input, and its buttons are enabled again for
    // another try.
    if (failure) {
        saving(false);
        showMsg(QStringLiteral("Add failed"), FailureText::of(failure));
        co_return;
    }
    // The dialog is closed, the list is read again with the new person at a zero balance, and then
    // success is reported.
    if (m_addDialog)
        m_addDialog->accept();
    co_await loadPersons();
    if (!self)
        co_return;
    showMsg(QStringLiteral("Success"), QStringLiteral("Person added successfully"));
    emit personAdded();
}

// --- the cash dialog and the booking -----------------------------------------------------------------------

void CashOutView::openCashDialog(const CashPerson& person)
{
    // The dialog is built by a coroutine, which is started here and not awaited.
    showCashDialog(person);
}

QCoro::Task<> CashOutView::showCashDialog(CashPerson person)
{
    QPointer<CashOutView> self(this);
    // Payment methods are loaded once per page; after a failed load m_methodsLoaded stays false,
    // so the next opening tries again, and this dialog uses whatever m_methods held, empty at
    // first.
    if (!m_methodsLoaded) {
        const QString errorPrefix = QStringLiteral("Cash Out/In payment method load error: ");
        const auto methods = co_await PaymentMethod::load(m_client, errorPrefix, &lcMoney);
        if (!self)
            co_return;
        if (methods) {
            m_methods = *methods;
            m_methodsLoaded = true;
        }
    }
    // Only one cash dialog is open at a time; an earlier one is closed first.
    if (m_cashDialog)
        m_cashDialog->close();
    // doCashAction books for this stored copy of the person, not for the selected person.
    m_dialogPerson = person;
    const QString pid = person.pid;
    const QString name = person.name;
    auto* dialog
        = new MoneyActionDialog(this, name.isEmpty() ? QStringLiteral("Person") : name, QStringLiteral("cashDialog"),
                                kCashDialogWidth, QStringLiteral("cashDialogTitle"));
    m_cashDialog = dialog;
    QVBoxLayout* layout = dialog->body();
    auto* box = new QFrame(dialog);
    box->setFrameShape(QFrame::StyledPanel);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(wrappingLabel(QStringLiteral("Mobile: ") + pid, QStringLiteral("cashDialogMobile"), box));
    boxLayout->addWidget(wrappingLabel(QStringLiteral("Current Amount: ") + person.balanceText(),
                                       QStringLiteral("cashDialogBalance"), box));
    layout->addWidget(box);
    auto* fill
        = wrappingLabel(QStringLiteral("Fill up amount as Payment Method"), QStringLiteral("fillUpLabel"), dialog);
    AppTheme::setRole(fill, AppTheme::Role::strong);
    layout->addWidget(fill);
    // A booking of this person that stopped part-way comes back with its amounts and reason, to be finished.
    const auto pending = m_action.pending(pid);
    // nullopt when nothing is pending; otherwise true for a pending cash out and false for a
    // pending cash in.
    m_pendingOut = pending ? std::optional<bool>(CashBooking::isCashOut(pending->entry)) : std::nullopt;
    dialog->addUnfinishedNote(pending.has_value());
    dialog->addAmountFields(PaymentMethod::keyed(m_methods), pending ? pending->entry.amounts : PaymentSplit {},
                            pending.has_value());
    layout->addWidget(new QLabel(QStringLiteral("Reason"), dialog));
    m_reasonField = new QPlainTextEdit(dialog);
    m_reasonField->setObjectName(QStringLiteral("reasonField"));
    m_reasonField->setPlaceholderText(QStringLiteral("Reason"));
    // Tab moves on to the buttons, as in every other field of the dialog.
    m_reasonField->setTabChangesFocus(true);
    // Room for two lines plus 16 px, e.g. a line spacing of 18 px gives 52 px.
    m_reasonField->setFixedHeight(m_reasonField->fontMetrics().lineSpacing() * 2 + 16);
    if (pending) {
        m_reasonField->setPlainText(CashBooking::reasonOf(pending->entry));
        // The reason of a pending booking is shown but cannot be changed.
        m_reasonField->setReadOnly(true);
    }
    layout->addWidget(m_reasonField);
    auto* buttons = new QHBoxLayout;
    m_closeCashButton = new QPushButton(QStringLiteral("Close"), dialog);
    m_closeCashButton->setObjectName(QStringLiteral("closeCashButton"));
    m_cashOutButton = new BusyButton(QStringLiteral("Cash Out"), QStringLiteral("Cash Out"), dialog);
    m_cashOutButton->setObjectName(QStringLiteral("cashOutButton"));
    AppTheme::setRole(m_cashOutButton, AppTheme::Role::errorText);
    m_cashInButton = new BusyButton(QStringLiteral("Cash In"), QStringLiteral("Cash In"), dialog);
    m_cashInButton->setObjectName(QStringLiteral("cashInButton"));
    AppTheme::setRole(m_cashInButton, AppTheme::Role::gainText);
    buttons->addWidget(m_closeCashButton);
    buttons->addWidget(m_cashOutButton);
    buttons->addWidget(m_cashInButton);
    layout->addLayout(buttons);
    // Out and in are equal choices: Enter presses the one that has the focus, never one in its place.
    DialogKeys::install(dialog, nullptr);
    // A retry continues in the direction it started in.
    if (m_pendingOut) {
        // Only the button of the pending booking's direction is enabled.
        m_cashOutButton->setEnabled(*m_pendingOut);
        m_cashInButton->setEnabled(!*m_pendingOut);
    }
    connect(m_closeCashButton, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_cashOutButton, &QPushButton::clicked, this, [this] { doCashAction(true); });
    connect(m_cashInButton, &QPushButton::clicked, this, [this] { doCashAction(false); });
    dialog->open();
}

// Without a pending booking value_or gives true for out and false for in, so both buttons are
// enabled; a pending cash out enables only out, a pending cash in only in; busy disables both.
void CashOutView::setDialogBusy(bool busy)
{
    if (m_closeCashButton)
        m_closeCashButton->setEnabled(!busy);
    if (m_cashOutButton) {
        m_cashOutButton->setBusy(busy);
        m_cashOutButton->setEnabled(!busy && m_pendingOut.value_or(true));
    }
    if (m_cashInButton) {
        m_cashInButton->setBusy(busy);
        m_cashInButton->setEnabled(!busy && !m_pendingOut.value_or(false));
    }
}

QCoro::Task<> CashOutView::doCashAction(bool cashOut)
{
    // Refused while the page is busy, while a booking runs, or without an open dialog and reason
    // field.
    if (m_busy || m_action.isRunning() || !m_cashDialog || !m_reasonField)
        co_return;
    QPointer<CashOutView> self(this);
    const QString pid = m_dialogPerson.pid;
    // An unfinished booking goes on with what it captured, in the direction it started in.
    const auto pending = m_action.pending(pid);
    // A press in the other direction than the pending booking is ignored.
    if (pending && CashBooking::isCashOut(pending->entry) != cashOut)
        co_return;
    const double total = pending ? pending->entry.total : m_cashDialog->amountFields()->total();
    const QString reason = pending ? CashBooking::reasonOf(pending->entry) : m_reasonField->toPlainText().trimmed();
    // The negated comparison also refuses a NaN total, along with zero and negative totals.
    if (!(total > 0)) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter payment amount"));
        co_return;
    }
    if (reason.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter reason"));
        co_return;
    }
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("User not logged in"));
        co_return;
    }
    // A new entry records the amounts, the person, the reason, m_userName as performer, and the
    // clock's current time.
    const ResumableOperation::Entry entry = pending
        ? pending->entry
        : CashBooking::entry(pid, m_cashDialog->amountFields()->amounts(), total, uid, cashOut, m_dialogPerson.name,
                             reason, m_userName, m_clock.now());
    setDialogBusy(true);
    setBusy(true);
    std::exception_ptr failure;
    try {
        // The run is awaited, and a failure is stored and handled outside the catch handler, as in
        // addPerson.
        co_await m_action.run(entry, m_cashSteps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const QString type = CashRecord::typeWord(cashOut);
    // The banner is refreshed after each run, whether it succeeded or failed.
    showUnfinished();
    if (failure) {
        // Kept after a failure without an answer: the entries belong to this booking until it is finished.
        const bool kept = m_action.pending(pid).has_value();
        // A kept booking fixes the dialog's direction; otherwise both directions are open again.
        m_pendingOut = kept ? std::optional<bool>(cashOut) : std::nullopt;
        if (m_cashDialog)
            m_cashDialog->setUnfinished(kept);
        if (m_reasonField)
            m_reasonField->setReadOnly(kept);
        // On failure the dialog stays open, so the user can retry with the same entry.
        setBusy(false);
        setDialogBusy(false);
        showMsg(type + QStringLiteral(" failed"), FailureText::of(failure));
        emit bookingFinished(false);
        co_return;
    }
    // On success nothing is pending for this dialog any more, and it is closed.
    m_pendingOut.reset();
    if (m_cashDialog)
        m_cashDialog->accept();
    co_await loadPersons();
    if (!self)
        co_return;
    // The selected person is replaced by the freshly loaded copy, so the history header shows the
    // new balance.
    if (m_selected && m_selected->pid == pid) {
        for (const CashPerson& p : std::as_const(m_persons))
            if (p.pid == pid)
                m_selected = p;
        co_await loadHistory(pid);
        if (!self)
            co_return;
    }
    // m_busy stays set through both reads, so doCashAction's guard refuses another booking until
    // they are done.
    setBusy(false);
    showMsg(QStringLiteral("Success"), type + QStringLiteral(" completed successfully"));
    emit bookingFinished(true);
}

// Null while no cash dialog is open.
MethodAmountFields* CashOutView::amountFields() const
{
    return m_cashDialog ? m_cashDialog->amountFields() : nullptr;
}
