/*
 * Sends write-offs as a ResumableOperation of kind "write-off", one subject per item type and id:
 * the parameters are captured under "params", and the single step calls
 * add_item_expire_damage_stock with them. send runs a newly captured entry and finish resumes the
 * kept one, both with the same body. Both turn a failure that leaves the subject pending into
 * NoAnswer and rethrow any other failure unchanged. unfinished and pending only read the kept
 * records back as Unfinished values.
 */
#include "items/write_off_save.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "shared/amounts.h"
#include "shared/resumable_operation.h"

#include <exception>
#include <functional>

namespace {

const QString kWriteOffKind = QStringLiteral("write-off");
const QString kWriteOffStep = QStringLiteral("write-off");
const QString kWriteOffParams = QStringLiteral("params");

// One unfinished write-off per item and kind: the next save of the item finishes it first.
QString subjectOf(const QString& itemType, const QString& itemId)
{
    // Type "damage" and id "A1" give the subject "damage:A1".
    return itemType + u':' + itemId;
}

// What tells one write-off from another in the dialog: the item, the quantity and the date.
bool sameWriteOff(const QJsonObject& a, const QJsonObject& b)
{
    // Only these four keys count, so a differing name, company or price still makes the same
    // write-off.
    for (const char* key : { "p_item_type", "p_item_id", "p_qty", "p_created_at" })
        if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    return true;
}

ResumableOperation operationOn(backend::SupabaseClient* client)
{
    // Each public function builds a fresh operation here, so every one of them uses the same kind,
    // log category and changed-entry rule.
    ResumableOperation op(kWriteOffKind, client);
    op.setLogCategory(&lcItems);
    // The backend has no take-back for a write-off: once sent, it is finished as captured.
    op.setChangedEntry(ResumableOperation::ChangedEntry::FinishCaptured);
    return op;
}

ResumableOperation::Body bodyOn(backend::SupabaseClient* client)
{
    return [client](ResumableOperation& o) -> QCoro::Task<> {
        // The parameters come from the operation's entry, not from the dialog, so a resumed
        // write-off sends exactly what was captured.
        const QJsonObject sent = o.entry().values.value(kWriteOffParams).toObject();
        // Named before the await: g++ 12 may destroy a capturing lambda built inside the awaited call twice.
        // The server applies a history id once, so the captured one is this step's key.
        const std::function<QCoro::Task<>(QString)> writeOff = [client, sent](QString) -> QCoro::Task<> {
            co_await client->rpc(QStringLiteral("add_item_expire_damage_stock"), sent);
        };
        // The step's function ignores its text argument; only the captured parameters are sent.
        co_await o.step(kWriteOffStep, writeOff);
    };
}

WriteOffSave::Unfinished unfinishedOf(const ResumableOperation::Record& record)
{
    // Missing keys read as empty texts and a quantity of 0.
    const QJsonObject params = record.entry.values.value(kWriteOffParams).toObject();
    return { params.value(QStringLiteral("p_item_type")).toString(),
             params.value(QStringLiteral("p_item_id")).toString(),
             params.value(QStringLiteral("p_item_name")).toString(), params.value(QStringLiteral("p_qty")).toDouble() };
}

// A failure that leaves the write-off unfinished may have reached the server: it is said so, never "failed".
[[noreturn]] void rethrowFor(ResumableOperation& op, const QString& subject, std::exception_ptr failure)
{
    // NoAnswer carries the captured name and quantity, which may differ from the dialog's; once
    // the subject is no longer pending, the original exception is rethrown as it was.
    if (const auto kept = op.pending(subject)) {
        const WriteOffSave::Unfinished left = unfinishedOf(*kept);
        throw WriteOffSave::NoAnswer(left.itemName, left.qty, FailureText::of(failure));
    }
    std::rethrow_exception(failure);
}

} // namespace

WriteOffSave::EarlierWriteOffFinished::EarlierWriteOffFinished(const QString& itemName, double qty)
    : std::runtime_error(QStringLiteral("An earlier write-off that got no answer was finished first: %1 x %2 is "
                                        "written off. Save again to write off this quantity as well.")
                             .arg(itemName, Amounts::reportText(qty))
                             .toStdString())
{
}

WriteOffSave::NoAnswer::NoAnswer(const QString& itemName, double qty, const QString& reason)
    : std::runtime_error(QStringLiteral("No answer from the server (%3): the write-off of %1 x %2 may have been "
                                        "applied. It is kept and finished, never twice, by the next save of this "
                                        "item or when the page opens again.")
                             .arg(itemName, Amounts::reportText(qty), reason)
                             .toStdString())
{
}

QCoro::Task<> WriteOffSave::send(backend::SupabaseClient* client, WriteOffRules::Entry entry)
{
    ResumableOperation op = operationOn(client);
    const QJsonObject params = WriteOffRules::parameters(entry);
    ResumableOperation::Entry captured;
    captured.subject = subjectOf(entry.itemType, entry.itemId);
    captured.values = { { kWriteOffParams, params } };
    // Read before running: only an earlier record with at least one sent step yields parameters to
    // compare afterwards; otherwise earlierParams stays empty.
    const std::optional<ResumableOperation::Record> earlier = op.pending(captured.subject);
    const QJsonObject earlierParams = earlier && !earlier->sentSteps.isEmpty()
        ? earlier->entry.values.value(kWriteOffParams).toObject()
        : QJsonObject();

    std::exception_ptr failure;
    bool ran = false;
    try {
        ran = co_await op.run(captured, bodyOn(client));
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is handled first, so neither of the later throws can hide it.
    if (failure)
        rethrowFor(op, captured.subject, failure);
    // A false from run with no failure is reported as a save of this item already in progress.
    if (!ran)
        throw std::runtime_error("A write-off of this item is already being saved.");
    // Matching keys mean the earlier write-off was this very one, so the save ends quietly;
    // otherwise the dialog's quantity was not sent, and the user is told so.
    if (!earlierParams.isEmpty() && !sameWriteOff(earlierParams, params))
        throw EarlierWriteOffFinished(earlierParams.value(QStringLiteral("p_item_name")).toString(),
                                      earlierParams.value(QStringLiteral("p_qty")).toDouble());
}

QList<WriteOffSave::Unfinished> WriteOffSave::unfinished(backend::SupabaseClient* client, const QString& itemType)
{
    QList<Unfinished> out;
    // Records of every item of the kind come back here and are filtered by type.
    for (const ResumableOperation::Record& record : operationOn(client).unfinished()) {
        const Unfinished left = unfinishedOf(record);
        if (left.itemType == itemType)
            out << left;
    }
    return out;
}

std::optional<WriteOffSave::Unfinished> WriteOffSave::pending(backend::SupabaseClient* client, const QString& itemType,
                                                              const QString& itemId)
{
    const auto record = operationOn(client).pending(subjectOf(itemType, itemId));
    return record ? std::optional<Unfinished>(unfinishedOf(*record)) : std::nullopt;
}

QCoro::Task<> WriteOffSave::finish(backend::SupabaseClient* client, QString itemType, QString itemId)
{
    ResumableOperation op = operationOn(client);
    const QString subject = subjectOf(itemType, itemId);
    std::exception_ptr failure;
    bool ran = false;
    try {
        ran = co_await op.resume(subject, bodyOn(client));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        rethrowFor(op, subject, failure);
    // A false from resume with nothing pending means there was nothing to finish, which is not an
    // error; a false while still pending is the busy case.
    if (!ran && op.pending(subject))
        throw std::runtime_error("A write-off of this item is already being saved.");
}
