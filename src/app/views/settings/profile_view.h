#pragma once

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class BusyIndicator;
class QLabel;
class QPushButton;
class SessionGuard;

class Preferences;

namespace backend {
class RealtimeChannel;
class SupabaseClient;
} // namespace backend

/// The profile page of the settings: the shop or branch, the staff user and, for the owner, the account's
/// e-mail; the log-out, and for the owner the deletion of all of the account's business records. The shop name
/// stays current while the page is shown.
class ProfileView : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend the page reads, watches and signs out of; none shows the local record only.
    /// session: the supervision the log-out ends (none: nothing to end).
    ProfileView(backend::SupabaseClient* client, Preferences& prefs, SessionGuard* session = nullptr,
                QWidget* parent = nullptr);
    ~ProfileView() override;

    bool isLoading() const { return m_loading; }
    bool isOwner() const { return m_role == QLatin1String("owner"); }
    QString accountId() const { return m_accountId; }
    QString shopName() const { return m_shopName; }
    QString role() const { return m_role; }

    /// "Confirm Logout", then the log-out on "Yes".
    QCoro::Task<> confirmLogout();
    /// Ends supervision, clears the local session record, signs out and opens "/signup" alone.
    QCoro::Task<> handleLogout();
    /// The three steps of delete-all: "Warning", "Enter Password", "Final Confirm", then the deletion.
    QCoro::Task<> showDeleteAllWarning();
    /// The server's deletion of the account's business records, and its message.
    QCoro::Task<> deleteAllDataUnderUid();

signals:
    /// The first load of the page ended.
    void loaded();
    /// The deletion answered (success or not).
    void deleteAllFinished(bool ok);

private:
    QCoro::Task<> init();
    QCoro::Task<> initData();
    QCoro::Task<> loadLocal();
    QCoro::Task<> loadRemoteOnce();
    QCoro::Task<> loadShopName();
    void listenAccountRecord();
    void removeAccountChannel();
    QCoro::Task<bool> showDeleteAllPasswordDialog();
    QCoro::Task<bool> showDeleteAllConfirmDialog();
    void msg(const QString& text);
    void setLoading(bool loading);
    void refresh();

    QPointer<backend::SupabaseClient> m_client;
    Preferences& m_prefs;
    QPointer<SessionGuard> m_session;
    QString m_accountId;
    QString m_username;
    QString m_email;
    QString m_role;
    QString m_shopName;
    bool m_loading = true;
    QPointer<backend::RealtimeChannel> m_channel;

    BusyIndicator* m_progress;
    QWidget* m_content;
    QLabel* m_shop;
    QLabel* m_user;
    QLabel* m_mail;
    QPushButton* m_logout;
    QLabel* m_deleteHint;
    QPushButton* m_deleteAll;
};
