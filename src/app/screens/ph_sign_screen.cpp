/*
 * Runs the sign-up route: builds the sign-up form, optionally covers it with a splash for
 * splashMs() milliseconds, and on submit creates the account, then asks the backend function
 * "control_init" to set up the shop before replacing this route with "/login". The QPointer self
 * is checked after each await so a screen destroyed mid-request is not touched. m_busy blocks a
 * second submission while one is in flight and also drives the form's busy state.
 */
#include "screens/ph_sign_screen.h"

#include "backend/supabase_client.h"
#include "services/auth_service.h"
#include "ui/app_theme.h"
#include "ui/common/message_dialog.h"
#include "ui/navigator.h"
#include "ui/sign_up_ui.h"
#include "ui/splash_ui.h"

#include <QTimer>
#include <QVBoxLayout>

#include <exception>

int& PhSignScreen::splashMs()
{
    // A mutable static shared by all instances; 3000 ms unless a caller changes it before building
    // the screen.
    static int ms = 3000;
    return ms;
}

PhSignScreen::PhSignScreen(backend::SupabaseClient* client, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
{
    // Without a client no AuthService exists.
    if (m_client)
        m_auth = std::make_unique<AuthService>(*m_client);
    setObjectName(QStringLiteral("phSignScreen"));
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, AppTheme::Role::surface);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new SignUpUI([this](const QString& name, const QString& category, const QString& email,
                                 const QString& password) { onSignUp(name, category, email, password); },
                          this);
    layout->addWidget(m_form);
    // A zero or negative duration builds no splash, so splashShown() is false from the start.
    if (splashMs() <= 0)
        return;
    m_splash = new SplashUI(this);
    m_splash->setGeometry(rect());
    m_splash->raise();
    // Nothing reaches the form while the splash covers it: no click, no focus, no typed text that would be lost.
    m_form->setEnabled(false);
    // The timer's context is this screen, so the callback never runs after the screen is
    // destroyed.
    QTimer::singleShot(splashMs(), this, [this] {
        if (m_splash)
            m_splash->deleteLater();
        m_splash = nullptr;
        m_form->setEnabled(true);
    });
}

PhSignScreen::~PhSignScreen() = default;

bool PhSignScreen::splashShown() const
{
    // m_splash is a QPointer, so once the splash is deleted this reports false.
    return !m_splash.isNull();
}

void PhSignScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The splash must track the screen's size to keep covering the form.
    if (m_splash)
        m_splash->setGeometry(rect());
}

void PhSignScreen::showDialog(const QString& title, const QString& message)
{
    // Hidden screens show no dialog, so a sign-up finishing after the route has changed stays
    // silent.
    if (isVisible())
        MessageDialog::inform(this, title, message);
}

void PhSignScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_form->setBusy(busy);
}

QCoro::Task<> PhSignScreen::onSignUp(QString businessName, QString category, QString email, QString password)
{
    QPointer<PhSignScreen> self(this);
    businessName = businessName.trimmed();
    category = category.trimmed();
    email = email.trimmed();
    password = password.trimmed();
    // Validation comes before the busy check, so an incomplete form warns even while a request
    // runs; the password is trimmed like the other fields.
    if (businessName.isEmpty() || category.isEmpty() || email.isEmpty() || password.isEmpty()) {
        showDialog(QStringLiteral("Warning"), QStringLiteral("Please fill up all fields"));
        co_return;
    }
    if (m_busy)
        co_return;
    setBusy(true);

    AuthService* auth = m_auth.get();
    QString failure;
    try {
        // An empty or all-blank uid shows "User ID not found" and falls through to clearing busy.
        const QString uid = (co_await auth->signUp(email, password)).trimmed();
        if (uid.isEmpty()) {
            if (self)
                self->showDialog(QStringLiteral("Signup Failed"), QStringLiteral("User ID not found"));
        } else {
            // The body pairs the new uid with the shop's details and the fixed device type "pc".
            const QJsonObject body { { "uid", uid },
                                     { "device", deviceType() },
                                     { "pharmacy_name", businessName },
                                     { "business_category", category },
                                     { "email", email } };
            co_await m_client->invokeFunction(QString::fromLatin1("control_init"), body);
            if (self) {
                if (Navigator* navigator = Navigator::root())
                    navigator->replace(self, QStringLiteral("/login"));
            }
        }
    } catch (const backend::BackendError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Only the catch blocks assign failure, so the dialog appears only after a caught error; busy
    // is cleared on every path where the screen survives.
    if (!failure.isNull())
        self->showDialog(QStringLiteral("Signup Failed"), failure);
    self->setBusy(false);
}
