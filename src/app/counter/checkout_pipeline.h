#pragma once

#include "core_export.h"
#include "counter/checkout_memo.h"
#include "counter/checkout_rules.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcorotask.h>

#include <functional>

class CounterBackend;

/// Turns a memo taken from the panel into a stored sale: sale history and memo, payment booking, per-item and
/// period totals, the customer's due record, the local final memo, then the next memo. Backend steps run one
/// after another without a transaction; the first failure stops the save and is passed on. Every completed
/// step is recorded durably first (CheckoutStepLog), so a retried save of the same memo skips it, and every
/// backend step carries an idempotency key, so a step whose answer was lost is answered as done when repeated.
/// A memo whose lines or amounts changed after a partial save is a new sale: the old attempt's steps are
/// reverted on the backend first.
class CORVANTA_CORE_EXPORT CheckoutPipeline
{
public:
    explicit CheckoutPipeline(CounterBackend& backend);

    /// The screen's part of starting the next memo (date-time, printed mark, number text); runs after the stores
    /// and preferences were cleared and before the memo signal.
    void setStartNew(std::function<void()> startNew) { m_startNew = std::move(startNew); }
    void setFocusSearch(std::function<void()> focusSearch) { m_focusSearch = std::move(focusSearch); }

    bool isRunning() const { return m_running; }

    /// Completes or throws; a second call while one runs is refused.
    QCoro::Task<> run(CheckoutMemo memo);

    /// Finishes a save that was cut off after its final memo was stored (the program was killed): releases the
    /// memo number and the open memo's preferences when they still belong to it, removes its saved lines from
    /// `memo_draft`, and forgets its steps. Called once at start-up, before the memo panel loads.
    static void finishInterrupted();

    static const QStringList& openMemoPreferenceKeys();

    /// Whether a save that stopped part-way may have written a customer's due record (its step was sent).
    static bool dueRecordMayBeApplied();

    /// The idempotency key of one backend step of a memo's save: the memo number (with the attempt from the
    /// second attempt on), then the step, e.g. "ADMIN-00007:payment:cash" or "ADMIN-00007#2:sell_history".
    static QString idempotencyKey(const QString& memoId, int attempt, const QString& step);

private:
    QCoro::Task<> saveSellHistoryAndAmount(const CheckoutMemo& memo, const CheckoutRules::Settled& settled);
    QCoro::Task<> updatePaymentMethodStats(const CheckoutMemo& memo);
    QCoro::Task<> applyCompanyItemDayMonthLfstAmountUpdates(const CheckoutMemo& memo);
    QCoro::Task<> saveCustomerDueAndRecordIfNeeded(const CheckoutMemo& memo, const CheckoutRules::Settled& settled);
    void saveFinalMemoToFinalDb(const CheckoutMemo& memo, const CheckoutRules::Settled& settled);
    void handleStartNew(const CheckoutMemo& memo);

    /// Reverts what an earlier attempt with other lines may have applied, then starts this attempt.
    QCoro::Task<> beginAttempt();
    QCoro::Task<QJsonValue> callStep(QString step, QString procedure, QJsonObject args);
    bool stepDone(const QString& step) const;
    void markDone(const QString& step);

    CounterBackend& m_backend;
    std::function<void()> m_startNew;
    std::function<void()> m_focusSearch;
    bool m_running = false;
    QString m_memoKey;
    QString m_fingerprint;
    int m_attempt = 1;
};
