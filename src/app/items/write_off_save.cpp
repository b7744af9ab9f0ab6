#include "items/write_off_save.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "shared/amounts.h"
#include "shared/resumable_operation.h"

#include <functional>

namespace {

const QString kWriteOffKind = QStringLiteral("write-off");
const QString kWriteOffStep = QStringLiteral("write-off");
const QString kWriteOffParams = QStringLiteral("params");

// One unfinished write-off per item and kind: the next save of the item finishes it first.
QString subjectOf(const WriteOffRules::Entry& entry)
{
    return entry.itemType + u':' + entry.itemId;
}

// What tells one write-off from another in the dialog: the item, the quantity and the date.
bool sameWriteOff(const QJsonObject& a, const QJsonObject& b)
{
    for (const char* key : { "p_item_type", "p_item_id", "p_qty", "p_created_at" })
        if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    return true;
}

} // namespace

WriteOffSave::EarlierWriteOffFinished::EarlierWriteOffFinished(const QString& itemName, double qty)
    : std::runtime_error(QStringLiteral("An earlier write-off that got no answer was finished first: %1 x %2 is "
                                        "written off. Save again to write off this quantity as well.")
                             .arg(itemName, Amounts::reportText(qty))
                             .toStdString())
{
}

QCoro::Task<> WriteOffSave::send(backend::SupabaseClient* client, WriteOffRules::Entry entry)
{
    ResumableOperation op(kWriteOffKind, client);
    op.setLogCategory(&lcItems);
    // The backend has no take-back for a write-off: once sent, it is finished as captured.
    op.setChangedEntry(ResumableOperation::ChangedEntry::FinishCaptured);

    const QJsonObject params = WriteOffRules::parameters(entry);
    ResumableOperation::Entry captured;
    captured.subject = subjectOf(entry);
    captured.values = { { kWriteOffParams, params } };
    const std::optional<ResumableOperation::Record> earlier = op.pending(captured.subject);
    const QJsonObject earlierParams = earlier && !earlier->sentSteps.isEmpty()
        ? earlier->entry.values.value(kWriteOffParams).toObject()
        : QJsonObject();

    const ResumableOperation::Body body = [client](ResumableOperation& o) -> QCoro::Task<> {
        const QJsonObject sent = o.entry().values.value(kWriteOffParams).toObject();
        // Named before the await: g++ 12 may destroy a capturing lambda built inside the awaited call twice.
        // The server applies a history id once, so the captured one is this step's key.
        const std::function<QCoro::Task<>(QString)> writeOff = [client, sent](QString) -> QCoro::Task<> {
            co_await client->rpc(QStringLiteral("add_item_expire_damage_stock"), sent);
        };
        co_await o.step(kWriteOffStep, writeOff);
    };
    if (!co_await op.run(captured, body))
        throw std::runtime_error("A write-off of this item is already being saved.");
    if (!earlierParams.isEmpty() && !sameWriteOff(earlierParams, params))
        throw EarlierWriteOffFinished(earlierParams.value(QStringLiteral("p_item_name")).toString(),
                                      earlierParams.value(QStringLiteral("p_qty")).toDouble());
}
