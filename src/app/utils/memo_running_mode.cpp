#include "utils/memo_running_mode.h"

#include "platform/preferences.h"

#include <stdexcept>

namespace {
const QString kKey = QStringLiteral("memo_running_mode");
}

std::optional<QString> MemoRunningMode::getMode()
{
    return Preferences::instance().getString(kKey);
}

void MemoRunningMode::setMode(const QString& mode)
{
    if (!Preferences::instance().setString(kKey, mode))
        throw std::runtime_error("Could not store the memo mode.");
}

void MemoRunningMode::clearMode()
{
    Preferences::instance().remove(kKey);
}
