#include "services/about_update_check.h"

#include "core/log_categories.h"

#include <QDebug>

#include <stdexcept>

namespace {

AboutUpdateCheck::Check noInformation()
{
    return []() -> QCoro::Task<AboutUpdateCheck::Result> {
        throw std::runtime_error(AboutUpdateCheck::noUpdateInformation().toStdString());
        co_return AboutUpdateCheck::Result {};
    };
}

void logForcedUpdate(QObject*, const AboutUpdateCheck::Result& result, AboutUpdateCheck::Check)
{
    qCWarning(lcUpdate).noquote() << "UPDATE REQUIRED: " + result.title + " - " + result.message;
}

} // namespace

QString AboutUpdateCheck::noUpdateInformation()
{
    return QStringLiteral("No update information");
}

AboutUpdateCheck::SessionFactory& AboutUpdateCheck::sessionFactory()
{
    static SessionFactory factory = &noInformation;
    return factory;
}

AboutUpdateCheck::ForcedUpdatePage& AboutUpdateCheck::forcedUpdatePage()
{
    static ForcedUpdatePage page = &logForcedUpdate;
    return page;
}

void AboutUpdateCheck::reset()
{
    sessionFactory() = &noInformation;
    forcedUpdatePage() = &logForcedUpdate;
}
