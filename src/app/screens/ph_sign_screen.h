#pragma once

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

namespace backend {
class SupabaseClient;
}

class AuthService;
class SignUpUI;
class SplashUI;

/// The "/signup" route: creates a shop's account, then sends the user to sign in. The splash
/// covers the form for its first seconds.
class PhSignScreen : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend the account is created on.
    explicit PhSignScreen(backend::SupabaseClient* client, QWidget* parent = nullptr);
    ~PhSignScreen() override;

    /// How long the splash stays, in milliseconds (tests shorten it).
    static int& splashMs();

    bool splashShown() const;
    bool isBusy() const { return m_busy; }
    SignUpUI* form() const { return m_form; }

    /// The sign-up sequence: business name, category, e-mail, password.
    QCoro::Task<> onSignUp(QString businessName, QString category, QString email, QString password);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showDialog(const QString& title, const QString& message);
    static QString deviceType() { return QStringLiteral("pc"); }
    void setBusy(bool busy);

    backend::SupabaseClient* m_client;
    std::unique_ptr<AuthService> m_auth;
    SignUpUI* m_form;
    QPointer<SplashUI> m_splash;
    bool m_busy = false;
};
