#pragma once

#include "core_export.h"

#include <QString>

#include <exception>

/// The message a caught failure carries: a backend error's or a MessageError's (a print error's) own message,
/// else what() of a standard exception, else `unknown`. The one place that turns a failure into text.
class CORVANTA_CORE_EXPORT FailureText
{
public:
    static QString of(std::exception_ptr error, const QString& unknown = QStringLiteral("Unknown error"));
    static QString of(const std::exception& error);
    /// The failure as the cashier sees it: of() without the first "Exception: " a screen's own error carries.
    static QString shown(std::exception_ptr error);
    /// `text` without its first "Exception: ".
    static QString withoutExceptionPrefix(QString text);
};
