#include "counter/checkout_pipeline.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "counter/counter_backend.h"
#include "counter/memo_draft_fields.h"
#include "counter/memo_lines.h"
#include "counter/memo_number.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"
#include "shared/amounts.h"
#include "shared/operation_step_log.h"
#include "shared/payment_split_service.h"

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
const QString kFinalMemoNote = QStringLiteral("final_memo");
const QString kKind = QStringLiteral("checkout");
const QString kFingerprint = QStringLiteral("fingerprint");
const QString kDateTime = QStringLiteral("date_time");
const QString kUser = QStringLiteral("user_name");
const QString kToday = QStringLiteral("today");
const QString kDueTime = QStringLiteral("due_record_time");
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
    for (const ResumableOperation::Record& record : ResumableOperation(kKind).unfinished())
        if (record.sentSteps.contains(kStepDueRecord))
            return true;
    return false;
}

QStringList CheckoutPipeline::unfinishedMemoIds()
{
    QStringList ids;
    for (const ResumableOperation::Record& record : ResumableOperation(kKind).unfinished())
        ids << record.entry.subject;
    return ids;
}

ResumableOperation::Entry CheckoutPipeline::captureEntry(const ResumableOperation& operation,
                                                         const CheckoutMemo& memo) const
{
    const QString memoKey = memo.memoIdText.trimmed();
    const QString fingerprint = CheckoutRules::fingerprint(memo);
    // The same lines and amounts make it the same sale: it goes on with what its first attempt captured, even
    // when another staff user of the account, another day or a restarted program presses Save & New.
    if (const auto earlier = operation.pending(memoKey);
        earlier && earlier->entry.values.value(kFingerprint).toString() == fingerprint)
        return earlier->entry;
    QString today = memo.sellDate;
    if (today.trimmed().isEmpty())
        today = Clock::currentDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    ResumableOperation::Entry entry;
    entry.subject = memoKey;
    entry.amounts = memo.paymentSplit;
    entry.total = CheckoutRules::settle(memo).paid;
    entry.values
        = QJsonObject { { kFingerprint, fingerprint },
                        { kDateTime, memo.memoDateTime.toString(Qt::ISODateWithMs) },
                        { kUser, memo.userName },
                        { kToday, today },
                        { kDueTime, Clock::currentDateTime().toString(QStringLiteral("yyyy-MM-dd / hh:mm AP")) } };
    return entry;
}

void CheckoutPipeline::applyEntry(const ResumableOperation::Entry& entry, CheckoutMemo& memo)
{
    const QDateTime when = QDateTime::fromString(entry.values.value(kDateTime).toString(), Qt::ISODateWithMs);
    if (when.isValid())
        memo.memoDateTime = when;
    memo.userName = entry.values.value(kUser).toString(memo.userName);
    m_today = entry.values.value(kToday).toString();
    m_dueRecordTime = entry.values.value(kDueTime).toString();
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
        ResumableOperation operation(kKind);
        const ResumableOperation::Entry entry = captureEntry(operation, memo);
        applyEntry(entry, memo);
        const ResumableOperation::Body body = [this, memo](ResumableOperation& op) { return saveSteps(op, memo); };
        const bool ran = co_await operation.run(entry, body);
        if (!ran)
            throw std::runtime_error("A save is already running.");
        if (m_focusSearch)
            m_focusSearch();
    } catch (const std::exception&) {
        m_operation = nullptr;
        log(QStringLiteral("================ SAVE ERROR ================"));
        log(FailureText::of(std::current_exception()));
        log(QStringLiteral("============================================"));
        throw;
    }
}

QCoro::Task<> CheckoutPipeline::saveSteps(ResumableOperation& operation, CheckoutMemo memo)
{
    m_operation = &operation;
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

    // Still inside the save: a program killed before the save is forgotten finds it at start-up and finishes it.
    handleStartNew(memo);
    m_operation = nullptr;
}

QCoro::Task<> CheckoutPipeline::sendStep(QString procedure, QJsonObject args, QString key)
{
    args.insert(QStringLiteral("p_idempotency_key"), key);
    co_await m_backend.callRpc(procedure, args);
}

QCoro::Task<> CheckoutPipeline::saveSellHistoryAndAmount(const CheckoutMemo& memo,
                                                         const CheckoutRules::Settled& settled)
{
    if (memo.lines.isEmpty() || m_operation->current().doneSteps.contains(kStepSellHistory))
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
    // Built before the co_await: g++ 12 destroys a temporary argument of an awaited call twice.
    const std::function<QCoro::Task<>(QString)> send
        = [this, args](QString key) { return sendSellHistory(args, std::move(key)); };
    co_await m_operation->step(kStepSellHistory, send);
}

