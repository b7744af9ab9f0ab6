/*
 * Supervises the signed-in staff session for one route page. start loads the stored record, opens
 * two realtime channels, starts a repeating poll and runs a first check; stop tears all of it
 * down. Each check confirms the record, the auth user, reachability through a probe row and the
 * server's check_login_session answer, and any word but "staylogin" signs out to /login. Failed
 * probes start one offline countdown that leads to /no-internet. A generation counter, bumped by
 * every stop, lets awaited work notice that it was superseded.
 */
#include "utils/session_guard.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "core/route_navigator.h"
#include "utils/access_check.h"
#include "utils/access_guard.h"
#include "utils/local_session.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QTimer>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define CORVANTA_HAVE_BACKTRACE 1
#endif

#include <cstdlib>

namespace {

// Works only where execinfo is available and writes nothing elsewhere. Frame 0 is this function
// itself, so the loop starts at 1 and numbers the caller #0.
void writeStackTrace()
{
#ifdef CORVANTA_HAVE_BACKTRACE
    void* frames[32];
    const int count = backtrace(frames, 32);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return;
    for (int i = 1; i < count; ++i)
        qCDebug(lcSession).noquote() << "#" + QString::number(i - 1) << QString::fromLocal8Bit(symbols[i]);
    // backtrace_symbols returns one malloc'd block holding all the strings, so a single free
    // releases them.
    std::free(symbols);
#endif
}

// The default Timers, backed by QTimer. Ids count up from 1, so 0 stays free to mean no timer, and
// each timer is a child of m_owner, so they all go when this object does.
class EventLoopTimers final : public SessionGuard::Timers
{
public:
    int start(int ms, bool repeating, std::function<void()> fire) override
    {
        const int id = ++m_lastId;
        auto* timer = new QTimer(&m_owner);
        timer->setSingleShot(!repeating);
        timer->setInterval(ms);
        // The connection's context is m_owner, so no timeout reaches the lambda after m_owner is
        // gone. A one-shot timer removes its own id before firing, so the callback may start a new
        // timer, and a later cancel of the old id does nothing.
        QObject::connect(timer, &QTimer::timeout, &m_owner, [this, id, repeating, fire = std::move(fire)] {
            if (!repeating)
                cancel(id);
            fire();
        });
        m_timers.insert(id, timer);
        timer->start();
        return id;
    }

    void cancel(int id) override
    {
        if (QTimer* timer = m_timers.take(id)) {
            timer->stop();
            // deleteLater, because cancel can run inside the timer's own timeout.
            timer->deleteLater();
        }
    }

private:
    QObject m_owner;
    QHash<int, QTimer*> m_timers;
    int m_lastId = 0;
};

// The pointer is cleared even when the client is gone, so the state never keeps a stale channel.
void dropChannel(backend::SupabaseClient* client, QPointer<backend::RealtimeChannel>& channel)
{
    if (channel && client)
        client->removeChannel(channel);
    channel = nullptr;
}

// The route page (the top widget a route was opened with) that holds the screen, or the screen
// itself when it is not inside a route.
QObject* routePageOf(QObject* screen)
{
    for (QObject* o = screen; o; o = o->parent()) {
        if (!o->property(RouteNavigator::kRouteNameProperty).toString().isEmpty())
            return o;
    }
    return screen;
}

QString routeNameOf(QObject* screen)
{
    return screen ? screen->property(RouteNavigator::kRouteNameProperty).toString() : QString();
}

// check_login_session answers a bare word; a JSON text holding the word counts the same.
QString answerWord(const QJsonValue& answer)
{
    return answer.isString() ? answer.toString().trimmed() : QString();
}

// The parameters are taken by value so they live in the coroutine frame across the await. A null
// client fails with BackendError, which callers catch like any other failure of the call.
QCoro::Task<QString> askLoginSession(backend::SupabaseClient* client, QString uid, QString username, QString session)
{
    if (!client)
        throw backend::BackendError(QStringLiteral("Backend not available"));
    const QJsonObject params { { "p_uid", uid }, { "p_username", username }, { "p_session", session } };
    const QJsonValue answer = co_await client->rpc(QString::fromLatin1("check_login_session"), params);
    co_return answerWord(answer);
}

// A single row looked up with a timeout; checkFallback takes a row with a non-empty name as proof
// that the backend is reachable.
backend::TableQuery probeQuery(backend::SupabaseClient& client, int timeoutMs)
{
    return client.from(QStringLiteral("control_logusers_duplicate"))
        .select(QStringLiteral("name"))
        .eq(QStringLiteral("uid"), QStringLiteral("admin"))
        .eq(QStringLiteral("username"), QStringLiteral("data"))
        .timeout(timeoutMs);
}

} // namespace

