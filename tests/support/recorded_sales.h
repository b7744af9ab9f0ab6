#pragma once

#include "local_backend/local_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

/// Counts a memo's lines (objects with `item_id` and `qty`) as taken off the stock by the account's sales, as the
/// counter's sales would have, for a test that saves a memo of items the shop does not stock.
inline void recordSales(localbackend::LocalBackend& server, const QString& uid, const QJsonArray& lines)
{
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const QJsonObject key { { QStringLiteral("owner_uid"), uid },
                                { QStringLiteral("item_id"), line.value(QStringLiteral("item_id")).toString() } };
        const QJsonArray open = server.rows(QStringLiteral("open_sale_qty"), key);
        QJsonObject row = key;
        row.insert(QStringLiteral("qty"),
                   line.value(QStringLiteral("qty")).toVariant().toDouble()
                       + (open.isEmpty() ? 0.0 : open.first().toObject().value(QStringLiteral("qty")).toDouble()));
        server.upsertRow(QStringLiteral("open_sale_qty"), row);
    }
}
