#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"

#include <QString>

/// How the supervision guards write the state of their realtime channels to the diagnostic console.
class CORVANTA_CORE_EXPORT ChannelStatusLog
{
public:
    /// The status as the realtime service names it: "SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT", "CLOSED".
    static QString text(backend::SubscribeStatus status);
    /// A subscribe callback that writes statusPrefix + the status and, when the channel reports one,
    /// errorPrefix + the error.
    static backend::RealtimeChannel::StatusCallback writer(const QString& statusPrefix, const QString& errorPrefix);
};
