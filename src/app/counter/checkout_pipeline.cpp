#include "counter/checkout_pipeline.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "counter/amounts.h"
#include "counter/checkout_step_log.h"
#include "counter/counter_backend.h"
#include "counter/memo_draft_fields.h"
#include "counter/memo_lines.h"
#include "counter/memo_number.h"
#include "counter/payment_split_service.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "db/operation_step_log.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kStepSellHistory = QStringLiteral("sell_history");
const QString kStepItemTotals = QStringLiteral("item_totals");
const QString kStepDueRecord = QStringLiteral("due_record");
const QString kStepFinalMemo = QStringLiteral("final_memo");
const QString kDueWithoutMobile
    = QStringLiteral("Must keep record for due. Input mobile number to print and keep record.");

void log(const QString& line)
{
    qCDebug(lcCheckout).noquote() << line;
}

/// Deletes only the lines that were saved: a line sold meanwhile belongs to the next memo.
void deleteSavedLines(const QList<QVariantMap>& rows)
{
    if (rows.isEmpty())
        return;
    SqliteDb& db = MemoDB::database();
    SqliteTransaction tx(db);
    for (const QVariantMap& row : rows)
        db.run(QStringLiteral("DELETE FROM memo_draft WHERE id = ?"), { row.value(QStringLiteral("id")) });
    tx.commit();
}

QSet<QString> historyIdsOf(const QList<QVariantMap>& rows)
{
    QSet<QString> ids;
    for (const QVariantMap& row : rows)
        ids.insert(row.value(QStringLiteral("history_id")).toString());
    return ids;
}

QSet<QString> historyIdsOfFinalMemo(const QVariantMap& finalMemo)
{
    QSet<QString> ids;
    const QJsonArray items
        = QJsonDocument::fromJson(finalMemo.value(QStringLiteral("items_json")).toString().toUtf8()).array();
    for (const QJsonValue& item : items)
        ids.insert(item.toObject().value(QStringLiteral("history_id")).toVariant().toString());
    return ids;
}

QString paymentStep(const QString& methodKey)
{
    return QStringLiteral("payment:") + methodKey;
}

} // namespace

CheckoutPipeline::CheckoutPipeline(CounterBackend& backend)
    : m_backend(backend)
{
}

const QStringList& CheckoutPipeline::openMemoPreferenceKeys()
{
    static const QStringList keys = [] {
        QStringList k { MemoNumber::kLockedKey,
                        MemoNumber::kNumberKey,
                        MemoNumber::kAccountKey,
                        MemoNumber::kUserKey,
                        QStringLiteral("memo_running_mode"),
                        QStringLiteral("memo_sell_date") };
        k += MemoDraftFields::keys();
        return k;
    }();
    return keys;
}

bool CheckoutPipeline::dueRecordMayBeApplied()
{
    for (const QString& memoId : CheckoutStepLog::memoIds())
        if (CheckoutStepLog::sentSteps(memoId).contains(kStepDueRecord))
            return true;
    return false;
}

bool CheckoutPipeline::stepDone(const QString& step) const
{
    return CheckoutStepLog::isDone(m_memoKey, step);
}

void CheckoutPipeline::markDone(const QString& step)
{
    CheckoutStepLog::markDone(m_memoKey, m_fingerprint, step);
}

QString CheckoutPipeline::idempotencyKey(const QString& memoId, int attempt, const QString& step)
{
    const QString sale = attempt <= 1 ? memoId : memoId + QLatin1Char('#') + QString::number(attempt);
    return sale + QLatin1Char(':') + step;
}

QCoro::Task<QJsonValue> CheckoutPipeline::callStep(QString step, QString procedure, QJsonObject args)
{
    // Noted before the call: whatever happens to the answer, this step may have reached the backend.
    CheckoutStepLog::markSent(m_memoKey, step);
    co_return co_await m_backend.callRpc(procedure,
                                         OperationStepLog::keyedArgs(args, idempotencyKey(m_memoKey, m_attempt, step)));
}

