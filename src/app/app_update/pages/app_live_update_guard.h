#pragma once

#include "app_update/app_update_result.h"

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <optional>

class AppUpdateService;
class QTimer;
class QWidget;

namespace backend {
class RealtimeChannel;
class SupabaseClient;
} // namespace backend

/// Watches the update rules while the sales page is open: checks again every few seconds and
/// whenever the backend's update control changes, puts up the forced-update page when an update
/// becomes due or maintenance starts, and offers an optional update once per version.
class AppLiveUpdateGuard : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        int recheckMs = 10 * 1000;
        /// From the sales page's first frame to the start.
        int startDelayMs = 3 * 1000;
    };
    /// Process-wide; tests shorten it.
    static Timing& timing();

    /// client: whose update-control changes are watched (none: only the periodic check). Takes over a
    /// service that has no parent.
    AppLiveUpdateGuard(backend::SupabaseClient* client, AppUpdateService* service, QObject* parent = nullptr);
    ~AppLiveUpdateGuard() override;

    /// A guard for the sales page: starts after the page's first frame and the start delay, stops
    /// when the page goes. Null when there is no backend client.
    static AppLiveUpdateGuard* attachTo(QWidget* salesPage, backend::SupabaseClient* client);

    void start(QWidget* context);
    void stop();

    bool isStarted() const;
    bool isForced() const { return m_forced; }
    bool isOfferOpen() const { return m_offerOpen; }
    std::optional<qint64> lastOfferedVersion() const { return m_lastOffered; }

private:
    QCoro::Task<> recheckAndAct(QPointer<QWidget> context);
    QCoro::Task<> showUpdateMethodDialog(QPointer<QWidget> context, AppUpdateResult result);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<backend::SupabaseClient> m_client;
    QPointer<AppUpdateService> m_service;
    QPointer<backend::RealtimeChannel> m_channel;
    QTimer* m_timer;
    bool m_busy = false;
    bool m_offerOpen = false;
    bool m_forced = false;
    std::optional<qint64> m_lastOffered;
    bool m_firstFrameSeen = false;
};
