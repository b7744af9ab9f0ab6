#pragma once

#include "core_export.h"
#include "counter/payment_split_service.h"

#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include <qcorotask.h>

/// One money action of several backend steps (a due collection, a cash entry, a supplier payment, a pay record,
/// a sales return): only one runs at a time, and a retry after a part-way failure continues with the failed step
/// and never repeats a done one.
///
/// The busy guard is set before the first await, so a second start while one runs (a double click) is refused.
/// The steps done and the amounts captured for the action are kept per subject (the customer, the supplier, the
/// employee): a retry for the same subject resumes, a start for another subject begins a fresh action and never
/// sees the first one's amounts. The record of done steps lives in the operation step log, committed after each
/// step, so a program killed part-way resumes where it stopped.
class CORVANTA_CORE_EXPORT MoneyAction
{
public:
    /// What a resumable action remembers between attempts.
    struct Record
    {
        QString operationId; // names the action on the backend: the idempotency keys of its steps start with it
        QString subject;
        PaymentSplit amounts; // the per-method amounts captured when the action first ran
        double total = 0;
        QSet<QString> doneSteps;
    };

    /// Where the record is kept between attempts and across a restart.
    struct Journal
    {
        std::function<std::optional<Record>()> load;
        std::function<void(const Record&)> save;
        std::function<void()> clear;
    };

    /// `kind` names the action in its operation ids and in the step log ("due-collect", "cash", ...). Without a
    /// journal the record is kept in the operation step log, so it survives a restart; an empty journal keeps
    /// it in memory only.
    explicit MoneyAction(QString kind, std::optional<Journal> journal = std::nullopt);

    /// The journal over the operation step log: one operation per unfinished action of `kind`, its captured
    /// subject and amounts as the operation's values and each done step (bookings included) as a step.
    static Journal stepLogJournal(const QString& kind);

    bool isRunning() const { return m_running; }

    /// The unfinished action of `subject`, when its last attempt failed part-way.
    std::optional<Record> pending(const QString& subject) const;
    /// The unfinished action, whatever its subject (one left by a program that was closed or killed part-way).
    std::optional<Record> unfinished() const { return stored(); }
    /// Drops an unfinished action (its subject is gone, or the user gave up on it).
    void discard();

    using Body = std::function<QCoro::Task<>(MoneyAction&)>;
    /// Runs `body` as the action of `subject`. Refused (answers false, nothing runs) while another run is in
    /// progress. When the subject has an unfinished action, its record (amounts and done steps) is kept and the
    /// body's steps already done are skipped; otherwise a new record starts with `amounts` and `total`. A body
    /// that ends without a failure finishes the action and forgets its record; a failure keeps the record and is
    /// raised to the caller.
    QCoro::Task<bool> run(QString subject, PaymentSplit amounts, double total, Body body);

    /// Inside a body: runs `step` unless the action has done it already, then records it as done. The step gets
    /// its idempotency key.
    QCoro::Task<> step(QString name, std::function<QCoro::Task<>(QString idempotencyKey)> work);
    /// Inside a body: the record of the action that runs (its amounts and total are the ones captured first).
    const Record& current() const { return m_record; }
    /// Inside a body: a booking ledger that books each method of the split once over all attempts.
    PaymentSplitService::BookingLedger bookingLedger(const QString& stepPrefix = QStringLiteral("book"));

    /// Whether a failure is a refusal the backend answered for certain (a 4xx answer): the refused step wrote
    /// nothing, so an action whose first step was refused may be dropped and started afresh. Any other failure
    /// (no answer, a 5xx) may have reached the backend: the action stays, to be retried with the same keys.
    static bool wasRefused(std::exception_ptr failure);

    /// The idempotency key of a step of this action.
    QString idempotencyKey(const QString& step) const;

private:
    void markDone(const QString& step);
    std::optional<Record> stored() const;

    QString m_kind;
    Journal m_journal;
    bool m_running = false;
    Record m_record;
    std::optional<Record> m_memory; // the record when no journal keeps it
};
