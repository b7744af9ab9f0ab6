/*
 * Converts the host's wide-character paths to Qt strings with forward slashes and keeps them only
 * when each is present and absolute. The paths are checked in the order module, assets, ICU data,
 * and the first one that fails becomes the location's error; the converted paths stay set. The
 * data folder is the module path cut at its last slash.
 */
#include "module_location.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Windows paths arrive with backslashes; a drive letter or a UNC prefix makes them absolute on any
// system, so the check does not depend on where the code runs.
bool isAbsolutePath(const QString& path)
{
    if (path.startsWith(QLatin1String("//")))
        return true;
    // Runs after fromWide, so "C:\data\app.so" arrives here as "C:/data/app.so" and passes, while
    // "C:app.so" fails for lack of the slash.
    if (path.size() >= 3 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('/'))
        return true;
#ifndef _WIN32
    if (path.startsWith(QLatin1Char('/')))
        return true;
#endif
    return false;
}

} // namespace

QString ModuleLocation::fromWide(const wchar_t* text)
{
    // fromNativeSeparators changes backslashes only on Windows, so the explicit replace gives the
    // same result elsewhere; a null pointer gives an empty string, which is reported as a missing
    // path.
    return text ? QDir::fromNativeSeparators(QString::fromWCharArray(text)).replace(QLatin1Char('\\'), QLatin1Char('/'))
                : QString();
}

ModuleLocation ModuleLocation::fromProperties(const CorvantaEngineProperties& properties)
{
    ModuleLocation location;
    location.m_modulePath = fromWide(properties.module_path);
    location.m_assetsPath = fromWide(properties.assets_path);
    location.m_icuDataPath = fromWide(properties.icu_data_path);
    const std::pair<const char*, QString> paths[] = { { "module", location.m_modulePath },
                                                      { "assets", location.m_assetsPath },
                                                      { "ICU data", location.m_icuDataPath } };
    for (const auto& [what, path] : paths) {
        if (path.isEmpty()) {
            location.m_error = QStringLiteral("No %1 path").arg(QLatin1String(what));
            return location;
        }
        if (!isAbsolutePath(path)) {
            location.m_error = QStringLiteral("The %1 path is not absolute: %2").arg(QLatin1String(what), path);
            return location;
        }
    }
    return location;
}

QString ModuleLocation::dataFolder() const
{
    const int slash = m_modulePath.lastIndexOf(QLatin1Char('/'));
    // "C:/data/app.so" gives "C:/data"; a path with no slash, or with only a leading one such as
    // "/app.so", gives an empty folder.
    return slash <= 0 ? QString() : m_modulePath.left(slash);
}
