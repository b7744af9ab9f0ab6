#include "local_backend/label_procedures.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QRandomGenerator>
#include <QSet>

namespace localbackend {

namespace {

const QString labelItemTable = QStringLiteral("all_client_data");

QString barcodeOf(const QJsonObject& row)
{
    return row.value(QStringLiteral("data")).toObject().value(QStringLiteral("barcode")).toString().trimmed();
}

// Twelve digits in the 2x range that GS1 leaves for use inside a shop, so a label never collides
// with a manufacturer's code; an even digit count keeps the Code 128 symbol short (set C).
QString newBarcode(const QSet<QString>& taken)
{
    for (;;) {
        QString code = QStringLiteral("2");
        for (int i = 0; i < 11; ++i)
            code += QChar(u'0' + char16_t(QRandomGenerator::global()->bounded(10)));
        if (!taken.contains(code))
            return code;
    }
}

} // namespace

void registerLabelProcedures(LocalBackend& backend)
{
    // Answers the item's barcode, making and storing one (unique within the account) when it has none.
    backend.registerRpc(QStringLiteral("ensure_item_barcode"), [](CallContext& ctx, const QJsonObject& args) {
        if (ctx.uid.isEmpty())
            throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
        const QString itemId = args.value(QStringLiteral("p_item_id")).toString().trimmed();
        if (itemId.isEmpty())
            throw Fault(400, QStringLiteral("p_item_id is required"));

        const QJsonObject key { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), itemId } };
        const QJsonArray found = ctx.store->select(labelItemTable, key);
        if (found.isEmpty())
            throw Fault(400, QStringLiteral("Item not found"));
        const QJsonObject row = found.first().toObject();
        const QString existing = barcodeOf(row);
        if (!existing.isEmpty())
            return QJsonValue(
                QJsonObject { { QStringLiteral("item_id"), itemId }, { QStringLiteral("barcode"), existing } });

        QSet<QString> taken;
        for (const QJsonValue& other : ctx.store->select(labelItemTable, { { QStringLiteral("owner_uid"), ctx.uid } }))
            taken.insert(barcodeOf(other.toObject()));
        const QString code = newBarcode(taken);
        QJsonObject data = row.value(QStringLiteral("data")).toObject();
        data.insert(QStringLiteral("barcode"), code);
        ctx.store->updateRows(labelItemTable, key, { { QStringLiteral("data"), data } });
        return QJsonValue(QJsonObject { { QStringLiteral("item_id"), itemId }, { QStringLiteral("barcode"), code } });
    });
}

} // namespace localbackend
