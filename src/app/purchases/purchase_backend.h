#pragma once

#include "core_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
class TableStream;
} // namespace backend

/// What the purchase, return and transfer pages ask of the backend. The program uses SupabasePurchaseBackend;
/// tests put one of their own in its place to control answers and timing.
class CORVANTA_CORE_EXPORT PurchaseBackend
{
public:
    virtual ~PurchaseBackend() = default;

    /// The signed-in account id, empty when nobody is signed in.
    virtual QString ownerUid() const = 0;
    /// At most 10 `all_client_data` rows of the account whose search key begins with the cleaned query, ignoring
    /// case (columns item_id, htl, jfx, data, updated_at).
    virtual QCoro::Task<QJsonArray> searchItems(QString ownerUid, QString cleanedQuery) = 0;
    /// At most `limit` `all_client_data` rows of the account whose search key begins with `prefix`, ignoring case
    /// (columns item_id, htl, jfx, data). The prefix is taken literally: its "%", "_" and backslash match only
    /// themselves.
    virtual QCoro::Task<QJsonArray> searchItemsByPrefix(QString ownerUid, QString prefix, int limit) = 0;
    /// At most one `all_client_data` row of the account and item (columns item_id, htl, data).
    virtual QCoro::Task<QJsonArray> readItem(QString ownerUid, QString itemId) = 0;
    /// `apply_stock_action2` with these named parameters; raises the backend's error.
    virtual QCoro::Task<> applyStockAction(QJsonObject args) = 0;
    /// Inserts one `cli_invoice` row; raises the backend's error.
    virtual QCoro::Task<> insertInvoice(QJsonObject row) = 0;
    /// Whether the account already has a `cli_invoice` row with exactly these values.
    virtual QCoro::Task<bool> hasInvoice(QJsonObject row) = 0;
    /// A live stream of the account's `all_client_data` rows (keyed by owner_uid and item_id), read in pages so that
    /// an account larger than the server's row cap comes whole. The caller owns it.
    virtual backend::TableStream* streamItems(QString ownerUid) = 0;
    /// The client the purchase's payment bookings go to; null books nothing (as when nobody is signed in).
    virtual backend::SupabaseClient* client() const { return nullptr; }
};

/// The purchase backend over the program's backend client.
class CORVANTA_CORE_EXPORT SupabasePurchaseBackend : public PurchaseBackend
{
public:
    /// `client` null: nobody can be signed in (the account id is empty). A given client must outlive the backend.
    explicit SupabasePurchaseBackend(backend::SupabaseClient* client);

    QString ownerUid() const override;
    QCoro::Task<QJsonArray> searchItems(QString ownerUid, QString cleanedQuery) override;
    QCoro::Task<QJsonArray> searchItemsByPrefix(QString ownerUid, QString prefix, int limit) override;
    QCoro::Task<QJsonArray> readItem(QString ownerUid, QString itemId) override;
    QCoro::Task<> applyStockAction(QJsonObject args) override;
    QCoro::Task<> insertInvoice(QJsonObject row) override;
    QCoro::Task<bool> hasInvoice(QJsonObject row) override;
    backend::TableStream* streamItems(QString ownerUid) override;
    backend::SupabaseClient* client() const override { return m_client; }

private:
    backend::SupabaseClient& signedInClient() const;

    backend::SupabaseClient* m_client;
};
