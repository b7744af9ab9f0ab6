#include "shared/resumable_operation.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "shared/operation_step_log.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kSubject = QStringLiteral("subject");
const QString kTotal = QStringLiteral("total");
const QString kAmounts = QStringLiteral("amounts");
const QString kValues = QStringLiteral("values");
const QString kNotes = QStringLiteral("notes");
// Set once a take-back has begun: a step the server took back keeps its key there as taken back, so the operation
// can only be finished by taking back the rest and starting afresh under new keys, never resumed.
const QString kTakingBack = QStringLiteral("takingBack");

QJsonArray splitToJson(const PaymentSplit& split)
{
    QJsonArray out;
    for (const auto& [key, amount] : split)
        out.append(QJsonArray { key, amount });
    return out;
}

PaymentSplit splitFromJson(const QJsonArray& array)
{
    PaymentSplit out;
    for (const QJsonValue& pair : array) {
        const QJsonArray entry = pair.toArray();
        out.append({ entry.at(0).toString(), entry.at(1).toDouble() });
    }
    return out;
}

QCoro::Task<> revertOnBackend(backend::SupabaseClient* client, QString key)
{
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    QJsonObject args;
    args.insert(QStringLiteral("p_idempotency_key"), key);
    co_await client->rpc(QStringLiteral("revert_checkout_step"), args);
}

} // namespace

bool ResumableOperation::Entry::operator==(const Entry& other) const
{
    // Compared as they are kept on disk, so an entry read back equals the one captured.
    return subject == other.subject && splitToJson(amounts) == splitToJson(other.amounts)
        && QJsonValue(total) == QJsonValue(other.total) && values == other.values;
}

ResumableOperation::ResumableOperation(QString kind, backend::SupabaseClient* client, std::optional<QString> account,
                                       Revert revert)
    : m_kind(std::move(kind))
    , m_client(client)
    , m_account(std::move(account))
    , m_revert(revert ? std::move(revert) : Revert([client](QString key) { return revertOnBackend(client, key); }))
{
}

QString ResumableOperation::logKind() const
{
    // The account is part of the kind, so another account signed in on this computer never lists it.
    return m_kind + u'@' + m_account.value_or(PaymentSplitService::accountId(client()));
}

backend::SupabaseClient* ResumableOperation::client() const
{
    return m_client;
}

QString ResumableOperation::keyOf(const QString& operationId, const QString& step)
{
    return operationId + u':' + step;
}

std::optional<ResumableOperation::Record> ResumableOperation::load(const QString& id) const
{
    const QString kind = logKind();
    const std::optional<QJsonObject> kept = OperationStepLog::valuesOf(kind, id);
    if (!kept)
        return std::nullopt;
    Record record;
    record.operationId = id;
    record.entry.subject = kept->value(kSubject).toString();
    record.entry.total = kept->value(kTotal).toDouble();
    record.entry.amounts = splitFromJson(kept->value(kAmounts).toArray());
    record.entry.values = kept->value(kValues).toObject();
    record.notes = kept->value(kNotes).toObject();
    const QStringList done = OperationStepLog::doneSteps(kind, id);
    record.doneSteps = QSet<QString>(done.begin(), done.end());
    record.sentSteps = OperationStepLog::sentSteps(kind, id);
    return record;
}

void ResumableOperation::save(const Record& record, OperationStepLog::Flush flush) const
{
    OperationStepLog::setValues(logKind(), record.operationId,
                                { { kSubject, record.entry.subject },
                                  { kTotal, record.entry.total },
                                  { kAmounts, splitToJson(record.entry.amounts) },
                                  { kValues, record.entry.values },
                                  { kNotes, record.notes } },
                                flush);
}

std::optional<ResumableOperation::Record> ResumableOperation::pending(const QString& subject) const
{
    for (const Record& record : unfinished())
        if (record.entry.subject == subject)
            return record;
    return std::nullopt;
}

QList<ResumableOperation::Record> ResumableOperation::unfinished() const
{
    QList<Record> out;
    for (const QString& id : OperationStepLog::ids(logKind()))
        if (std::optional<Record> record = load(id))
            out << *record;
    return out;
}

QCoro::Task<> ResumableOperation::takeBack(Record record)
{
    const QString kind = logKind();
    record.notes.insert(kTakingBack, true);
    save(record);
    QStringList sent = record.sentSteps;
    std::reverse(sent.begin(), sent.end());
    for (const QString& step : sent) {
        const QString key = keyOf(record.operationId, step);
        co_await m_revert(key); // a failure keeps the operation and its remaining sent steps on disk
        OperationStepLog::forgetSent(kind, record.operationId, step);
        qCInfo(m_logCategory).noquote() << record.operationId + QStringLiteral(" step ") + step
                + QStringLiteral(" taken back");
    }
    OperationStepLog::clear(kind, record.operationId);
}

QCoro::Task<bool> ResumableOperation::run(Entry entry, Body body)
{
    return execute(std::move(entry), false, std::move(body));
}

QCoro::Task<bool> ResumableOperation::resume(QString subject, Body body)
{
    return execute(Entry { std::move(subject), {}, 0, {} }, true, std::move(body));
}

