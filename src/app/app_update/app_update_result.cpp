/*
 * Reads the update check's answer into plain fields and derives three verdicts from them. Each
 * field accepts a missing or wrongly typed value and falls back to false, an empty text or 0.
 * Blocking, forcing and offering are all computed from the same version codes and flags, and the
 * optional offer is never made when the answer blocks.
 */
#include "app_update/app_update_result.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Only a JSON true counts; the string "true" or the number 1 reads as false.
bool readFlag(const QJsonObject& map, const char* key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

QString readText(const QJsonObject& map, const char* key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 9.0e15 in size, where doubles still hold every integer exactly,
        // print without a fraction. So 3.0 gives "3", while 2.5 gives "2.5".
        return d == std::trunc(d) && std::abs(d) < 9.0e15 ? QString::number(static_cast<qint64>(d))
                                                          : QString::number(d);
    }
    default:
        return {};
    }
}

} // namespace

qint64 AppUpdateResult::readCode(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Infinity, NaN and sizes beyond 9.0e18, near the qint64 limit, read as 0 instead of going
        // through the cast. 7.9 gives 7 and -7.9 gives -7.
        if (!std::isfinite(d) || std::abs(d) > 9.0e18)
            return 0;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        // " 42 " gives 42; "4.2" or "abc" fails to parse and gives 0.
        const qint64 n = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

AppUpdateResult AppUpdateResult::fromMap(const QJsonObject& map)
{
    AppUpdateResult r;
    r.mustUpdate = readFlag(map, "must_update");
    r.canUse = readFlag(map, "can_use");
    r.showNotice = readFlag(map, "show_notice");
    r.title = readText(map, "title");
    r.message = readText(map, "message");
    r.updateUrl = readText(map, "update_url");
    r.currentVersionCode = readCode(map.value(QLatin1String("current_version_code")));
    r.minVersionCode = readCode(map.value(QLatin1String("min_version_code")));
    r.latestVersionCode = readCode(map.value(QLatin1String("latest_version_code")));
    r.latestVersionName = readText(map, "latest_version_name");
    r.maintenanceMode = readFlag(map, "maintenance_mode");
    return r;
}

bool AppUpdateResult::isBlocked() const
{
    // For example, mustUpdate with current 10 and minimum 12 blocks. With current 12 it does not
    // block, since the update is no longer due.
    return maintenanceMode || !canUse || (mustUpdate && currentVersionCode < minVersionCode);
}

bool AppUpdateResult::isForcedWhileRunning() const
{
    return maintenanceMode || (mustUpdate && currentVersionCode < minVersionCode);
}

bool AppUpdateResult::hasOptionalUpdate() const
{
    // Current 10 and latest 11 with the notice flag set offers an update; equal codes or a blocked
    // answer never do.
    return !isBlocked() && showNotice && currentVersionCode < latestVersionCode;
}
