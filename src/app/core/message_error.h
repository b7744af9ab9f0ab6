#pragma once

#include "core_export.h"

#include <QString>

#include <stdexcept>

/// A failure whose message is written for the person at the screen (a print job that could not be sent, ...):
/// shown as it is, see FailureText.
class CORVANTA_CORE_EXPORT MessageError : public std::runtime_error
{
public:
    explicit MessageError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
