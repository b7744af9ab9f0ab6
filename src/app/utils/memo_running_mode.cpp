/*
 * Reads, writes and removes the open memo's mode under one preference key. A failed write becomes
 * an exception, and the outcome of a remove is not checked.
 */
#include "utils/memo_running_mode.h"

#include "platform/preferences.h"

#include <stdexcept>

namespace {
const QString kKey = QStringLiteral("memo_running_mode");
}

std::optional<QString> MemoRunningMode::getMode(const Preferences& preferences)
{
    return preferences.getString(kKey);
}

void MemoRunningMode::setMode(Preferences& preferences, const QString& mode)
{
    if (!preferences.setString(kKey, mode))
        throw std::runtime_error("Could not store the memo mode.");
}

void MemoRunningMode::clearMode(Preferences& preferences)
{
    preferences.remove(kKey);
}
