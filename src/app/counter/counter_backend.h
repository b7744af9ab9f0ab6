#pragma once

#include "core_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// What the counter asks of the backend. The program uses SupabaseCounterBackend; tests may put a backend of
/// their own in its place to control timing.
class CORVANTA_CORE_EXPORT CounterBackend
{
public:
    virtual ~CounterBackend() = default;

    /// The signed-in account id, empty when nobody is signed in.
    virtual QString ownerUid() const = 0;
    virtual bool hasSession() const = 0;

    /// `all_client_data` rows of the account whose search key or barcode begins with the cleaned query, at most 10.
    virtual QCoro::Task<QJsonArray> searchItems(QString ownerUid, QString cleanedQuery) = 0;
    /// At most one `all_client_data` row of the account and item, with the given select list.
    virtual QCoro::Task<QJsonArray> readItem(QString ownerUid, QString itemId, QString columns) = 0;
    /// A remote procedure call; throws on failure with the backend's message.
    virtual QCoro::Task<QJsonValue> callRpc(QString name, QJsonObject args) = 0;
    /// The client the sale's payment bookings go to; null books nothing (as when nobody is signed in).
    virtual backend::SupabaseClient* client() const { return nullptr; }
};