// Everything the guard keeps, held behind a pointer; timers points at eventLoopTimers unless a
// replacement is set.
struct SessionGuard::State
{
    QPointer<backend::SupabaseClient> client;
    Preferences* prefs = nullptr;
    Timing timing;
    EventLoopTimers eventLoopTimers;
    Timers* timers = &eventLoopTimers;
    QPointer<QObject> screen;
    // Timer ids, 0 for none. A countdown that fired without leading anywhere keeps its id.
    int poll = 0;
    int countdown = 0;
    int navigatingHold = 0;
    QPointer<backend::RealtimeChannel> sessionChannel;
    QPointer<backend::RealtimeChannel> pingChannel;
    // navigating blocks checks and further route changes while a route change settles. wentOffline
    // records a move to /no-internet and survives a stop. loggingOut silences callbacks once a
    // forced logout has begun. switching pauses checks during an account switch.
    bool navigating = false;
    bool wentOffline = false;
    bool loggingOut = false;
    bool switching = false;
    // Copied from the stored record by loadLocalSession, and used for channel names, the row
    // filter and the session RPC.
    QString uid;
    QString username;
    QString session;
    AccessCheck* accessCheck = nullptr;
    QPointer<AccessGuard> staffWatch;
    // Bumped by every stop: work begun under an earlier supervision ends quietly after its waits,
    // so overlapping starts leave one set of channels and timers, and nothing outlives a stop.
    quint64 generation = 0;
};

// prefs is kept as a plain pointer, so the store must outlive the guard; client and staffWatch are
// QPointers and read as null once deleted.
SessionGuard::SessionGuard(backend::SupabaseClient* client, Preferences& prefs, AccessGuard* staffWatch,
                           QObject* parent)
    : QObject(parent)
    , m_state(std::make_unique<State>())
{
    m_state->client = client;
    m_state->prefs = &prefs;
    m_state->staffWatch = staffWatch;
}

SessionGuard::~SessionGuard()
{
    // Quietly: the program is closing (or a test is done), no one stopped the supervision.
    endSupervision();
}

// Answers a reference, so values changed here apply to timers started afterwards.
SessionGuard::Timing& SessionGuard::timing()
{
    return state().timing;
}

// A null argument restores the built-in event-loop timers; a replacement is not owned.
void SessionGuard::setTimers(Timers* timers)
{
    state().timers = timers ? timers : &state().eventLoopTimers;
}

// Cancels the timer behind an id and zeros the id; an id of 0 means no timer and is skipped.
void SessionGuard::dropTimer(int& id)
{
    if (id)
        state().timers->cancel(id);
    id = 0;
}

// Not owned; a null check turns off the restart and recheck calls.
void SessionGuard::setAccessCheck(AccessCheck* check)
{
    state().accessCheck = check;
}

// Copies uid, username and session into the state. It answers false and keeps the old values when
// no full record is stored or the guard went away during the load.
QCoro::Task<bool> SessionGuard::loadLocalSession()
{
    QPointer<SessionGuard> self(this);
    const auto record = co_await LocalSession::load(*state().prefs);
    if (!self || !record)
        co_return false;
    State& s = state();
    s.uid = record->value(LocalSession::kUid);
    s.username = record->value(LocalSession::kUsername);
    s.session = record->value(LocalSession::kSession);
    co_return true;
}

