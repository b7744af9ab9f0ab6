/*
 * Runs access checks for the signed-in staff user. start binds a screen, opens a realtime channel
 * on the staff-user table for the stored account, starts the periodic timer and checks at once. A
 * table change restarts a single-shot debounce, whose timeout runs either the watchStaffUsers
 * callback or a check of the bound screen. check asks the installed role check and, by the status,
 * logs out, sends home or shows the status page.
 */
#include "utils/access_guard.h"

#include "backend/channel_status_log.h"
#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "core/route_navigator.h"
#include "utils/local_session.h"

#include <QDebug>
#include <QTimer>

#include <exception>
#include <stdexcept>

AccessGuard::AccessGuard(backend::SupabaseClient* client, Preferences& prefs, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_prefs(&prefs)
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
        // While a watch is set, a debounced change goes to it and the guard's own check is
        // skipped.
        if (m_onStaffChange) {
            // A copy: what it runs may end the watch.
            const auto onChange = m_onStaffChange;
            onChange();
            return;
        }
        if (!m_screen)
            return;
        qCDebug(lcAccess).noquote() << ">>>> ACCESS CHECK CALLED <<<<";
        check(m_screen);
    });
    // Sets forceLogout so a user_not_found answer always has a log-out to await.
    resetActions();
}

AccessGuard::~AccessGuard()
{
    m_onStaffChange = nullptr;
    m_periodic->stop();
    m_debounce->stop();
    closeChannel();
}

void AccessGuard::setTiming(const Timing& timing)
{
    m_timing = timing;
    m_periodic->setInterval(timing.checkIntervalMs);
    m_debounce->setInterval(timing.debounceMs);
}

void AccessGuard::setActions(Actions actions)
{
    // An empty forceLogout still gets the default, so check never awaits an empty function.
    if (!actions.forceLogout)
        actions.forceLogout = [this](QObject* screen) { return defaultForceLogout(screen); };
    m_actions = std::move(actions);
}

void AccessGuard::resetActions()
{
    m_actions = Actions { {}, {}, [this](QObject* screen) { return defaultForceLogout(screen); } };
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
    // stop drops the old screen, and the old channel unless a watch holds it, so each start binds
    // afresh.
    stop();
    forgetBlock();
    m_screen = screen;
    if (!screen)
        co_return;
    const auto record = LocalSession::loadNow(*m_prefs);
    // Without a stored account id no channel opens; the periodic check still starts.
    if (record && !record->value(LocalSession::kUid).isEmpty())
        openChannel(record->value(LocalSession::kUid));
    m_periodic->start();
    co_await check(screen);
}

void AccessGuard::stop()
{
    m_periodic->stop();
    m_screen = nullptr;
    if (m_onStaffChange)
        return; // the channel and a pending change serve the watch
    m_debounce->stop();
    closeChannel();
}

void AccessGuard::watchStaffUsers(const QString& accountId, std::function<void()> onChange)
{
    m_onStaffChange = std::move(onChange);
    // openChannel keeps a channel already open for this account, so watching the account start
    // already listens to opens no second one.
    openChannel(accountId);
}

void AccessGuard::unwatchStaffUsers()
{
    m_onStaffChange = nullptr;
    // While the periodic check runs, the channel and a pending debounce stay for it.
    if (isActive())
        return;
    m_debounce->stop();
    closeChannel();
}

QString AccessGuard::channelName() const
{
    return m_channel ? m_channel->name() : QString();
}

void AccessGuard::openChannel(const QString& accountId)
{
    // A different account closes the old channel before opening the new one.
    if (m_channel && m_channelAccount == accountId)
        return;
    closeChannel();
    if (!m_client)
        return;
    // Named "access-" plus the account id, e.g. "access-42".
    backend::RealtimeChannel* channel = m_client->channel(QStringLiteral("access-") + accountId);
    channel->onPostgresChanges(backend::ChangeEvent::All, QStringLiteral("control_logusers"), QString(),
                               [self = QPointer<AccessGuard>(this)](const backend::RealtimeChange& change) {
                                   // Rows of this table carry session data: the event is written by its type only.
                                   qCDebug(lcAccess).noquote() << "ACCESS REALTIME EVENT";
                                   qCDebug(lcAccess).noquote() << change.type + QStringLiteral(" ") + change.table;
                                   // A burst of changes leads to one check, after the last of them.
                                   if (self)
                                       self->m_debounce->start();
                               });
    channel->subscribe(ChannelStatusLog::writer(QStringLiteral("ACCESS REALTIME STATUS: "),
                                                QStringLiteral("ACCESS REALTIME ERROR: ")));
    m_channel = channel;
    m_channelAccount = accountId;
}

void AccessGuard::closeChannel()
{
    if (m_channel && m_client)
        m_client->removeChannel(m_channel);
    m_channel = nullptr;
    m_channelAccount.clear();
}

