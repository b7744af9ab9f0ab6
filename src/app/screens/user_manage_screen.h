#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcorotask.h>

class BusyIndicator;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

/// Accounts, users and roles. The account's owner edits users (name and role) and adds accounts (branches); the
/// account drop-down lists the accounts of the signed-in account's group. In first-owner mode the screen exists to
/// name the account's first owner: each user row offers "Assign" instead of "Edit".
class UserManageScreen : public QWidget
{
    Q_OBJECT
public:
    UserManageScreen(bool firstOwnerMode, bool allowBack, QWidget* parent = nullptr);

    bool firstOwnerMode() const { return m_firstOwnerMode; }
    bool allowBack() const { return m_allowBack; }
    bool isLoadingUsers() const { return m_loadingUsers; }
    bool hasOwner() const { return m_hasOwner; }
    QList<QJsonObject> users() const { return m_users; }
    QList<QJsonObject> accounts() const { return m_accounts; }
    QString currentAccountId() const { return m_currentAccountId; }

    /// "allowed" when the signed-in staff user's row is the account's active owner, "owner_blocked" for anyone
    /// else, "failed" without a session record or row, or on an error.
    static QCoro::Task<QString> canAddAccount();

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
    void buildDesktopRow(int index, const QJsonObject& user);
    void buildAccountDropdown();
    QCoro::Task<> editUser(QJsonObject user);
    QCoro::Task<> addAccount();
    void showAddAccountDialog();
    void showOwnerOnlyAlert();
    void showAddAccountAccessAlert();
    void showAccessAlert(const QString& objectName, const QString& text);
    void setLoadingUsers(bool loading);

    bool m_firstOwnerMode;
    bool m_allowBack;
    bool m_loadingUsers = false;
    bool m_hasOwner = false;
    QList<QJsonObject> m_users;
    QList<QJsonObject> m_accounts;
    QString m_currentAccountId;

    QPushButton* m_addAccountButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QComboBox* m_accountDropdown = nullptr;
    QStackedWidget* m_usersStack = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_noUsers = nullptr;
};
