#include "app_update/pages/app_update_gate_page.h"

#include "app_update/app_update_service.h"
#include "app_update/pages/app_force_update_page.h"
#include "app_update/update_config.h"
#include "core/log_categories.h"
#include "ui/common/busy_indicator.h"
#include "ui/navigator.h"

#include <QDebug>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Turns a flag into the text the diagnostic lines print.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The page starts without a parent; the stack becomes its owner once the page is added.
QWidget* spinnerPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new BusyIndicator(page), 0, Qt::AlignCenter);
    return page;
}

} // namespace

// Without a service, a new one is made with no client and no preferences.
AppUpdateGatePage::AppUpdateGatePage(ChildFactory child, Navigator* navigator, AppUpdateService* service,
                                     QWidget* parent)
    : QWidget(parent)
    , m_child(std::move(child))
    , m_navigator(navigator ? navigator : Navigator::root())
    , m_service(service ? service : new AppUpdateService(nullptr, nullptr))
{
    setObjectName(QStringLiteral("appUpdateGatePage"));
    // A service that already has a parent keeps that owner. One without a parent, including the
    // default one, is deleted with the page.
    if (!m_service->parent())
        m_service->setParent(this);
    m_stack = new QStackedLayout(this);
    rebuild();
    // The task is not awaited. Until the check's outcome calls rebuild() again, the spinner that
    // rebuild() has just shown stays up.
    runCheck();
}

QCoro::Task<> AppUpdateGatePage::runCheck()
{
    // The page may be deleted while the check is suspended, so members are touched only after self
    // is seen to be alive.
    QPointer<AppUpdateGatePage> self(this);
    std::optional<AppUpdateResult> answer;
    QString error;
    try {
        answer = co_await m_service->checkAppAccess();
    } catch (...) {
        error = AppUpdateService::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Never set back to true. A Retry from the forced page therefore leaves that page up until the
    // new answer arrives, and the spinner does not come back.
    m_checking = false;
    if (!answer) {
        AppUpdateResult substitute;
        substitute.mustUpdate = true;
        substitute.canUse = false;
        substitute.title = QStringLiteral("Connection Error");
        substitute.message = QStringLiteral("Could not verify app access.\n") + error;
        substitute.updateUrl = update_config::defaultDownloadPage();
        m_result = substitute;
        rebuild();
        co_return;
    }
    m_result = answer;
    const AppUpdateResult& r = *m_result;
    qCDebug(lcUpdate).noquote() << QStringLiteral("FORCE PAGE CHECK => mustUpdate=") + flag(r.mustUpdate)
            + QStringLiteral(", canUse=") + flag(r.canUse) + QStringLiteral(", maintenance=") + flag(r.maintenanceMode)
            + QStringLiteral(", current=") + QString::number(r.currentVersionCode) + QStringLiteral(", min=")
            + QString::number(r.minVersionCode) + QStringLiteral(", shouldBlock=") + flag(r.isBlocked());
    rebuild();
    if (!r.isBlocked())
        handOver();
}

void AppUpdateGatePage::rebuild()
{
    QWidget* next = nullptr;
    // A page is built only once a result exists and checking is over.
    if (!m_checking && m_result) {
        const AppUpdateResult& r = *m_result;
        qCDebug(lcUpdate).noquote() << QStringLiteral("APP GATE BUILD CHECK => mustUpdate=") + flag(r.mustUpdate)
                + QStringLiteral(", canUse=") + flag(r.canUse) + QStringLiteral(", maintenance=")
                + flag(r.maintenanceMode) + QStringLiteral(", current=") + QString::number(r.currentVersionCode)
                + QStringLiteral(", min=") + QString::number(r.minVersionCode) + QStringLiteral(", latest=")
                + QString::number(r.latestVersionCode) + QStringLiteral(", shouldBlock=") + flag(r.isBlocked());
        if (r.isBlocked()) {
            QPointer<AppUpdateGatePage> self(this);
            // The forced-update page stays in place while the retry runs.
            next = new AppForceUpdatePage(
                r.title, r.message, r.updateUrl,
                [self](QWidget*) {
                    // The forced page keeps this lambda and may outlive the gate, so the retry
                    // runs only while the gate is still alive.
                    if (self)
                        self->runCheck();
                },
                m_service->preferences());
        }
    }
    if (!next)
        next = spinnerPage();
    // Adding and showing the new page first means the stack is never empty between the two pages.
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_shown) {
        m_stack->removeWidget(m_shown);
        // Deferred: the old page may be the forced page whose "Retry" led here.
        m_shown->deleteLater();
    }
    m_shown = next;
}

void AppUpdateGatePage::handOver()
{
    // The handover happens only while the gate's own route is still on the navigator and a factory
    // was given. removeAllAndPush then clears every route in favour of the child's page.
    if (m_navigator && m_child && m_navigator->contains(this))
        m_navigator->removeAllAndPush(m_child());
}
