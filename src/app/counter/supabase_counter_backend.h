#pragma once

#include "core_export.h"
#include "counter/counter_backend.h"

/// The counter's backend calls through the shared backend client.
class CORVANTA_CORE_EXPORT SupabaseCounterBackend : public CounterBackend
{
public:
    QString ownerUid() const override;
    bool hasSession() const override;
    QCoro::Task<QJsonArray> searchItems(QString ownerUid, QString cleanedQuery) override;
    QCoro::Task<QJsonArray> readItem(QString ownerUid, QString itemId, QString columns) override;
    QCoro::Task<QJsonValue> callRpc(QString name, QJsonObject args) override;
};