QCoro::Task<> CheckoutPipeline::beginAttempt()
{
    const auto known = CheckoutStepLog::attemptOf(m_memoKey);
    if (!known) {
        m_attempt = 1;
        CheckoutStepLog::startAttempt(m_memoKey, m_attempt, m_fingerprint);
        co_return;
    }
    m_attempt = known->number;
    if (known->fingerprint == m_fingerprint)
        co_return; // a retry of the same sale: completed steps are skipped, repeated ones answered as done
    // The memo changed after a save that stopped part-way: that sale is not this one. Every step it may have
    // applied is taken back on the backend (latest first) before this sale is saved under the same number.
    QStringList sent = CheckoutStepLog::sentSteps(m_memoKey);
    std::reverse(sent.begin(), sent.end());
    for (const QString& step : sent) {
        const QString key = idempotencyKey(m_memoKey, m_attempt, step);
        log(QStringLiteral("SAVE REVERT: ") + key);
        QJsonObject args;
        args.insert(QStringLiteral("p_idempotency_key"), key);
        try {
            const QJsonValue answer = co_await m_backend.callRpc(QStringLiteral("revert_checkout_step"), args);
            log(QStringLiteral("SAVE REVERT OK: ") + key + QStringLiteral(" | result=") + ValueText::of(answer));
        } catch (const std::exception&) {
            log(QStringLiteral("SAVE REVERT FAILED: ") + key);
            throw;
        }
        CheckoutStepLog::forgetSent(m_memoKey, step);
    }
    m_attempt = known->number + 1;
    CheckoutStepLog::startAttempt(m_memoKey, m_attempt, m_fingerprint);
}

QCoro::Task<> CheckoutPipeline::run(CheckoutMemo memo)
{
    if (m_running)
        throw std::runtime_error("A save is already running.");
    m_running = true;
    struct Release
    {
        bool& flag;
        ~Release() { flag = false; }
    } release { m_running };

    try {
        m_memoKey = memo.memoIdText.trimmed();
        m_fingerprint = CheckoutRules::fingerprint(memo);
        co_await beginAttempt();

        const CheckoutRules::Settled settled = CheckoutRules::settle(memo);

        log(QStringLiteral("SAVE STEP 1: save_sell_history_and_amount"));
        co_await saveSellHistoryAndAmount(memo, settled);

        co_await updatePaymentMethodStats(memo);

        co_await applyCompanyItemDayMonthLfstAmountUpdates(memo);
        log(QStringLiteral("SAVE STEP 4 OK"));

        co_await saveCustomerDueAndRecordIfNeeded(memo, settled);
        log(QStringLiteral("SAVE STEP 2 OK"));

        saveFinalMemoToFinalDb(memo, settled);
        log(QStringLiteral("SAVE STEP 7 OK"));
        log(QStringLiteral("SAVE ALL SUCCESS"));

        handleStartNew(memo);
        if (m_focusSearch)
            m_focusSearch();
    } catch (const std::exception&) {
        log(QStringLiteral("================ SAVE ERROR ================"));
        log(FailureText::of(std::current_exception()));
        log(QStringLiteral("============================================"));
        throw;
    }
}