// stop comes first and the generation is read after it, so this run owns the new generation, and
// any earlier start still waiting ends at its next check.
QCoro::Task<> SessionGuard::start(QObject* given)
{
    stop();
    QPointer<SessionGuard> self(this);
    State& s = state();
    const quint64 generation = s.generation;
    QPointer<QObject> screen(routePageOf(given));

    const bool found = co_await loadLocalSession();
    // With no stored record at all, start ends here without a logout; a record with a blank field
    // logs out below.
    if (!self || generation != s.generation || !found)
        co_return;
    if (s.uid.isEmpty() || s.username.isEmpty() || s.session.isEmpty()) {
        co_await forceLogout(screen);
        co_return;
    }
    // Nothing is watched when the screen went away during the load.
    if (!screen)
        co_return;

    s.screen = screen;
    openChannels(screen);
    // The poll repeats every pollMs; the first check runs at once below instead of after one
    // interval.
    s.poll = s.timers->start(s.timing.pollMs, true, [this, screen] { checkFallback(screen); });

    co_await checkFallback(screen);
    if (!self || generation != s.generation)
        co_return;
    // The access check restarts only once the first check has ended without a newer supervision
    // starting.
    if (AccessCheck* access = s.accessCheck)
        co_await access->restart(screen);
}

// Opens the session and ping channels and hooks the staff-user watch, all bound to one screen;
// without a client nothing is opened.
void SessionGuard::openChannels(QObject* screenObject)
{
    State& s = state();
    if (!s.client)
        return;
    QPointer<QObject> screen(screenObject);
    // Channel callbacks may outlive this guard when the client goes first.
    QPointer<SessionGuard> self(this);
    backend::SupabaseClient& client = *s.client;
    // For uid 42 the filter is "uid=eq.42", so only that account's rows of control_logusers
    // arrive.
    const QString uidFilter = QStringLiteral("uid=eq.") + s.uid;

    // The channel name carries the uid and the username, e.g. "session-42-clerk".
    s.sessionChannel = client.channel(QStringLiteral("session-") + s.uid + QLatin1Char('-') + s.username);
    s.sessionChannel
        ->onPostgresChanges(backend::ChangeEvent::All, QStringLiteral("control_logusers"), uidFilter,
                            [self, screen](const backend::RealtimeChange& change) {
                                if (!self)
                                    return;
                                State& st = self->state();
                                if (st.loggingOut || !screen || change.record.isEmpty())
                                    return;
                                // Each row change passes the trimmed username on, and
                                // onSessionRowChanged decides whether it concerns this user.
                                self->onSessionRowChanged(
                                    screen, change.record.value(QStringLiteral("username")).toString().trimmed());
                            })
        .subscribe();

    s.pingChannel = client.channel(QStringLiteral("ping-channel"));
    // Any change on control_logusers_duplicate counts as a sign of life: it cancels the offline
    // countdown and, after an earlier move to /no-internet, returns to /home.
    s.pingChannel
        ->onPostgresChanges(backend::ChangeEvent::All, QStringLiteral("control_logusers_duplicate"), {},
                            [self, screen](const backend::RealtimeChange&) {
                                if (!self)
                                    return;
                                State& st = self->state();
                                if (!screen || st.loggingOut)
                                    return;
                                self->cancelOfflineCountdown();
                                if (st.wentOffline) {
                                    st.wentOffline = false;
                                    self->go(screen, QStringLiteral("/home"));
                                }
                            })
        .subscribe();

    // Changes of the staff users reach the installed access check through the access guard's channel.
    if (!s.staffWatch)
        return;
    // Each staff-user change runs the installed access check again for this screen, unless a
    // logout is under way.
    s.staffWatch->watchStaffUsers(s.uid, [this, screen] {
        if (!screen || state().loggingOut)
            return;
        qCDebug(lcSession).noquote() << ">>>> ACCESS CHECK CALLED <<<<";
        if (AccessCheck* access = state().accessCheck)
            access->recheck(screen);
    });
}

