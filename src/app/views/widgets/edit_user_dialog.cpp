/*
 * Runs the "Edit User" dialog: a name field, a role field whose completer lists the allowed roles
 * containing the typed text, and Cancel and Save. A role counts only once chosen from the list or
 * through chooseRole(); any further typing clears the choice. save() checks the name and role with
 * StaffRules, warns when the signed-in user of this device renames themselves, sends the change
 * through UserManageService and closes with Accepted on an "ok" status; otherwise it shows a snack
 * bar with the error and re-enables the form.
 */
#include "views/widgets/edit_user_dialog.h"

#include "backend/failure_text.h"
#include "services/staff_rules.h"
#include "services/user_manage_service.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "utils/local_session.h"
#include "utils/screen_error.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// Trims the text and folds each run of whitespace into one space: "  Ann \t Lee " becomes "Ann
// Lee".
QString normalised(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.trimmed().replace(blanks, QStringLiteral(" "));
}

} // namespace

EditUserDialog::EditUserDialog(backend::SupabaseClient* client, Preferences& prefs, const QJsonObject& user,
                               const QStringList& allowedRoles, bool accountHasOwner, QWidget* parent)
    : QDialog(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_oldName(user.value(QStringLiteral("username")).toString().trimmed())
    , m_oldRole(user.value(QStringLiteral("role")).toString().trimmed())
    , m_allowed(allowedRoles)
    , m_selectedRole(m_oldRole)
{
    setObjectName(QStringLiteral("editUserDialog"));
    setWindowTitle(QStringLiteral("Edit User"));
    setModal(true);
    setMinimumWidth(340);
    // Only the note wording uses this flag; the role field stays enabled for an owner as for
    // anyone.
    const bool editingOwner = m_oldRole == QLatin1String("owner");

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Edit User"), this);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    layout->addWidget(title);

    layout->addWidget(new QLabel(QStringLiteral("Username"), this));
    m_nameField = new QLineEdit(m_oldName, this);
    m_nameField->setObjectName(QStringLiteral("editUserNameField"));
    layout->addWidget(m_nameField);

    layout->addWidget(new QLabel(QStringLiteral("Role"), this));
    m_roleField = new QLineEdit(m_oldRole, this);
    m_roleField->setObjectName(QStringLiteral("editUserRoleField"));
    m_roleField->setPlaceholderText(QStringLiteral("Type to search and select role"));
    // The model starts with every allowed role and is replaced by a filtered list on each edit.
    m_roleModel = new QStringListModel(m_allowed, this);
    m_completer = new QCompleter(m_roleModel, this);
    // The list is filtered here (contains, trimmed, any case): the completer only shows what it is given.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->popup()->setObjectName(QStringLiteral("editUserRolePopup"));
    m_roleField->setCompleter(m_completer);
    // With no allowed roles there is nothing to pick, so the field is disabled.
    m_roleField->setEnabled(!m_allowed.isEmpty());
    layout->addWidget(m_roleField);

    if (editingOwner || accountHasOwner) {
        auto* note = new QLabel(editingOwner ? QStringLiteral("Owner role cannot be changed.")
                                             : QStringLiteral("Owner is already assigned."),
                                this);
        note->setObjectName(QStringLiteral("editUserRoleNote"));
        AppTheme::setRole(note, AppTheme::Role::noteText);
        layout->addWidget(note);
    }

    auto* row = new QHBoxLayout;
    row->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("editUserCancelButton"));
    // Neither button is an auto-default, so pressing Enter in a field does not trigger Save or
    // Cancel.
    m_cancel->setAutoDefault(false);
    m_save = new BusyButton(QStringLiteral("Save"), QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("editUserSaveButton"));
    m_save->setAutoDefault(false);
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    layout->addLayout(row);

    // textEdited fires only for the user's typing, not for setText(), so choosing a role does not
    // refilter the list against its full name here.
    connect(m_roleField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_roleModel->setStringList(StaffRules::filterRoles(m_allowed, text));
        if (m_roleField->hasFocus() || isVisible())
            m_completer->complete();
    });
    // textChanged also fires for setText(); chooseRole() sets the text first, which clears the old
    // choice, and then stores the new one.
    connect(m_roleField, &QLineEdit::textChanged, this, &EditUserDialog::onRoleTextChanged);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& role) { chooseRole(role); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

QStringList EditUserDialog::offeredRoles() const
{
    return m_roleModel->stringList();
}

void EditUserDialog::chooseRole(const QString& role)
{
    // A role not in the allowed list is ignored and leaves the field and the choice as they were.
    if (!m_allowed.contains(role))
        return;
    m_roleField->setText(role);
    m_selectedRole = role;
    m_roleModel->setStringList(StaffRules::filterRoles(m_allowed, role));
}

void EditUserDialog::onRoleTextChanged(const QString& text)
{
    // Typing that no longer names the chosen role un-chooses it.
    if (text != m_selectedRole)
        m_selectedRole.clear();
}

void EditUserDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_nameField->setEnabled(!saving);
    // The role field comes back enabled only when there are roles to pick.
    m_roleField->setEnabled(!saving && !m_allowed.isEmpty());
    m_cancel->setEnabled(!saving);
    m_save->setBusy(saving);
}