void AccessGuard::holdNavigation()
{
    // Checks that arrive while the page switch settles are dropped.
    m_navigating = true;
    // Each hold bumps the generation, so only the latest hold's timer lifts it: a second hold 200
    // ms into a 500 ms hold keeps checks dropped until 700 ms.
    const int generation = ++m_navigationGeneration;
    QTimer::singleShot(m_timing.navigationHoldMs, this, [this, generation] {
        if (generation == m_navigationGeneration)
            m_navigating = false;
    });
}

QCoro::Task<> AccessGuard::check(QObject* screenObject)
{
    // Guarded pointers, since the screen or the guard may be deleted during the awaits below.
    QPointer<QObject> screen(screenObject);
    QPointer<AccessGuard> self(this);
    qCDebug(lcAccess).noquote() << ">>>>>>>> ENTER ACCESS CHECK <<<<<<<<";
    // A running check, a fresh navigation or a dead screen drops the call.
    if (m_running || m_navigating || !screen)
        co_return;
    m_running = true;
    // Clears m_running on every exit of the coroutine, early returns and thrown failures included,
    // if the guard still exists.
    struct RunningMark
    {
        QPointer<AccessGuard> guard;
        ~RunningMark()
        {
            if (guard)
                guard->m_running = false;
        }
    } runningMark { self };

    std::exception_ptr failure;
    try {
        const auto record = LocalSession::loadNow(*m_prefs);
        if (!record)
            co_return;
        const QString accountId = record->value(LocalSession::kUid);
        const QString userName = record->value(LocalSession::kUsername);
        if (accountId.isEmpty() || userName.isEmpty())
            co_return;

        // A copy: the guard may go while the answer is awaited.
        const RoleCheck roleCheck = m_roleCheck;
        if (!roleCheck)
            throw std::logic_error("no role check installed");
        // A throwing role check lands in the catch below and is only logged, so nothing moves.
        const QJsonObject answer = co_await roleCheck(accountId, userName);
        if (!self)
            co_return;
        const QJsonValue statusValue = answer.value(QStringLiteral("status"));
        // A string, number or bool becomes text; any other type gives an empty status, which
        // matches neither branch below and so blocks.
        const QString status = statusValue.isString()        ? statusValue.toString()
            : statusValue.isDouble() || statusValue.isBool() ? statusValue.toVariant().toString()
                                                             : QString();
        qCDebug(lcAccess).noquote() << QStringLiteral("ACCESS STATUS = ") + status;

        if (status == QLatin1String("user_not_found")) {
            qCDebug(lcAccess).noquote() << "====== USER NOT FOUND ======";
            qCDebug(lcAccess).noquote() << "====== FORCE LOGOUT ======";
            const auto logout = m_actions.forceLogout;
            co_await logout(screen);
            co_return;
        }
        if (status == QLatin1String("ok")) {
            m_rememberedStatus.clear();
            // A start of the session guard forgets the block, but not the page it put up: after an account
            // switch from the owner assignment (the new account has its owner) the status page must go too.
            const bool statusShown = m_actions.accountStatusShown && m_actions.accountStatusShown();
            // With no block and no status page shown, an "ok" moves nothing.
            if (m_blocked || statusShown) {
                m_blocked = false;
                if (screen) {
                    // The hold comes before navigating, so checks set off by the page switch
                    // itself are dropped.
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
        // Any other status blocks; a changed status, e.g. one restriction then another, navigates
        // again with the new one.
        m_blocked = true;
        m_rememberedStatus = status;
        if (screen) {
            holdNavigation();
            qCDebug(lcAccess).noquote() << "GO ACCOUNT STATUS";
            if (m_actions.gotoAccountStatus)
                m_actions.gotoAccountStatus(status);
            qCDebug(lcAccess).noquote() << "AFTER GO ACCOUNT STATUS";
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(lcAccess).noquote() << QStringLiteral("AccessGuard: ")
                + FailureText::of(failure, QStringLiteral("unknown error"));
}

QCoro::Task<> AccessGuard::defaultForceLogout(QObject* screenObject)
{
    QPointer<QObject> screen(screenObject);
    // Copies: the guard may be gone once the sign-out is answered.
    const QPointer<backend::SupabaseClient> client = m_client;
    Preferences* prefs = m_prefs;
    // Stopped before the sign-out, so the periodic check cannot run against a session being ended.
    stop();
    if (client) {
        try {
            co_await client->auth().signOut();
        } catch (...) {
            // A failed sign-out still ends the session here.
        }
    }
    // The local record is cleared whether or not the sign-out succeeded.
    LocalSession::clearNow(*prefs);
    if (screen) {
        if (RouteNavigator* navigator = RouteNavigator::instance())
            navigator->removeAllAndPush(QStringLiteral("/login"));
    }
}
