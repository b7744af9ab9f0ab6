/*
 * Manages the accounts of a group and the staff users of the signed-in account: an account
 * drop-down, a user table with an Edit or Assign button per row, and an overlay that signs into
 * another account. The constructor builds the widgets and starts loadAccounts and loadUsers, which
 * read the local session record, ask UserManageService, and fill m_accounts and m_users that
 * buildAccountDropdown and buildDesktop draw. Choosing another account checks for an open memo,
 * then opens the overlay; loginSelectedAccount suspends session supervision, signs in through
 * SignInService and, on success, ends the switch, reloads accounts and restarts supervision.
 * m_switchPending marks a switch begun and not finished, so closing the overlay or destroying the
 * screen restarts supervision. Each coroutine checks a QPointer to the screen after every await,
 * since the screen can be deleted meanwhile.
 */
#include "views/settings/user_manage_screen.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "counter/memo_save_lock.h"
#include "db/memo_db.h"
#include "services/sign_in_service.h"
#include "services/staff_rules.h"
#include "services/user_manage_service.h"
#include "ui/app_theme.h"
#include "ui/auth_form.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "ui/nav_icons.h"
#include "utils/access_guard.h"
#include "utils/local_session.h"
#include "utils/screen_error.h"
#include "utils/session_guard.h"
#include "views/widgets/account_dropdown.h"
#include "views/widgets/add_account_dialog.h"
#include "views/widgets/assign_owner_dialog.h"
#include "views/widgets/edit_user_dialog.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace {

const QColor kAccent(0x08, 0xAF, 0xA0);
const QColor kSignedInGreen(0x2e, 0x7d, 0x32);

// Stack indices in the order the constructor adds the pages.
enum UsersPage { UsersLoadingPage, UsersTablePage, UsersEmptyPage };

// A value that is not an array gives an empty list, and an element that is not an object becomes
// an empty object.
QList<QJsonObject> objectsOf(const QJsonValue& list)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : list.toArray())
        out << v.toObject();
    return out;
}

} // namespace

