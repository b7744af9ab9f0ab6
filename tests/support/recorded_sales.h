#pragma once

#include "local_backend/local_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>

/// Counts a memo's lines (objects with `item_id` and `qty`) as taken off the stock by the account's sales, as the
/// counter's sales would have, for a test that saves a memo of items the shop does not stock. A line that carries its
/// MRP value (`bmp`, and `bby`) was sold at those unit prices; without them the units' prices are not known, as for
/// units sold before the server kept them.
inline void recordSales(localbackend::LocalBackend& server, const QString& uid, const QJsonArray& lines)
{
    const auto number
        = [](const QJsonObject& o, const char* name) { return o.value(QLatin1String(name)).toVariant().toDouble(); };
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const QJsonObject key { { QStringLiteral("owner_uid"), uid },
                                { QStringLiteral("item_id"), line.value(QStringLiteral("item_id")).toString() } };
        const QJsonArray open = server.rows(QStringLiteral("open_sale_qty"), key);
        const QJsonObject held = open.isEmpty() ? QJsonObject() : open.first().toObject();
        const double qty = number(line, "qty");
        QJsonObject row = key;
        row.insert(QStringLiteral("qty"), qty + number(held, "qty"));
        const bool heldPrices = open.isEmpty() || !held.value(QStringLiteral("up_min")).isNull();
        if (line.contains(QStringLiteral("bmp")) && qty > 0 && heldPrices) {
            const double up = number(line, "bmp") / qty;
            const double sfx = number(line, "bby") / qty;
            row.insert(QStringLiteral("up_min"), open.isEmpty() ? up : std::min(up, number(held, "up_min")));
            row.insert(QStringLiteral("up_max"), open.isEmpty() ? up : std::max(up, number(held, "up_max")));
            row.insert(QStringLiteral("sfx_min"), open.isEmpty() ? sfx : std::min(sfx, number(held, "sfx_min")));
            row.insert(QStringLiteral("sfx_max"), open.isEmpty() ? sfx : std::max(sfx, number(held, "sfx_max")));
        } else {
            for (const char* column : { "up_min", "up_max", "sfx_min", "sfx_max" })
                row.insert(QLatin1String(column), QJsonValue());
        }
        server.upsertRow(QStringLiteral("open_sale_qty"), row);
    }
}
