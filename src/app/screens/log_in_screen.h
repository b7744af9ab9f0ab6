#pragma once

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class AuthForm;
class QCheckBox;
class QLineEdit;
class Preferences;
class QPushButton;

/// The "/login" route: signs a staff user in with the account's e-mail, its password and a user
/// name, and ties that user name to this machine.
class LogInScreen : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend the sign-in and the password-reset mail are asked of; prefs: where the signed-in
    /// user is kept on this machine. Both must outlive the screen.
    LogInScreen(backend::SupabaseClient* client, Preferences* prefs, QWidget* parent = nullptr);

    /// The privacy acceptance, one for the whole process and every sign-in screen.
    static bool privacyAccepted();
    static void setPrivacyAccepted(bool accepted);

    bool isBusy() const { return m_busy; }
    /// The sign-in sequence run by "LOG IN".
    QCoro::Task<> login();
    QCoro::Task<> sendPasswordReset();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<bool> confirmOverwrite();
    void dialog(const QString& title, const QString& message);
    void setBusy(bool busy);

    backend::SupabaseClient* m_client;
    Preferences* m_prefs;
    AuthForm* m_form;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QLineEdit* m_username;
    QPushButton* m_loginButton;
    QPushButton* m_resetLink;
    QCheckBox* m_privacy;
    bool m_busy = false;
};
