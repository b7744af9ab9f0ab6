#include "utils/access_guard.h"

#include "backend/supabase_client.h"
#include "core/route_navigator.h"
#include "services/account_check_service.h"
#include "utils/local_session_access.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

#include <exception>

namespace {

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const backend::BackendError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString subscribeStatusText(backend::SubscribeStatus status)
{
    switch (status) {
    case backend::SubscribeStatus::Subscribed:
        return QStringLiteral("SUBSCRIBED");
    case backend::SubscribeStatus::ChannelError:
        return QStringLiteral("CHANNEL_ERROR");
    case backend::SubscribeStatus::TimedOut:
        return QStringLiteral("TIMED_OUT");
    case backend::SubscribeStatus::Closed:
        return QStringLiteral("CLOSED");
    }
    return {};
}

} // namespace

AccessGuard& AccessGuard::instance()
{
    static AccessGuard* guard = new AccessGuard;
    return *guard;
}

AccessGuard::AccessGuard()
{
    m_periodic = new QTimer(this);
    m_periodic->setInterval(m_timing.checkIntervalMs);
    connect(m_periodic, &QTimer::timeout, this, [this] {
        // The tick does nothing once the bound screen is gone; the next start binds a new one.
        if (m_screen)
            check(m_screen);
    });
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(m_timing.debounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] {
        if (!m_screen)
            return;
        qDebug().noquote() << ">>>> ACCESS CHECK CALLED <<<<";
        check(m_screen);
    });
    resetActions();
}

void AccessGuard::setTiming(const Timing& timing)
{
    m_timing = timing;
    m_periodic->setInterval(timing.checkIntervalMs);
    m_debounce->setInterval(timing.debounceMs);
}

void AccessGuard::setActions(Actions actions)
{
    if (!actions.forceLogout)
        actions.forceLogout = &AccessGuard::defaultForceLogout;
    m_actions = std::move(actions);
}

void AccessGuard::resetActions()
{
    m_actions = Actions { {}, {}, &AccessGuard::defaultForceLogout };
}

bool AccessGuard::isActive() const
{
    return m_periodic->isActive();
}

void AccessGuard::forgetBlock()
{
    m_blocked = false;
    m_rememberedStatus.clear();
}

QCoro::Task<> AccessGuard::start(QObject* screen)
{
    stop();
    forgetBlock();
    m_screen = screen;
    if (!screen)
        co_return;
    const auto record = LocalSessionAccess::load();
    if (record && !record->value(QStringLiteral("uid")).isEmpty())
        openChannel(record->value(QStringLiteral("uid")));
    m_periodic->start();
    co_await check(screen);
}

void AccessGuard::stop()
{
    m_periodic->stop();
    m_debounce->stop();
    closeChannel();
    m_screen = nullptr;
}

void AccessGuard::openChannel(const QString& accountId)
{
    if (!backend::hasSupabase())
        return;
    backend::RealtimeChannel* channel = supabase().channel(QStringLiteral("access-") + accountId);
    channel->onPostgresChanges(
        backend::ChangeEvent::All, QStringLiteral("control_logusers"), QString(),
        [this](const backend::RealtimeChange& change) {
            qDebug().noquote() << "ACCESS REALTIME EVENT";
            qDebug().noquote() << change.type
                               << QString::fromUtf8(QJsonDocument(change.record).toJson(QJsonDocument::Compact));
            // A burst of changes leads to one check, after the last of them.
            m_debounce->start();
        });
    channel->subscribe([](backend::SubscribeStatus status, const QString& error) {
        qDebug().noquote() << QStringLiteral("ACCESS REALTIME STATUS: ") + subscribeStatusText(status);
        if (!error.isEmpty())
            qDebug().noquote() << QStringLiteral("ACCESS REALTIME ERROR: ") + error;
    });
    m_channel = channel;
}

void AccessGuard::closeChannel()
{
    if (m_channel && backend::hasSupabase())
        supabase().removeChannel(m_channel);
    m_channel = nullptr;
}

void AccessGuard::holdNavigation()
{
    // Checks that arrive while the page switch settles are dropped.
    m_navigating = true;
    const int generation = ++m_navigationGeneration;
    QTimer::singleShot(m_timing.navigationHoldMs, this, [this, generation] {
        if (generation == m_navigationGeneration)
            m_navigating = false;
    });
}

QCoro::Task<> AccessGuard::check(QObject* screenObject)
{
    QPointer<QObject> screen(screenObject);
    qDebug().noquote() << ">>>>>>>> ENTER ACCESS CHECK <<<<<<<<";
    if (m_running || m_navigating || !screen)
        co_return;
    m_running = true;
    struct RunningMark
    {
        bool& mark;
        ~RunningMark() { mark = false; }
    } runningMark { m_running };

    std::exception_ptr failure;
    try {
        const auto record = LocalSessionAccess::load();
        if (!record)
            co_return;
        const QString accountId = record->value(QStringLiteral("uid"));
        const QString userName = record->value(QStringLiteral("username"));
        if (accountId.isEmpty() || userName.isEmpty())
            co_return;

        const QJsonObject answer = co_await AccountCheckService::check(accountId, userName);
        const QJsonValue statusValue = answer.value(QStringLiteral("status"));
        const QString status = statusValue.isString()        ? statusValue.toString()
            : statusValue.isDouble() || statusValue.isBool() ? statusValue.toVariant().toString()
                                                             : QString();
        qDebug().noquote() << QStringLiteral("ACCESS STATUS = ") + status;

        if (status == QLatin1String("user_not_found")) {
            qDebug().noquote() << "====== USER NOT FOUND ======";
            qDebug().noquote() << "====== FORCE LOGOUT ======";
            const auto logout = m_actions.forceLogout;
            co_await logout(screen);
            co_return;
        }
        if (status == QLatin1String("ok")) {
            m_rememberedStatus.clear();
            if (m_blocked) {
                m_blocked = false;
                if (screen) {
                    holdNavigation();
                    if (m_actions.gotoHome)
                        m_actions.gotoHome();
                }
            }
            co_return;
        }
        // The page (or the owner assignment opened from it) already shows this status.
        if (m_blocked && m_rememberedStatus == status)
            co_return;
        m_blocked = true;
        m_rememberedStatus = status;
        if (screen) {
            holdNavigation();
            qDebug().noquote() << "GO ACCOUNT STATUS";
            if (m_actions.gotoAccountStatus)
                m_actions.gotoAccountStatus(status);
            qDebug().noquote() << "AFTER GO ACCOUNT STATUS";
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << QStringLiteral("AccessGuard: ") + describe(failure);
}

QCoro::Task<> AccessGuard::defaultForceLogout(QObject* screenObject)
{
    QPointer<QObject> screen(screenObject);
    AccessGuard::instance().stop();
    if (backend::hasSupabase()) {
        try {
            co_await supabase().auth().signOut();
        } catch (...) {
            // A failed sign-out still ends the session here.
        }
    }
    LocalSessionAccess::clear();
    if (screen) {
        if (RouteNavigator* navigator = RouteNavigator::instance())
            navigator->removeAllAndPush(QStringLiteral("/login"));
    }
}
