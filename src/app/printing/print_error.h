#pragma once

#include "core_export.h"

#include <QString>

#include <stdexcept>

/// A failure to build or send a print job; the message is meant for the cashier.
class CORVANTA_CORE_EXPORT PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
