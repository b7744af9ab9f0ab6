#pragma once

#include <QDialog>

#include <qcorotask.h>

#include <functional>

class AuthForm;
class QLineEdit;
class QPushButton;

class Preferences;

namespace backend {
class SupabaseClient;
}

/// "Add Account": another account (branch) with its name, business category, e-mail and password. "Sign Up"
/// checks the owner right, then the fields, then the right once more before the backend creates the account; it
/// closes with Accepted once the account exists. A failed right check closes it with accessRefused().
class AddAccountDialog : public QDialog
{
    Q_OBJECT
public:
    /// Answers "allowed", "owner_blocked" or "failed".
    using AccessCheck = std::function<QCoro::Task<QString>()>;

    /// client: the account is added through it; must outlive the dialog.
    AddAccountDialog(backend::SupabaseClient* client, Preferences& prefs, AccessCheck canAddAccount,
                     QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }

signals:
    /// The right check answered `result` (not "allowed"); the dialog closes after this.
    void accessRefused(const QString& result);

private:
    QCoro::Task<> signUp();
    void setBusy(bool busy);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    AccessCheck m_canAddAccount;
    bool m_busy = false;
    bool m_checking = false;
    AuthForm* m_form;
    QLineEdit* m_name;
    QLineEdit* m_category;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QPushButton* m_cancel;
    QPushButton* m_submit;
};
