#pragma once

#include "core/core_export.h"

#include <QString>

#include <exception>

/// The message a caught failure carries: a backend error's own message, else what() of a standard
/// exception, else `unknown`.
class CORVANTA_CORE_EXPORT FailureText
{
public:
    static QString of(std::exception_ptr error, const QString& unknown = QStringLiteral("Unknown error"));
};
