#pragma once

#include "core/core_export.h"
#include "counter/checkout_memo.h"
#include "counter/checkout_rules.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <qcorotask.h>

#include <functional>

class CounterBackend;

/// Turns a memo taken from the panel into a stored sale: sale history and memo, payment booking, per-item and
/// period totals, the customer's due record, the local final memo, then the next memo. Backend steps run one
/// after another without a transaction; the first failure stops the save and is passed on. Every completed
/// step is recorded durably first (CheckoutStepLog), so a retried save of the same memo skips it.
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

private:
    QCoro::Task<> saveSellHistoryAndAmount(const CheckoutMemo& memo, const CheckoutRules::Settled& settled);
    QCoro::Task<> updatePaymentMethodStats(const CheckoutMemo& memo);
    QCoro::Task<> applyCompanyItemDayMonthLfstAmountUpdates(const CheckoutMemo& memo);
    QCoro::Task<> saveCustomerDueAndRecordIfNeeded(const CheckoutMemo& memo, const CheckoutRules::Settled& settled);
    void saveFinalMemoToFinalDb(const CheckoutMemo& memo, const CheckoutRules::Settled& settled);
    void handleStartNew(const CheckoutMemo& memo);

    bool stepDone(const QString& step) const;
    void markDone(const QString& step);

    CounterBackend& m_backend;
    std::function<void()> m_startNew;
    std::function<void()> m_focusSearch;
    bool m_running = false;
    QString m_memoKey;
    QString m_fingerprint;
};