UserManageScreen::UserManageScreen(backend::SupabaseClient* client, Preferences& prefs, bool firstOwnerMode,
                                   bool allowBack, SessionGuard* session, AccessGuard* access, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_firstOwnerMode(firstOwnerMode)
    , m_allowBack(allowBack)
    , m_session(session)
    , m_access(access)
{
    setObjectName(QStringLiteral("userManageScreen"));
    auto* outer = new QVBoxLayout(this);
    // First-owner mode gets 16 px on three sides; the embedded page gets 0 at the sides and 8 at
    // the top.
    outer->setContentsMargins(firstOwnerMode ? 16 : 0, firstOwnerMode ? 16 : 8, firstOwnerMode ? 16 : 0, 0);

    // App bar: back (only when allowed), the title, "Add Account" and "Refresh".
    auto* bar = new QHBoxLayout;
    if (allowBack) {
        auto* back = new QToolButton(this);
        back->setObjectName(QStringLiteral("userManageBackButton"));
        back->setIcon(NavIcons::icon(QStringLiteral("back"), QColor(0x17, 0x2a, 0x33)));
        back->setToolTip(QStringLiteral("Back"));
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, &UserManageScreen::backRequested);
        bar->addWidget(back);
    }
    auto* title = new QLabel(
        firstOwnerMode ? QStringLiteral("Assign First Owner") : QStringLiteral("Accounts & User Management"), this);
    title->setObjectName(QStringLiteral("userManageTitle"));
    title->setWordWrap(true);
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    bar->addWidget(title, 1);
    m_addAccountButton = new QPushButton(QStringLiteral("Add Account"), this);
    m_addAccountButton->setObjectName(QStringLiteral("addAccountButton"));
    m_addAccountButton->setIcon(NavIcons::icon(QStringLiteral("plus"), Qt::white));
    AppTheme::setRole(m_addAccountButton, AppTheme::Role::actionButton);
    bar->addWidget(m_addAccountButton);
    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("userManageRefreshButton"));
    m_refreshButton->setIcon(NavIcons::icon(QStringLiteral("refresh"), kAccent));
    m_refreshButton->setIconSize(QSize(22, 22));
    m_refreshButton->setToolTip(QStringLiteral("Refresh"));
    m_refreshButton->setAutoRaise(true);
    bar->addWidget(m_refreshButton);
    outer->addLayout(bar);

    if (firstOwnerMode) {
        auto* warning = new QLabel(QStringLiteral("No owner has been assigned to this account.\n\n"
                                                  "Please assign the first owner before using this account."),
                                   this);
        warning->setObjectName(QStringLiteral("firstOwnerWarning"));
        warning->setWordWrap(true);
        warning->setMargin(12);
        AppTheme::setRole(warning, AppTheme::Role::noteBox);
        outer->addWidget(warning);
    }

    // The account drop-down: the accounts of the group, the signed-in one marked.
    auto* accountRow = new QVBoxLayout;
    accountRow->setSpacing(4);
    auto* accountLabel = new QLabel(QStringLiteral("Account"), this);
    AppTheme::setRole(accountLabel, AppTheme::Role::strong);
    accountRow->addWidget(accountLabel);
    m_accountDropdown = new AccountDropdown(this);
    m_accountDropdown->setObjectName(QStringLiteral("accountDropdown"));
    m_accountDropdown->setPlaceholderText(QStringLiteral("Select account"));
    accountRow->addWidget(m_accountDropdown);
    outer->addLayout(accountRow);
    // activated fires only on a user's choice, so the programmatic resets in buildAccountDropdown
    // and resetDropdown never start chooseAccount.
    connect(m_accountDropdown, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { chooseAccount(m_accountDropdown->itemData(index).toString()); });

    m_usersStack = new QStackedWidget(this);
    m_usersStack->setObjectName(QStringLiteral("usersStack"));
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* busy = new BusyIndicator(loading);
    busy->setObjectName(QStringLiteral("usersLoading"));
    loadingLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_usersStack->addWidget(loading);

    // Column 0 holds both a plain item and a WrapLabel laid over it; column 4 holds the action
    // button.
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("usersTable"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("Username"), QStringLiteral("Role"), QStringLiteral("Status"),
                                         QStringLiteral("Device"), QStringLiteral("Action") });
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(40);
    m_table->verticalHeader()->setDefaultSectionSize(40);
    // The names' lines follow the width of their column.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column == 0)
            fitNameRows();
    });
    AppTheme::setRole(m_table, AppTheme::Role::table);
    m_usersStack->addWidget(m_table);

    m_noUsers = new QLabel(QStringLiteral("No users found."), this);
    m_noUsers->setObjectName(QStringLiteral("noUsersLabel"));
    m_noUsers->setAlignment(Qt::AlignCenter);
    m_usersStack->addWidget(m_noUsers);
    outer->addWidget(m_usersStack, 1);

    connect(m_addAccountButton, &QPushButton::clicked, this, [this] { addAccount(); });
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { refresh(); });

    // The overlay is built once and hidden; every account switch reuses it.
    buildAccountLoginOverlay();

    // Both start at once; neither waits for the other.
    loadAccounts();
    loadUsers();
}

UserManageScreen::~UserManageScreen()
{
    // A switch still pending when the screen goes away would leave supervision suspended; this
    // restarts it.
    endAbandonedSwitch();
}

void UserManageScreen::setLoadingUsers(bool loading)
{
    // Add and refresh stay disabled while users load; turning loading off does not pick a page,
    // since buildDesktop does that.
    m_loadingUsers = loading;
    m_addAccountButton->setEnabled(!loading);
    m_refreshButton->setEnabled(!loading);
    if (loading)
        m_usersStack->setCurrentIndex(UsersLoadingPage);
}

QCoro::Task<> UserManageScreen::refresh()
{
    QPointer<UserManageScreen> self(this);
    // Accounts load fully before users start, unlike the parallel start in the constructor.
    co_await loadAccounts();
    if (self)
        co_await loadUsers();
}

QCoro::Task<> UserManageScreen::loadAccounts()
{
    QPointer<UserManageScreen> self(this);
    try {
        // A missing record or an empty uid ends the load silently and leaves the drop-down as it
        // was.
        const auto record = co_await LocalSession::load(m_prefs);
        if (!record)
            co_return;
        const QString uid = record->value(LocalSession::kUid).trimmed();
        if (uid.isEmpty())
            co_return;
        if (!self)
            co_return;
        // The current account is recorded before the request, so buildAccountDropdown marks it
        // even when set from an earlier load.
        m_currentAccountId = uid;
        const QJsonObject answer = co_await UserManageService::loadAccounts(m_client, uid);
        if (answer.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
            const QString message = answer.value(QStringLiteral("message")).toString();
            // A failed status becomes a ScreenError with the server's message, or a default when
            // it is empty; the catch below logs it and shows it as an error snack bar.
            throw ScreenError(message.isEmpty() ? QStringLiteral("Failed to load accounts.") : message);
        }
        if (!self)
            co_return;
        m_accounts = objectsOf(answer.value(QStringLiteral("accounts")));
        buildAccountDropdown();
        emit accountsLoaded();
    } catch (...) {
        const QString text = FailureText::of(std::current_exception());
        qCDebug(lcStaff).noquote() << QStringLiteral("Account load error: ") + text;
        if (self)
            SnackBar::show(this, text, SnackBar::Kind::Error);
    }
}

