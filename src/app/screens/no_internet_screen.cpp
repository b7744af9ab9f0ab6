/*
 * Shows the offline page and works to leave it: when built it probes one backend row and opens a
 * realtime watch on that row; on first show it starts a timer that keeps restarting session
 * supervision. A probe answer, a watched change or "Retry" sends the user to "/home" whenever the
 * row's name is anything other than "empty". After the set number of ticks without that, the page
 * replaces the route stack with a fresh "/no-internet". The probe, the watch callback and the
 * timer all write m_probeName or m_retryCount on the same screen, and every asynchronous path
 * checks a QPointer before touching it.
 */
#include "screens/no_internet_screen.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "core/route_navigator.h"
#include "ui/app_theme.h"
#include "utils/session_guard.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A missing or empty "name" gives "empty", so a row whose name is literally "empty" counts the
// same as no row.
QString probeNameOf(const QJsonObject& row)
{
    const QString name = row.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QStringLiteral("empty") : name;
}

// A grey Wi-Fi sign with a stroke across it.
QPixmap offlineIcon()
{
    // Arcs centred on (48, 62) with radii 40, 27 and 14; Qt angles are in 1/16 degree, so each arc
    // starts at 45° and spans 90°: the upper quarter of a circle, forming the signal bands. A dot
    // sits just below them at (48, 66), and a diagonal from (18, 14) to (78, 82) crosses the whole
    // sign.
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x9e, 0x9e, 0x9e), 7, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    for (int r : { 40, 27, 14 })
        p.drawArc(QRectF(48 - r, 62 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    p.setBrush(QColor(0x9e, 0x9e, 0x9e));
    p.drawEllipse(QPointF(48, 66), 4, 4);
    p.drawLine(QPointF(18, 14), QPointF(78, 82));
    return pixmap;
}

} // namespace

NoInternetScreen::Timing& NoInternetScreen::timing()
{
    // One function-local static shared by every instance; changes to it affect screens built
    // afterwards and timers started afterwards.
    static Timing t;
    return t;
}

NoInternetScreen::NoInternetScreen(backend::SupabaseClient* client, SessionGuard* session, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_session(session)
{
    setObjectName(QStringLiteral("noInternetScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("noInternetIcon"));
    icon->setPixmap(offlineIcon());
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No internet!"), this);
    title->setObjectName(QStringLiteral("noInternetTitle"));
    AppTheme::setRole(title, AppTheme::Role::heroTitle);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* line = new QLabel(QStringLiteral("Connecting to the internet..."), this);
    line->setObjectName(QStringLiteral("noInternetLine"));
    layout->addWidget(line, 0, Qt::AlignHCenter);
    auto* retry = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Retry"), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(retry, &QPushButton::clicked, this, [this] { goHome(); });

    initialProbe();
    openWatchChannel();
}

NoInternetScreen::~NoInternetScreen()
{
    // The QPointers are checked because the client may already be gone; the channel is removed
    // only while both it and the client still exist.
    if (m_retryTimer)
        m_retryTimer->stop();
    if (m_watch && m_client)
        m_client->removeChannel(m_watch);
}

void NoInternetScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show starts the retries; later shows of the same screen leave the running
    // timer alone.
    if (m_retriesStarted)
        return;
    m_retriesStarted = true;
    // After the first frame, as the page's own retries begin.
    QTimer::singleShot(0, this, [this] { startRetries(); });
}

QCoro::Task<> NoInternetScreen::initialProbe()
{
    // The coroutine is suspended at co_await, and the screen may be destroyed meanwhile; every
    // access after resuming goes through self.
    QPointer<NoInternetScreen> self(this);
    // With no client the probe is skipped and probeAnswered stays false.
    if (!m_client)
        co_return;
    try {
        const backend::TableQuery query = m_client->from(QStringLiteral("control_logusers_duplicate"))
                                              .select(QStringLiteral("name"))
                                              .eq(QStringLiteral("uid"), QStringLiteral("admin"))
                                              .eq(QStringLiteral("username"), QStringLiteral("data"))
                                              .timeout(timing().probeTimeoutMs);
        // No matching row yields an empty optional, which is recorded as "empty" and keeps the
        // user here.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!self)
            co_return;
        self->m_probeName = row ? probeNameOf(*row) : QStringLiteral("empty");
        if (self->m_probeName != QLatin1String("empty"))
            self->goHome();
    } catch (const backend::BackendError& e) {
        if (e.isNetworkError() && e.message().contains(QLatin1String("timed out")))
            qCDebug(lcBackend).noquote() << "No internet (30s timeout)";
        else
            qCDebug(lcBackend).noquote() << QStringLiteral("Connection error: ") + e.message();
    } catch (const std::exception& e) {
        qCDebug(lcBackend).noquote() << QStringLiteral("Connection error: ") + QString::fromUtf8(e.what());
    }
    // Set after a row, no row or a caught error alike, so tests can wait on it whatever the
    // outcome.
    if (self)
        self->m_probeAnswered = true;
}

void NoInternetScreen::openWatchChannel()
{
    if (!m_client)
        return;
    QPointer<NoInternetScreen> self(this);
    // The watch reports every change event on rows with uid "admin"; each change's record replaces
    // m_probeName.
    m_watch = m_client->channel(QStringLiteral("admin-name-watch"));
    m_watch
        ->onPostgresChanges(backend::ChangeEvent::All, QStringLiteral("control_logusers_duplicate"),
                            QStringLiteral("uid=eq.admin"),
                            [self](const backend::RealtimeChange& change) {
                                if (!self)
                                    return;
                                self->m_probeName = probeNameOf(change.record);
                                if (self->m_probeName != QLatin1String("empty"))
                                    self->goHome();
                            })
        .subscribe();
}

void NoInternetScreen::startRetries()
{
    // The count restarts at zero; with the defaults the timer ticks every 5000 ms and gives up
    // after 5 ticks, about 25 seconds.
    m_retryCount = 0;
    if (m_retryTimer)
        m_retryTimer->stop();
    else
        m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(timing().retryMs);
    // Drops earlier connections so a reused timer runs only the one lambda below and counts once
    // per tick.
    m_retryTimer->disconnect();
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        ++m_retryCount;
        if (m_session)
            m_session->start(this);
        // At the last tick the timer stops and the whole stack is replaced by "/no-internet"
        // again.
        if (m_retryCount >= timing().retries) {
            m_retryTimer->stop();
            if (RouteNavigator* navigator = RouteNavigator::instance())
                navigator->removeAllAndPush(QStringLiteral("/no-internet"));
        }
    });
    m_retryTimer->start();
}

void NoInternetScreen::goHome()
{
    // The timer is stopped first so no later tick pushes "/no-internet" over the home route.
    if (m_retryTimer)
        m_retryTimer->stop();
    if (RouteNavigator* navigator = RouteNavigator::instance())
        navigator->removeAllAndPush(QStringLiteral("/home"));
}
