#include "app_update/pages/update_service_about_check.h"

#include "app_update/app_update_service.h"
#include "app_update/pages/app_force_update_page.h"
#include "core/log_categories.h"
#include "ui/navigator.h"

#include <QDebug>
#include <QPointer>

#include <memory>

namespace {

// Parameters by value: the coroutine outlives the caller's frame. When the program may run again, the
// forced-update page closes and the page under it (the about page in its frame) is shown again as it was.
QCoro::Task<> retryForcedUpdate(AboutUpdateCheck::Check retry, QPointer<QWidget> page)
{
    try {
        const AboutUpdateCheck::Result again = co_await retry();
        if (!again.blocked && page)
            if (Navigator* navigator = Navigator::root())
                navigator->remove(page);
    } catch (...) {
        qCDebug(lcUpdate).noquote() << "Update check failed on retry";
    }
}

} // namespace

UpdateServiceAboutCheck::UpdateServiceAboutCheck(backend::SupabaseClient* client, Preferences* prefs)
    : m_client(client)
    , m_prefs(prefs)
{
}

AboutUpdateCheck::Check UpdateServiceAboutCheck::newSession()
{
    auto service = std::make_shared<AppUpdateService>(m_client, m_prefs);
    return [service]() -> QCoro::Task<AboutUpdateCheck::Result> {
        const AppUpdateResult r = co_await service->checkAppAccess();
        AboutUpdateCheck::Result result;
        result.blocked = r.isBlocked();
        result.optionalUpdate = r.hasOptionalUpdate();
        result.title = r.title;
        result.message = r.message;
        result.updateUrl = r.updateUrl;
        co_return result;
    };
}

void UpdateServiceAboutCheck::showForcedUpdate(QObject*, const Result& result, Check retry)
{
    Navigator* navigator = Navigator::root();
    if (!navigator)
        return;
    navigator->push(new AppForceUpdatePage(
        result.title, result.message, result.updateUrl,
        [retry](QWidget* page) { retryForcedUpdate(retry, QPointer<QWidget>(page)); }, m_prefs));
}