QCoro::Task<> CheckoutPipeline::saveSellHistoryAndAmount(const CheckoutMemo& memo,
                                                         const CheckoutRules::Settled& settled)
{
    if (memo.lines.isEmpty() || stepDone(kStepSellHistory))
        co_return;
    const QJsonArray items = CheckoutRules::sellHistoryItems(memo);
    const QString memoId = memo.memoIdText.trimmed();
    const QString dateTime = memo.memoDateTime.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
    const double s = Amounts::cleanSale(memo.subTotal);
    const double d = Amounts::cleanSale(memo.discountAmount);
    const double p = Amounts::cleanSale(memo.previousDue);
    const QString mobile = memo.customerMobile.trimmed();
    const QString name = memo.customerName.trimmed();

    log(QStringLiteral("========================================"));
    log(QStringLiteral("SAVE SELL HISTORY + MEMO"));
    log(QStringLiteral("MEMO ID: ") + memoId);
    log(QStringLiteral("MEMO DATE/TIME: ") + dateTime);
    log(QStringLiteral("ADJ DATE: "));
    log(QStringLiteral("SUB TOTAL: ") + Amounts::numberText(s));
    log(QStringLiteral("DISCOUNT: ") + Amounts::numberText(d));
    log(QStringLiteral("PREVIOUS DUE: ") + Amounts::numberText(p));
    log(QStringLiteral("PAYABLE: ") + Amounts::numberText(settled.payable));
    log(QStringLiteral("PAID: ") + Amounts::numberText(settled.paid));
    log(QStringLiteral("DUE: ") + Amounts::numberText(settled.due));
    log(QStringLiteral("MOBILE: ") + mobile);
    log(QStringLiteral("CUSTOMER NAME: ") + name);
    log(QStringLiteral("ITEM COUNT: ") + QString::number(items.size()));
    log(QStringLiteral("========================================"));

    const QJsonObject args {
        { QStringLiteral("p_items"), items },
        { QStringLiteral("p_memo_id"), memoId },
        { QStringLiteral("p_adj_date"), QString() },
        { QStringLiteral("p_sub_total"), Amounts::numberText(s) },
        { QStringLiteral("p_disc"), Amounts::numberText(d) },
        { QStringLiteral("p_prev_due"), Amounts::numberText(p) },
        { QStringLiteral("p_payable"), Amounts::numberText(settled.payable) },
        { QStringLiteral("p_paid"), Amounts::numberText(settled.paid) },
        { QStringLiteral("p_due"), Amounts::numberText(settled.due) },
        { QStringLiteral("p_mobile"), mobile },
        { QStringLiteral("p_name"), name },
        { QStringLiteral("p_date_time"), dateTime },
    };
    try {
        const QJsonValue answer
            = co_await callStep(kStepSellHistory, QStringLiteral("save_sell_history_and_memo"), args);
        log(QStringLiteral("RPC SUCCESS: save_sell_history_and_memo"));
        log(QStringLiteral("RPC RESULT: ") + ValueText::of(answer));
    } catch (const backend::BackendError& e) {
        // A backend that keeps no idempotency keys refuses the same memo sent again with the memo's own unique
        // key: the answer to an earlier attempt was lost on the way back. Any other refusal, a unique violation
        // of another constraint included, is a failure.
        if (!CheckoutRules::isMemoAlreadySaved(e.code(), e.message())) {
            log(QStringLiteral("RPC FAILED: save_sell_history_and_memo"));
            log(QStringLiteral("RPC ERROR: ") + e.message());
            throw;
        }
        log(QStringLiteral("RPC SUCCESS: save_sell_history_and_memo"));
        log(QStringLiteral("RPC RESULT: already saved (") + e.message() + QLatin1Char(')'));
    }
    markDone(kStepSellHistory);
}

QCoro::Task<> CheckoutPipeline::updatePaymentMethodStats(const CheckoutMemo& memo)
{
    // Each method is recorded as booked before the next one is asked for, so a retry books only what is left.
    PaymentSplitService::BookingLedger ledger;
    ledger.isBooked = [this](const QString& key) { return stepDone(paymentStep(key)); };
    ledger.markBooked = [this](const QString& key) { markDone(paymentStep(key)); };
    ledger.idempotencyKey = [this](const QString& key) {
        CheckoutStepLog::markSent(m_memoKey, paymentStep(key));
        return idempotencyKey(m_memoKey, m_attempt, paymentStep(key));
    };
    co_await PaymentSplitService::book(memo.paidText, memo.paidAmount, memo.paymentSplit, memo.memoDateTime,
                                       PaymentSplitService::MoneyIn, &Amounts::cleanSale, std::nullopt, ledger);
}

