#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QStringList>

#include <qcorotask.h>

class BusyButton;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;

class Preferences;

namespace backend {
class SupabaseClient;
}

/// "Edit User": a new user name and a role picked from the allowed roles (a searchable field: typing filters the
/// roles that contain the text). Save checks both, warns before the signed-in user's own name changes (that user
/// is signed out and must sign in with the new name), and asks the backend; it closes with Accepted once the
/// backend took the change.
class EditUserDialog : public QDialog
{
    Q_OBJECT
public:
    /// client: the change goes through it; must outlive the dialog.
    EditUserDialog(backend::SupabaseClient* client, Preferences& prefs, const QJsonObject& user,
                   const QStringList& allowedRoles, bool accountHasOwner, QWidget* parent = nullptr);

    QString oldUserName() const { return m_oldName; }
    QString selectedRole() const { return m_selectedRole; }
    /// The roles the picker offers for its current text.
    QStringList offeredRoles() const;
    bool isSaving() const { return m_saving; }
    /// Makes a role the selected role and the picker's text, as choosing it in the list does.
    void chooseRole(const QString& role);

private:
    QCoro::Task<> save();
    void setSaving(bool saving);
    void onRoleTextChanged(const QString& text);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    QString m_oldName;
    QString m_oldRole;
    QStringList m_allowed;
    QString m_selectedRole;
    bool m_saving = false;

    QLineEdit* m_nameField;
    QLineEdit* m_roleField;
    QCompleter* m_completer;
    QStringListModel* m_roleModel;
    QPushButton* m_cancel;
    BusyButton* m_save;
};
