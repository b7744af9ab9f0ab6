#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class AccessGuard;
class BusyIndicator;
class AccountDropdown;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class SessionGuard;

class Preferences;

namespace backend {
class SupabaseClient;
}

/// Accounts, users and roles. The account's owner edits users (name and role) and adds accounts (branches); the
/// account drop-down lists the accounts of the signed-in account's group. In first-owner mode the screen exists to
/// name the account's first owner: each user row offers "Assign" instead of "Edit".
class UserManageScreen : public QWidget
{
    Q_OBJECT
public:
    /// Lines of a user name shown at most in the users table.
    static constexpr int kUserNameLines = 3;

    /// session: the supervision an account switch suspends and restarts; access: the check run when the
    /// signed-in user's own row changes (none: no supervision, no check).
    /// client: the screen's reads and changes go through it; must outlive the screen.
    UserManageScreen(backend::SupabaseClient* client, Preferences& prefs, bool firstOwnerMode, bool allowBack,
                     SessionGuard* session = nullptr, AccessGuard* access = nullptr, QWidget* parent = nullptr);
    ~UserManageScreen() override;

    bool firstOwnerMode() const { return m_firstOwnerMode; }
    bool allowBack() const { return m_allowBack; }
    bool isLoadingUsers() const { return m_loadingUsers; }
    bool hasOwner() const { return m_hasOwner; }
    QList<QJsonObject> users() const { return m_users; }
    QList<QJsonObject> accounts() const { return m_accounts; }
    QString currentAccountId() const { return m_currentAccountId; }
    /// The "Account Login" overlay is shown.
    bool isAccountLoginShown() const { return m_overlayShown; }
    bool isSigningIn() const { return m_signInBusy; }
    QJsonObject chosenAccount() const { return m_chosenAccount; }

    /// The drop-down's choice of an account (by `account_uid`).
    QCoro::Task<> chooseAccount(QString accountUid);
    /// Signs in to the chosen account and, on success, makes it this program's account.
    QCoro::Task<> loginSelectedAccount();
    /// Hides the overlay without switching; a switch that failed ends here and the supervision restarts.
    void closeAccountLogin();
    /// "Assign" of a user row in first-owner mode: the dialog, then the access check or the users reloaded.
    QCoro::Task<> assignOwner(QJsonObject user);

    /// "allowed" when the signed-in staff user's row is the account's active owner, "owner_blocked" for anyone
    /// else, "failed" without a session record or row, or on an error.
    static QCoro::Task<QString> canAddAccount(backend::SupabaseClient* client, Preferences& prefs);

signals:
    /// The back control was used (only offered when back is allowed).
    void backRequested();
    /// "Assign" of a user row in first-owner mode.
    void assignRequested(const QJsonObject& user);
    /// Another account was chosen in the drop-down (the screen itself stays on the current one).
    void accountChosen(const QJsonObject& account);
    void usersLoaded();
    void accountsLoaded();

private:
    QCoro::Task<> loadAccounts();
    QCoro::Task<> loadUsers();
    QCoro::Task<> refresh();
    void buildDesktop();
    /// Each row as tall as its user name's lines at the width of their column.
    void fitNameRows();
    void buildDesktopRow(int index, const QJsonObject& user);
    void buildAccountDropdown();
    QCoro::Task<> editUser(QJsonObject user);
    QCoro::Task<> addAccount();
    void showAddAccountDialog();
    void showOwnerOnlyAlert();
    void showAddAccountAccessAlert();
    void showAccessAlert(const QString& objectName, const QString& text);
    void setLoadingUsers(bool loading);
    void buildAccountLoginOverlay();
    void showAccountLoginOverlay(const QJsonObject& account, const QString& proposedName);
    void hideAccountLoginOverlay();
    void setSignInBusy(bool busy);
    void showAccountLoginError(const QString& text);
    QCoro::Task<bool> confirmAccountSwitchOverwrite();
    QCoro::Task<> closeAccountLoginOverlay();
    void endAbandonedSwitch();
    void resetDropdown();
    void resizeEvent(QResizeEvent* event) override;

    bool m_firstOwnerMode;
    bool m_allowBack;
    bool m_loadingUsers = false;
    bool m_hasOwner = false;
    QList<QJsonObject> m_users;
    QList<QJsonObject> m_accounts;
    QString m_currentAccountId;

    QPushButton* m_addAccountButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    AccountDropdown* m_accountDropdown = nullptr;
    QStackedWidget* m_usersStack = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_noUsers = nullptr;

    bool m_overlayShown = false;
    bool m_signInBusy = false;
    /// A switch began (supervision suspended) and has not succeeded yet.
    bool m_switchPending = false;
    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    QPointer<SessionGuard> m_session;
    QPointer<AccessGuard> m_access;
    QJsonObject m_chosenAccount;
    QFrame* m_overlay = nullptr;
    QLabel* m_overlayTitle = nullptr;
    QLineEdit* m_loginUser = nullptr;
    QLineEdit* m_loginPassword = nullptr;
    QToolButton* m_passwordEye = nullptr;
    QToolButton* m_overlayClose = nullptr;
    QPushButton* m_signInButton = nullptr;
    BusyIndicator* m_signInBusyIndicator = nullptr;
};
