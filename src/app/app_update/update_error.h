#pragma once

#include <QString>

#include <stdexcept>

/// A failure of the update service; shown to the user as "Exception: " and the message.
class UpdateError : public std::runtime_error
{
public:
    explicit UpdateError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
