/*
 * Passes the prefixed text to runtime_error, so what() answers exactly textOf(message).
 */
#include "utils/screen_error.h"

ScreenError::ScreenError(const QString& message)
    : std::runtime_error(textOf(message).toStdString())
{
}

QString ScreenError::textOf(const QString& message)
{
    return message.isEmpty() ? QStringLiteral("Exception") : QStringLiteral("Exception: ") + message;
}
