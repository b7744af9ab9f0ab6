/*
 * Builds the login page and drives sign-in and password reset. AuthForm supplies the fields, the
 * submit button, the reset link and the privacy box. login trims the fields, lets the form check
 * them, then passes the work to SignInService, which may ask through confirmOverwrite whether to
 * take over another session. On success the session is kept and this page is replaced by the home
 * route. The privacy choice lives in a file-level flag, so it outlasts any one screen.
 */
#include "screens/log_in_screen.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/site_links.h"
#include "services/sign_in_service.h"
#include "ui/app_theme.h"
#include "ui/auth_form.h"
#include "ui/common/message_dialog.h"
#include "ui/drawables/app_shapes.h"
#include "ui/navigator.h"
#include "utils/user_name_filter.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <exception>
#include <stdexcept>

namespace {

// Shared by every instance and by privacyAccepted and setPrivacyAccepted. The checkbox starts from
// it and writes it back on every toggle.
bool g_privacyAccepted = false;

class UserNameValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // An edit the filter refuses is rejected outright as Invalid, never Intermediate, so the field
    // cannot hold a name the filter would not accept.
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

LogInScreen::LogInScreen(backend::SupabaseClient* client, Preferences* prefs, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("logInScreen"));
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, AppTheme::Role::surface);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    // A fixed 420-pixel column, centred horizontally, holds the top band, the panel and the bottom
    // band.
    column->setFixedWidth(420);
    outer->addWidget(column, 1, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new AppShapes(AppShapes::Band::Top, QStringLiteral("Thank you for using\nCorvanta Tavo"), column));

    auto* panel = new QFrame(column);
    AppTheme::setRole(panel, AppTheme::Role::tintPanel);
    panel->setObjectName(QStringLiteral("loginPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
    auto* card = new QFrame(panel);
    card->setObjectName(QStringLiteral("loginCard"));
    AppTheme::setRole(card, AppTheme::Role::raisedCard);
    panelLayout->addWidget(card);
    auto* form = new QVBoxLayout(card);
    form->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Log in to your account"), card);
    title->setObjectName(QStringLiteral("loginTitle"));
    AppTheme::setRole(title, AppTheme::Role::screenTitle);
    form->addWidget(title);
    m_form = new AuthForm(
        this, form, [this](const QString& caption, const QString& message) { dialog(caption, message); },
        AuthForm::DisabledLinks::Greyed);
    m_email = m_form->addField(QStringLiteral("Gmail"), QStringLiteral("emailField"));
    m_password = m_form->addField(QStringLiteral("Password"), QStringLiteral("passwordField"), true);
    m_username = m_form->addField(QStringLiteral("User name"), QStringLiteral("usernameField"));
    // The validator is parented to the field, so it is deleted with it.
    m_username->setValidator(new UserNameValidator(m_username));
    m_loginButton = m_form->addSubmitButton(QStringLiteral("LOG IN"), QStringLiteral("loginButton"),
                                            QStringLiteral("loginBusyIndicator"));
    m_resetLink = m_form->addLink(QStringLiteral("Forgot password? Reset."), QStringLiteral("resetPasswordLink"));
    m_privacy = m_form->addPrivacyAndHelp();
    // Starts from the shared flag, so coming back to this page keeps the earlier choice.
    m_privacy->setChecked(g_privacyAccepted);

    layout->addWidget(panel);
    layout->addStretch();
    layout->addWidget(new AppShapes(AppShapes::Band::Bottom, QStringLiteral("Manage your business smartly"), column));

    connect(m_privacy, &QCheckBox::toggled, this, [](bool on) { g_privacyAccepted = on; });
    connect(m_loginButton, &QPushButton::clicked, this, [this] { login(); });
    connect(m_resetLink, &QPushButton::clicked, this, [this] { sendPasswordReset(); });
}

void LogInScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page that was shown before (the main frame after a log-out) took the keyboard focus with it: without
    // this, the first keys typed here would reach no field.
    QTimer::singleShot(0, m_email, [email = m_email] {
        // The zero-delay call runs once the show has been processed. Passing m_email as the
        // context drops the call if the field is deleted first, and the check skips a field that
        // is hidden again or already focused.
        if (email->isVisible() && !email->hasFocus()) {
            email->activateWindow();
            email->setFocus(Qt::OtherFocusReason);
        }
    });
}

