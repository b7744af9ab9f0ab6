/*
 * A modal dialog assigns the first owner of an account under a username; the role and status are
 * shown as fixed text, Owner and Active. The static show() opens it, waits for finished and yields
 * true only for result 1, which assignOwner sets after the service answers "ok". assignOwner
 * validates the username, loads the local session and decides whether the signed-in user is
 * assigning themselves and whether the name changes. It then asks for confirmation with the text
 * confirmText builds and calls the service. setBusy disables input for that whole chain, and
 * QPointer checks after each await stop work on a destroyed dialog.
 */
#include "views/widgets/assign_owner_dialog.h"

#include "backend/failure_text.h"
#include "services/user_manage_service.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "utils/local_session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace {

// Both parts are HTML-escaped because the <b> markup makes QLabel render rich text. Escaping keeps
// a "<" or "&" in a value literal.
QLabel* fixedLine(const QString& label, const QString& value, QWidget* parent)
{
    auto* line = new QLabel(QStringLiteral("<b>%1</b>: %2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()), parent);
    return line;
}

} // namespace

AssignOwnerDialog::AssignOwnerDialog(backend::SupabaseClient* client, Preferences& prefs, const QJsonObject& user,
                                     QWidget* parent)
    : QDialog(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_user(user)
{
    setObjectName(QStringLiteral("assignOwnerDialog"));
    setWindowTitle(QStringLiteral("Assign First Owner"));
    setModal(true);
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Assign First Owner"), this);
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    layout->addWidget(title);

    // The field starts with the user's current username; assignOwner compares that stored name
    // with the edited one.
    m_username = new QLineEdit(user.value(QStringLiteral("username")).toString(), this);
    m_username->setObjectName(QStringLiteral("assignOwnerUsername"));
    m_username->setPlaceholderText(QStringLiteral("Username"));
    layout->addWidget(new QLabel(QStringLiteral("Username"), this));
    layout->addWidget(m_username);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("assignOwnerError"));
    AppTheme::setRole(m_error, AppTheme::Role::errorText);
    // The error line stays hidden until validation fails.
    m_error->hide();
    layout->addWidget(m_error);
    layout->addWidget(fixedLine(QStringLiteral("Role"), QStringLiteral("Owner"), this));
    layout->addWidget(fixedLine(QStringLiteral("Status"), QStringLiteral("Active"), this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("assignOwnerCancelButton"));
    m_progress = new BusyIndicator(this);
    m_progress->setObjectName(QStringLiteral("assignOwnerBusy"));
    m_progress->setFixedSize(20, 20);
    m_progress->hide();
    m_assign = new QPushButton(QStringLiteral("Assign"), this);
    m_assign->setObjectName(QStringLiteral("assignOwnerAssignButton"));
    // As the default button, Assign is pressed by Enter.
    m_assign->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_progress);
    buttons->addWidget(m_assign);
    layout->addLayout(buttons);

    // Result 0 matches Rejected, and show() reads anything but 1 as false.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(m_assign, &QPushButton::clicked, this, [this] { assignOwner(); });
    // Word by word, as names are written.
    connect(m_username, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Upper-cases a lowercase letter at the start or after whitespace: "john smith" becomes
        // "John Smith", while "mcDonald" becomes "McDonald" with its inner capital left alone.
        QString out = text;
        for (int i = 0; i < out.size(); ++i) {
            if ((i == 0 || out[i - 1].isSpace()) && out[i].isLower())
                out[i] = out[i].toUpper();
        }
        // The text is rewritten only when something changed. setText moves the cursor to the end,
        // so the old position is put back; setText does not emit textEdited, so this handler does
        // not run again.
        if (out != text) {
            const int cursor = m_username->cursorPosition();
            m_username->setText(out);
            m_username->setCursorPosition(cursor);
        }
    });
    m_username->setFocus();
}

QCoro::Task<bool> AssignOwnerDialog::show(backend::SupabaseClient* client, Preferences& prefs, QWidget* screen,
                                          QJsonObject user)
{
    // The dialog is parented to the screen's top-level window. The QPointer tells whether it still
    // exists once finished has fired.
    QPointer<AssignOwnerDialog> dialog
        = new AssignOwnerDialog(client, prefs, user, screen ? screen->window() : nullptr);
    // open() shows the dialog modally and returns at once; the coroutine then waits on finished.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is deleted later only if it was not already destroyed.
    if (dialog)
        dialog->deleteLater();
    co_return result == 1;
}

