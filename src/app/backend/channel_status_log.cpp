/*
 * Names the subscribe states as the realtime service spells them, and builds callbacks that log
 * those names under lcBackend with each caller's prefixes.
 */
#include "backend/channel_status_log.h"

#include "core/log_categories.h"

#include <QDebug>

QString ChannelStatusLog::text(backend::SubscribeStatus status)
{
    switch (status) {
    case backend::SubscribeStatus::Subscribed:
        return QStringLiteral("SUBSCRIBED");
    case backend::SubscribeStatus::ChannelError:
        return QStringLiteral("CHANNEL_ERROR");
    case backend::SubscribeStatus::TimedOut:
        return QStringLiteral("TIMED_OUT");
    case backend::SubscribeStatus::Closed:
        return QStringLiteral("CLOSED");
    }
    // Reached only by a value outside the four enumerators, which gets empty text.
    return {};
}

backend::RealtimeChannel::StatusCallback ChannelStatusLog::writer(const QString& statusPrefix,
                                                                  const QString& errorPrefix)
{
    // The prefixes are captured by value, so the callback stays valid after the caller's strings
    // are gone.
    return [statusPrefix, errorPrefix](backend::SubscribeStatus status, const QString& error) {
        qCDebug(lcBackend).noquote() << statusPrefix + text(status);
        // A second line is written only when the channel reported an error text.
        if (!error.isEmpty())
            qCDebug(lcBackend).noquote() << errorPrefix + error;
    };
}
