/*
 * Asks the signed-in user to type their password again and checks it by signing in anew. show()
 * opens the dialog over the screen's window and waits for its finished signal. Verify, or Enter in
 * the field, runs verify(), which reads the stored e-mail, waits for the sign-in, and either ends
 * the dialog with 1 or frees the buttons and shows a refusal for four seconds. m_busy, set by
 * setBusy, stops a second check from starting while one is still waiting. The eye button switches
 * the echo mode, and refreshEye keeps its icon and tooltip in step with that mode.
 */
#include "views/widgets/password_verify_dialog.h"

#include "services/sign_in_service.h"

#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/nav_icons.h"
#include "utils/local_session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

#include <stdexcept>

PasswordVerifyDialog::PasswordVerifyDialog(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent)
    : QDialog(parent)
    , m_client(client)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("passwordVerifyDialog"));
    setWindowTitle(QStringLiteral("Verify Password"));
    setModal(true);
    setFixedWidth(350);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Verify Password"), this);
    title->setObjectName(QStringLiteral("passwordVerifyTitle"));
    AppTheme::setRole(title, AppTheme::Role::dialogHeading);
    layout->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Please enter your account password to continue."), this);
    line->setWordWrap(true);
    layout->addWidget(line);

    auto* fieldLabel = new QLabel(QStringLiteral("Password"), this);
    layout->addWidget(fieldLabel);
    auto* fieldRow = new QHBoxLayout;
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Password"));
    fieldLabel->setBuddy(m_password);
    fieldRow->addWidget(m_password, 1);
    m_eye = new QToolButton(this);
    m_eye->setObjectName(QStringLiteral("passwordEyeButton"));
    m_eye->setIconSize(QSize(20, 20));
    m_eye->setAutoRaise(true);
    m_eye->setToolTip(QStringLiteral("Show password"));
    connect(m_eye, &QToolButton::clicked, this, &PasswordVerifyDialog::toggleVisibility);
    fieldRow->addWidget(m_eye);
    layout->addLayout(fieldRow);

    m_progress = new BusyIndicator(this);
    m_progress->setVisible(false);
    // Shown only while setBusy(true) is in effect.
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);

    // A refusal is shown here, inside the dialog: a bar along the bottom would cover "Cancel" and "Verify".
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("passwordVerifyMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMargin(10);
    AppTheme::setRole(m_message, AppTheme::Role::snack);
    m_message->setVisible(false);
    layout->addWidget(m_message);
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    // Each message hides itself when the single-shot timer runs out.
    connect(m_messageTimer, &QTimer::timeout, m_message, &QWidget::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("passwordCancelButton"));
    // Neither button is auto-default, so Enter in the field runs verify only through
    // returnPressed, not also as a click on a default button.
    m_cancel->setAutoDefault(false);
    m_verify = new QPushButton(QStringLiteral("Verify"), this);
    m_verify->setObjectName(QStringLiteral("passwordVerifyButton"));
    m_verify->setAutoDefault(false);
    m_verify->setProperty("primary", true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_verify);
    layout->addLayout(buttons);

    // Result 0, which show() turns into false.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(m_verify, &QPushButton::clicked, this, [this] { verify(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // Both this check and the one at the start of verify() stop a repeat while a check is
        // waiting.
        if (!m_busy)
            verify();
    });
    m_password->setFocus();
    // Sets the first icon and tooltip for the Password echo mode the field starts in.
    refreshEye();
}

QString PasswordVerifyDialog::shownMessage() const
{
    // isVisibleTo(this) looks at the message's own hidden state relative to the dialog, so it
    // answers correctly even while the dialog is not on screen.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

void PasswordVerifyDialog::showMessage(const QString& text, int durationMs)
{
    m_message->setText(text);
    m_message->show();
    // Starting a timer that is already running restarts it, so each new message stays for its full
    // time.
    m_messageTimer->start(durationMs);
}

void PasswordVerifyDialog::refreshEye()
{
    // An open eye while the text is hidden: pressing it shows the password.
    const bool hidden = m_password->echoMode() == QLineEdit::Password;
    m_eye->setIcon(NavIcons::icon(hidden ? QStringLiteral("eye") : QStringLiteral("eyeOff"), QColor(0x66, 0x78, 0x84)));
    m_eye->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
}

QCoro::Task<bool> PasswordVerifyDialog::show(backend::SupabaseClient* client, Preferences& prefs, QWidget* screen)
{
    // The parent is the screen's window, or none when `screen` is null. The QPointer turns null if
    // the dialog is destroyed while the coroutine waits.
    QPointer<PasswordVerifyDialog> dialog
        = new PasswordVerifyDialog(client, prefs, screen ? screen->window() : nullptr);
    // open() returns at once, unlike exec(), so the answer is awaited through the finished signal.
    dialog->open();
    // Focus is set again now that the dialog is shown.
    dialog->m_password->setFocus();
    // Released only after the answer arrived: QCoro hands the signal over on a later turn of the
    // event loop, and a dialog deleted on close would be gone by then.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // A dialog destroyed meanwhile is null and is left alone.
    if (dialog)
        dialog->deleteLater();
    // Only done(1), after a verified password, yields true. Cancel's 0 and a rejection with Escape
    // both give false.
    co_return result == 1;
}

void PasswordVerifyDialog::toggleVisibility()
{
    const bool hidden = m_password->echoMode() == QLineEdit::Password;
    m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    refreshEye();
}

void PasswordVerifyDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_verify->setEnabled(!busy);
    m_progress->setVisible(busy);
}

QCoro::Task<> PasswordVerifyDialog::verify()
{
    if (m_busy)
        co_return;
    // Surrounding spaces are removed, so a password of only spaces does nothing at all.
    const QString password = m_password->text().trimmed();
    if (password.isEmpty())
        co_return;
    setBusy(true);
    // The sign-in is awaited, and the dialog may be deleted before the coroutine resumes. `self`
    // shows that, and then no member is touched.
    QPointer<PasswordVerifyDialog> self(this);
    bool verified = false;
    try {
        const auto record = LocalSession::loadNow(m_prefs);
        // A missing stored session takes the same path as a failed sign-in, through the catch
        // below.
        if (!record)
            throw std::runtime_error("Session not found");
        // Signing in again replaces the auth session with a fresh one of the same account.
        // Named, not a temporary inside the awaited call: g++ 12 may destroy such a temporary twice.
        const QString email = record->value(QStringLiteral("usermail"));
        co_await SignInService::verifyPassword(m_client, email, password);
        verified = true;
    } catch (...) {
        verified = false;
    }
    if (!self)
        co_return;
    if (verified) {
        // Busy is not cleared here because the dialog is finishing with result 1.
        done(1);
        co_return;
    }
    setBusy(false);
    // The field keeps its text so the user can correct it; the message hides after four seconds.
    showMessage(QStringLiteral("Wrong password."), 4000);
}