void UserManageScreen::buildAccountDropdown()
{
    // Rebuilt from scratch; the signed-in account is marked and selected, and an id not in the
    // list gives index -1, leaving no selection and the placeholder shown.
    m_accountDropdown->clear();
    for (const QJsonObject& account : m_accounts) {
        const QString id = account.value(QStringLiteral("account_uid")).toString().trimmed();
        const QString name = account.value(QStringLiteral("name")).toString().trimmed();
        m_accountDropdown->addAccount(name, id, id == m_currentAccountId);
    }
    m_accountDropdown->setCurrentIndex(m_accountDropdown->findData(m_currentAccountId));
}

QCoro::Task<> UserManageScreen::loadUsers()
{
    QPointer<UserManageScreen> self(this);
    // The loading page shows and add and refresh are disabled until the common tail below.
    setLoadingUsers(true);
    // The failure is kept rather than handled in the catch so one tail resets loading, rebuilds
    // the table and emits usersLoaded on success, failure and a missing record alike; without a
    // record m_users keeps its previous rows.
    std::exception_ptr failure;
    try {
        const auto record = co_await LocalSession::load(m_prefs);
        if (!self)
            co_return;
        if (record) {
            std::optional<QString> username;
            // First-owner mode sends no user name; otherwise the signed-in user's trimmed name
            // goes with the request.
            if (!m_firstOwnerMode)
                username = record->value(LocalSession::kUsername).trimmed();
            const QJsonObject answer
                = co_await UserManageService::loadUsers(m_client, record->value(LocalSession::kUid), username);
            if (answer.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
                throw ScreenError(answer.value(QStringLiteral("message")).toString());
            if (self) {
                // A missing has_owner counts as false, which changes the roles editUser offers.
                m_hasOwner = answer.value(QStringLiteral("has_owner")).toBool(false);
                m_users = objectsOf(answer.value(QStringLiteral("users")));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        SnackBar::show(this, FailureText::of(failure), SnackBar::Kind::Error);
    setLoadingUsers(false);
    buildDesktop();
    emit usersLoaded();
}

void UserManageScreen::buildDesktop()
{
    m_table->clearContents();
    // An empty list shows the "No users found." page instead of an empty table.
    m_table->setRowCount(m_users.size());
    for (int i = 0; i < m_users.size(); ++i)
        buildDesktopRow(i, m_users[i]);
    fitNameRows();
    m_usersStack->setCurrentIndex(m_users.isEmpty() ? UsersEmptyPage : UsersTablePage);
}

void UserManageScreen::fitNameRows()
{
    // A cell is its row and column less the grid line.
    const int grid = m_table->showGrid() ? 1 : 0;
    // Example: a name column of 121 px with the grid shown leaves 120 px for the label; a label
    // needing 54 px there gives a row of 55, while one needing 20 keeps the default 40.
    const int nameWidth = m_table->columnWidth(0) - grid;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Rows without a WrapLabel in column 0 keep the default height.
        const auto* name = qobject_cast<WrapLabel*>(m_table->cellWidget(row, 0));
        const int lines = name ? name->heightForWidth(nameWidth) + grid : 0;
        m_table->setRowHeight(row, std::max(m_table->verticalHeader()->defaultSectionSize(), lines));
    }
}

void UserManageScreen::buildDesktopRow(int index, const QJsonObject& user)
{
    const auto cell = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setToolTip(text);
        return item;
    };
    const QString username = user.value(QStringLiteral("username")).toString();
    // The item under the label keeps the name and its tooltip in the model.
    m_table->setItem(index, 0, cell(username));
    // A user name of any length wraps into a few lines over its cell, enough to tell two long ones apart on a
    // narrow window; the whole name is the tooltip.
    auto* name = new WrapLabel(username, kUserNameLines, m_table);
    name->setObjectName(QStringLiteral("userNameCell"));
    name->setContentsMargins(4, 2, 4, 2);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The filled background keeps the item's own text under the label from showing through.
    name->setAutoFillBackground(true);
    m_table->setCellWidget(index, 0, name);
    m_table->setItem(index, 1, cell(StaffRules::roleText(user)));
    QTableWidgetItem* status = cell(StaffRules::statusText(user));
    // Any status other than "Active" is drawn in red.
    status->setForeground(status->text() == QLatin1String("Active") ? kSignedInGreen : QColor(0xc6, 0x28, 0x28));
    m_table->setItem(index, 2, status);
    m_table->setItem(index, 3, cell(StaffRules::deviceText(user)));

    auto* holder = new QWidget(m_table);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(4, 2, 4, 2);
    auto* action = new QPushButton(m_firstOwnerMode ? QStringLiteral("Assign") : QStringLiteral("Edit"), holder);
    action->setObjectName(m_firstOwnerMode ? QStringLiteral("assignUserButton") : QStringLiteral("editUserButton"));
    action->setProperty("username", user.value(QStringLiteral("username")).toString());
    AppTheme::setRole(action, AppTheme::Role::outlineButton);
    holderLayout->addWidget(action);
    m_table->setCellWidget(index, 4, holder);
    // The lambda holds a copy of the row's user, so the button acts on the data as it was when the
    // table was built, even after m_users is reloaded.
    connect(action, &QPushButton::clicked, this, [this, user] {
        if (m_firstOwnerMode) {
            // assignRequested is emitted before the dialog opens, whatever the assignment's
            // outcome.
            emit assignRequested(user);
            assignOwner(user);
        } else
            editUser(user);
    });
}

QCoro::Task<> UserManageScreen::editUser(QJsonObject user)
{
    QPointer<UserManageScreen> self(this);
    const QString oldName = user.value(QStringLiteral("username")).toString().trimmed();
    const bool editingOwner = user.value(QStringLiteral("role")).toString().trimmed() == QLatin1String("owner");
    // The roles offered depend on whether the edited user is the owner and whether the account
    // already has one.
    const QStringList allowed = StaffRules::allowedRoles(editingOwner, m_hasOwner);
    QPointer<EditUserDialog> dialog(new EditUserDialog(m_client, m_prefs, user, allowed, m_hasOwner, this));
    dialog->open();
    // Waits for the dialog's result; if the dialog is deleted meanwhile the QPointer is null and
    // only the screen guard decides.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    if (!self || result != QDialog::Accepted)
        co_return;
    // A cancelled dialog changes nothing; an accepted one always reloads the table first.
    co_await loadUsers();
    if (!self)
        co_return;
    const auto record = co_await LocalSession::load(m_prefs);
    // The match uses the name before the edit, so a renamed signed-in user is still recognised.
    const QString signedIn = record ? record->value(LocalSession::kUsername).trimmed() : QString();
    // The signed-in user's own role or name changed: the access check decides at once what this user may do now.
    if (self && record && signedIn == oldName && m_access)
        co_await m_access->check(this);
}

// Static, so AddAccountDialog can call it again; it returns "allowed" for an active owner,
// "owner_blocked" for any other staff row, and "failed" for a missing record, uid, user name or
// staff row, or any exception.
QCoro::Task<QString> UserManageScreen::canAddAccount(backend::SupabaseClient* client, Preferences& prefs)
{
    try {
        const auto record = co_await LocalSession::load(prefs);
        if (!record)
            co_return QStringLiteral("failed");
        const QString uid = record->value(LocalSession::kUid).trimmed();
        const QString username = record->value(LocalSession::kUsername).trimmed();
        if (uid.isEmpty() || username.isEmpty())
            co_return QStringLiteral("failed");
        const auto row = co_await UserManageService::loadStaffRow(client, uid, username);
        if (!row)
            co_return QStringLiteral("failed");
        co_return StaffRules::isActiveOwner(*row) ? QStringLiteral("allowed") : QStringLiteral("owner_blocked");
    } catch (...) {
        qCDebug(lcStaff).noquote() << QStringLiteral("Add Account access check error: ")
                + FailureText::of(std::current_exception());
    }
    co_return QStringLiteral("failed");
}

QCoro::Task<> UserManageScreen::addAccount()
{
    QPointer<UserManageScreen> self(this);
    const QString result = co_await canAddAccount(m_client, m_prefs);
    if (!self)
        co_return;
    // Each of the three answers opens exactly one thing: the owner alert, the add dialog, or the
    // access alert.
    if (result == QLatin1String("owner_blocked"))
        showOwnerOnlyAlert();
    else if (result == QLatin1String("allowed"))
        showAddAccountDialog();
    else
        showAddAccountAccessAlert();
}

void UserManageScreen::showAddAccountDialog()
{
    // The dialog gets the same access check as a callback, with the client and prefs taken by
    // value and by address, so it can recheck without this screen.
    auto* dialog = new AddAccountDialog(
        m_client, m_prefs, [client = m_client, prefs = &m_prefs] { return canAddAccount(client, *prefs); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<UserManageScreen> self(this);
    // A refusal the dialog finds later maps to the same two alerts as addAccount.
    connect(dialog, &AddAccountDialog::accessRefused, this, [this](const QString& result) {
        if (result == QLatin1String("owner_blocked"))
            showOwnerOnlyAlert();
        else
            showAddAccountAccessAlert();
    });
    dialog->open();
}

void UserManageScreen::showAccessAlert(const QString& objectName, const QString& text)
{
    // The object name lets each alert be found by its purpose.
    MessageDialog* alert = MessageDialog::inform(this, QStringLiteral("Access Restricted"), text);
    alert->setObjectName(objectName);
}

void UserManageScreen::showOwnerOnlyAlert()
{
    showAccessAlert(QStringLiteral("addAccountOwnerOnlyAlert"),
                    QStringLiteral("Only the account owner can add another account."));
}

void UserManageScreen::showAddAccountAccessAlert()
{
    showAccessAlert(QStringLiteral("addAccountAccessAlert"),
                    QStringLiteral("Unable to verify your access. Another account cannot be added right now."));
}

void UserManageScreen::resetDropdown()
{
    // Puts the drop-down back on the signed-in account after a refused switch; as this is
    // programmatic, it does not fire activated.
    m_accountDropdown->setCurrentIndex(m_accountDropdown->findData(m_currentAccountId));
}

QCoro::Task<> UserManageScreen::chooseAccount(QString accountUid)
{
    QPointer<UserManageScreen> self(this);
    // An empty id and the current account are both ignored; an id missing from m_accounts leaves
    // an empty account, so the overlay shows "Account Login" and loginSelectedAccount returns at
    // once.
    if (accountUid.isEmpty())
        co_return;
    QJsonObject account;
    for (const QJsonObject& row : m_accounts) {
        if (row.value(QStringLiteral("account_uid")).toString().trimmed() == accountUid) {
            account = row;
            break;
        }
    }
    if (accountUid == m_currentAccountId)
        co_return;
    // Emitted before the memo checks, so it fires even when the switch is then refused.
    emit accountChosen(account);

    // A memo on the counter (or one being saved) belongs to this account: switching now would book the rest of
    // it on the other one.
    bool memoOpen = MemoSaveLock::instance().isHeld();
    try {
        // Any row in memo_draft counts as an open memo; a failed query refuses the switch and
        // resets the drop-down.
        if (!memoOpen)
            memoOpen = !MemoDB::database().query(QStringLiteral("SELECT id FROM memo_draft LIMIT 1")).isEmpty();
    } catch (...) {
        qCDebug(lcStaff).noquote() << QStringLiteral("Current memo check failed: ")
                + FailureText::of(std::current_exception());
        if (self) {
            resetDropdown();
            SnackBar::show(this, QStringLiteral("Unable to check current memo."), SnackBar::Kind::Error);
        }
        co_return;
    }
    if (memoOpen) {
        resetDropdown();
        MessageDialog* dialog = MessageDialog::inform(
            this, QStringLiteral("Sales Memo in Progress"),
            QStringLiteral("A sales memo is currently in progress.\n\n"
                           "Please save the current memo from Products \u2192 Sales before switching accounts."));
        dialog->setObjectName(QStringLiteral("memoInProgressDialog"));
        co_return;
    }

    const auto record = co_await LocalSession::load(m_prefs);
    // The signed-in user's name is offered in the overlay; the password is always typed anew.
    const QString proposed = record ? record->value(LocalSession::kUsername).trimmed() : QString();
    if (!self)
        co_return;
    showAccountLoginOverlay(account, proposed);
    // Logs the target account's name and address and the prefilled name, never the password.
    qCDebug(lcStaff).noquote() << QStringLiteral("ACCOUNT SWITCH LOGIN");
    qCDebug(lcStaff).noquote() << QStringLiteral("TARGET ACCOUNT = ")
            + account.value(QStringLiteral("name")).toString();
    qCDebug(lcStaff).noquote() << QStringLiteral("TARGET GMAIL = ") + account.value(QStringLiteral("gmail")).toString();
    qCDebug(lcStaff).noquote() << QStringLiteral("USERNAME AUTO FILLED = ") + proposed;
}

void UserManageScreen::buildAccountLoginOverlay()
{
    // The shade covers the whole screen; resizeEvent keeps its geometry in step.
    m_overlay = new QFrame(this);
    m_overlay->setObjectName(QStringLiteral("accountLoginOverlay"));
    AppTheme::setRole(m_overlay, AppTheme::Role::darkShade);
    auto* outer = new QVBoxLayout(m_overlay);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addStretch(1);

    auto* card = new QFrame(m_overlay);
    card->setObjectName(QStringLiteral("accountLoginCard"));
    card->setMaximumWidth(420);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    AppTheme::setRole(card, AppTheme::Role::raisedCard);
    // The close button sits in the card's own corner: anywhere on the shade it would lie over a button of the
    // screen behind, seen through it.
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 6, 6, 20);
    cardLayout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addStretch();
    m_overlayClose = new QToolButton(card);
    m_overlayClose->setObjectName(QStringLiteral("accountLoginCloseButton"));
    m_overlayClose->setText(QStringLiteral("\u2715"));
    m_overlayClose->setToolTip(QStringLiteral("Close"));
    AppTheme::setRole(m_overlayClose, AppTheme::Role::closeGlyph);
    top->addWidget(m_overlayClose);
    cardLayout->addLayout(top);
    auto* form = new QVBoxLayout;
    form->setContentsMargins(0, 0, 14, 0);
    form->setSpacing(10);
    cardLayout->addLayout(form);
    auto* lock = new QLabel(card);
    lock->setPixmap(NavIcons::icon(QStringLiteral("lock"), kAccent).pixmap(40, 40));
    lock->setAlignment(Qt::AlignCenter);
    form->addWidget(lock);
    m_overlayTitle = new QLabel(card);
    m_overlayTitle->setObjectName(QStringLiteral("accountLoginTitle"));
    m_overlayTitle->setAlignment(Qt::AlignCenter);
    m_overlayTitle->setWordWrap(true);
    AppTheme::setRole(m_overlayTitle, AppTheme::Role::pageHeading);
    form->addWidget(m_overlayTitle);
    auto* hint = new QLabel(QStringLiteral("Enter your username and password to continue."), card);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    AppTheme::setRole(hint, AppTheme::Role::secondaryText);
    form->addWidget(hint);

    AuthForm& fields
        = *new AuthForm(card, form, [this](const QString&, const QString& message) { showAccountLoginError(message); });
    m_loginUser = fields.addField(QStringLiteral("Username"), QStringLiteral("accountLoginUsername"));
    auto* passwordRow = new QHBoxLayout;
    m_loginPassword = fields.addField(QStringLiteral("Password"), QStringLiteral("accountLoginPassword"), true);
    // The password field is moved out of the form's column into a row beside its show-password
    // button.
    form->removeWidget(m_loginPassword);
    passwordRow->addWidget(m_loginPassword, 1);
    m_passwordEye = new QToolButton(card);
    m_passwordEye->setObjectName(QStringLiteral("accountLoginShowPassword"));
    m_passwordEye->setAutoRaise(true);
    m_passwordEye->setIconSize(QSize(20, 20));
    passwordRow->addWidget(m_passwordEye);
    form->addLayout(passwordRow);

    auto* buttonRow = new QHBoxLayout;
    m_signInButton = new QPushButton(QStringLiteral("Sign In"), card);
    m_signInButton->setObjectName(QStringLiteral("accountLoginSignInButton"));
    m_signInButton->setFixedHeight(AuthForm::fieldHeight);
    AppTheme::setRole(m_signInButton, AppTheme::Role::actionButton);
    buttonRow->addWidget(m_signInButton, 1);
    m_signInBusyIndicator = new BusyIndicator(card);
    m_signInBusyIndicator->setObjectName(QStringLiteral("accountLoginBusy"));
    m_signInBusyIndicator->setFixedSize(24, 24);
    m_signInBusyIndicator->hide();
    buttonRow->addWidget(m_signInBusyIndicator);
    form->addLayout(buttonRow);

    auto* center = new QHBoxLayout;
    center->addStretch();
    center->addWidget(card, 1);
    center->addStretch();
    outer->addLayout(center);
    outer->addStretch(2);

    // The icon shows the action available: an open eye while the password is hidden, a crossed eye
    // while it shows.
    const auto refreshEye = [this] {
        const bool hidden = m_loginPassword->echoMode() == QLineEdit::Password;
        m_passwordEye->setIcon(
            NavIcons::icon(hidden ? QStringLiteral("eye") : QStringLiteral("eyeOff"), QColor(0x66, 0x78, 0x84)));
        m_passwordEye->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    };
    refreshEye();
    connect(m_passwordEye, &QToolButton::clicked, this, [this, refreshEye] {
        const bool hidden = m_loginPassword->echoMode() == QLineEdit::Password;
        m_loginPassword->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        refreshEye();
    });
    connect(m_loginUser, &QLineEdit::returnPressed, this, [this] { m_loginPassword->setFocus(); });
    connect(m_loginPassword, &QLineEdit::returnPressed, this, [this] {
        // Enter signs in only when no sign-in is running; the button itself is disabled then.
        if (!m_signInBusy)
            loginSelectedAccount();
    });
    connect(m_signInButton, &QPushButton::clicked, this, [this] { loginSelectedAccount(); });
    connect(m_overlayClose, &QToolButton::clicked, this, [this] { closeAccountLogin(); });
    m_overlay->hide();
}

void UserManageScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay follows the screen's size even while hidden, so it covers it fully when next
    // shown.
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

void UserManageScreen::showAccountLoginOverlay(const QJsonObject& account, const QString& proposedName)
{
    m_chosenAccount = account;
    const QString name = account.value(QStringLiteral("name")).toString().trimmed();
    m_overlayTitle->setText(name.isEmpty() ? QStringLiteral("Account Login") : name);
    m_loginUser->setText(proposedName);
    m_loginPassword->clear();
    // Each opening starts with the password cleared and hidden, and focus on it because the name
    // is usually prefilled.
    m_loginPassword->setEchoMode(QLineEdit::Password);
    m_passwordEye->setIcon(NavIcons::icon(QStringLiteral("eye"), QColor(0x66, 0x78, 0x84)));
    m_overlayShown = true;
    m_overlay->setGeometry(rect());
    m_overlay->show();
    m_overlay->raise();
    m_loginPassword->setFocus();
}

void UserManageScreen::hideAccountLoginOverlay()
{
    m_overlayShown = false;
    // Clearing the chosen account makes a later sign-in attempt return at once until the overlay
    // opens again.
    m_chosenAccount = QJsonObject();
    m_loginUser->clear();
    m_loginPassword->clear();
    m_loginPassword->setEchoMode(QLineEdit::Password);
    m_overlay->hide();
}

void UserManageScreen::setSignInBusy(bool busy)
{
    m_signInBusy = busy;
    m_loginUser->setEnabled(!busy);
    m_loginPassword->setEnabled(!busy);
    m_passwordEye->setEnabled(!busy);
    // Close is disabled too, so the overlay cannot be dismissed while a sign-in is running;
    // closeAccountLogin also checks the flag.
    m_overlayClose->setEnabled(!busy);
    m_signInButton->setEnabled(!busy);
    m_signInButton->setText(busy ? QStringLiteral("Signing in...") : QStringLiteral("Sign In"));
    m_signInBusyIndicator->setVisible(busy);
}

void UserManageScreen::showAccountLoginError(const QString& text)
{
    SnackBar::show(this, text, SnackBar::Kind::Error);
}

void UserManageScreen::closeAccountLogin()
{
    // A running sign-in cannot be abandoned.
    if (m_signInBusy)
        return;
    hideAccountLoginOverlay();
    endAbandonedSwitch();
}

// A switch that began and did not succeed left the backend signed out with the supervision suspended. Giving up
// ends it: the supervision starts again and, finding nobody signed in, logs out cleanly.
void UserManageScreen::endAbandonedSwitch()
{
    if (!m_switchPending)
        return;
    m_switchPending = false;
    if (!m_session)
        return;
    m_session->endAccountSwitch();
    // Supervision restarts tied to the parent or window, never to this screen, which may be in its
    // destructor; window() returns this screen when it has no parent, so that case gives no
    // context.
    QObject* context = parentWidget() ? static_cast<QObject*>(parentWidget()) : static_cast<QObject*>(window());
    if (context == this)
        context = nullptr;
    m_session->start(context);
}

QCoro::Task<bool> UserManageScreen::confirmAccountSwitchOverwrite()
{
    co_return co_await MessageDialog::confirm(
        this, QStringLiteral("Confirm Login"),
        QStringLiteral("This account is already active on another device. Do you want to continue and use this "
                       "account here?"),
        QStringLiteral("Cancel"), QStringLiteral("Continue"));
}

QCoro::Task<> UserManageScreen::loginSelectedAccount()
{
    QPointer<UserManageScreen> self(this);
    // Input is checked before the busy flag, so empty fields always get a message.
    if (m_chosenAccount.isEmpty())
        co_return;
    const QString email = m_chosenAccount.value(QStringLiteral("gmail")).toString().trimmed();
    const QString username = m_loginUser->text().trimmed();
    const QString password = m_loginPassword->text().trimmed();
    if (email.isEmpty() || username.isEmpty() || password.isEmpty()) {
        showAccountLoginError(QStringLiteral("Please fill up username and password."));
        co_return;
    }
    if (m_signInBusy)
        co_return;
    // A save that started after the overlay opened would book its later steps on the other account.
    if (MemoSaveLock::instance().isHeld()) {
        showAccountLoginError(MemoSaveLock::kBusyMessage);
        co_return;
    }
    // From here the backend may be signed out; m_switchPending lets closing the overlay or
    // destroying the screen restart supervision if the switch does not succeed.
    if (m_session)
        m_session->beginAccountSwitch();
    m_switchPending = true;
    setSignInBusy(true);

    // Named, not a temporary inside the awaited call: g++ 12 may destroy such a temporary twice.
    const SignInService::ConfirmTakeOver confirm
        = [this, self]() { return self ? confirmAccountSwitchOverwrite() : SignInService::declined(); };
    const SignInService::Result result = co_await SignInService::signIn(m_client, email, password, username, confirm);
    std::optional<QString> message;
    std::exception_ptr failure = result.error;
    bool signedOut = !result.signOutFailed;
    switch (result.outcome) {
    case SignInService::Outcome::Ok: {
        const QPointer<SessionGuard> session = m_session;
        // The follow-up holds guarded pointers instead of this: it ends the switch, clears the
        // pending flag so nothing restarts supervision twice, hides the overlay and reloads
        // accounts, then restarts supervision with the screen as context.
        const SignInService::AfterSignIn then = [self, session]() -> QCoro::Task<> {
            if (session)
                session->endAccountSwitch();
            if (self) {
                self->m_switchPending = false;
                co_await self->closeAccountLoginOverlay();
            }
            if (self && session)
                co_await session->start(self);
        };
        const SignInService::Kept kept = co_await SignInService::keepSession(m_client, &m_prefs, result, email, then);
        failure = kept.error;
        signedOut = kept.signedOut;
        break;
    }
    // TakeOverFailed and Denied show the server's reason or a default; OtherStatus prefers reason,
    // then message, then a default; Declined and Failed add no message of their own.
    case SignInService::Outcome::TakeOverFailed:
        message = result.reason().isEmpty() ? QStringLiteral("Login failed.") : result.reason();
        break;
    case SignInService::Outcome::Denied:
        message = result.reason().isEmpty() ? QStringLiteral("Login blocked.") : result.reason();
        break;
    case SignInService::Outcome::OtherStatus:
        message = !result.reason().isEmpty() ? result.reason()
            : !result.message().isEmpty()    ? result.message()
                                             : QStringLiteral("Login failed.");
        break;
    case SignInService::Outcome::Declined:
    case SignInService::Outcome::Failed:
        break;
    }
    if (failure) {
        const QString text = FailureText::of(failure);
        // Only this one text gets the "Exception: " prefix; every other failure is shown as it is.
        message = text == QLatin1String("User ID not found after login.") ? QStringLiteral("Exception: ") + text : text;
    }
    if (!self)
        co_return;
    // After any failure the overlay stays open with m_switchPending still set, so only closing it
    // or a later success ends the switch.
    self->setSignInBusy(false);
    // A failure is shown only when signing out succeeded; otherwise nothing is shown. Example:
    // Denied with a reason and no error shows that reason.
    if (message && (signedOut || !failure))
        self->showAccountLoginError(*message);
}

QCoro::Task<> UserManageScreen::closeAccountLoginOverlay()
{
    hideAccountLoginOverlay();
    // Reloading marks the newly signed-in account in the drop-down.
    co_await loadAccounts();
}

QCoro::Task<> UserManageScreen::assignOwner(QJsonObject user)
{
    QPointer<UserManageScreen> self(this);
    const bool assigned = co_await AssignOwnerDialog::show(m_client, m_prefs, this, user);
    if (!self || !assigned)
        co_return;
    // After a completed assignment the local record decides what follows.
    const auto record = co_await LocalSession::load(m_prefs);
    if (!self || !record)
        co_return;
    // user_key may be a string, null or missing (empty), or another JSON value turned into text,
    // so a number 42 compares as "42".
    const QString userKey = user.value(QStringLiteral("user_key")).isString()
        ? user.value(QStringLiteral("user_key")).toString()
        : (user.value(QStringLiteral("user_key")).isNull() || user.value(QStringLiteral("user_key")).isUndefined()
               ? QString()
               : user.value(QStringLiteral("user_key")).toVariant().toString());
    // Another user became owner: the table reloads; the signed-in user became owner: the access
    // check decides what that user may do now.
    if (record->value(LocalSession::kUserKey) != userKey)
        co_await loadUsers();
    else if (m_access)
        co_await m_access->check(this);
}