QCoro::Task<bool> ResumableOperation::execute(Entry entry, bool resumeOnly, Body body)
{
    // Set before anything is awaited: a second start in the same event (a double click) finds it set.
    if (m_running)
        co_return false;
    m_running = true;
    struct Release
    {
        bool& flag;
        ~Release() { flag = false; }
    } release { m_running };

    std::optional<Record> earlier = pending(entry.subject);
    if (resumeOnly && !earlier)
        co_return false;
    const bool takingBack = earlier && earlier->notes.value(kTakingBack).toBool();
    if (resumeOnly && takingBack) {
        // Nothing of it is left to finish: what it sent is taken back, and a new entry starts afresh.
        co_await takeBack(*earlier);
        co_return false;
    }
    // A step the backend cannot take back binds the operation to its captured entry once it may have gone out.
    const bool bound = earlier && m_changedEntry == ChangedEntry::FinishCaptured && !earlier->sentSteps.isEmpty();
    if (earlier && !takingBack && (resumeOnly || bound || earlier->entry == entry)) {
        m_record = *earlier;
        qCDebug(m_logCategory).noquote() << m_record.operationId + QStringLiteral(" resumed");
    } else {
        if (earlier) {
            qCInfo(m_logCategory).noquote()
                << earlier->operationId + QStringLiteral(" changed: its sent steps are taken back");
            co_await takeBack(*earlier);
        }
        m_record = Record {
            m_kind + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(entry), {}, {}, {}
        };
        // On the disk before the first call: its step is noted as sent, and flushed, before it goes out.
        save(m_record, OperationStepLog::Flush::WithNextSent);
    }

    std::exception_ptr failure;
    m_runningStep.clear();
    try {
        co_await body(*this);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString kind = logKind();
    if (failure) {
        const QString why = FailureText::of(failure);
        if (m_runningStep.isEmpty())
            qCWarning(m_logCategory).noquote() << m_record.operationId + QStringLiteral(" failed: ") + why;
        else
            logStep(m_runningStep, QStringLiteral("failed: ") + why);
        m_runningStep.clear();
    }
    if (!failure) {
        OperationStepLog::clear(kind, m_record.operationId);
        co_return true;
    }
    if (wasRefused(failure)) {
        // The refused step wrote nothing. With nothing done before it the operation is free to start afresh;
        // otherwise what was done stays, to be finished with the same entry (or taken back by a changed one).
        const QStringList sent = OperationStepLog::sentSteps(kind, m_record.operationId);
        if (!sent.isEmpty() && !m_record.doneSteps.contains(sent.last()))
            OperationStepLog::forgetSent(kind, m_record.operationId, sent.last());
        if (m_record.doneSteps.isEmpty())
            OperationStepLog::clear(kind, m_record.operationId);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> ResumableOperation::step(QString name, std::function<QCoro::Task<>(QString)> work)
{
    if (m_record.doneSteps.contains(name)) {
        logStep(name, QStringLiteral("already done"));
        co_return;
    }
    const QString kind = logKind();
    // Noted before the call: whatever happens to the answer, this step may have reached the backend.
    OperationStepLog::markSent(kind, m_record.operationId, name);
    if (!m_record.sentSteps.contains(name))
        m_record.sentSteps << name;
    m_runningStep = name;
    co_await work(idempotencyKey(name));
    OperationStepLog::markDone(kind, m_record.operationId, m_record.operationId, name);
    m_record.doneSteps.insert(name);
    m_runningStep.clear();
    logStep(name, QStringLiteral("done"));
}

void ResumableOperation::logStep(const QString& name, const QString& outcome) const
{
    qCDebug(m_logCategory).noquote() << m_record.operationId + QStringLiteral(" step ") + name + u' ' + outcome;
}

void ResumableOperation::note(const QString& name, const QJsonValue& value)
{
    m_record.notes.insert(name, value);
    save(m_record);
}

PaymentSplitService::BookingLedger ResumableOperation::bookingLedger(const QString& stepPrefix)
{
    PaymentSplitService::BookingLedger ledger;
    const auto stepOf = [stepPrefix](const QString& key) { return stepPrefix + u':' + key; };
    ledger.isBooked = [this, stepOf](const QString& key) {
        const QString step = stepOf(key);
        const bool booked = m_record.doneSteps.contains(step);
        if (booked)
            logStep(step, QStringLiteral("already done"));
        return booked;
    };
    ledger.idempotencyKey = [this, stepOf](const QString& key) {
        const QString step = stepOf(key);
        OperationStepLog::markSent(logKind(), m_record.operationId, step);
        if (!m_record.sentSteps.contains(step))
            m_record.sentSteps << step;
        m_runningStep = step;
        return idempotencyKey(step);
    };
    ledger.markBooked = [this, stepOf](const QString& key) {
        const QString step = stepOf(key);
        OperationStepLog::markDone(logKind(), m_record.operationId, m_record.operationId, step);
        m_record.doneSteps.insert(step);
        m_runningStep.clear();
        logStep(step, QStringLiteral("done"));
    };
    ledger.logCategory = m_logCategory;
    return ledger;
}

bool ResumableOperation::wasRefused(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const backend::BackendError& e) {
        return e.httpStatus() >= 400 && e.httpStatus() < 500;
    } catch (...) {
        return false;
    }
}