QCoro::Task<> CheckoutPipeline::applyCompanyItemDayMonthLfstAmountUpdates(const CheckoutMemo& memo)
{
    if (memo.lines.isEmpty() || stepDone(kStepItemTotals))
        co_return;
    const QJsonArray items = CheckoutRules::itemTotalItems(memo);
    if (items.isEmpty()) {
        markDone(kStepItemTotals);
        co_return;
    }
    const double byp = Amounts::cleanSale(memo.totalBuy);
    const double mrp = Amounts::cleanSale(memo.totalMrp);
    const double csp = Amounts::cleanSale(Amounts::cleanSale(memo.subTotal) - Amounts::cleanSale(memo.discountAmount));
    QString today = Preferences::instance().stringOr(QStringLiteral("memo_sell_date"));
    if (today.trimmed().isEmpty())
        today = Clock::currentDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));

    log(QStringLiteral("BYP: ") + Amounts::numberText(byp) + QStringLiteral(" | MRP: ") + Amounts::numberText(mrp)
        + QStringLiteral(" | Payable: ") + Amounts::numberText(csp) + QStringLiteral(" | Date: ") + today);
    try {
        const QJsonObject args { { QStringLiteral("p_items"), items },
                                 { QStringLiteral("p_byp"), byp },
                                 { QStringLiteral("p_mrp"), mrp },
                                 { QStringLiteral("p_csp"), csp },
                                 { QStringLiteral("p_today"), today } };
        const QJsonValue answer
            = co_await callStep(kStepItemTotals, QStringLiteral("apply_company_itemdaymonthlfst_amount_updates"), args);
        log(QStringLiteral("RPC SUCCESS: apply_company_itemdaymonthlfst_amount_updates"));
        log(QStringLiteral("RPC RESULT: ") + ValueText::of(answer));
    } catch (const std::exception&) {
        log(QStringLiteral("RPC FAILED: apply_company_itemdaymonthlfst_amount_updates"));
        log(QStringLiteral("RPC ERROR: ") + FailureText::of(std::current_exception()));
        throw;
    }
    markDone(kStepItemTotals);
}

QCoro::Task<> CheckoutPipeline::saveCustomerDueAndRecordIfNeeded(const CheckoutMemo& memo,
                                                                 const CheckoutRules::Settled& settled)
{
    const QString mobile = memo.customerMobile.trimmed();
    const QString name = memo.customerName.trimmed();
    const double previous = Amounts::cleanSale(memo.previousDue);
    if (mobile.isEmpty() && (previous > 0 || settled.due > 0))
        throw std::runtime_error(kDueWithoutMobile.toStdString());
    if (mobile.isEmpty() || stepDone(kStepDueRecord))
        co_return;
    const QString record = CheckoutRules::customerRecordText(memo, settled);
    if (previous > 0 || settled.due > 0) {
        const QJsonObject args { { QStringLiteral("p_mobile"), mobile },
                                 { QStringLiteral("p_customer_name"), name },
                                 { QStringLiteral("p_previous_due"), previous },
                                 { QStringLiteral("p_current_due"), settled.due },
                                 { QStringLiteral("p_record_text"), record },
                                 { QStringLiteral("p_perform_by"), memo.userName },
                                 { QStringLiteral("p_record_date_time"),
                                   Clock::currentDateTime().toString(QStringLiteral("yyyy-MM-dd / hh:mm AP")) } };
        co_await callStep(kStepDueRecord, QStringLiteral("save_customer_due_record"), args);
    }
    markDone(kStepDueRecord);
}

