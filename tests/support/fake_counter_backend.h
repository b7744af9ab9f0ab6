#pragma once

#include "counter/counter_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QSet>

/// A counter backend whose answers and delays the test sets, recording every call.
class FakeCounterBackend : public CounterBackend
{
public:
    QString owner = QStringLiteral("owner-1");
    bool session = true;
    /// Search answers by cleaned query (missing: no rows) and their delays in ms.
    QHash<QString, QJsonArray> searchRows;
    QHash<QString, int> searchDelayMs;
    QString searchError;
    /// Rows answered by readItem, by item id.
    QHash<QString, QJsonObject> items;
    QString readError;
    /// A refusal the server answers (400) to every call while set.
    QString rpcError;
    /// The calls (by their place in rpcCalls) that are carried out but whose answers are lost (a time-out).
    QSet<int> lostAnswers;
    int rpcDelayMs = 0;

    QStringList searches;
    int searchesAnswered = 0; // searches that have ended, answered or failed
    QList<QPair<QString, QJsonObject>> rpcCalls;
    QStringList reads; // "itemId|columns"

    QString ownerUid() const override { return owner; }
    bool hasSession() const override { return session; }
    QCoro::Task<QJsonArray> searchItems(QString ownerUid, QString cleanedQuery) override;
    QCoro::Task<QJsonArray> readItem(QString ownerUid, QString itemId, QString columns) override;
    QCoro::Task<QJsonValue> callRpc(QString name, QJsonObject args) override;
};
