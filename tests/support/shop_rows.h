#pragma once

// Rows of a shop on the local backend that tests set up and read back: its "Bank" payment method, stocked items,
// a method's amount and an item's row.

#include "local_backend/local_backend.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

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

} // namespace shoprows