void CheckoutPipeline::saveFinalMemoToFinalDb(const CheckoutMemo& memo, const CheckoutRules::Settled& settled)
{
    if (memo.lines.isEmpty())
        return;
    if (memo.storedRows.isEmpty())
        throw std::runtime_error("No draft memo items found.");
    std::optional<qint64> number = memo.lockedNo;
    if (!number)
        number = memo.panelReservedNo;
    if (!number)
        throw std::runtime_error("Memo ID is not locked.");
    const QString memoId = MemoNumber::format(memo.userName, *number);
    const QString uid = m_backend.ownerUid();
    if (uid.isEmpty())
        throw std::runtime_error("User not logged in.");

    if (!stepDone(kStepFinalMemo)) {
        FinalMemo record;
        record.uid = uid;
        record.memoId = memoId;
        record.displayMemoId = memoId;
        record.customerName = memo.customerName.trimmed();
        record.customerMobile = memo.customerMobile.trimmed();
        record.totalPrice = Amounts::cleanSale(memo.subTotal);
        record.discount = Amounts::cleanSale(memo.discountAmount);
        record.previousDue = Amounts::cleanSale(memo.previousDue);
        record.payable = settled.payable;
        record.paid = settled.paid;
        record.currentDue = settled.due;
        record.conditionText = memo.conditionText.trimmed();
        record.shopInfo = memo.shopInfo;
        record.items = CheckoutRules::finalMemoItems(memo, memoId);
        record.memoDate = memo.memoDateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
        try {
            FinalMemoDB::saveFinalMemo(record);
        } catch (const SqliteError&) {
            // Stored by an attempt that was cut off before it could record the step: the same lines make it
            // this memo; anything else is the refused duplicate.
            const auto existing = FinalMemoDB::getFinalMemoByMemoId(uid, memoId);
            if (!existing || historyIdsOfFinalMemo(*existing) != historyIdsOf(memo.storedRows))
                throw;
        }
        markDone(kStepFinalMemo);
    }
    deleteSavedLines(memo.storedRows);
}

void CheckoutPipeline::handleStartNew(const CheckoutMemo& memo)
{
    Preferences::instance().removeAll(openMemoPreferenceKeys());
    deleteSavedLines(memo.storedRows);
    MemoLines::forgetChangesOfRemovedLines();
    if (m_startNew)
        m_startNew();
    CheckoutStepLog::clear(m_memoKey);
    MemoNotifier::instance().notify();
}

void CheckoutPipeline::finishInterrupted()
{
    Preferences& prefs = Preferences::instance();
    const QString uid = prefs.stringOr(QStringLiteral("uid"));
    const QString userName = prefs.stringOr(QStringLiteral("username"));
    bool changed = false;
    for (const QString& memoId : CheckoutStepLog::memoIds()) {
        if (!CheckoutStepLog::isDone(memoId, kStepFinalMemo))
            continue; // a save to be retried: its lines and number are still the open memo's
        const auto finalMemo = FinalMemoDB::getFinalMemoByMemoId(uid, memoId);
        if (finalMemo) {
            const QSet<QString> saved = historyIdsOfFinalMemo(*finalMemo);
            QList<QVariantMap> lines;
            for (const QVariantMap& row :
                 MemoDB::database().query(QStringLiteral("SELECT id, history_id FROM memo_draft ORDER BY id")))
                if (saved.contains(row.value(QStringLiteral("history_id")).toString()))
                    lines.append(row);
            deleteSavedLines(lines);
            changed = changed || !lines.isEmpty();
        }
        const MemoNumber::Reservation reservation = MemoNumber::loadReservation(uid, userName);
        if (reservation.isReserved() && MemoNumber::format(userName, *reservation.number) == memoId) {
            prefs.removeAll(openMemoPreferenceKeys());
            changed = true;
        }
        log(QStringLiteral("SAVE FINISHED AFTER RESTART: ") + memoId);
        CheckoutStepLog::clear(memoId);
    }
    if (changed)
        MemoNotifier::instance().notify();
}
