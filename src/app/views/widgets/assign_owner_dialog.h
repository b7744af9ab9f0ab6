#pragma once

#include <QDialog>
#include <QJsonObject>

#include <qcorotask.h>

class BusyIndicator;
class QLabel;
class QLineEdit;
class QPushButton;

class Preferences;

namespace backend {
class SupabaseClient;
}

/// Makes a user of an account without owner its first owner, under the same or a new user name, after a
/// confirmation worded for who is assigned and whether the name changes. Closes with true once the server
/// confirmed the assignment.
class AssignOwnerDialog : public QDialog
{
    Q_OBJECT
public:
    /// client: the assignment goes through it; must outlive the dialog.
    AssignOwnerDialog(backend::SupabaseClient* client, Preferences& prefs, const QJsonObject& user,
                      QWidget* parent = nullptr);

    /// Opens the dialog for the user row; true after a successful assignment, false after "Cancel".
    static QCoro::Task<bool> show(backend::SupabaseClient* client, Preferences& prefs, QWidget* screen,
                                  QJsonObject user);

    /// The field's check on the trimmed text: empty when it passes.
    static QString validate(const QString& username);
    /// The confirmation's title and message.
    static QPair<QString, QString> confirmText(bool self, const QString& newName, const QString& oldName, bool changed);

    bool isBusy() const { return m_busy; }
    QCoro::Task<> assignOwner();

private:
    QCoro::Task<bool> showAssignConfirm(bool self, QString newName, QString oldName, bool changed);
    void setBusy(bool busy);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    QJsonObject m_user;
    QLineEdit* m_username;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_assign;
    BusyIndicator* m_progress;
    bool m_busy = false;
};
