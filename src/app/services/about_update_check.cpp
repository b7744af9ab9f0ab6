/*
 * Supplies the update service used when a page has none: every check session fails with the
 * no-update text, and a forced-update result is only logged as a warning.
 */
#include "services/about_update_check.h"

#include "core/log_categories.h"

#include <QDebug>

#include <stdexcept>

namespace {

class NoUpdateService : public AboutUpdateCheck
{
public:
    Check newSession() override
    {
        return []() -> QCoro::Task<AboutUpdateCheck::Result> {
            // The throw comes before the co_return, so the session always fails; the co_return
            // only makes the lambda a coroutine.
            throw std::runtime_error(AboutUpdateCheck::noUpdateInformation().toStdString());
            co_return AboutUpdateCheck::Result {};
        };
    }
    void showForcedUpdate(QObject*, const Result& result, Check) override
    {
        qCWarning(lcUpdate).noquote() << "UPDATE REQUIRED: " + result.title + " - " + result.message;
    }
};

} // namespace

AboutUpdateCheck& AboutUpdateCheck::none()
{
    // A function-local static, so every caller shares one instance, built on first use.
    static NoUpdateService check;
    return check;
}

QString AboutUpdateCheck::noUpdateInformation()
{
    return QStringLiteral("No update information");
}
