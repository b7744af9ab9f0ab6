#include "money/money_action.h"

#include "core/log_categories.h"

#include <QUuid>

MoneyAction::MoneyAction(QString kind, Journal journal)
    : m_kind(std::move(kind))
    , m_journal(std::move(journal))
{
}

std::optional<MoneyAction::Record> MoneyAction::stored() const
{
    if (m_journal.load)
        return m_journal.load();
    return m_memory;
}

std::optional<MoneyAction::Record> MoneyAction::pending(const QString& subject) const
{
    std::optional<Record> record = stored();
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
    return m_record.operationId + u':' + step;
}

void MoneyAction::markDone(const QString& step)
{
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
    m_running = true;
    struct Release
    {
        bool& flag;
        ~Release() { flag = false; }
    } release { m_running };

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
        if (m_journal.save)
            m_journal.save(m_record);
        else
            m_memory = m_record;
    }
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
    markDone(name);
}

PaymentSplitService::BookingLedger MoneyAction::bookingLedger(const QString& stepPrefix)
{
    PaymentSplitService::BookingLedger ledger;
    ledger.isBooked
        = [this, stepPrefix](const QString& key) { return m_record.doneSteps.contains(stepPrefix + u':' + key); };
    ledger.markBooked = [this, stepPrefix](const QString& key) { markDone(stepPrefix + u':' + key); };
    ledger.idempotencyKey = [this, stepPrefix](const QString& key) { return idempotencyKey(stepPrefix + u':' + key); };
    return ledger;
}
