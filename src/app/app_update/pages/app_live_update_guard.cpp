/*
 * Watches, while a sales page is up, whether the backend now demands or offers an update. attachTo
 * hangs a guard on the page, and the page's first Show starts it after a delay. start subscribes
 * to realtime changes of app_update_control and runs a repeating timer, and both call
 * recheckAndAct. One check runs at a time: a forced answer replaces every route with
 * AppForceUpdatePage, and an optional one opens an offer dialog once per version code. Accepting
 * the offer leads through the method dialog to the browser or AppInAppUpdatePage. stop drops the
 * channel and timer and clears the flags.
 */
#include "app_update/pages/app_live_update_guard.h"

#include "app_update/app_update_service.h"
#include "app_update/pages/app_force_update_page.h"
#include "app_update/pages/app_in_app_update_page.h"
#include "app_update/pages/update_method_dialog.h"
#include "app_update/update_config.h"
#include "backend/channel_status_log.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/snack_message.h"

#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <qcorosignal.h>

namespace {

// "Retry" on the forced page the guard put up. The guard went with the sales page, so the retry
// brings its own service, over the client and the store the guard's was built over.
QCoro::Task<> retryForcedPage(QPointer<QWidget> page, QPointer<backend::SupabaseClient> client, Preferences* prefs)
{
    if (!page)
        co_return;
    // The service is the page's child, so it goes with the page if that closes mid-check;
    // guardService tells whether it still exists before it is scheduled for deletion.
    auto* service = new AppUpdateService(client, prefs, nullptr, nullptr, page);
    QPointer<AppUpdateService> guardService(service);
    std::optional<AppUpdateResult> result;
    try {
        result = co_await service->checkAppAccess();
    } catch (...) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("LIVE UPDATE RETRY ERROR: ")
                + AppUpdateService::errorText(std::current_exception());
    }
    if (guardService)
        guardService->deleteLater();
    // The page stays up when it has gone, when the check failed (which is only logged), or when
    // the update is still forced. Otherwise every route is cleared and /home opens.
    if (!page || !result || result->isForcedWhileRunning())
        co_return;
    if (Navigator* navigator = Navigator::root())
        navigator->removeAllAndPush(QStringLiteral("/home"));
}

