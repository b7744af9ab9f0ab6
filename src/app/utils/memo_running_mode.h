#pragma once

#include "core_export.h"

#include <QString>

#include <optional>

class Preferences;

/// Whether the open memo is built by selling ("sell") or as a memo only ("memo"); kept in the preference
/// `memo_running_mode`, absent when no memo is open.
class CORVANTA_CORE_EXPORT MemoRunningMode
{
public:
    static inline const QString kSell = QStringLiteral("sell");
    static inline const QString kMemo = QStringLiteral("memo");
    /// The preference that holds it.
    static inline const QString kKey = QStringLiteral("memo_running_mode");

    static std::optional<QString> getMode(const Preferences& preferences);
    /// Throws std::runtime_error when the preference cannot be written.
    static void setMode(Preferences& preferences, const QString& mode);
    static void clearMode(Preferences& preferences);
};
