#pragma once

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class QTimer;
class SessionGuard;

namespace backend {
class RealtimeChannel;
class SupabaseClient;
} // namespace backend

/// The "/no-internet" route: shown when the backend has not answered for a while. It probes the
/// backend, watches the probe row and restarts session supervision every few seconds; any of these
/// (or "Retry") brings the user back home.
class NoInternetScreen : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend that is probed and watched; none probes nothing. session: the supervision
    /// each retry restarts (none: no supervision).
    explicit NoInternetScreen(backend::SupabaseClient* client, SessionGuard* session = nullptr,
                              QWidget* parent = nullptr);
    ~NoInternetScreen() override;

    struct Timing
    {
        int probeTimeoutMs = 30000;
        int retryMs = 5000;
        int retries = 5;
    };
    static Timing& timing();

    QString probeName() const { return m_probeName; }
    int retryCount() const { return m_retryCount; }
    /// The first probe has been answered or has failed.
    bool probeAnswered() const { return m_probeAnswered; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> initialProbe();
    void openWatchChannel();
    void startRetries();
    void goHome();

    QPointer<backend::SupabaseClient> m_client;
    QPointer<SessionGuard> m_session;
    QString m_probeName = QStringLiteral("empty");
    int m_retryCount = 0;
    QTimer* m_retryTimer = nullptr;
    QPointer<backend::RealtimeChannel> m_watch;
    bool m_retriesStarted = false;
    bool m_probeAnswered = false;
};
