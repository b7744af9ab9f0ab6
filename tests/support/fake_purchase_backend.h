#pragma once

#include "purchases/purchase_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

/// A purchase backend whose answers and delays the test sets, recording every call.
class FakePurchaseBackend : public PurchaseBackend
{
public:
    QString owner = QStringLiteral("owner-1");
    /// Search answers by cleaned query (missing: no rows) and their delays in ms.
    QHash<QString, QJsonArray> searchRows;
    QHash<QString, int> searchDelayMs;
    QString searchError;
    /// Rows answered by readItem, by item id; a missing id answers no row.
    QHash<QString, QJsonObject> items;
    /// The delay of readItem's answer by item id, in ms (default 1).
    QHash<QString, int> readDelayMs;
    QString readError;

    QStringList searches;
    /// The limit of every prefix search (the return page's), in the order of `searches`.
    QList<int> searchLimits;
    QStringList reads;
    /// Calls of apply_stock_action2 and cli_invoice rows, in order; a non-empty error fails the call.
    QList<QJsonObject> stockActions;
    QList<QJsonObject> invoices;
    QString stockError;
    QString invoiceError;
    /// The invoice row is stored, but the answer fails with this text.
    QString invoiceAnswerLost;
    /// The search queries answered so far (a row list or an error), in the order the answers left.
    QStringList answered;

    QString ownerUid() const override { return owner; }
    QCoro::Task<QJsonArray> searchItems(QString ownerUid, QString cleanedQuery) override;
    QCoro::Task<QJsonArray> searchItemsByPrefix(QString ownerUid, QString prefix, int limit) override;
    QCoro::Task<QJsonArray> readItem(QString ownerUid, QString itemId) override;
    QCoro::Task<> applyStockAction(QJsonObject args) override;
    QCoro::Task<> insertInvoice(QJsonObject row) override;
    QCoro::Task<bool> hasInvoice(QJsonObject row) override;
    /// The live rows come from `streamClient`, as the program's come from its client.
    backend::TableStream* streamItems(QString ownerUid) override;
    /// Where the live rows are streamed from; set it where the page streams.
    backend::SupabaseClient* streamClient = nullptr;
    /// Where the page's payment methods are read and booked; none reads none.
    backend::SupabaseClient* paymentClient = nullptr;
    backend::SupabaseClient* client() const override { return paymentClient; }
};
