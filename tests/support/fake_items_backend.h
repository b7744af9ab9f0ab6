#pragma once

#include "items/items_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>

#include <memory>

/// An items backend whose answers and delays the test sets, recording every call.
class FakeItemsBackend : public ItemsBackend
{
public:
    ~FakeItemsBackend() override { *m_alive = false; }

    QString owner = QStringLiteral("owner-1");
    QSet<QString> existingIds;
    QString addError; // thrown by addItem when set
    QJsonObject addAnswer { { "item_id", "x" }, { "tmrp", 0 }, { "tbyp", 0 } };
    bool supplierUpsertFails = false;
    QHash<QString, QJsonValue> percents; // by supplier key
    QHash<QString, int> percentDelayMs; // by supplier key
    std::optional<QJsonValue> plan; // pplan of the account record; nothing = no row
    int planDelayMs = 0;

    QStringList existenceReads;
    QList<QJsonObject> addCalls;
    QList<QJsonObject> supplierRows;
    QStringList percentReads;
    int planReads = 0;
    /// Calls that have ended (answered or failed), in the order the answers left.
    QStringList percentsAnswered; // supplier keys
    int plansAnswered = 0;
    int addsAnswered = 0;
    QString channelName;
    std::function<void(QJsonObject)> onAccountUpdate;
    int channelsStopped = 0;

    QString ownerUid() const override { return owner; }
    QCoro::Task<bool> itemExists(QString ownerUid, QString itemId) override;
    QCoro::Task<QJsonValue> addItem(QJsonObject params) override;
    QCoro::Task<> upsertSupplier(QJsonObject row) override;
    QCoro::Task<std::optional<QJsonValue>> supplierPercent(QString ownerUid, QString supplierKey) override;
    QCoro::Task<std::optional<QJsonValue>> accountPlan(QString ownerUid) override;
    void listenAccountRecord(QString name, QString ownerUid, std::function<void(QJsonObject)> onUpdate) override;
    void stopListening() override;

    // The shared catalogue: rows searched by item id prefix, ignoring case, at most 10.
    QList<QJsonObject> globalRows;
    QString globalError; // thrown by searchGlobalItems when set
    QHash<QString, int> globalDelayMs; // by prefix
    QStringList globalSearches;
    QStringList globalAnswered; // prefixes whose search has ended
    QCoro::Task<QJsonArray> searchGlobalItems(QString prefix) override;

private:
    // A page may go, and this backend with it, while an answer waits: the answer then records nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
