#pragma once

// Rows of a shop on the local backend that tests set up and read back: its "Bank" payment method, stocked items,
// a method's amount, an item's row, and a sale's stock step through a client.

#include "local_backend/local_backend.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace backend {
class SupabaseClient;
}

namespace shoprows {

/// The shop's "Bank" payment method, added at 0 unless the shop has it (the demo shop has it only with its past
/// sales).
void ensureBankMethod(localbackend::LocalBackend& server, const QString& uid);
/// Items of the shop, each with its stock: price 30, buying price 20, named by its id.
void addStockedItems(localbackend::LocalBackend& server, const QString& uid,
                     const QList<QPair<QString, double>>& stocks);
/// A payment method's amount; 0 when the shop has no such method.
double methodAmount(localbackend::LocalBackend& server, const QString& uid, const QString& key);
/// An item's row.
QJsonObject item(localbackend::LocalBackend& server, const QString& uid, const QString& itemId);
/// An item's stock.
double stockOf(localbackend::LocalBackend& server, const QString& uid, const QString& itemId);
/// The id of the shop's first item whose id starts with `prefix`; empty when there is none.
QString itemIdStartingWith(localbackend::LocalBackend& server, const QString& uid, const QString& prefix);
/// Takes `qty` of the item's stock as the counter's sale does, under `key`; the error's message, or an empty text
/// when it was taken.
QString sell(backend::SupabaseClient& client, const QString& itemId, double qty, const QString& key);

} // namespace shoprows