void LogInScreen::setBusy(bool busy)
{
    m_busy = busy;
    // Busy also disables the reset link, so no reset request starts during a sign-in.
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
    // The form checks the trimmed texts and the privacy choice. When it refuses, nothing is sent
    // and busy stays unchanged.
    if (!m_form->readyToSubmit({ email, password, typedName }, g_privacyAccepted))
        co_return;
    // A sign-in that is still running makes a second click do nothing.
    if (m_busy)
        co_return;
    setBusy(true);

    // Copies: an "ok" sign-in is kept even when the screen goes while it is answered.
    backend::SupabaseClient* client = m_client;
    Preferences* prefs = m_prefs;
    // Named, not a temporary inside the awaited call: g++ 12 may destroy such a temporary twice.
    const SignInService::ConfirmTakeOver confirm
        = [this, self]() { return self ? confirmOverwrite() : SignInService::declined(); };
    const SignInService::Result result = co_await SignInService::signIn(client, email, password, typedName, confirm);
    std::optional<QPair<QString, QString>> message; // title, text
    std::exception_ptr failure = result.error;
    // Starts true unless the sign-in step's own sign-out failed. In the Ok case, keepSession
    // replaces both this flag and the failure.
    bool signedOut = !result.signOutFailed;
    switch (result.outcome) {
    case SignInService::Outcome::Ok: {
        // Runs once the session is kept: the page is replaced by /home only if it still exists and
        // a root navigator is present.
        const SignInService::AfterSignIn then = [self]() -> QCoro::Task<> {
            if (self) {
                if (Navigator* navigator = Navigator::root())
                    navigator->replace(self, QStringLiteral("/home"));
            }
            co_return;
        };
        const SignInService::Kept kept = co_await SignInService::keepSession(client, prefs, result, email, then);
        failure = kept.error;
        signedOut = kept.signedOut;
        break;
    }
    case SignInService::Outcome::TakeOverFailed:
        message = { QStringLiteral("Login Failed"),
                    result.reason().isEmpty() ? QStringLiteral("Overwrite failed") : result.reason() };
        break;
    case SignInService::Outcome::Denied:
        message = { QStringLiteral("Access Denied"),
                    result.reason().isEmpty() ? QStringLiteral("Login blocked") : result.reason() };
        break;
    // These outcomes set no message of their own. A failure they carry is handled just below.
    case SignInService::Outcome::Declined:
    case SignInService::Outcome::OtherStatus:
    case SignInService::Outcome::Failed:
        break;
    }
    // An error replaces any message chosen above, but only while signedOut holds. After a failed
    // sign-out the error is not shown.
    if (failure && signedOut)
        message = { QStringLiteral("Login Failed"), FailureText::of(failure) };
    // The sign-in and the kept session are already done, whatever happens here. Only the dialog
    // and the busy state need the screen.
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
    // An empty Gmail field is refused before any request is made.
    if (email.isEmpty()) {
        dialog(QStringLiteral("Warning"), QStringLiteral("Please enter your Gmail first"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        // Any exception from the request is caught and stored, so it is shown as a dialog instead
        // of leaving the coroutine.
        co_await m_client->auth().resetPasswordForEmail(email, SiteLinks::passwordResetRedirect());
    } catch (...) {
        failure = std::current_exception();
    }
    // The outcome is shown only if the screen survived the request.
    if (!self)
        co_return;
    if (failure)
        self->dialog(QStringLiteral("Reset Failed"), FailureText::of(failure));
    else
        self->dialog(QStringLiteral("Reset Mail Sent"),
                     QStringLiteral("A password reset link has been sent to your Gmail.\n\n"
                                    "Open the email and reset your password from the browser page."));
}
