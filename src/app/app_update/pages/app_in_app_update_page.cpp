/*
 * Shows a card for one update result, downloads the installer on the first show and then starts
 * it. All state lives in flags (preparing, downloading, downloaded, installing, failed) plus the
 * status text and byte counts. Every step changes them and then calls refresh, which alone decides
 * what is visible. startDownload streams through the service with a progress callback, and on
 * success it pauses briefly and calls installNow; a failure turns on Retry Download. The service
 * is the given one or, once that has gone, one the page makes over the saved store.
 */
#include "app_update/pages/app_in_app_update_page.h"

#include "app_update/app_update_service.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/navigator.h"
#include "ui/snack_message.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcorotimer.h>

#include <cmath>

AppInAppUpdatePage::AppInAppUpdatePage(AppUpdateService* service, const AppUpdateResult& result, bool forced,
                                       QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_result(result)
    , m_forced(forced)
{
    setObjectName(QStringLiteral("appInAppUpdatePage"));
    m_prefs = service ? service->preferences() : nullptr;
    // Only an unparented service is taken over. One with a parent stays its owner's, and the
    // QPointer member turns null when that owner destroys it.
    if (service && !service->parent())
        service->setParent(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* appBar = new QFrame(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    auto* barLayout = new QHBoxLayout(appBar);
    m_backArrow = new QToolButton(appBar);
    m_backArrow->setObjectName(QStringLiteral("appBarBackButton"));
    m_backArrow->setText(QString::fromUtf8("\u2190"));
    // The back arrow and the Back button are hidden for a forced update, and goBack refuses as
    // well.
    m_backArrow->setVisible(!forced);
    connect(m_backArrow, &QToolButton::clicked, this, &AppInAppUpdatePage::goBack);
    barLayout->addWidget(m_backArrow);
    auto* barTitle = new QLabel(QStringLiteral("App Update"), appBar);
    AppTheme::setRole(barTitle, AppTheme::Role::dialogHeading);
    barLayout->addWidget(barTitle, 1);
    outer->addWidget(appBar);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("pageCard"));
    card->setMaximumWidth(520);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* title = new QLabel(result.title.isEmpty() ? QStringLiteral("App Update") : result.title, card);
    title->setObjectName(QStringLiteral("inAppUpdateTitle"));
    AppTheme::setRole(title, AppTheme::Role::screenTitle);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* message = new QLabel(result.message, card);
    message->setObjectName(QStringLiteral("inAppUpdateMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* version = new QLabel(QStringLiteral("Latest version: ") + result.latestVersionName + QStringLiteral(" (")
                                   + QString::number(result.latestVersionCode) + QStringLiteral(")"),
                               card);
    version->setObjectName(QStringLiteral("inAppUpdateVersion"));
    layout->addWidget(version);

    m_spinner = new BusyIndicator(card);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_bar = new QProgressBar(card);
    m_bar->setObjectName(QStringLiteral("downloadProgressBar"));
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_progressText = new QLabel(card);
    m_progressText->setObjectName(QStringLiteral("downloadProgressText"));
    layout->addWidget(m_progressText);
    m_statusLabel = new QLabel(card);
    m_statusLabel->setObjectName(QStringLiteral("updateStatusText"));
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);

    m_install = new QPushButton(QStringLiteral("Install"), card);
    m_install->setObjectName(QStringLiteral("installButton"));
    m_install->setProperty("primary", true);
    connect(m_install, &QPushButton::clicked, this, [this] { installNow(); });
    layout->addWidget(m_install);
    m_retry = new QPushButton(QStringLiteral("Retry Download"), card);
    m_retry->setObjectName(QStringLiteral("retryDownloadButton"));
    m_retry->setProperty("primary", true);
    connect(m_retry, &QPushButton::clicked, this, [this] { startDownload(); });
    layout->addWidget(m_retry);
    auto* manual = new QPushButton(QStringLiteral("Manual Download Using Browser"), card);
    manual->setObjectName(QStringLiteral("manualDownloadButton"));
    connect(manual, &QPushButton::clicked, this, &AppInAppUpdatePage::openManual);
    layout->addWidget(manual);
    m_back = new QPushButton(QStringLiteral("Back"), card);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setProperty("flat", true);
    m_back->setVisible(!forced);
    connect(m_back, &QPushButton::clicked, this, &AppInAppUpdatePage::goBack);
    layout->addWidget(m_back);

    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // Applies the initial preparing state: the spinner is shown, while the bar, progress text,
    // Install and Retry are hidden.
    refresh();
}

QString AppInAppUpdatePage::formatBytes(qint64 count)
{
    // Zero and negative counts both read 0 B. Each step divides by 1024, up to GB: 1536 gives 1.50
    // KB, 500 gives 500 B with no decimals, and 5 TB stays 5120.00 GB.
    if (count < 1)
        return QStringLiteral("0 B");
    static const char* const kUnits[] = { "B", "KB", "MB", "GB" };
    double value = static_cast<double>(count);
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', unit == 0 ? 0 : 2) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString AppInAppUpdatePage::progressLine(qint64 received, qint64 total, double fraction)
{
    // A total below 1 is unknown and gives a plain line. Otherwise, fraction 0.42 with 430080 of
    // 1048576 bytes gives "42%  (420.00 KB / 1.00 MB)".
    if (total < 1)
        return QStringLiteral("Downloading...");
    return QString::number(std::lround(fraction * 100)) + QStringLiteral("%  (") + formatBytes(received)
        + QStringLiteral(" / ") + formatBytes(total) + QStringLiteral(")");
}

void AppInAppUpdatePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show starts a download; later shows, such as coming back to this page, do
    // not.
    if (m_autoStarted)
        return;
    m_autoStarted = true;
    // After the first frame: the download starts by itself.
    QTimer::singleShot(0, this, [this] { startDownload(); });
}

void AppInAppUpdatePage::refresh()
{
    m_spinner->setVisible(m_preparing || m_downloading || m_installing);
    m_bar->setVisible(m_downloading);
    m_progressText->setVisible(m_downloading);
    if (m_downloading) {
        // A range of 0..0 makes QProgressBar draw a busy bar for an unknown total. A known total
        // maps the fraction onto 0..1000, so 0.4237 sets 424.
        if (m_total < 1) {
            m_bar->setRange(0, 0);
        } else {
            m_bar->setRange(0, 1000);
            m_bar->setValue(static_cast<int>(std::lround(m_fraction * 1000)));
        }
        m_progressText->setText(progressLine(m_received, m_total, m_fraction));
    }
    m_statusLabel->setText(m_status);
    // The status takes the error role only after a failure; every other state passes no role.
    AppTheme::setRole(m_statusLabel, m_failed ? AppTheme::Role::errorText : nullptr);
    m_install->setVisible(m_downloaded);
    m_install->setEnabled(!m_installing);
    // Retry shows only after a failure and while no download runs. startDownload itself also
    // returns at once during a running download.
    m_retry->setVisible(m_failed && !m_downloading);
}

QCoro::Task<> AppInAppUpdatePage::startDownload()
{
    if (m_downloading)
        co_return;
    // Every attempt resets all state and counts, so a retry starts from zero with no old path or
    // error.
    m_preparing = false;
    m_downloading = true;
    m_downloaded = false;
    m_failed = false;
    m_status = QStringLiteral("Downloading update...");
    m_received = 0;
    m_total = 0;
    m_fraction = 0;
    refresh();

    // The QPointer is null once the given service is destroyed. The page then makes its own
    // service, with no backend but the saved store, as its child.
    if (!m_service)
        m_service = new AppUpdateService(nullptr, m_prefs, nullptr, nullptr, this);
    const QString trimmed = m_result.updateUrl.trimmed();
    // A blank address falls back to the default download page that normalizeUpdateUrl gives for an
    // empty string.
    const QString address = trimmed.isEmpty() ? AppUpdateService::normalizeUpdateUrl(QString()) : trimmed;
    QPointer<AppInAppUpdatePage> self(this);
    QString path;
    QString error;
    // A named callback, not a temporary inside the awaited call: g++ 12 may destroy such a
    // temporary twice, and this one holds a guarded pointer.
    const AppUpdateService::Progress onProgress = [self](qint64 received, qint64 total, double fraction) {
        // The callback may run after the page is gone; the guarded copy stops it from touching
        // freed members.
        if (!self)
            return;
        self->m_received = received;
        self->m_total = total;
        self->m_fraction = fraction;
        self->m_status = QStringLiteral("Downloading update...");
        self->refresh();
    };
    const qint64 versionCode = m_result.latestVersionCode;
    try {
        path = co_await m_service->downloadUpdatePackage(address, versionCode, onProgress);
    } catch (...) {
        // A failure is turned into text here and handled below, after the page's survival is
        // checked.
        error = AppUpdateService::errorText(std::current_exception());
    }
    // The page may be destroyed during the download; return without touching any member.
    if (!self)
        co_return;
    m_downloading = false;
    if (!error.isEmpty()) {
        m_failed = true;
        m_status = QStringLiteral("Download failed\n") + error;
        refresh();
        co_return;
    }
    m_path = path;
    m_downloaded = true;
    m_status = QStringLiteral("Download complete. Opening installer...");
    refresh();
    // The pause lets the completion line show before the installer starts. self is checked again
    // because the page may go during the sleep.
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    if (self)
        self->installNow();
}

QCoro::Task<> AppInAppUpdatePage::installNow()
{
    // Without a downloaded path or a service there is nothing to start.
    if (m_path.isEmpty() || !m_service)
        co_return;
    m_installing = true;
    m_status = QStringLiteral("Opening installer...");
    refresh();
    const InstallLaunchResult result = m_service->installDownloadedUpdate(m_path);
    m_installing = false;
    if (result.success) {
        m_status = QStringLiteral("Installer opened");
    } else {
        // A failed start sets m_failed, which shows Retry Download and the error style. The
        // message also goes out as a snack.
        m_status = result.message;
        m_failed = true;
        showMsg(result.message);
    }
    refresh();
}

void AppInAppUpdatePage::openManual()
{
    // A service with no backend, store or opener is enough to open the page; its errors become a
    // snack.
    AppUpdateService service(nullptr, nullptr);
    try {
        service.openUpdateInBrowser(m_result.updateUrl);
    } catch (...) {
        showMsg(QStringLiteral("Could not open browser\n") + AppUpdateService::errorText(std::current_exception()));
    }
}

void AppInAppUpdatePage::showMsg(const QString& text)
{
    SnackMessage::show(this, text);
}

void AppInAppUpdatePage::goBack()
{
    if (m_forced)
        return;
    Navigator* navigator = Navigator::root();
    // Pops only when this page is on top, so a late click never removes another page.
    if (navigator && navigator->top() == this)
        navigator->pop();
}
