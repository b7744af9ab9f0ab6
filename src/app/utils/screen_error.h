#pragma once

#include "core_export.h"

#include <QString>

#include <stdexcept>

/// An error a screen raises itself (a missing session record, a refused answer). Its text, as FailureText reads
/// it, is "Exception: " followed by the message, or "Exception" alone when there is none.
class CORVANTA_CORE_EXPORT ScreenError : public std::runtime_error
{
public:
    explicit ScreenError(const QString& message);
    static QString textOf(const QString& message);
};