QDialog* buildOfferDialog(QWidget* parent, const AppUpdateResult& result)
{
    // The dialog is the given widget's child and is not opened here; the caller opens it and
    // deletes it later.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("updateOfferDialog"));
    const QString title = result.title.isEmpty() ? QStringLiteral("Update Available") : result.title;
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* titleLabel = new QLabel(title, dialog);
    titleLabel->setObjectName(QStringLiteral("updateOfferTitle"));
    AppTheme::setRole(titleLabel, AppTheme::Role::dialogHeading);
    layout->addWidget(titleLabel);
    auto* content
        = new QLabel(result.message + QStringLiteral("\n\nLatest version: ") + result.latestVersionName
                         + QStringLiteral(" (") + QString::number(result.latestVersionCode) + QStringLiteral(")"),
                     dialog);
    content->setObjectName(QStringLiteral("updateOfferMessage"));
    content->setWordWrap(true);
    layout->addWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* later = new QPushButton(QStringLiteral("Later"), dialog);
    later->setObjectName(QStringLiteral("updateOfferLaterButton"));
    // Neither button becomes the default when it takes focus.
    later->setAutoDefault(false);
    auto* update = new QPushButton(QStringLiteral("Update"), dialog);
    update->setObjectName(QStringLiteral("updateOfferUpdateButton"));
    update->setAutoDefault(false);
    // Later finishes with 0 and Update with 1; closing the dialog any other way rejects it, which
    // also gives 0.
    QObject::connect(later, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    QObject::connect(update, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    buttons->addWidget(later);
    buttons->addWidget(update);
    layout->addLayout(buttons);
    return dialog;
}

} // namespace

AppLiveUpdateGuard::Timing& AppLiveUpdateGuard::timing()
{
    // One Timing serves every guard and is created on first call. The reference is writable, so
    // values set before a guard starts apply to its delay and timer.
    static Timing t;
    return t;
}

AppLiveUpdateGuard::AppLiveUpdateGuard(backend::SupabaseClient* client, AppUpdateService* service, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_service(service)
    , m_timer(new QTimer(this))
{
    // The service is taken over only when it has no parent; the timer is the guard's child either
    // way.
    if (service && !service->parent())
        service->setParent(this);
}

AppLiveUpdateGuard::~AppLiveUpdateGuard()
{
    stop();
}

AppLiveUpdateGuard* AppLiveUpdateGuard::attachTo(QWidget* salesPage, backend::SupabaseClient* client)
{
    // Without a page or a client nothing is attached and null comes back.
    if (!salesPage || !client)
        return nullptr;
    // The device id and the download record live where the client keeps its session: the program's store.
    auto* guard = new AppLiveUpdateGuard(client, new AppUpdateService(client, client->preferences()), salesPage);
    // The guard is the sales page's child and goes with it; the filter lets it see the page's
    // first Show.
    salesPage->installEventFilter(guard);
    return guard;
}

bool AppLiveUpdateGuard::eventFilter(QObject* watched, QEvent* event)
{
    // Only the parent's first Show counts. The start waits timing().startDelayMs and is skipped if
    // the page is gone by then; the event itself passes on.
    if (event->type() == QEvent::Show && !m_firstFrameSeen && watched == parent()) {
        m_firstFrameSeen = true;
        QPointer<QWidget> page(qobject_cast<QWidget*>(watched));
        QTimer::singleShot(timing().startDelayMs, this, [this, page] {
            if (page)
                start(page);
        });
    }
    return QObject::eventFilter(watched, event);
}

bool AppLiveUpdateGuard::isStarted() const
{
    // Started means the recheck timer runs; a guard without a client has no channel but still
    // counts as started.
    return m_timer->isActive();
}

void AppLiveUpdateGuard::start(QWidget* contextWidget)
{
    // Stopping first means a repeated start leaves no second channel or timer behind.
    stop();
    QPointer<QWidget> context(contextWidget);
    if (m_client) {
        backend::RealtimeChannel* channel = m_client->channel(QStringLiteral("live-app-update-pc"));
        // Any change to app_update_control, with no row filter, reaches this callback. Only a row
        // whose app name, platform and build type all match this build triggers a recheck.
        channel->onPostgresChanges(
            backend::ChangeEvent::All, QStringLiteral("app_update_control"), QString(),
            [this, context](const backend::RealtimeChange& change) {
                qCDebug(lcUpdate).noquote() << QStringLiteral("Realtime payload: ")
                        + QString::fromUtf8(QJsonDocument(change.record).toJson(QJsonDocument::Compact));
                const QString appName = change.record.value(QStringLiteral("app_name")).toString();
                const QString platform = change.record.value(QStringLiteral("platform")).toString();
                const QString buildType = change.record.value(QStringLiteral("build_type")).toString();
                if (appName == update_config::appName() && platform == update_config::platform()
                    && buildType == update_config::buildType())
                    recheckAndAct(context);
            });
        channel->subscribe(
            ChannelStatusLog::writer(QStringLiteral("Realtime status: "), QStringLiteral("Realtime error: ")));
        m_channel = channel;
    }
    // Drops earlier timeout connections, so each tick runs one recheck.
    m_timer->disconnect();
    connect(m_timer, &QTimer::timeout, this, [this, context] { recheckAndAct(context); });
    m_timer->start(timing().recheckMs);
}

void AppLiveUpdateGuard::stop()
{
    m_timer->stop();
    // The channel is removed through the client only while the client still exists.
    if (m_channel) {
        if (m_client)
            m_client->removeChannel(m_channel);
    }
    m_channel = nullptr;
    // Clearing the flags lets the next check act afresh, including putting the forced page up
    // again.
    m_busy = false;
    m_offerOpen = false;
    m_forced = false;
}

QCoro::Task<> AppLiveUpdateGuard::recheckAndAct(QPointer<QWidget> context)
{
    // m_busy lets one check run at a time: a tick or realtime change that arrives during a check
    // or an open offer is dropped.
    if (m_busy || !m_service)
        co_return;
    m_busy = true;
    QPointer<AppLiveUpdateGuard> self(this);

    std::optional<AppUpdateResult> checked;
    try {
        checked = co_await m_service->checkAppAccess();
    } catch (...) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("LIVE UPDATE CHECK ERROR: ")
                + AppUpdateService::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // A failed check or a vanished context only releases the lock, and the next tick tries again.
    if (!checked || !context) {
        m_busy = false;
        co_return;
    }
    const AppUpdateResult result = *checked;

    if (result.isForcedWhileRunning()) {
        // m_forced keeps the forced page from being pushed again while answers stay forced.
        // Without a navigator nothing is pushed, but the flag still stays set.
        if (!m_forced) {
            m_forced = true;
            if (Navigator* navigator = Navigator::root()) {
                // Replacing every route disposes the sales page, and this guard with it.
                const QPointer<backend::SupabaseClient> client = m_client;
                Preferences* prefs = m_service ? m_service->preferences() : nullptr;
                navigator->removeAllAndPush(new AppForceUpdatePage(
                    result.title, result.message, result.updateUrl,
                    [client, prefs](QWidget* page) { retryForcedPage(page, client, prefs); }, prefs));
            }
        }
        m_busy = false;
        co_return;
    }

    m_forced = false;
    // With no optional update, the last offered version is forgotten, so the same version can be
    // offered again later.
    if (!result.hasOptionalUpdate()) {
        m_offerOpen = false;
        m_lastOffered.reset();
        m_busy = false;
        co_return;
    }
    // An offer already on screen, or one already made for this version code, is not repeated.
    // After 42 was offered, checks answering 42 are skipped until one answers 43 or reports no
    // optional update.
    if (m_offerOpen || m_lastOffered == result.latestVersionCode) {
        m_busy = false;
        co_return;
    }

    m_offerOpen = true;
    m_lastOffered = result.latestVersionCode;
    QPointer<QDialog> dialog = buildOfferDialog(context, result);
    dialog->open();
    // Checks that come while the offer is on screen are dropped. The dialog goes only after the
    // answer arrived: QCoro delivers the signal on a later turn of the event loop.
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is already gone if its parent, the context, was destroyed.
    if (dialog)
        dialog->deleteLater();
    // The guard may have gone while the dialog was up. Answer 1 is Update, and it leads on only
    // while the context still exists.
    if (!self)
        co_return;
    m_offerOpen = false;
    m_busy = false;
    if (answer == 1 && context)
        showUpdateMethodDialog(context, result);
}

QCoro::Task<> AppLiveUpdateGuard::showUpdateMethodDialog(QPointer<QWidget> context, AppUpdateResult result)
{
    QPointer<AppLiveUpdateGuard> self(this);
    // Copies: the guard goes with the sales page while the choice is asked.
    const QPointer<backend::SupabaseClient> client = m_client;
    Preferences* prefs = m_service ? m_service->preferences() : nullptr;
    // The sales page may close while the choice is asked, so the context is checked after the
    // answer.
    const UpdateMethodDialog::Choice choice = co_await UpdateMethodDialog::ask(context);
    if (!context)
        co_return;
    if (choice == UpdateMethodDialog::Choice::Manual) {
        try {
            // A throwaway service with the system's opener is enough to open the browser.
            AppUpdateService(nullptr, nullptr).openUpdateInBrowser(result.updateUrl);
        } catch (...) {
            SnackMessage::show(context,
                               QStringLiteral("Could not open browser\n")
                                   + AppUpdateService::errorText(std::current_exception()));
        }
    } else if (choice == UpdateMethodDialog::Choice::InApp) {
        // The guard's service is reused while both still exist; it keeps its parent. Otherwise a
        // new one over the copied client and store is made, and the page takes it over.
        AppUpdateService* service = self ? self->m_service.data() : nullptr;
        auto* page = new AppInAppUpdatePage(service ? service : new AppUpdateService(client, prefs), result, false);
        // With no navigator the page is deleted, together with any service it took over.
        if (Navigator* navigator = Navigator::root())
            navigator->push(page);
        else
            delete page;
    }
}
