/*
 * Runs a money operation as named steps that are recorded as done one at a time, so an interrupted
 * run resumes with only the steps left. The Record holds the operation id, subject, amounts, total
 * and done steps. It is kept through a Journal of load, save and clear callbacks, which
 * OperationStepLog backs by default under the action's kind, or in memory when no save callback is
 * set. run resumes a stored record only for the same subject and discards it once the body
 * finishes. step and the booking ledger both record progress through markDone.
 */
#include "money/money_action.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "db/operation_step_log.h"

#include <QUuid>

MoneyAction::MoneyAction(QString kind, std::optional<Journal> journal)
    : m_kind(std::move(kind))
    , m_journal(journal ? std::move(*journal) : stepLogJournal(m_kind))
{
}

MoneyAction::Journal MoneyAction::stepLogJournal(const QString& kind)
{
    // Identity: saved amounts are taken back exactly as stored.
    const auto keep = [](double v) { return v; };
    Journal journal;
    journal.load = [kind, keep]() -> std::optional<Record> {
        // The first id that has stored values is resumed; ids without values are skipped, and
        // nothing stored gives nullopt.
        for (const QString& id : OperationStepLog::ids(kind)) {
            const std::optional<QJsonObject> values = OperationStepLog::valuesOf(kind, id);
            if (!values)
                continue;
            Record record;
            record.operationId = id;
            record.subject = values->value(QStringLiteral("subject")).toString();
            record.total = values->value(QStringLiteral("total")).toDouble();
            try {
                record.amounts
                    = PaymentSplitService::fromJson(values->value(QStringLiteral("amounts")).toString(), keep);
            } catch (const std::exception&) {
                // Unreadable amounts leave record.amounts at its default, but the record still
                // resumes with its done steps.
                qCWarning(lcMoney) << "Unreadable amounts of an unfinished money action" << id;
            }
            const QStringList done = OperationStepLog::doneSteps(kind, id);
            record.doneSteps = QSet<QString>(done.begin(), done.end());
            return record;
        }
        return std::nullopt;
    };
    journal.save = [kind](const Record& record) {
        OperationStepLog::setValues(kind, record.operationId,
                                    { { QStringLiteral("subject"), record.subject },
                                      { QStringLiteral("total"), record.total },
                                      { QStringLiteral("amounts"), PaymentSplitService::toJson(record.amounts) } });
        // Steps already logged are not written again, so repeated saves of the same record add
        // only the new steps.
        for (const QString& step : record.doneSteps)
            if (!OperationStepLog::isDone(kind, record.operationId, step))
                OperationStepLog::markDone(kind, record.operationId, record.operationId, step);
    };
    // Every id of this kind is cleared, not only the current operation's.
    journal.clear = [kind] {
        for (const QString& id : OperationStepLog::ids(kind))
            OperationStepLog::clear(kind, id);
    };
    return journal;
}

std::optional<MoneyAction::Record> MoneyAction::stored() const
{
    // A load callback takes precedence; m_memory is read only when there is none.
    if (m_journal.load)
        return m_journal.load();
    return m_memory;
}

std::optional<MoneyAction::Record> MoneyAction::pending(const QString& subject) const
{
    std::optional<Record> record = stored();
    // A record of another subject gives nullopt, and run then drops it and starts fresh.
    if (!record || record->subject != subject)
        return std::nullopt;
    return record;
}

void MoneyAction::discard()
{
    m_memory.reset();
    if (m_journal.clear)
        m_journal.clear();
}

QString MoneyAction::idempotencyKey(const QString& step) const
{
    // An id "due-X" and step "due" give "due-X:due"; the same step of the same operation always
    // gets the same key.
    return m_record.operationId + u':' + step;
}

void MoneyAction::markDone(const QString& step)
{
    // The step is added before saving so the journal holds it.
    m_record.doneSteps.insert(step);
    if (m_journal.save)
        m_journal.save(m_record);
    else
        m_memory = m_record;
}

QCoro::Task<bool> MoneyAction::run(QString subject, PaymentSplit amounts, double total, Body body)
{
    // Set before anything is awaited: a second start in the same event (a double click) finds it set.
    if (m_running)
        co_return false;
    // Release clears the flag on every way out of the coroutine, including an exception thrown by
    // the body.
    m_running = true;
    struct Release
    {
        bool& flag;
        ~Release() { flag = false; }
    } release { m_running };

    // A resumed run keeps the earlier amounts and total; the ones passed in now are ignored.
    if (std::optional<Record> earlier = pending(subject)) {
        m_record = *earlier;
        qCDebug(lcMoney) << "Resuming" << m_record.operationId << "after steps" << m_record.doneSteps.values();
    } else {
        if (stored())
            qCDebug(lcMoney) << "An unfinished money action of another subject is dropped";
        discard();
        m_record = Record {
            m_kind + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces), subject, std::move(amounts), total, {}
        };
        // Saved before the body runs, so a run cut off during its first step still leaves a record
        // to resume.
        if (m_journal.save)
            m_journal.save(m_record);
        else
            m_memory = m_record;
    }
    // If the body throws, discard is not reached and the record stays, so the next run for this
    // subject resumes it.
    co_await body(*this);
    discard();
    co_return true;
}

QCoro::Task<> MoneyAction::step(QString name, std::function<QCoro::Task<>(QString)> work)
{
    if (m_record.doneSteps.contains(name)) {
        qCDebug(lcMoney) << "Step already done:" << name;
        co_return;
    }
    co_await work(idempotencyKey(name));
    // Marked only after the work completes; work that throws leaves the step undone, and a rerun
    // repeats it with the same key.
    markDone(name);
}

PaymentSplitService::BookingLedger MoneyAction::bookingLedger(const QString& stepPrefix)
{
    PaymentSplitService::BookingLedger ledger;
    // Ledger keys are prefixed: prefix "pay" and key "cash" make the step "pay:cash" and the
    // idempotency key "<id>:pay:cash".
    ledger.isBooked
        = [this, stepPrefix](const QString& key) { return m_record.doneSteps.contains(stepPrefix + u':' + key); };
    ledger.markBooked = [this, stepPrefix](const QString& key) { markDone(stepPrefix + u':' + key); };
    ledger.idempotencyKey = [this, stepPrefix](const QString& key) { return idempotencyKey(stepPrefix + u':' + key); };
    return ledger;
}

bool MoneyAction::wasRefused(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const backend::BackendError& e) {
        // Only a BackendError with status 400 to 499 counts as refused; other statuses and every
        // other exception give false.
        return e.httpStatus() >= 400 && e.httpStatus() < 500;
    } catch (...) {
        return false;
    }
}
