#include "screens/log_in_screen.h"

#include "backend/supabase_client.h"
#include "core/site_links.h"
#include "ui/auth_form.h"
#include "ui/drawables/app_shapes.h"
#include "ui/message_dialog.h"
#include "ui/navigator.h"
#include "utils/failure_text.h"
#include "utils/local_session.h"
#include "utils/user_name_filter.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include <exception>
#include <stdexcept>

namespace {

bool g_privacyAccepted = false;

class UserNameValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return UserNameFilter::accepts(input) ? Acceptable : Invalid;
    }
};

} // namespace

bool LogInScreen::privacyAccepted()
{
    return g_privacyAccepted;
}

void LogInScreen::setPrivacyAccepted(bool accepted)
{
    g_privacyAccepted = accepted;
}

LogInScreen::LogInScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("logInScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#logInScreen { background: white; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setFixedWidth(420);
    outer->addWidget(column, 1, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new AppShapes(AppShapes::Band::Top, QStringLiteral("Thank you for using\nCorvanta Tavo"), column));

    auto* panel = new QFrame(column);
    panel->setStyleSheet(QStringLiteral("QFrame#loginPanel { background: #E6F7F4; border-radius: 12px; }"));
    panel->setObjectName(QStringLiteral("loginPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
    auto* card = new QFrame(panel);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setStyleSheet(QStringLiteral("QFrame#loginCard { background: white; border-radius: 12px; }"));
    panelLayout->addWidget(card);
    auto* form = new QVBoxLayout(card);
    form->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Log in to your account"), card);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #172a33;"));
    form->addWidget(title);
    m_form = new AuthForm(
        this, form, [this](const QString& caption, const QString& message) { dialog(caption, message); },
        AuthForm::DisabledLinks::Greyed);
    m_email = m_form->addField(QStringLiteral("Gmail"), QStringLiteral("emailField"));
    m_password = m_form->addField(QStringLiteral("Password"), QStringLiteral("passwordField"), true);
    m_username = m_form->addField(QStringLiteral("User name"), QStringLiteral("usernameField"));
    m_username->setValidator(new UserNameValidator(m_username));
    m_loginButton = m_form->addSubmitButton(QStringLiteral("LOG IN"), QStringLiteral("loginButton"),
                                            QStringLiteral("loginBusyIndicator"));
    m_resetLink = m_form->addLink(QStringLiteral("Forgot password? Reset."), QStringLiteral("resetPasswordLink"));
    m_privacy = m_form->addPrivacyAndHelp();
    m_privacy->setChecked(g_privacyAccepted);

    layout->addWidget(panel);
    layout->addStretch();
    layout->addWidget(new AppShapes(AppShapes::Band::Bottom, QStringLiteral("Manage your business smartly"), column));

    connect(m_privacy, &QCheckBox::toggled, this, [](bool on) { g_privacyAccepted = on; });
    connect(m_loginButton, &QPushButton::clicked, this, [this] { login(); });
    connect(m_resetLink, &QPushButton::clicked, this, [this] { sendPasswordReset(); });
}

void LogInScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_resetLink->setEnabled(!busy);
    m_form->setBusy(busy);
}

void LogInScreen::dialog(const QString& title, const QString& message)
{
    MessageDialog::inform(this, title, message);
}

QCoro::Task<bool> LogInScreen::confirmOverwrite()
{
    return MessageDialog::confirm(this, QStringLiteral("Warning"),
                                  QStringLiteral("You are logging in using an already logged-in user name.\n\n"
                                                 "If you continue, the previous session will be logged out.\n\n"
                                                 "Are you sure?"));
}

QCoro::Task<> LogInScreen::login()
{
    QPointer<LogInScreen> self(this);
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    const QString typedName = m_username->text().trimmed();
    if (!m_form->readyToSubmit({ email, password, typedName }, g_privacyAccepted))
        co_return;
    if (m_busy)
        co_return;
    setBusy(true);

    backend::SupabaseClient& client = supabase();
    const QString device = QStringLiteral("pc");
    std::exception_ptr failure;
    std::optional<QPair<QString, QString>> message; // title, text
    try {
        const backend::AuthSession session = co_await client.auth().signInWithPassword(email, password);
        const QString uid = session.userId;
        if (uid.isEmpty())
            throw std::runtime_error("Sign-in answered no user");
        const QJsonObject initBody { { "uid", uid }, { "device", device } };
        co_await client.invokeFunction(QString::fromLatin1("control_init"), initBody);
        const auto check = [&](bool force) -> QCoro::Task<QJsonObject> {
            const QJsonObject body {
                { "uid", uid }, { "email", email }, { "device", device }, { "username", typedName }, { "force", force }
            };
            const QString name = QString::fromLatin1("login_user_check");
            const QJsonValue answer = co_await client.invokeFunction(name, body);
            co_return backend::SupabaseClient::asObject(answer);
        };
        QJsonObject answer = co_await check(false);
        QString status = answer.value(QStringLiteral("status")).toString();
        bool enter = status == QLatin1String("ok");
        if (status == QLatin1String("confirm")) {
            const bool takeOver = co_await confirmOverwrite();
            if (takeOver) {
                answer = co_await check(true);
                enter = answer.value(QStringLiteral("status")).toString() == QLatin1String("ok");
                if (!enter) {
                    const QString reason = answer.value(QStringLiteral("reason")).toString();
                    co_await client.auth().signOut();
                    message = { QStringLiteral("Login Failed"),
                                reason.isEmpty() ? QStringLiteral("Overwrite failed") : reason };
                }
            } else {
                co_await client.auth().signOut();
            }
        } else if (status == QLatin1String("denied")) {
            const QString reason = answer.value(QStringLiteral("reason")).toString();
            co_await client.auth().signOut();
            message = { QStringLiteral("Access Denied"), reason.isEmpty() ? QStringLiteral("Login blocked") : reason };
        } else if (!enter) {
            co_await client.auth().signOut();
        }
        if (enter) {
            const QJsonValue sessionToken = answer.value(QStringLiteral("session"));
            const QJsonValue userKey = answer.value(QStringLiteral("user_key"));
            if (!sessionToken.isString() || !userKey.isString())
                throw std::runtime_error("The sign-in answer carries no session");
            co_await LocalSession::save(uid, userKey.toString(),
                                        answer.value(QStringLiteral("username")).toString().trimmed(), email,
                                        sessionToken.toString());
            if (self) {
                if (Navigator* navigator = Navigator::root())
                    navigator->replace(self, QStringLiteral("/home"));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        bool signedOut = true;
        try {
            co_await client.auth().signOut();
        } catch (...) {
            signedOut = false;
        }
        if (signedOut)
            message = { QStringLiteral("Login Failed"), FailureText::of(failure) };
    }
    if (!self)
        co_return;
    if (message)
        self->dialog(message->first, message->second);
    self->setBusy(false);
}

QCoro::Task<> LogInScreen::sendPasswordReset()
{
    QPointer<LogInScreen> self(this);
    const QString email = m_email->text().trimmed();
    if (email.isEmpty()) {
        dialog(QStringLiteral("Warning"), QStringLiteral("Please enter your Gmail first"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await supabase().auth().resetPasswordForEmail(email, SiteLinks::passwordResetRedirect());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->dialog(QStringLiteral("Reset Failed"), FailureText::of(failure));
    else
        self->dialog(QStringLiteral("Reset Mail Sent"),
                     QStringLiteral("A password reset link has been sent to your Gmail.\n\n"
                                    "Open the email and reset your password from the browser page."));
}
