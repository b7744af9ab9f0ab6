/*
 * A modal dialog collects a new account's name, business category, e-mail and password and creates
 * the account through the user-management service. An AuthForm supplies the fields, the submit
 * button and its busy state, and setBusy also locks the fields and Cancel. signUp runs as a
 * coroutine. It asks the injected access check and closes with accessRefused on any answer but
 * "allowed". It then validates the trimmed fields, checks access again, calls the service and
 * accepts only when the answer's status is "ok". The m_busy and m_checking flags keep a second
 * click from starting a parallel sign-up.
 */
#include "views/widgets/add_account_dialog.h"

#include "backend/failure_text.h"
#include "services/staff_rules.h"
#include "services/user_manage_service.h"
#include "ui/app_theme.h"
#include "ui/auth_form.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/nav_icons.h"
#include "utils/local_session.h"
#include "utils/screen_error.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

AddAccountDialog::AddAccountDialog(backend::SupabaseClient* client, Preferences& prefs, AccessCheck canAddAccount,
                                   QWidget* parent)
    : QDialog(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_canAddAccount(std::move(canAddAccount))
{
    setObjectName(QStringLiteral("addAccountDialog"));
    setWindowTitle(QStringLiteral("Add Account"));
    setModal(true);
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Add Account"), this);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    layout->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Create another account / branch"), this);
    AppTheme::setRole(line, AppTheme::Role::secondaryText);
    layout->addWidget(line);

    // The form reports its own messages through an information dialog over this one.
    m_form = new AuthForm(this, layout, [this](const QString& heading, const QString& message) {
        MessageDialog::inform(this, heading, message);
    });
    // Each field gets a caption label above it, is registered with the form under the given object
    // name and shows the hint as placeholder text.
    const auto field = [this, layout](const QString& label, const QString& hint, const QString& name, bool obscure) {
        layout->addWidget(new QLabel(label, this));
        QLineEdit* edit = m_form->addField(label, name, obscure);
        edit->setPlaceholderText(hint);
        return edit;
    };
    m_name = field(QStringLiteral("Account Name"), QStringLiteral("Enter account / branch name"),
                   QStringLiteral("accountNameField"), false);
    m_category = field(QStringLiteral("Business Category"), QStringLiteral("Enter business category"),
                       QStringLiteral("businessCategoryField"), false);
    m_email = field(QStringLiteral("Gmail"), QStringLiteral("Enter Gmail address"), QStringLiteral("accountEmailField"),
                    false);
    // This is only a hint to the input method; it does not reject other characters.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = field(QStringLiteral("Password"), QStringLiteral("Enter password"),
                       QStringLiteral("accountPasswordField"), true);
    // The trailing eye action toggles the password between hidden and shown.
    QAction* eye = m_password->addAction(NavIcons::icon(QStringLiteral("eye"), QColor(0x5f, 0x6b, 0x70)),
                                         QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("showPasswordAction"));
    eye->setToolTip(QStringLiteral("Show password"));
    connect(eye, &QAction::triggered, this, [this, eye] {
        // Flips between Password and Normal echo. The tooltip always names what the next click
        // will do.
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    });

    auto* note = new QLabel(QStringLiteral("Only the account owner can add another account."), this);
    note->setObjectName(QStringLiteral("addAccountNote"));
    note->setWordWrap(true);
    AppTheme::setRole(note, AppTheme::Role::noteText);
    layout->addWidget(note);

    m_submit = m_form->addSubmitButton(QStringLiteral("Sign Up"), QStringLiteral("addAccountSignUpButton"),
                                       QStringLiteral("addAccountBusy"));
    // With autoDefault off, pressing Enter in a field does not click Sign Up or Cancel through the
    // dialog's default-button rule.
    m_submit->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("addAccountCancelButton"));
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_cancel);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is not awaited; the coroutine continues by itself across its awaits.
    connect(m_submit, &QPushButton::clicked, this, [this] { signUp(); });
}

void AddAccountDialog::setBusy(bool busy)
{
    m_busy = busy;
    // The submit button's busy state is handled by the form's own setBusy below.
    for (QLineEdit* edit : { m_name, m_category, m_email, m_password })
        edit->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_form->setBusy(busy);
}

QCoro::Task<> AddAccountDialog::signUp()
{
    // m_checking covers the first access check, which runs before setBusy. m_busy covers
    // everything after it, so a click during either phase is ignored.
    if (m_busy || m_checking)
        co_return;
    // The guard detects the dialog being destroyed while an await is pending; every resume checks
    // it before touching members.
    QPointer<AddAccountDialog> self(this);
    m_checking = true;
    const QString first = co_await m_canAddAccount();
    if (!self)
        co_return;
    m_checking = false;
    // Any other answer, "owner_blocked" or "failed" alike, is emitted and then closes the dialog
    // as rejected.
    if (first != QLatin1String("allowed")) {
        emit accessRefused(first);
        reject();
        co_return;
    }
    const QString name = m_name->text().trimmed();
    const QString category = m_category->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    // An empty result means the fields are acceptable; otherwise the message is shown and the
    // dialog stays open and idle.
    const QString refusal = StaffRules::newAccountError(name, category, email, password);
    if (!refusal.isEmpty()) {
        SnackBar::show(this, refusal, SnackBar::Kind::Error);
        co_return;
    }
    setBusy(true);
    try {
        const QString uid = co_await LocalSession::signedInUid(m_prefs);
        // Access is asked again right before creation. "owner_blocked" and every other non-allowed
        // answer are thrown as different messages into the catch below.
        const QString again = co_await m_canAddAccount();
        if (again == QLatin1String("owner_blocked"))
            throw ScreenError(QStringLiteral("Only the account owner can add another account."));
        if (again != QLatin1String("allowed"))
            throw ScreenError(QStringLiteral("Unable to verify account access."));
        const QJsonObject answer
            = co_await UserManageService::addClientAccount(m_client, category, uid, email, password, name);
        if (!self)
            co_return;
        // Anything but status "ok" fails. The server's message is used when present, else a fixed
        // one.
        if (answer.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
            const QString message = answer.value(QStringLiteral("message")).toString();
            throw ScreenError(message.isEmpty() ? QStringLiteral("Account creation failed.") : message);
        }
        // Closes with Accepted; only this path does so.
        accept();
    } catch (...) {
        // The exception is captured at once, and FailureText turns it into the text shown,
        // including the ScreenError messages thrown above.
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        setBusy(false);
        // The error is shown only while the dialog is on screen, but the busy state is cleared
        // either way.
        if (isVisible())
            SnackBar::show(this, FailureText::of(failure), SnackBar::Kind::Error);
    }
}
