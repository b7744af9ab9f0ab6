/*
 * Collects postgres-change bindings and a status callback on one channel, and hands subscribing
 * and leaving to the owning RealtimeClient, which joins the channel on the shared socket and
 * routes change events to these bindings.
 */
#include "backend/realtime_client.h"
#include "backend/supabase_client.h"

#include <QTimer>

namespace backend {

RealtimeChannel::RealtimeChannel(RealtimeClient* owner, const QString& name)
    : QObject(owner)
    , m_owner(owner)
    , m_name(name)
    , m_joinTimer(new QTimer(this))
{
    m_joinTimer->setSingleShot(true);
}

RealtimeChannel& RealtimeChannel::onPostgresChanges(ChangeEvent event, const QString& table, const QString& filter,
                                                    Listener listener, const QString& schema)
{
    // The server id starts at -1, unbound, until a join reply fills it in.
    m_bindings.append(Binding { event, schema, table, filter, std::move(listener), -1 });
    return *this;
}

RealtimeChannel& RealtimeChannel::subscribe(StatusCallback callback)
{
    // A null callback keeps the one given before.
    if (callback)
        m_statusCallback = std::move(callback);
    m_wanted = true;
    m_owner->join(this);
    return *this;
}

void RealtimeChannel::unsubscribe()
{
    m_wanted = false;
    m_owner->leave(this);
}

} // namespace backend
