#pragma once

#include "core_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace backend {
class SupabaseClient;
}

/// What the add-item page asks of the backend. The program uses SupabaseItemsBackend; tests put one of their
/// own in its place to control answers and timing.
class CORVANTA_CORE_EXPORT ItemsBackend
{
public:
    virtual ~ItemsBackend() = default;

    /// The signed-in account id, empty when nobody is signed in.
    virtual QString ownerUid() const = 0;
    /// True when the account has an `all_client_data` row with this id.
    virtual QCoro::Task<bool> itemExists(QString ownerUid, QString itemId) = 0;
    /// `add_item_with_totals`; throws with the backend's message.
    virtual QCoro::Task<QJsonValue> addItem(QJsonObject params) = 0;
    /// Upserts the account's `cli_company` row, keeping its other columns.
    virtual QCoro::Task<> upsertSupplier(QJsonObject row) = 0;
    /// `percents` of the supplier row; nothing when there is no row or it is null.
    virtual QCoro::Task<std::optional<QJsonValue>> supplierPercent(QString ownerUid, QString supplierKey) = 0;
    /// `pplan` of the account record; nothing when there is no row.
    virtual QCoro::Task<std::optional<QJsonValue>> accountPlan(QString ownerUid) = 0;
    /// Listens to updates of the account record on channel `name`; replaces an earlier listener.
    virtual void listenAccountRecord(QString name, QString ownerUid, std::function<void(QJsonObject)> onUpdate) = 0;
    virtual void stopListening() = 0;
    /// Up to 10 rows of the shared catalogue `global_item_dictionary` whose `item_id` starts with `prefix`,
    /// ignoring case, in no set order; throws with the backend's message.
    virtual QCoro::Task<QJsonArray> searchGlobalItems(QString prefix) = 0;
};

/// The items backend over a backend client.
class CORVANTA_CORE_EXPORT SupabaseItemsBackend : public ItemsBackend
{
public:
    /// client: must outlive the backend; none answers no account and fails every request.
    explicit SupabaseItemsBackend(backend::SupabaseClient* client);
    ~SupabaseItemsBackend() override;
    QString ownerUid() const override;
    QCoro::Task<bool> itemExists(QString ownerUid, QString itemId) override;
    QCoro::Task<QJsonValue> addItem(QJsonObject params) override;
    QCoro::Task<> upsertSupplier(QJsonObject row) override;
    QCoro::Task<std::optional<QJsonValue>> supplierPercent(QString ownerUid, QString supplierKey) override;
    QCoro::Task<std::optional<QJsonValue>> accountPlan(QString ownerUid) override;
    void listenAccountRecord(QString name, QString ownerUid, std::function<void(QJsonObject)> onUpdate) override;
    void stopListening() override;
    QCoro::Task<QJsonArray> searchGlobalItems(QString prefix) override;

private:
    backend::SupabaseClient& client() const;

    backend::SupabaseClient* m_client;
    QPointer<QObject> m_channel;
};