QCoro::Task<> EditUserDialog::save()
{
    if (m_saving)
        co_return;
    // The dialog can be deleted while a co_await is pending; after each resume the guard is
    // checked before any member is touched.
    QPointer<EditUserDialog> self(this);
    const QString userName = m_nameField->text().trimmed();
    // The chosen role is sent, not the field text, so text typed but never picked gives an empty
    // role for StaffRules to judge.
    const QString role = m_selectedRole.trimmed();
    const QString refusal = StaffRules::editError(userName, role, m_allowed);
    if (!refusal.isEmpty()) {
        SnackBar::show(this, refusal, SnackBar::Kind::Error);
        co_return;
    }
    // Only the flag is set here: the form stays usable behind the warning, but a second click on
    // Save returns at once.
    m_saving = true; // no second save while the warning is open
    try {
        const auto record = co_await LocalSession::load(m_prefs);
        if (!self)
            co_return;
        const QString signedInName = record ? record->value(LocalSession::kUsername).trimmed() : QString();
        const QString newName = normalised(userName);
        // The warning appears only when a session record exists, its user is the one being edited,
        // and the whitespace-folded new name differs from the old name.
        if (record && !signedInName.isEmpty() && signedInName == m_oldName && newName != m_oldName) {
            // The backend knows this machine's user by name: after the rename the access check no longer finds
            // it and signs it out. Say so before, not after.
            const bool go = co_await MessageDialog::confirm(
                this, QStringLiteral("Change Login Username"),
                QStringLiteral("You are changing the username currently used on this device.\n\nCurrent Username\n")
                    + m_oldName + QStringLiteral("\n\nNew Username\n") + newName
                    + QStringLiteral("\n\nAfter saving:\n\u2022 You will be signed out automatically.\n"
                                     "\u2022 Next time you must sign in using the new username.\n"
                                     "\u2022 Please remember this username before continuing."));
            if (!self)
                co_return;
            // Declining clears the flag, so Save can be pressed again.
            if (!go) {
                m_saving = false;
                co_return;
            }
        }
        // The form is locked before the session check, so the catch below can unlock it in every
        // failing case.
        setSaving(true);
        if (!record)
            throw ScreenError(QStringLiteral("Session not found."));
        const QJsonObject answer = co_await UserManageService::editUser(m_client, role, userName, m_oldName,
                                                                        record->value(LocalSession::kUid));
        if (!self)
            co_return;
        // Any status other than "ok" fails with the backend's message, or a generic text when it
        // gave none.
        if (answer.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
            const QString message = answer.value(QStringLiteral("message")).toString();
            throw ScreenError(message.isEmpty() ? QStringLiteral("User update failed.") : message);
        }
        accept();
    } catch (...) {
        // The exception is taken here so FailureText can turn whatever was thrown into a message.
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        setSaving(false);
        // A closed dialog shows no snack bar.
        if (isVisible())
            SnackBar::show(this, FailureText::of(failure), SnackBar::Kind::Error);
    }
}
