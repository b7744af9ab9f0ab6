#pragma once

#include "common/common_export.h"

#include <QLoggingCategory>

// What the program and the local server log alike: the line pattern, and the server's own category. The
// program's areas have their categories in core/log_categories.h, under the same "corvanta." prefix, so one
// QT_LOGGING_RULES entry ("corvanta.*=false") switches both. Never log a token, password or key.
CORVANTA_COMMON_EXPORT const QLoggingCategory& lcLocalBackend(); // corvanta.localbackend: the local server

/// Prints each log line as its text alone, without category or level. QT_MESSAGE_PATTERN still overrides it.
CORVANTA_COMMON_EXPORT void installPlainLogPattern();
