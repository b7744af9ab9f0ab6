/*
 * Defines the local server's log category and the plain message pattern.
 */
#include "common/log_categories.h"

Q_LOGGING_CATEGORY(lcLocalBackend, "corvanta.localbackend")

void installPlainLogPattern()
{
    qSetMessagePattern(QStringLiteral("%{message}"));
}
