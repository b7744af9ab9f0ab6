#pragma once

#include "core_export.h"
#include "counter/checkout_memo.h"
#include "counter/checkout_rules.h"
#include "counter/counter_services.h"
#include "shared/resumable_operation.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class CheckoutSale;
class CounterBackend;

/// Turns a memo taken from the panel into a stored sale: sale history and memo, payment booking, per-item and
/// period totals, the customer's due record, the local final memo, then the next memo. Backend steps run one
/// after another without a transaction; the first failure stops the save and is passed on.
///
/// The save is a resumable operation of the signed-in account whose subject is the memo number: what the steps
/// send beyond the memo's lines and amounts (its date-time, sale day, due record time, the user booking it) is
/// captured before the first call, each step is recorded before the next, and a retry of the same sale, by
/// whichever staff user of the account, sends exactly the captured values under the same keys. A memo whose
/// lines or amounts changed after a partial save is another sale: the earlier steps are taken back first.
class CORVANTA_CORE_EXPORT CheckoutPipeline
{
public:
    /// The save is kept under the account signed in on the services' client; its date and sale day come from
    /// their clock and preferences, and the memo signal tells the screen the memo was cleared.
    CheckoutPipeline(CounterBackend& backend, CounterServices services);

    /// The screen's part of starting the next memo (date-time, printed mark, number text); runs after the stores
    /// and preferences were cleared and before the memo signal.
    void setStartNew(std::function<void()> startNew) { m_startNew = std::move(startNew); }
    void setFocusSearch(std::function<void()> focusSearch) { m_focusSearch = std::move(focusSearch); }

    bool isRunning() const { return m_running; }

    /// Completes or throws; a second call while one runs is refused.
    QCoro::Task<> run(CheckoutMemo memo);
    /// After a run that failed: whether the sale may be stored in part on the backend (a step was answered, or
    /// went out without an answer, in this run or an earlier one), for the next Save & New to finish.
    bool mayBeStoredInPart() const { return m_mayBeStored; }

    /// Finishes a save that was cut off after its final memo was stored (the program was killed): releases the
    /// memo number and the open memo's preferences when they still belong to it, removes its saved lines from
    /// `memo_draft`, and forgets the save. Called once at start-up, before the memo panel loads.
    static void finishInterrupted(const CounterServices& services);

    static const QStringList& openMemoPreferenceKeys();

    /// Whether a save that stopped part-way may have written a customer's due record (its step was sent).
    static bool dueRecordMayBeApplied(backend::SupabaseClient* client);
    /// The memo numbers whose save of the account signed in on `client` is unfinished.
    static QStringList unfinishedMemoIds(backend::SupabaseClient* client);

private:
    /// What the retry of a sale sends again: the captured entry of the unfinished save of this memo number
    /// (`earlier`) when it is for the same lines and amounts, otherwise a new one fixed now.
    ResumableOperation::Entry captureEntry(const std::optional<ResumableOperation::Record>& earlier,
                                           const CheckoutMemo& memo) const;
    void applyEntry(const ResumableOperation::Entry& entry, CheckoutMemo& memo);

    QCoro::Task<> saveSteps(ResumableOperation& operation, CheckoutMemo memo);
    QCoro::Task<> saveSellHistoryAndAmount(const CheckoutSale& sale);
    QCoro::Task<> sendSellHistory(QJsonObject args, QString key);
    QCoro::Task<> updatePaymentMethodStats(const CheckoutMemo& memo);
    QCoro::Task<> applyCompanyItemDayMonthLfstAmountUpdates(const CheckoutSale& sale);
    QCoro::Task<> sendItemTotals(QJsonObject args, QString key);
    QCoro::Task<> saveCustomerDueAndRecordIfNeeded(const CheckoutSale& sale);
    QCoro::Task<> sendStep(QString procedure, QJsonObject args, QString key);
    void saveFinalMemoToFinalDb(const CheckoutSale& sale);
    void handleStartNew(const CheckoutMemo& memo);
    static bool mayBeStored(const std::optional<ResumableOperation::Record>& record, bool sentBefore,
                            std::exception_ptr failure);

    CounterBackend& m_backend;
    CounterServices m_services;
    std::function<void()> m_startNew;
    std::function<void()> m_focusSearch;
    bool m_running = false;
    bool m_mayBeStored = false;
    ResumableOperation* m_operation = nullptr;
    QString m_today;
    QString m_dueRecordTime;
};