// Asks the server again about this session after its row changed. The answer is dropped when a
// stop, a logout or an account switch happened during the call.
QCoro::Task<> SessionGuard::onSessionRowChanged(QObject* screenObject, QString username)
{
    QPointer<SessionGuard> self(this);
    State& s = state();
    QPointer<QObject> screen(screenObject);
    if (username != s.username)
        co_return; // another staff user of the account
    const quint64 generation = s.generation;
    QString word;
    try {
        word = co_await askLoginSession(s.client, s.uid, s.username, s.session);
    } catch (...) {
        co_return; // the poll's own checks deal with an unreachable backend
    }
    if (!self || !screen || s.loggingOut || s.switching || generation != s.generation)
        co_return;
    if (word != QLatin1String("staylogin"))
        co_await forceLogout(screen);
}

// Logs the stop and the calling stack, then ends supervision; the destructor skips this logging by
// calling endSupervision directly.
void SessionGuard::stop()
{
    qCDebug(lcSession).noquote() << "========== SESSION STOP ==========";
    writeStackTrace();
    endSupervision();
}

void SessionGuard::endSupervision()
{
    State& s = state();
    // Bumped first, so every coroutine waiting under the old generation sees the change at its
    // next check.
    ++s.generation;
    dropTimer(s.countdown);
    dropTimer(s.poll);
    dropTimer(s.navigatingHold);
    dropChannel(s.client, s.sessionChannel);
    dropChannel(s.client, s.pingChannel);
    if (s.staffWatch)
        s.staffWatch->unwatchStaffUsers();
    s.screen = nullptr;
    // navigating and loggingOut are reset, while wentOffline and switching are left as they were.
    s.navigating = false;
    s.loggingOut = false;
}

// A second call while a logout runs returns at once.
QCoro::Task<> SessionGuard::forceLogout(QObject* screenObject)
{
    State& s = state();
    if (s.loggingOut)
        co_return;
    QPointer<QObject> screen(screenObject);
    // Copies: the guard may be gone once the sign-out is answered (the program closing).
    const QPointer<backend::SupabaseClient> client = s.client;
    Preferences* prefs = s.prefs;
    // stop resets loggingOut, so the flag is set only after it. It then stays true until the next
    // stop, and every channel callback and check returns early meanwhile.
    stop();
    s.loggingOut = true;
    if (client) {
        try {
            co_await client->auth().signOut();
        } catch (...) {
            // Signed out locally all the same; the record is cleared and "/login" opens.
        }
    }
    // The log-out completes all the same when the guard is gone.
    co_await LocalSession::clear(*prefs);
    // The whole route stack is replaced with /login only while the screen still exists.
    if (screen) {
        if (RouteNavigator* navigator = RouteNavigator::instance())
            navigator->removeAllAndPush(QStringLiteral("/login"));
    }
}

// One poll round, in order: the stored record, the auth user, the reachability probe, the return
// from offline, then the server's session answer. A generation check follows each await, so a stop
// or a new start during a wait ends the round quietly.
QCoro::Task<> SessionGuard::checkFallback(QObject* screenObject)
{
    QPointer<SessionGuard> self(this);
    State& s = state();
    QPointer<QObject> screen(screenObject);
    if (!screen || s.navigating || s.loggingOut || s.switching)
        co_return;
    const quint64 generation = s.generation;

    const bool found = co_await loadLocalSession();
    if (!self || generation != s.generation)
        co_return;
    if (!found || s.uid.isEmpty() || s.username.isEmpty() || s.session.isEmpty()) {
        co_await forceLogout(screen);
        co_return;
    }
    if (s.switching)
        co_return;
    // A missing client reads as an empty auth id and logs out; an auth id "7" against a stored uid
    // "42" logs out as well.
    const QString authUid = s.client ? s.client->auth().currentUserId() : QString();
    if (authUid.isEmpty() || authUid != s.uid) {
        co_await forceLogout(screen);
        co_return;
    }

    bool failed = false;
    bool logOut = false;
    try {
        // The auth user was just read from the client, so it is there.
        const std::optional<QJsonObject> row = co_await probeQuery(*s.client, s.timing.probeTimeoutMs).maybeSingle();
        if (!self || generation != s.generation)
            co_return;
        // No row, or a row with an empty name, counts as offline just like a failed query.
        const QString name = row ? row->value(QStringLiteral("name")).toString() : QString();
        if (name.isEmpty()) {
            if (!s.loggingOut)
                startOfflineCountdown(screen);
            co_return;
        }
        cancelOfflineCountdown();
        // A reachable backend after a move to /no-internet returns to /home and skips the session
        // question for this round.
        if (s.wentOffline) {
            s.wentOffline = false;
            go(screen, QStringLiteral("/home"));
            co_return;
        }
        const QString word = co_await askLoginSession(s.client, s.uid, s.username, s.session);
        if (!self || generation != s.generation || s.switching)
            co_return;
        // Decided inside the try but acted on after it, so a failure inside the logout is not
        // taken for an unreachable backend.
        logOut = word != QLatin1String("staylogin");
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // A failure after a stop or a logout is ignored; otherwise, for example when the probe
        // times out, it starts the countdown.
        if (generation == s.generation && !s.loggingOut && screen)
            startOfflineCountdown(screen);
        co_return;
    }
    if (logOut)
        co_await forceLogout(screen);
}