QCoro::Task<> CheckoutPipeline::sendSellHistory(QJsonObject args, QString key)
{
    args.insert(QStringLiteral("p_idempotency_key"), key);
    try {
        const QJsonValue answer = co_await m_backend.callRpc(QStringLiteral("save_sell_history_and_memo"), args);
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
}

QCoro::Task<> CheckoutPipeline::updatePaymentMethodStats(const CheckoutMemo& memo)
{
    // Each method is recorded as booked before the next one is asked for, so a retry books only what is left.
    const PaymentSplitService::BookingLedger ledger = m_operation->bookingLedger(QStringLiteral("payment"));
    co_await PaymentSplitService::book(m_backend.client(), memo.paidText, memo.paidAmount, memo.paymentSplit,
                                       memo.memoDateTime, PaymentSplitService::MoneyIn, &Amounts::cleanSale,
                                       std::nullopt, ledger);
}

QCoro::Task<> CheckoutPipeline::applyCompanyItemDayMonthLfstAmountUpdates(const CheckoutMemo& memo)
{
    if (memo.lines.isEmpty() || m_operation->current().doneSteps.contains(kStepItemTotals))
        co_return;
    const QJsonArray items = CheckoutRules::itemTotalItems(memo);
    if (items.isEmpty())
        co_return;
    const double byp = Amounts::cleanSale(memo.totalBuy);
    const double mrp = Amounts::cleanSale(memo.totalMrp);
    const double csp = Amounts::cleanSale(Amounts::cleanSale(memo.subTotal) - Amounts::cleanSale(memo.discountAmount));
    const QString today = m_today;

    log(QStringLiteral("BYP: ") + Amounts::numberText(byp) + QStringLiteral(" | MRP: ") + Amounts::numberText(mrp)
        + QStringLiteral(" | Payable: ") + Amounts::numberText(csp) + QStringLiteral(" | Date: ") + today);
    const QJsonObject args { { QStringLiteral("p_items"), items },
                             { QStringLiteral("p_byp"), byp },
                             { QStringLiteral("p_mrp"), mrp },
                             { QStringLiteral("p_csp"), csp },
                             { QStringLiteral("p_today"), today } };
    const std::function<QCoro::Task<>(QString)> send
        = [this, args](QString key) { return sendItemTotals(args, std::move(key)); };
    co_await m_operation->step(kStepItemTotals, send);
}

QCoro::Task<> CheckoutPipeline::sendItemTotals(QJsonObject args, QString key)
{
    args.insert(QStringLiteral("p_idempotency_key"), key);
    try {
        const QJsonValue answer
            = co_await m_backend.callRpc(QStringLiteral("apply_company_itemdaymonthlfst_amount_updates"), args);
        log(QStringLiteral("RPC SUCCESS: apply_company_itemdaymonthlfst_amount_updates"));
        log(QStringLiteral("RPC RESULT: ") + ValueText::of(answer));
    } catch (const std::exception&) {
        log(QStringLiteral("RPC FAILED: apply_company_itemdaymonthlfst_amount_updates"));
        log(QStringLiteral("RPC ERROR: ") + FailureText::of(std::current_exception()));
        throw;
    }
}

QCoro::Task<> CheckoutPipeline::saveCustomerDueAndRecordIfNeeded(const CheckoutMemo& memo,
                                                                 const CheckoutRules::Settled& settled)
{
    const QString mobile = memo.customerMobile.trimmed();
    const QString name = memo.customerName.trimmed();
    const double previous = Amounts::cleanSale(memo.previousDue);
    if (mobile.isEmpty() && (previous > 0 || settled.due > 0))
        throw std::runtime_error(kDueWithoutMobile.toStdString());
    if (mobile.isEmpty() || m_operation->current().doneSteps.contains(kStepDueRecord))
        co_return;
    const QString record = CheckoutRules::customerRecordText(memo, settled);
    if (previous > 0 || settled.due > 0) {
        const QJsonObject args { { QStringLiteral("p_mobile"), mobile },
                                 { QStringLiteral("p_customer_name"), name },
                                 { QStringLiteral("p_previous_due"), previous },
                                 { QStringLiteral("p_current_due"), settled.due },
                                 { QStringLiteral("p_record_text"), record },
                                 { QStringLiteral("p_perform_by"), memo.userName },
                                 { QStringLiteral("p_record_date_time"), m_dueRecordTime } };
        const std::function<QCoro::Task<>(QString)> send = [this, args](QString key) {
            return sendStep(QStringLiteral("save_customer_due_record"), args, std::move(key));
        };
        co_await m_operation->step(kStepDueRecord, send);
    }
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
    const QString memoId
        = MemoNumber::format(memo.numberUserName.isEmpty() ? memo.userName : memo.numberUserName, *number);
    const QString uid = m_backend.ownerUid();
    if (uid.isEmpty())
        throw std::runtime_error("User not logged in.");

    if (!m_operation->noted(kFinalMemoNote).toBool()) {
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
        m_operation->note(kFinalMemoNote, true);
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
    MemoNotifier::instance().notify();
}

void CheckoutPipeline::finishInterrupted()
{
    Preferences& prefs = Preferences::instance();
    const QString uid = prefs.stringOr(QStringLiteral("uid"));
    const QString userName = prefs.stringOr(QStringLiteral("username"));
    bool changed = false;
    ResumableOperation operation(kKind, uid);
    for (const ResumableOperation::Record& record : operation.unfinished()) {
        if (!record.notes.value(kFinalMemoNote).toBool())
            continue; // a save to be retried: its lines and number are still the open memo's
        const QString memoId = record.entry.subject;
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
        if (reservation.isReserved() && MemoNumber::format(reservation.userName, *reservation.number) == memoId) {
            prefs.removeAll(openMemoPreferenceKeys());
            changed = true;
        }
        log(QStringLiteral("SAVE FINISHED AFTER RESTART: ") + memoId);
        // Every backend step is done; resuming with nothing left to do forgets the save.
        const ResumableOperation::Body nothingLeft = [](ResumableOperation&) -> QCoro::Task<> { co_return; };
        QCoro::waitFor(operation.resume(memoId, nothingLeft));
    }
    if (changed)
        MemoNotifier::instance().notify();
}
