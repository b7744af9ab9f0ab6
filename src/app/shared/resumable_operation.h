#pragma once

#include "core/log_categories.h"
#include "core_export.h"
#include "shared/operation_step_log.h"
#include "shared/payment_split_service.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// One action that changes money or stock through several backend steps (a due collection, a cash entry, a
/// supplier payment, a pay record, a sales return, ...), booked exactly once whatever fails on the way.
///
/// - Everything the steps send (the subject, the amounts, the split, every argument) is captured in an `Entry`
///   and kept on disk, in the operation step log under the signed-in account, together with the operation id,
///   BEFORE the first call. Another account on the same computer never sees it nor finishes it.
/// - Steps run in order; each is noted as sent before its call and as done after it, durably, before the next.
/// - A failure without an answer (time-out, lost connection, 5xx) keeps everything: the next run of the same
///   subject resumes with the captured entry and the same keys, whatever the page offers. Only a refusal (a
///   4xx answer) of the first step frees the operation; a refusal after done steps keeps them, to be finished.
/// - A run of the same subject with a different entry (the user changed it after a refusal of a part-saved
///   action, or the page allows it) first takes back every step that may have reached the backend
///   (`revert_checkout_step` per sent step, latest first), then starts a new attempt with new keys. An action
///   with a step the backend cannot take back (a stock change) is made `FinishCaptured` instead: while any of
///   its steps may have reached the backend, every run finishes it with its captured entry.
///
/// Every key has one format: `<operation id>:<step>`, the operation id being `<kind>-<uuid>` and new for each
/// attempt. Only one run at a time: the busy flag is set before the first await, so a double click is refused.
class CORVANTA_CORE_EXPORT ResumableOperation
{
public:
    /// What the steps will send, captured before the first call.
    struct Entry
    {
        QString subject; // the customer, supplier, employee, memo: one unfinished operation per subject
        PaymentSplit amounts; // the per-method amounts
        double total = 0;
        QJsonObject values; // every other argument the steps send (dates, names, texts, ids)

        bool operator==(const Entry& other) const;
    };

    /// An operation as it stands on disk.
    struct Record
    {
        QString operationId;
        Entry entry;
        QSet<QString> doneSteps;
        QStringList sentSteps; // in the order they were sent, done ones included
        QJsonObject notes; // what steps noted for their retries (see `note`)
    };

    /// What a run with another entry does while the subject's operation has steps that may have reached the
    /// backend.
    enum class ChangedEntry {
        TakeBack, // takes them back, then books the new entry under new keys
        FinishCaptured, // finishes the unfinished one with its captured entry; the new entry is not sent
    };

    /// Takes back one sent step on the backend by its key.
    using Revert = std::function<QCoro::Task<>(QString idempotencyKey)>;

    /// `kind` names the action in its operation ids and its place in the step log ("due-collect", "cash", ...).
    /// `account` is where it is kept; by default the account signed in on `client` (none without a client).
    /// `revert` defaults to `revert_checkout_step` on `client`, which fails without one.
    ResumableOperation(QString kind, backend::SupabaseClient* client, std::optional<QString> account = std::nullopt,
                       Revert revert = {});

    void setChangedEntry(ChangedEntry rule) { m_changedEntry = rule; }
    /// The category of the feature that runs the operation, where its lines go (money's unless set).
    void setLogCategory(LogCategory category) { m_logCategory = category; }
    LogCategory logCategory() const { return m_logCategory; }

    bool isRunning() const { return m_running; }
    const QString& kind() const { return m_kind; }

    /// The unfinished operation of `subject` for this account, if a run of it failed or was cut short.
    std::optional<Record> pending(const QString& subject) const;
    /// Every unfinished operation of this kind for this account (ones a closed or killed program left).
    QList<Record> unfinished() const;

    using Body = std::function<QCoro::Task<>(ResumableOperation&)>;
    /// Runs `body` for `entry`. Refused (answers false, nothing runs) while another run is in progress. When
    /// the subject has an unfinished operation with the same entry, it resumes: its done steps are skipped and
    /// its keys reused. With another entry, the unfinished one is first taken back (or, `FinishCaptured`,
    /// resumed as it was captured when any of its steps was sent). A body that ends without a
    /// failure finishes the operation and forgets it; a failure is raised to the caller after the rules above.
    QCoro::Task<bool> run(Entry entry, Body body);
    /// Runs the unfinished operation of `subject` with its captured entry (a program that restarted, a page
    /// that offers only "finish"). Answers false when there is none or another run is in progress.
    QCoro::Task<bool> resume(QString subject, Body body);

    /// Inside a body: runs `work` unless the step is done, noting it sent before and done after, durably.
    QCoro::Task<> step(QString name, std::function<QCoro::Task<>(QString idempotencyKey)> work);
    /// Inside a body: the operation that runs; its entry is the captured one, to be sent as it is.
    const Record& current() const { return m_record; }
    const Entry& entry() const { return m_record.entry; }
    /// Inside a body: keeps a value a step needs on its retry (written to disk at once).
    void note(const QString& name, const QJsonValue& value);
    QJsonValue noted(const QString& name) const { return m_record.notes.value(name); }
    /// Inside a body: the one line of a step in the feature's log, "<operation id> step <name> <outcome>". step()
    /// and the booking ledger write their own; a body writes it for a step it does itself.
    void logStep(const QString& name, const QString& outcome) const;
    /// Inside a body: a booking ledger that books each method of the split once over all attempts, logging each
    /// method's booking as a step.
    PaymentSplitService::BookingLedger bookingLedger(const QString& stepPrefix = QStringLiteral("book"));

    /// The key of a step of the running operation: `<operation id>:<step>`.
    QString idempotencyKey(const QString& step) const { return keyOf(m_record.operationId, step); }
    static QString keyOf(const QString& operationId, const QString& step);

    /// A refusal the backend answered for certain (a 4xx answer): the refused step wrote nothing. Any other
    /// failure may have reached the backend.
    static bool wasRefused(std::exception_ptr failure);

private:
    backend::SupabaseClient* client() const;
    QString logKind() const;
    std::optional<Record> load(const QString& id) const;
    void save(const Record& record, OperationStepLog::Flush flush = OperationStepLog::Flush::Now) const;
    QCoro::Task<> takeBack(Record record);
    QCoro::Task<bool> execute(Entry entry, bool resumeOnly, Body body);

    QString m_kind;
    backend::SupabaseClient* m_client = nullptr;
    std::optional<QString> m_account;
    Revert m_revert;
    ChangedEntry m_changedEntry = ChangedEntry::TakeBack;
    LogCategory m_logCategory = &lcMoney;
    bool m_running = false;
    QString m_runningStep; // the step whose call is out, named in the failure's line
    Record m_record;
};