// Only one countdown runs, and repeated failures during it do not restart it. With offlineMs at
// 30000 and a poll every 10000, the move to /no-internet comes 30 s after the first failure, not
// after the last.
void SessionGuard::startOfflineCountdown(QObject* screenObject)
{
    State& s = state();
    if (s.countdown)
        return; // the 30 s count from the first failure
    QPointer<QObject> screen(screenObject);
    // One-shot. When it fires for a live screen it marks wentOffline, moves to /no-internet and
    // clears its id, so a later failure can start a new countdown.
    s.countdown = s.timers->start(s.timing.offlineMs, false, [this, screen] {
        State& st = state();
        // A countdown that fired for a gone screen stays recorded: no new one starts until a
        // successful probe, a ping event or a stop clears it.
        if (!screen || st.loggingOut)
            return;
        st.wentOffline = true;
        go(screen, QStringLiteral("/no-internet"));
        dropTimer(st.countdown);
    });
}

void SessionGuard::cancelOfflineCountdown()
{
    dropTimer(state().countdown);
}

// The route stack is replaced unless the screen is gone, a route change is still settling or the
// screen's route page already shows the route; navigating then stays true for navigatingMs.
void SessionGuard::go(QObject* screen, const QString& route)
{
    State& s = state();
    if (!screen || s.navigating)
        return;
    if (routeNameOf(screen) == route)
        return;
    RouteNavigator* navigator = RouteNavigator::instance();
    if (!navigator)
        return;
    s.navigating = true;
    navigator->removeAllAndPush(route);
    // Until this fires, checkFallback returns early and further go calls are ignored.
    s.navigatingHold = s.timers->start(s.timing.navigatingMs, false, [this] {
        state().navigating = false;
        state().navigatingHold = 0;
    });
}

void SessionGuard::beginAccountSwitch()
{
    qCDebug(lcSession).noquote() << "========== ACCOUNT SWITCH BEGIN ==========";
    State& s = state();
    s.switching = true;
    stop();
    s.switching = true;
}

// Only lowers the flag; supervision stays stopped until start is called again.
void SessionGuard::endAccountSwitch()
{
    qCDebug(lcSession).noquote() << "========== ACCOUNT SWITCH END ==========";
    state().switching = false;
}

// Supervising means a poll timer is registered; start sets it once the channels are open.
bool SessionGuard::isSupervising()
{
    return state().poll != 0;
}

bool SessionGuard::hasOfflineCountdown()
{
    return state().countdown != 0;
}

bool SessionGuard::wentOffline()
{
    return state().wentOffline;
}

bool SessionGuard::isLoggingOut()
{
    return state().loggingOut;
}

bool SessionGuard::isAccountSwitching()
{
    return state().switching;
}

QObject* SessionGuard::boundScreen()
{
    return state().screen;
}

// Lists the session and ping channels still held, then the access guard's channel while a poll
// runs.
QStringList SessionGuard::channelNames()
{
    QStringList names;
    const State& s = state();
    for (const auto& c : { s.sessionChannel, s.pingChannel }) {
        if (c)
            names << c->name();
    }
    // The staff users are watched through the access guard's channel, which may outlive supervision.
    const QString access = isSupervising() && s.staffWatch ? s.staffWatch->channelName() : QString();
    if (!access.isEmpty())
        names << access;
    return names;
}
