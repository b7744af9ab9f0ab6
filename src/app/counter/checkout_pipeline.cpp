/*
 * Saves a counter memo as a sale through a resumable operation. run captures or reuses an entry
 * for the memo, and saveSteps then runs steps in a fixed order: sale history, payment-method
 * bookings, item totals and the customer due on the backend, then the final memo in the local
 * database, then it clears the open memo and starts a new one. Each named step is skipped once the
 * operation records it done, so a retry after a failure redoes only what is left. applyEntry fills
 * m_today and m_dueRecordTime for the later steps, m_operation is set only while saveSteps runs,
 * and m_running blocks a second run. finishInterrupted completes, at start-up, the saves whose
 * final memo was already written.
 */
#include "counter/checkout_pipeline.h"

#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "counter/checkout_sale.h"
#include "counter/counter_backend.h"
#include "counter/memo_draft_fields.h"
#include "counter/memo_lines.h"
#include "counter/memo_number.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "platform/clock.h"
#include "platform/preferences.h"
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

// Step names are the keys of a record's sent and done sets, so unfinished records stored under an
// old name would not match a renamed step.
const QString kStepSellHistory = QStringLiteral("sell_history");
const QString kStepItemTotals = QStringLiteral("item_totals");
const QString kStepDueRecord = QStringLiteral("due_record");
const QString kFinalMemoNote = QStringLiteral("final_memo");
// One kind shared by run, finishInterrupted and the static queries, so all of them read the same
// records.
const QString kKind = QStringLiteral("checkout");
// Keys of the entry's values: captureEntry writes them and applyEntry reads them back; the
// fingerprint decides whether an earlier entry is reused.
const QString kFingerprint = QStringLiteral("fingerprint");
const QString kDateTime = QStringLiteral("date_time");
const QString kUser = QStringLiteral("user_name");
const QString kToday = QStringLiteral("today");
const QString kDueTime = QStringLiteral("due_record_time");
// Failure text for a sale that carries or leaves a due with no customer mobile to record it
// against.
const QString kDueWithoutMobile
    = QStringLiteral("Must keep record for due. Input mobile number to print and keep record.");

void log(const QString& line)
{
    qCDebug(lcCheckout).noquote() << line;
}

/// Deletes only the lines that were saved: a line sold meanwhile belongs to the next memo.
void deleteSavedLines(const QList<MemoLine>& lines)
{
    if (lines.isEmpty())
        return;
    SqliteDb& db = MemoDB::database();
    // Every delete commits together in one transaction.
    SqliteTransaction tx(db);
    for (const MemoLine& line : lines) {
        // A line without an id binds NULL, and `id = NULL` matches no row in SQL, so such a line
        // deletes nothing.
        const QVariant id = line.id ? QVariant::fromValue<qlonglong>(*line.id) : QVariant();
        db.run(QStringLiteral("DELETE FROM memo_draft WHERE id = ?"), { id });
    }
    tx.commit();
}

// A set of history ids, so line order and repeated ids do not affect the comparison with a final
// memo.
QSet<QString> historyIdsOf(const QList<MemoLine>& lines)
{
    QSet<QString> ids;
    for (const MemoLine& line : lines)
        ids.insert(line.historyId);
    return ids;
}

QSet<QString> historyIdsOfFinalMemo(const QVariantMap& finalMemo)
{
    QSet<QString> ids;
    // Malformed or missing items_json parses to an empty array, which gives an empty set.
    const QJsonArray items
        = QJsonDocument::fromJson(finalMemo.value(QStringLiteral("items_json")).toString().toUtf8()).array();
    for (const QJsonValue& item : items)
        ids.insert(item.toObject().value(QStringLiteral("history_id")).toVariant().toString());
    return ids;
}

} // namespace

CheckoutPipeline::CheckoutPipeline(CounterBackend& backend, CounterServices services)
    : m_backend(backend)
    , m_services(services)
{
}

