#pragma once

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class Preferences;
class QLabel;
class QPushButton;

/// Shown over the whole window while the backend restricts the signed-in user's access: why, and
/// the way out (assign an owner, try again, or log out). The status word is the access check's.
class AccountStatusScreen : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend "Log out" signs out of; prefs: the store whose local session record it clears (none:
    /// nothing to clear). Both must outlive the screen.
    AccountStatusScreen(backend::SupabaseClient* client, Preferences* prefs, const QString& status,
                        QWidget* parent = nullptr);

    QString status() const { return m_status; }
    /// The frame shows a new status in the same page.
    void setStatus(const QString& status);

    bool showAssignOwner() const { return m_status == QLatin1String("no_owner"); }
    bool showRefresh() const { return !showAssignOwner(); }

    static QString titleFor(const QString& status);
    static QString messageFor(const QString& status);

signals:
    /// "Refresh": the frame shows the sales page again.
    void homeRequested();
    /// The password was verified after "Assign Owner": the frame opens the accounts management.
    void userManageRequested();

private:
    QCoro::Task<> assignOwner();
    QCoro::Task<> logOut();
    void refreshTexts();

    QPointer<backend::SupabaseClient> m_client;
    Preferences* m_prefs;
    QString m_status;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_assignOwner = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_logOut = nullptr;
};