QString AssignOwnerDialog::validate(const QString& username)
{
    // Counts the trimmed text: "  ab " becomes "ab", 2 characters, so "Minimum 3 characters"; 3 to
    // 40 passes with an empty string.
    const QString text = username.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Enter username");
    if (text.size() < 3)
        return QStringLiteral("Minimum 3 characters");
    if (text.size() > 40)
        return QStringLiteral("Maximum 40 characters");
    return {};
}

void AssignOwnerDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_username->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_assign->setEnabled(!busy);
    m_progress->setVisible(busy);
}

// Three wordings: another user, where `changed` only switches the label to "New Owner Username";
// oneself with a new name, which warns of the sign-out; and oneself unchanged.
QPair<QString, QString> AssignOwnerDialog::confirmText(bool self, const QString& newName, const QString& oldName,
                                                       bool changed)
{
    if (!self)
        return { QStringLiteral("Assign Another User as Owner"),
                 QStringLiteral("You are assigning another user as the account owner.\n\n")
                     + (changed ? QStringLiteral("New Owner Username") : QStringLiteral("Owner Username"))
                     + QStringLiteral("\n") + newName
                     + QStringLiteral("\n\nThe owner must sign in using this username.\n\n"
                                      "Please remember this username before continuing.") };
    if (changed)
        return { QStringLiteral("Change Login Username"),
                 QStringLiteral("You are assigning yourself as the account owner and changing the username currently "
                                "used on this device.\n\nCurrent Username\n")
                     + oldName + QStringLiteral("\n\nNew Username\n") + newName
                     + QStringLiteral("\n\nAfter assigning:\n\u2022 You will be signed out automatically.\n"
                                      "\u2022 Next time you must sign in using the new username.\n"
                                      "\u2022 Please remember this username before continuing.") };
    return { QStringLiteral("Assign Yourself as Owner"),
             QStringLiteral("You are assigning yourself as the account owner.\n\nOwner Username\n") + newName
                 + QStringLiteral("\n\nThis username will be required whenever the owner signs in.\n\n"
                                  "Please remember this username before continuing.") };
}

QCoro::Task<bool> AssignOwnerDialog::showAssignConfirm(bool self, QString newName, QString oldName, bool changed)
{
    const auto [title, message] = confirmText(self, newName, oldName, changed);
    // Changing one's own user name ends this session: that one alone is a warning.
    const auto sign = self && changed ? MessageDialog::Sign::Warning : MessageDialog::Sign::Information;
    co_return co_await MessageDialog::confirm(this, title, message, QStringLiteral("Cancel"), QStringLiteral("Assign"),
                                              sign);
}

QCoro::Task<> AssignOwnerDialog::assignOwner()
{
    // Only m_busy guards re-entry; it is set right after validation and stays set through every
    // await until a path clears it or the dialog closes.
    if (m_busy)
        co_return;
    const QString problem = validate(m_username->text());
    m_error->setText(problem);
    m_error->setVisible(!problem.isEmpty());
    if (!problem.isEmpty())
        co_return;
    QPointer<AssignOwnerDialog> self(this);
    setBusy(true);
    // Without a session record the dialog just returns to idle, with no message.
    const auto record = co_await LocalSession::load(m_prefs);
    if (!self)
        co_return;
    if (!record) {
        setBusy(false);
        co_return;
    }
    const QString oldName = m_user.value(QStringLiteral("username")).toString().trimmed();
    const QString newName = m_username->text().trimmed();
    // The signed-in user counts as the one being assigned when their trimmed session username
    // equals the user's stored username.
    const bool assigningSelf = record->value(LocalSession::kUsername).trimmed() == oldName;
    const bool changed = oldName != newName;
    const bool confirmed = co_await showAssignConfirm(assigningSelf, newName, oldName, changed);
    if (!self)
        co_return;
    if (!confirmed) {
        setBusy(false);
        co_return;
    }
    // Catching into a local lets a single set of checks after the await handle both success and
    // failure.
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        answer = co_await UserManageService::assignFirstOwner(m_client, newName, oldName,
                                                              record->value(LocalSession::kUid));
    } catch (...) {
        failure = std::current_exception();
    }
    // If the dialog was destroyed or hidden meanwhile, nothing more is shown and the busy state is
    // left as is.
    if (!self || !isVisible())
        co_return;
    setBusy(false);
    if (failure) {
        SnackBar::show(this, FailureText::of(failure), SnackBar::Kind::Error);
        co_return;
    }
    if (answer.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        const QString message = answer.value(QStringLiteral("message")).toString();
        SnackBar::show(this, message.isEmpty() ? QStringLiteral("Assign failed.") : message, SnackBar::Kind::Error);
        co_return;
    }
    // Result 1 is what show() reports as true.
    done(1);
}