const QStringList& CheckoutPipeline::openMemoPreferenceKeys()
{
    // Built once on first use: the reservation keys, running mode, sale date and every draft-field
    // key. Removing all of them closes the open memo.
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

bool CheckoutPipeline::dueRecordMayBeApplied(backend::SupabaseClient* client)
{
    // True when any unfinished checkout lists the due-record step as sent, so a customer's due on
    // the backend may already include that sale.
    for (const ResumableOperation::Record& record : ResumableOperation(kKind, client).unfinished())
        if (record.sentSteps.contains(kStepDueRecord))
            return true;
    return false;
}

QStringList CheckoutPipeline::unfinishedMemoIds(backend::SupabaseClient* client)
{
    QStringList ids;
    // Subjects are the trimmed memo numbers that captureEntry stores.
    for (const ResumableOperation::Record& record : ResumableOperation(kKind, client).unfinished())
        ids << record.entry.subject;
    return ids;
}

ResumableOperation::Entry CheckoutPipeline::captureEntry(const std::optional<ResumableOperation::Record>& earlier,
                                                         const CheckoutMemo& memo) const
{
    const QString memoKey = memo.memoIdText.trimmed();
    const CheckoutSale sale(memo);
    const QString fingerprint = CheckoutRules::fingerprint(sale);
    // The same lines and amounts make it the same sale: it goes on with what its first attempt captured, even
    // when another staff user of the account, another day or a restarted program presses Save & New.
    if (earlier && earlier->entry.values.value(kFingerprint).toString() == fingerprint)
        return earlier->entry;
    // The sale date the cashier set wins; a blank date falls back to the injected clock's current
    // day in yyyy-MM-dd.
    QString today = memo.sellDate;
    if (today.trimmed().isEmpty())
        today = m_services.clock->now().date().toString(QStringLiteral("yyyy-MM-dd"));
    ResumableOperation::Entry entry;
    entry.subject = memoKey;
    entry.amounts = memo.paymentSplit;
    // The entry's total is the amount paid, not the payable.
    entry.total = sale.paid().value();
    entry.values
        = QJsonObject { { kFingerprint, fingerprint },
                        { kDateTime, memo.memoDateTime.toString(Qt::ISODateWithMs) },
                        { kUser, memo.userName },
                        { kToday, today },
                        { kDueTime, m_services.clock->now().toString(QStringLiteral("yyyy-MM-dd / hh:mm AP")) } };
    return entry;
}

void CheckoutPipeline::applyEntry(const ResumableOperation::Entry& entry, CheckoutMemo& memo)
{
    // An unparsable or missing time leaves the memo's own time in place.
    const QDateTime when = QDateTime::fromString(entry.values.value(kDateTime).toString(), Qt::ISODateWithMs);
    if (when.isValid())
        memo.memoDateTime = when;
    // A missing or non-string user keeps the memo's user name.
    memo.userName = entry.values.value(kUser).toString(memo.userName);
    // Kept on the pipeline, not in the memo, because the item-totals and due steps read them later
    // in the same run.
    m_today = entry.values.value(kToday).toString();
    m_dueRecordTime = entry.values.value(kDueTime).toString();
}

QCoro::Task<> CheckoutPipeline::run(CheckoutMemo memo)
{
    // The coroutine suspends at each co_await, so a second run can start while one is still in
    // flight; it is refused here.
    if (m_running)
        throw std::runtime_error("A save is already running.");
    m_running = true;
    // Resets m_running however the coroutine ends, by returning or by throwing.
    struct Release
    {
        bool& flag;
        ~Release() { flag = false; }
    } release { m_running };

    // Reset for each run and set only in the catch below, where it records whether the failed sale
    // may already be on the backend.
    m_mayBeStored = false;
    ResumableOperation operation(kKind, m_services.client);
    operation.setLogCategory(&lcCheckout);
    const QString memoKey = memo.memoIdText.trimmed();
    // A step an earlier attempt sent without an answer may be stored whatever this attempt meets.
    const std::optional<ResumableOperation::Record> earlier = operation.pending(memoKey);
    // Taken before this attempt sends anything, so mayBeStored can tell an earlier attempt's
    // unanswered step from this attempt's.
    const bool sentBefore = earlier && !earlier->sentSteps.isEmpty();
    try {
        const ResumableOperation::Entry entry = captureEntry(earlier, memo);
        applyEntry(entry, memo);
        // The body captures the memo by value, with the time and user that applyEntry already set.
        const ResumableOperation::Body body = [this, memo](ResumableOperation& op) { return saveSteps(op, memo); };
        const bool ran = co_await operation.run(entry, body);
        // A false result gets the same message as a save that is already running.
        if (!ran)
            throw std::runtime_error("A save is already running.");
        // Reached only when every step succeeded.
        if (m_focusSearch)
            m_focusSearch();
    } catch (const std::exception&) {
        // The operation has logged the failure with the step it stopped at.
        m_operation = nullptr;
        // Reads the record again after the failure, because steps this attempt sent or finished
        // are now in it.
        m_mayBeStored = mayBeStored(operation.pending(memoKey), sentBefore, std::current_exception());
        throw;
    }
}

bool CheckoutPipeline::mayBeStored(const std::optional<ResumableOperation::Record>& record, bool sentBefore,
                                   std::exception_ptr failure)
{
    // A refusal of the first step leaves no record: nothing was stored.
    if (!record)
        return false;
    // Any step answered as done, or any step sent by an earlier attempt, means data may be on the
    // backend.
    if (!record->doneSteps.isEmpty() || sentBefore)
        return true;
    // A record with nothing done and nothing sent stored nothing.
    if (record->sentSteps.isEmpty())
        return false;
    // Only the step this attempt sent is out, without an answer: stored unless its request never got there.
    try {
        // Rethrows only to test the failure's type; a backend error that never reached the server
        // means nothing was stored.
        std::rethrow_exception(failure);
    } catch (const backend::BackendError& e) {
        return !e.neverReachedServer();
    } catch (...) {
    }
    // Any other failure cannot prove that the request was lost, so the sale counts as possibly
    // stored.
    return true;
}

QCoro::Task<> CheckoutPipeline::saveSteps(ResumableOperation& operation, CheckoutMemo memo)
{
    // Gives the step methods this attempt's operation, through which they read done steps, notes
    // and the booking ledger.
    m_operation = &operation;
    // Read once: every step below works on these figures.
    const CheckoutSale sale(memo);

    // Each step logs its own line, in this order.
    co_await saveSellHistoryAndAmount(sale);
    // Runs even for a memo with no lines; its ledger, not a done step, stops methods from being
    // booked twice.
    co_await updatePaymentMethodStats(memo);
    co_await applyCompanyItemDayMonthLfstAmountUpdates(sale);
    co_await saveCustomerDueAndRecordIfNeeded(sale);
    // The local write comes only after every backend step succeeded, so a failure above leaves the
    // draft lines in place for a retry.
    saveFinalMemoToFinalDb(sale);

    // Still inside the save: a program killed before the save is forgotten finds it at start-up and finishes it.
    handleStartNew(memo);
    m_operation = nullptr;
}

QCoro::Task<> CheckoutPipeline::sendStep(QString procedure, QJsonObject args, QString key)
{
    // Each step sends the key the operation gives it, so the backend can recognise a repeat of a
    // request it already applied.
    args.insert(QStringLiteral("p_idempotency_key"), key);
    co_await m_backend.callRpc(procedure, args);
}

QCoro::Task<> CheckoutPipeline::saveSellHistoryAndAmount(const CheckoutSale& sale)
{
    const CheckoutMemo& memo = sale.memo();
    // An empty memo has nothing to record, and a step already recorded done is not sent again.
    if (memo.lines.isEmpty() || m_operation->current().doneSteps.contains(kStepSellHistory))
        co_return;
    const QJsonArray items = CheckoutRules::sellHistoryItems(sale);
    const QString memoId = memo.memoIdText.trimmed();
    // Sent in dd-MM-yyyy hh:mm AP form, unlike the ISO form the entry keeps.
    const QString dateTime = memo.memoDateTime.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
    // This step sends amounts as record text, while the item-totals and due steps send them as
    // JSON numbers.
    const QString s = sale.subTotal().recordText();
    const QString d = sale.discount().recordText();
    const QString p = sale.previousDue().recordText();
    const QString payable = sale.payable().recordText();
    const QString paid = sale.paid().recordText();
    const QString due = sale.due().recordText();
    const QString mobile = memo.customerMobile.trimmed();
    const QString name = memo.customerName.trimmed();

    const QJsonObject args {
        { QStringLiteral("p_items"), items },
        { QStringLiteral("p_memo_id"), memoId },
        { QStringLiteral("p_adj_date"), QString() },
        { QStringLiteral("p_sub_total"), s },
        { QStringLiteral("p_disc"), d },
        { QStringLiteral("p_prev_due"), p },
        { QStringLiteral("p_payable"), payable },
        { QStringLiteral("p_paid"), paid },
        { QStringLiteral("p_due"), due },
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
        co_await m_backend.callRpc(QStringLiteral("save_sell_history_and_memo"), args);
    } catch (const backend::BackendError& e) {
        // A backend that keeps no idempotency keys refuses the same memo sent again with the memo's own unique
        // key: the answer to an earlier attempt was lost on the way back. Any other refusal, a unique violation
        // of another constraint included, is a failure.
        if (!CheckoutRules::isMemoAlreadySaved(e.code(), e.message()))
            throw;
        log(QStringLiteral("save_sell_history_and_memo: saved by an earlier attempt (") + e.message()
            + QLatin1Char(')'));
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

QCoro::Task<> CheckoutPipeline::applyCompanyItemDayMonthLfstAmountUpdates(const CheckoutSale& sale)
{
    if (sale.memo().lines.isEmpty() || m_operation->current().doneSteps.contains(kStepItemTotals))
        co_return;
    const QJsonArray items = CheckoutRules::itemTotalItems(sale);
    // The rules may produce no rows even when there are lines; then no call is made and the step
    // is not recorded.
    if (items.isEmpty())
        co_return;
    const SaleAmount byp = sale.totalBuy();
    const SaleAmount mrp = sale.totalMrp();
    // The sale after discount: e.g. a subtotal of 500 with a discount of 50 sends 450.
    const SaleAmount csp = sale.subTotal() - sale.discount();
    // The day captured in the entry, not the clock now, so a retry on the next day still books the
    // first attempt's day.
    const QString today = m_today;

    const QJsonObject args { { QStringLiteral("p_items"), items },
                             { QStringLiteral("p_byp"), byp.json() },
                             { QStringLiteral("p_mrp"), mrp.json() },
                             { QStringLiteral("p_csp"), csp.json() },
                             { QStringLiteral("p_today"), today } };
    const std::function<QCoro::Task<>(QString)> send
        = [this, args](QString key) { return sendItemTotals(args, std::move(key)); };
    co_await m_operation->step(kStepItemTotals, send);
}

QCoro::Task<> CheckoutPipeline::sendItemTotals(QJsonObject args, QString key)
{
    args.insert(QStringLiteral("p_idempotency_key"), key);
    co_await m_backend.callRpc(QStringLiteral("apply_company_itemdaymonthlfst_amount_updates"), args);
}

QCoro::Task<> CheckoutPipeline::saveCustomerDueAndRecordIfNeeded(const CheckoutSale& sale)
{
    const CheckoutMemo& memo = sale.memo();
    const QString mobile = memo.customerMobile.trimmed();
    const QString name = memo.customerName.trimmed();
    // A due counts whether carried in or left now: previous 0 with due 20 owes, and so does
    // previous 30 with due 0.
    const bool owes = sale.previousDue().isPositive() || sale.due().isPositive();
    // Checked before the done-step test, so even a resumed save with no mobile fails here.
    if (mobile.isEmpty() && owes)
        throw std::runtime_error(kDueWithoutMobile.toStdString());
    // A sale with no mobile and no due sends no customer record.
    if (mobile.isEmpty() || m_operation->current().doneSteps.contains(kStepDueRecord))
        co_return;
    const QString record = CheckoutRules::customerRecordText(sale);
    // Only a customer who owes gets a due record; a customer with a mobile and no due gets none.
    if (owes) {
        const QJsonObject args { { QStringLiteral("p_mobile"), mobile },
                                 { QStringLiteral("p_customer_name"), name },
                                 { QStringLiteral("p_previous_due"), sale.previousDue().json() },
                                 { QStringLiteral("p_current_due"), sale.due().json() },
                                 { QStringLiteral("p_record_text"), record },
                                 { QStringLiteral("p_perform_by"), memo.userName },
                                 { QStringLiteral("p_record_date_time"), m_dueRecordTime } };
        const std::function<QCoro::Task<>(QString)> send = [this, args](QString key) {
            return sendStep(QStringLiteral("save_customer_due_record"), args, std::move(key));
        };
        co_await m_operation->step(kStepDueRecord, send);
    }
}

void CheckoutPipeline::saveFinalMemoToFinalDb(const CheckoutSale& sale)
{
    const CheckoutMemo& memo = sale.memo();
    if (memo.lines.isEmpty())
        return;
    // The stored draft lines are what gets matched and deleted below, so the save stops without
    // them.
    if (memo.storedLines.isEmpty())
        throw std::runtime_error("No draft memo items found.");
    // The locked number wins and the panel's reservation is the fallback; e.g. no lockedNo and a
    // panel number of 17 formats 17.
    std::optional<qint64> number = memo.lockedNo;
    if (!number)
        number = memo.panelReservedNo;
    if (!number)
        throw std::runtime_error("Memo ID is not locked.");
    // Uses the name that reserved the number, so a number reserved before an account switch keeps
    // its reserver's name.
    const QString memoId
        = MemoNumber::format(memo.numberUserName.isEmpty() ? memo.userName : memo.numberUserName, *number);
    const QString uid = m_backend.ownerUid();
    if (uid.isEmpty())
        throw std::runtime_error("User not logged in.");

    // A note marks this local write because it is not a backend step; when it is already set, a
    // resume goes straight to deleting the lines.
    if (!m_operation->noted(kFinalMemoNote).toBool()) {
        FinalMemo record;
        record.uid = uid;
        record.memoId = memoId;
        record.displayMemoId = memoId;
        record.customerName = memo.customerName.trimmed();
        record.customerMobile = memo.customerMobile.trimmed();
        record.totalPrice = sale.subTotal().value();
        record.discount = sale.discount().value();
        record.previousDue = sale.previousDue().value();
        record.payable = sale.payable().value();
        record.paid = sale.paid().value();
        record.currentDue = sale.due().value();
        record.conditionText = memo.conditionText.trimmed();
        record.shopInfo = memo.shopInfo;
        record.items = CheckoutRules::finalMemoItems(sale, memoId);
        record.memoDate = memo.memoDateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
        try {
            FinalMemoDB::saveFinalMemo(record);
        } catch (const SqliteError&) {
            // Stored by an attempt that was cut off before it could record the step: the same lines make it
            // this memo; anything else is the refused duplicate.
            const auto existing = FinalMemoDB::getFinalMemoByMemoId(uid, memoId);
            // Compares sets of history ids; any difference, or no stored memo, rethrows the
            // original database error.
            if (!existing || historyIdsOfFinalMemo(*existing) != historyIdsOf(memo.storedLines))
                throw;
        }
        // Noted before the draft lines are deleted, so an attempt cut off after this point only
        // has to delete them.
        m_operation->note(kFinalMemoNote, true);
        m_operation->logStep(kFinalMemoNote, QStringLiteral("done"));
    } else {
        m_operation->logStep(kFinalMemoNote, QStringLiteral("already done"));
    }
    // handleStartNew deletes the same lines again, and that second pass finds no rows left to
    // remove.
    deleteSavedLines(memo.storedLines);
}

void CheckoutPipeline::handleStartNew(const CheckoutMemo& memo)
{
    // Clears the open memo's number, running mode, sale date and draft fields, so the next memo
    // starts from nothing.
    m_services.preferences->removeAll(openMemoPreferenceKeys());
    deleteSavedLines(memo.storedLines);
    // The callback runs after the local state is cleared, and the memo notifier is told
    // afterwards.
    if (m_startNew)
        m_startNew();
    m_services.memoNotifier->notify();
}

void CheckoutPipeline::finishInterrupted(const CounterServices& services)
{
    Preferences& prefs = *services.preferences;
    // Static and run without a pipeline, so it reads the signed-in uid and user name straight from
    // preferences.
    const QString uid = prefs.stringOr(QStringLiteral("uid"));
    const QString userName = prefs.stringOr(QStringLiteral("username"));
    bool changed = false;
    ResumableOperation operation(kKind, services.client, uid);
    operation.setLogCategory(&lcCheckout);
    for (const ResumableOperation::Record& record : operation.unfinished()) {
        if (!record.notes.value(kFinalMemoNote).toBool())
            continue; // a save to be retried: its lines and number are still the open memo's
        const QString memoId = record.entry.subject;
        // Without a stored final memo no lines are deleted, but the reservation check and the
        // resume below still run.
        const auto finalMemo = FinalMemoDB::getFinalMemoByMemoId(uid, memoId);
        if (finalMemo) {
            const QSet<QString> saved = historyIdsOfFinalMemo(*finalMemo);
            QList<MemoLine> lines;
            // Only draft rows whose history id is in the written final memo are deleted; lines
            // added after that save stay in the open memo.
            for (const QVariantMap& row :
                 MemoDB::database().query(QStringLiteral("SELECT id, history_id FROM memo_draft ORDER BY id"))) {
                const MemoLine line = MemoLine::fromRow(row);
                if (saved.contains(line.historyId))
                    lines.append(line);
            }
            deleteSavedLines(lines);
            changed = changed || !lines.isEmpty();
        }
        const MemoNumber::Reservation reservation = MemoNumber::loadReservation(prefs, uid, userName);
        // The reservation is cleared only when it still formats to this memo's number; a newer
        // reservation is kept.
        if (reservation.isReserved() && MemoNumber::format(reservation.userName, *reservation.number) == memoId) {
            prefs.removeAll(openMemoPreferenceKeys());
            changed = true;
        }
        log(record.operationId + QStringLiteral(" finished after a restart"));
        // Every backend step is done; resuming with nothing left to do forgets the save.
        const ResumableOperation::Body nothingLeft = [](ResumableOperation&) -> QCoro::Task<> { co_return; };
        // Waits for each resume to finish, so every record is closed before the next one is
        // handled.
        QCoro::waitFor(operation.resume(memoId, nothingLeft));
    }
    if (changed)
        services.memoNotifier->notify();
}
