#pragma once

#include "core_export.h"
#include "counter/counter_backend.h"

/// The counter's backend calls through a backend client; a null client answers nobody signed in.
class CORVANTA_CORE_EXPORT SupabaseCounterBackend : public CounterBackend
{
public:
    explicit SupabaseCounterBackend(backend::SupabaseClient* client)
        : m_client(client)
    {
    }

    QString ownerUid() const override;
    bool hasSession() const override;
    QCoro::Task<QJsonArray> searchItems(QString ownerUid, QString cleanedQuery) override;
    QCoro::Task<QJsonArray> readItem(QString ownerUid, QString itemId, QString columns) override;
    QCoro::Task<QJsonValue> callRpc(QString name, QJsonObject args) override;
    backend::SupabaseClient* client() const override { return m_client; }

private:
    backend::SupabaseClient* m_client;
};
