/*
 * Tests CheckoutPipeline, which saves a counter memo in four backend steps (sale history, a
 * payment booking per method, item totals, due record), then writes the final memo locally and
 * clears the draft and the reservation. Each test starts a demo shop on a local backend, stores a
 * two-line draft with storeMemo or splitMemo, and runs the pipeline. It then reads backend rows,
 * the backend call log and local tables. Failures are forced by injected errors, delays or held
 * answers, by a removed payment method, or by a procedure replaced outright. The checks show that
 * a retry after any failure changes each total once.
 */
#include "backend/supabase_client.h"
#include "checkout_memo_rows.h"
#include "client_backend_fixture.h"
#include "common/sqlite_db.h"
#include "counter/checkout_pipeline.h"
#include "counter/checkout_rules.h"
#include "counter/checkout_sale.h"
#include "counter/memo_number.h"
#include "counter/memo_price.h"
#include "counter/supabase_counter_backend.h"
#include "counter_test_services.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "mock_clock.h"
#include "platform/preferences.h"
#include "shared/amounts.h"
#include "shared/operation_step_log.h"
#include "task_error.h"
#include "test_env.h"

#include <QtTest>

#include <memory>
#include <optional>

using namespace localbackend;
using namespace checkoutrows;

class TstCheckoutPipeline : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test gets a new demo shop and client, so backend rows and the call log start empty
        // of earlier tests' calls.
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop));
        MemoDB::database().run("DELETE FROM memo_draft");
        // CounterTestServices is given m_client, so it is built only after startDemoShop has
        // filled that pointer in.
        m_counter = std::make_unique<CounterTestServices>(m_client);
        // The customer of the memos below owes their previous due.
        m_backend->insertRow("customer_due",
                             { { "uid", m_shop.uid },
                               { "customer", "person" },
                               { "mobile", "01711" },
                               { "name", "Rahim" },
                               { "amount", 5 } });
    }
    void cleanup()
    {
        // Teardown runs in the reverse order of init: local stores first, then the services, then
        // the shop.
        MemoDB::close();
        FinalMemoDB::close();
        OperationStepLog::close();
        m_counter.reset();
        ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client);
    }

    void completedSaveStoresTheSaleEverywhere()
    {
        const CheckoutMemo memo = storeMemo();
        int startedNew = 0;
        int focused = 0;
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        pipeline.setStartNew([&] { ++startedNew; });
        pipeline.setFocusSearch([&] { ++focused; });
        // An empty taskError means the run finished without an error.
        QCOMPARE(taskError(pipeline.run(memo)), QString());

        // One sale-history row per memo line, both under the reserved number.
        QCOMPARE(m_backend->rows("sell_history", { { "memo_id", "ADMIN-00007" } }).size(), 2);
        const QJsonObject cash
            = m_backend->rows("client_payment_method", { { "method_key", "cash" } }).first().toObject();
        QCOMPARE(cash.value("amount").toDouble(), 60.0);
        QCOMPARE(m_backend->rows("day_item_sell").size(), 2);
        const QJsonArray record = m_backend->rows("customer_due", { { "customer", "record" }, { "mobile", "01711" } });
        QCOMPARE(record.size(), 1);
        const auto saved = FinalMemoDB::getFinalMemoByMemoId(m_shop.uid, "ADMIN-00007");
        QVERIFY(saved);
        // 100 sub total − 10 discount + 5 previous due = 95 payable. Paid 60 leaves a current due
        // of 35.
        QCOMPARE(saved->value("current_due").toDouble(), 35.0);
        QCOMPARE(saved->value("memo_date").toString(), QString("2025-03-04"));
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        // A completed save removes the reservation and the stored paid text.
        QVERIFY(!m_counter->preferences().contains("memo_locked_no"));
        QVERIFY(!m_counter->preferences().contains("memo_draft_paid"));
        // Both callbacks run once, at the end of a completed save.
        QCOMPARE(startedNew, 1);
        QCOMPARE(focused, 1);
        QVERIFY(CheckoutPipeline::unfinishedMemoIds(m_client).isEmpty());
    }

    void saleDayIsTheOneInForceWhenSaveWasPressed_data()
    {
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QDateTime>("clockAt"); // invalid: the real clock
        QTest::addColumn<QString>("sent");
        QTest::newRow("captured date") << "2025-03-04" << QDateTime() << "2025-03-04";
        // Text of spaces only counts as no captured date. The real clock's day is then sent.
        QTest::newRow("none captured: today") << "  " << QDateTime() << QDate::currentDate().toString("yyyy-MM-dd");
        // With a mock clock, the day comes from that clock and not from the system date.
        QTest::newRow("none captured: the given clock's day")
            << "" << QDateTime(QDate(2024, 2, 29), QTime(23, 50)) << "2024-02-29";
    }
    void saleDayIsTheOneInForceWhenSaveWasPressed()
    {
        QFETCH(QString, captured);
        QFETCH(QDateTime, clockAt);
        QFETCH(QString, sent);
        std::optional<MockClock> clock;
        if (clockAt.isValid()) {
            clock.emplace(clockAt);
            // The services keep a pointer to the clock, so the clock lives in an optional that
            // lasts until the test ends.
            m_counter->setClock(&*clock);
        }
        CheckoutMemo memo = storeMemo();
        memo.sellDate = captured;
        // Changed after the cashier pressed save: the next memo's date, not this sale's.
        m_counter->preferences().setString("memo_sell_date", "2019-01-01");
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        QCOMPARE(taskError(pipeline.run(memo)), QString());
        QStringList days;
        // Collects p_today from every item-totals call. Exactly one call is expected, carrying the
        // day in force when save was pressed.
        for (const CallRecord& c : m_backend->callLog())
            if (c.name == "apply_company_itemdaymonthlfst_amount_updates")
                days << c.args.toObject().value("p_today").toString();
        QCOMPARE(days, QStringList { sent });
    }

    void failureAtEachStepKeepsEarlierStepsAndRetryAddsNothingTwice_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("sale history") << "save_sell_history_and_memo";
        QTest::newRow("payment booking") << "increment_client_payment_method";
        QTest::newRow("item totals") << "apply_company_itemdaymonthlfst_amount_updates";
        QTest::newRow("due record") << "save_customer_due_record";
        // The empty name stands for the last stage: the local final-memo write fails after all
        // four backend steps have run.
        QTest::newRow("final memo") << "";
    }
    void failureAtEachStepKeepsEarlierStepsAndRetryAddsNothingTwice()
    {
        QFETCH(QString, failing);
        const QStringList order { "save_sell_history_and_memo", "increment_client_payment_method",
                                  "apply_company_itemdaymonthlfst_amount_updates", "save_customer_due_record" };
        const CheckoutMemo memo = storeMemo();
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        if (failing.isEmpty()) {
            // A memo of this number already in the local history: the local insert is refused.
            FinalMemo other;
            other.uid = m_shop.uid;
            other.memoId = "ADMIN-00007";
            other.items = { QVariantMap { { "history_id", "other" } } };
            FinalMemoDB::saveFinalMemo(other);
        } else {
            m_backend->injectError(failing, "Injected failure");
        }
        const QString error = taskError(pipeline.run(memo));
        QVERIFY(!error.isEmpty());
        // failedAt is the index of the failing step, or 4 when the local write fails. Steps up to
        // and including it ran once and later ones never ran. For example, a failing payment
        // booking gives index 1: sale history and payment ran once, item totals and due record
        // never.
        const qsizetype failedAt = failing.isEmpty() ? order.size() : order.indexOf(failing);
        for (qsizetype k = 0; k < order.size(); ++k)
            QCOMPARE(calls(order[k]), k <= failedAt ? 1 : 0);
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 2); // lines stay
        // The reservation is kept, so the retry saves under the same number.
        QVERIFY(m_counter->preferences().contains("memo_locked_no"));

        m_backend->clearInjections();
        // The memo that blocked the local write is removed, so the retry can store its own.
        if (failing.isEmpty())
            FinalMemoDB::deleteMemo(m_shop.uid, "ADMIN-00007");
        // The same memo is run again after a partial save. Every count still shows one: 2 history
        // rows, 1 cash booking and 1 purchase in the due record.
        QCOMPARE(taskError(pipeline.run(memo)), QString());
        QCOMPARE(m_backend->rows("sell_history").size(), 2);
        QCOMPARE(m_backend->rows("client_payment_method", { { "method_key", "cash" } })
                     .first()
                     .toObject()
                     .value("count")
                     .toDouble(),
                 1.0);
        QCOMPARE(m_backend->rows("day_item_sell").size(), 2);
        QCOMPARE(m_backend->rows("customer_due", { { "customer", "record" }, { "mobile", "01711" } })
                     .first()
                     .toObject()
                     .value("buy_hist")
                     .toArray()
                     .size(),
                 1);
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(m_shop.uid, "ADMIN-00007"));
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
    }

    void lostAnswerOfTheSaleHistoryCountsAsSaved()
    {
        const CheckoutMemo memo = storeMemo();
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        // The backend stored the sale, but the answer never reached the counter (no step recorded).
        const CheckoutSale sale(memo);
        QCOMPARE(taskError(counter.callRpc("save_sell_history_and_memo",
                                           { { "p_items", CheckoutRules::sellHistoryItems(memo) },
                                             { "p_memo_id", "ADMIN-00007" },
                                             { "p_sub_total", sale.subTotal().recordText() },
                                             { "p_disc", sale.discount().recordText() },
                                             { "p_prev_due", sale.previousDue().recordText() },
                                             { "p_payable", sale.payable().recordText() },
                                             { "p_paid", sale.paid().recordText() },
                                             { "p_due", sale.due().recordText() },
                                             { "p_mobile", memo.customerMobile.trimmed() } })),
                 QString());
        QCOMPARE(taskError(pipeline.run(memo)), QString());
        // Two rows, not four: the pipeline counts the sale stored by the earlier call as already
        // saved.
        QCOMPARE(m_backend->rows("sell_history").size(), 2);
    }

    void lostAnswerOfTheNumberReservationSkipsNoNumber()
    {
        // The counter is read before reserving, so the held call's increment can be seen later.
        const double before = QCoro::waitFor(MemoNumber::fetchCounter(m_client, m_shop.uid));
        // The backend takes the next number, but its answer never comes back.
        m_backend->injectAnswerHold("increment_memo_counter", 1500);
        m_client->setDefaultTimeoutMs(300);
        QCOMPARE(QCoro::waitFor(MemoNumber::reserve(m_client, &m_counter->preferences(), m_shop.uid)),
                 std::optional<qint64>());
        // The normal timeout is restored before the next calls, so they wait long enough to
        // finish.
        m_client->setDefaultTimeoutMs(SupabaseClient::kDefaultTimeoutMs);
        m_backend->clearInjections();
        // Waits until the held call has landed and the counter stands at before + 1.
        QVERIFY(QTest::qWaitFor(
            [&] { return QCoro::waitFor(MemoNumber::fetchCounter(m_client, m_shop.uid)) == before + 1; }));
        // Asked again, the same number comes back; the next memo gets the one after it.
        QCOMPARE(QCoro::waitFor(MemoNumber::reserve(m_client, &m_counter->preferences(), m_shop.uid)),
                 std::optional<qint64>(before + 1));
        QCOMPARE(QCoro::waitFor(MemoNumber::reserve(m_client, &m_counter->preferences(), m_shop.uid)),
                 std::optional<qint64>(before + 2));
    }

    void lineSoldDuringTheSaveIsKept()
    {
        const CheckoutMemo memo = storeMemo();
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        // Item totals are delayed by 200 ms, and the timer fires at 50 ms, so the new line is
        // inserted while the save is under way. Only the memo's own lines may be removed.
        m_backend->injectDelay("apply_company_itemdaymonthlfst_amount_updates", 200);
        QTimer::singleShot(50, [] {
            MemoDB::database().run("INSERT INTO memo_draft (history_id, item_id, name, qty, up, tp) "
                                   "VALUES ('late', 'ace', 'Ace', 1, 5, 5)");
        });
        QCOMPARE(taskError(pipeline.run(memo)), QString());
        // Only the line added during the save is left in the draft.
        const auto left = MemoDB::database().query("SELECT history_id FROM memo_draft");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().value("history_id").toString(), QString("late"));
    }

    void changedMemoAfterAFailedStepIsSavedOnce_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("change");
        const QStringList steps { "save_sell_history_and_memo", "increment_client_payment_method",
                                  "apply_company_itemdaymonthlfst_amount_updates", "save_customer_due_record" };
        // Four steps times four changes, plus four card rows below: 20 rows in all.
        for (const QString& step : steps)
            for (const char* change : { "line removed", "line added", "quantity changed", "unchanged" })
                QTest::addRow("%s, %s", qPrintable(step), change) << step << QString::fromLatin1(change);
        // The second method of the split is refused ("Payment method not found"): cash is booked, card is not.
        for (const char* change : { "line removed", "line added", "quantity changed", "unchanged" })
            QTest::addRow("card removed, %s", change) << QString("card") << QString::fromLatin1(change);
    }
    void changedMemoAfterAFailedStepIsSavedOnce()
    {
        QFETCH(QString, failing);
        QFETCH(QString, change);
        // The card method exists before the totals are read, so before.card and before.bookings
        // include it.
        m_backend->insertRow("client_payment_method",
                             { { "uid", m_shop.uid }, { "method_key", "card" }, { "method_name", "Card" } });
        const Totals before = totals();
        storeMemo();
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        // For the card rows, deleting the method makes the second booking of the split fail after
        // cash is booked. Other rows inject an error at the named step.
        if (failing == "card")
            m_backend->store().deleteRows("client_payment_method", { { "uid", m_shop.uid }, { "method_key", "card" } });
        else
            m_backend->injectError(failing, "Injected failure");
        // splitMemo reads the draft that storeMemo has just written.
        QVERIFY(!taskError(pipeline.run(splitMemo())).isEmpty());
        m_backend->clearInjections();
        if (failing == "card")
            m_backend->insertRow("client_payment_method",
                                 { { "uid", m_shop.uid }, { "method_key", "card" }, { "method_name", "Card" } });

        // The memo is put back and changed before the next Save & New, with the sales that change took.
        SqliteDb& db = MemoDB::database();
        // The server is told of the sales each change takes: 3 of a new item, or 3 fewer of the
        // first item (6 down to 3).
        if (change == "line added")
            recordSales(*m_backend, m_shop.uid, { QJsonObject { { "item_id", "ace" }, { "qty", 3 } } });
        else if (change == "quantity changed")
            recordSales(*m_backend, m_shop.uid, { QJsonObject { { "item_id", "napa" }, { "qty", -3 } } });
        if (change == "line removed")
            db.run("DELETE FROM memo_draft WHERE history_id = 'h2'");
        else if (change == "line added")
            db.run("INSERT INTO memo_draft (memo_id, history_id, item_id, name, company, qty, up, sfx, tp, bby, bmp, "
                   "csp, sell_date, created_at) VALUES ('h3', 'h3', 'ace', 'Ace', 'Square', 3, 5, 4, 15, 12, 15, 15, "
                   "'2025-03-04', '2025-03-04T10:20:00')");
        else if (change == "quantity changed")
            db.run("UPDATE memo_draft SET qty = 3, tp = 30, bby = 24, bmp = 30, csp = 30 WHERE history_id = 'h1'");
        // Read after the edits, so the retry saves the changed lines.
        const CheckoutMemo final = splitMemo();
        QCOMPARE(taskError(pipeline.run(final)), QString());

        // Exactly one sale, with exactly the final lines and quantities.
        const QJsonArray history = m_backend->rows("sell_history", { { "memo_id", "ADMIN-00007" } });
        // Stored quantities (aqn) are keyed by history_id and compared with the final lines. A
        // removed line that is still stored, or a doubled quantity, makes the maps differ.
        QMap<QString, double> stored;
        for (const QJsonValue& row : history)
            stored.insert(row.toObject().value("history_id").toString(), row.toObject().value("aqn").toDouble());
        QMap<QString, double> expected;
        for (const MemoLine& l : final.storedLines)
            expected.insert(l.historyId, l.qty);
        QCOMPARE(stored, expected);
        QCOMPARE(m_backend->rows("sell_history").size(), expected.size());
        QCOMPARE(m_backend->rows("day_item_sell").size(), expected.size());

        // Every total changed once, by the final memo's amounts.
        const CheckoutRules::Settled settled = CheckoutRules::settle(final);
        const Totals after = totals();
        // Card always gets 1.7 and cash gets the rest. For an unchanged memo: payable 100 − 10 + 5
        // = 95, paid 75, cash 73.3. Bookings rise by 2, one per method.
        QCOMPARE(after.cash, before.cash + settled.paid - 1.7);
        QCOMPARE(after.card, before.card + 1.7);
        QCOMPARE(after.bookings, before.bookings + 2);
        QCOMPARE(after.memos, before.memos + 1);
        // The charge counted is the sub total less the discount, for example 100 − 10 = 90 when
        // nothing changed.
        QCOMPARE(after.charged, before.charged + Amounts::cleanSale(final.subTotal - final.discountAmount));
        QCOMPARE(after.quantity, before.quantity + totalQuantity(final));
        const QJsonArray record = m_backend->rows("customer_due", { { "customer", "record" }, { "mobile", "01711" } });
        QCOMPARE(record.size(), 1);
        QCOMPARE(record.first().toObject().value("buy_hist").toArray().size(), 1);
        // The single due record holds one purchase, with the due computed by CheckoutRules::settle
        // for the final memo.
        QCOMPARE(record.first().toObject().value("amount").toDouble(), settled.due);

        // No sale stuck: nothing left of the save on this machine.
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(m_shop.uid, "ADMIN-00007"));
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        // No unfinished memo remains for this client.
        QVERIFY(CheckoutPipeline::unfinishedMemoIds(m_client).isEmpty());
    }

    void everyMoneyStepCarriesItsKeyAndARepeatIsDone()
    {
        const CheckoutMemo memo = storeMemo();
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        QCOMPARE(taskError(pipeline.run(memo)), QString());
        // Keyed by procedure name. Each procedure is called once in this run, so no entry is
        // overwritten.
        QMap<QString, QJsonObject> sent;
        for (const CallRecord& c : m_backend->callLog())
            if (c.kind == "rpc")
                sent.insert(c.name, c.args.toObject());
        // One operation id for the whole save, then the step.
        const QString sellKey = sent.value("save_sell_history_and_memo").value("p_idempotency_key").toString();
        // The key has the form "checkout-" + operation id + ":sell_history". Cutting off the
        // suffix leaves the operation id shared by every step.
        QVERIFY2(sellKey.startsWith("checkout-") && sellKey.endsWith(":sell_history"), qPrintable(sellKey));
        const QString operationId = sellKey.chopped(QString(":sell_history").size());
        QCOMPARE(sent.value("increment_client_payment_method").value("p_idempotency_key").toString(),
                 operationId + ":payment:cash");
        QCOMPARE(sent.value("apply_company_itemdaymonthlfst_amount_updates").value("p_idempotency_key").toString(),
                 operationId + ":item_totals");
        QCOMPARE(sent.value("save_customer_due_record").value("p_idempotency_key").toString(),
                 operationId + ":due_record");

        // The same booking sent again (its answer lost) is answered as done and books nothing.
        const double cash = totals().cash;
        // The exact arguments are sent again, key included. The backend answers already_applied,
        // and the cash total is unchanged.
        const QJsonValue again = QCoro::waitFor(
            counter.callRpc("increment_client_payment_method", sent.value("increment_client_payment_method")));
        QCOMPARE(again.toObject().value("status").toString(), QString("already_applied"));
        QCOMPARE(totals().cash, cash);
    }

    void uniqueViolationOfAnotherConstraintIsAFailure()
    {
        const CheckoutMemo memo = storeMemo();
        // The procedure is replaced by one that raises a 409 unique violation (SQL state 23505) on
        // the primary key, not on the memo's key.
        m_backend->registerRpc("save_sell_history_and_memo", [](CallContext&, const QJsonObject&) -> QJsonValue {
            throw Fault(409, "duplicate key value violates unique constraint \"sell_history_pkey\"", "23505",
                        "Key (id)=(1) already exists.");
        });
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        // The backend's message is passed up unchanged. No final memo is stored, the draft keeps
        // both lines and the payment step is never reached.
        QCOMPARE(taskError(pipeline.run(memo)),
                 QString("duplicate key value violates unique constraint \"sell_history_pkey\""));
        QVERIFY(!FinalMemoDB::getFinalMemoByMemoId(m_shop.uid, "ADMIN-00007"));
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 2);
        QVERIFY(calls("increment_client_payment_method") == 0);
        // Only the memo's own key counts as "already saved".
        QVERIFY(CheckoutRules::isMemoAlreadySaved("23505",
                                                  "duplicate key value violates unique constraint "
                                                  "\"sell_history_memo_key\""));
        QVERIFY(!CheckoutRules::isMemoAlreadySaved("23505",
                                                   "duplicate key value violates unique constraint "
                                                   "\"sell_history_pkey\""));
        // The constraint name alone is not enough: without state 23505 the error does not count as
        // a memo already saved.
        QVERIFY(!CheckoutRules::isMemoAlreadySaved("P0001", "sell_history_memo_key"));
    }

    void interruptedSaveIsFinishedAtStartUp()
    {
        const CheckoutMemo memo = storeMemo();
        m_counter->preferences().setString("uid", m_shop.uid);
        m_counter->preferences().setString("username", "admin");
        // The program dies once the local history holds the memo, before the next memo is started: its lines
        // and its reservation are still where the save found them.
        SupabaseCounterBackend counter(m_client);
        CheckoutPipeline pipeline(counter, m_counter->services());
        // A startNew that throws stops the run after the local history write, standing in for the
        // program dying at that point. taskError then gives "killed".
        pipeline.setStartNew([] { throw std::runtime_error("killed"); });
        QCOMPARE(taskError(pipeline.run(memo)), QString("killed"));
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(m_shop.uid, "ADMIN-00007"));
        // The memo stays listed as unfinished until finishInterrupted runs.
        QCOMPARE(CheckoutPipeline::unfinishedMemoIds(m_client), QStringList { "ADMIN-00007" });
        // The lines and reservation are written again, as they were when the save stopped. A line
        // for the next sale is then added.
        storeMemo();
        MemoDB::database().run("INSERT INTO memo_draft (history_id, name) VALUES ('next', 'Ace')");

        // Only the finished memo's lines are removed, so "next" stays. Both lock keys are cleared
        // and nothing is left unfinished.
        CheckoutPipeline::finishInterrupted(m_counter->services());
        const auto left = MemoDB::database().query("SELECT history_id FROM memo_draft");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().value("history_id").toString(), QString("next"));
        QVERIFY(!m_counter->preferences().contains("memo_is_locked"));
        QVERIFY(!m_counter->preferences().contains("memo_locked_no"));
        QVERIFY(CheckoutPipeline::unfinishedMemoIds(m_client).isEmpty());
    }

private:
    // Counts rpc entries of that name in the backend call log; entries of other kinds are ignored.
    int calls(const QString& name) const
    {
        int n = 0;
        for (const CallRecord& c : m_backend->callLog())
            n += c.kind == "rpc" && c.name == name ? 1 : 0;
        return n;
    }

    // A snapshot of the totals the split memo changes. bookings is the sum of the cash and card
    // counts.
    struct Totals
    {
        double cash = 0;
        double card = 0;
        double bookings = 0;
        double memos = 0;
        double charged = 0;
        double quantity = 0;
    };

    // A missing row reads as 0, so a method or chart with no row yet still compares cleanly before
    // and after.
    Totals totals()
    {
        const auto method = [this](const char* key, const char* column) {
            const QJsonArray rows
                = m_backend->rows("client_payment_method", { { "uid", m_shop.uid }, { "method_key", key } });
            return rows.isEmpty() ? 0.0 : rows.first().toObject().value(column).toDouble();
        };
        const auto counter = [this](const char* chart, const char* column) {
            const QJsonArray rows = m_backend->rows(
                "total_other_record", { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", "total" } });
            return rows.isEmpty() ? 0.0 : rows.first().toObject().value(column).toDouble();
        };
        return { method("cash", "amount"),
                 method("card", "amount"),
                 method("cash", "count") + method("card", "count"),
                 counter("chart_counta", "cnth"),
                 counter("charta", "cntc"),
                 counter("sell_items", "cnta") };
    }

    static double totalQuantity(const CheckoutMemo& memo)
    {
        double q = 0;
        for (const MemoLine& l : memo.storedLines)
            q += l.qty;
        return q;
    }

    /// The memo as `memo_draft` now holds it, discount 10 and previous due 5, paid 20 less than the payable,
    /// split over cash and 1.7 by card.
    CheckoutMemo splitMemo()
    {
        CheckoutMemo memo = memoOf({});
        // Each running sum passes through Amounts::cleanSale as it is built. storeMemo adds
        // without it.
        for (const QVariantMap& row : MemoDB::database().query("SELECT * FROM memo_draft ORDER BY id")) {
            memo.lines.append(MemoLine::fromRow(row));
            memo.storedLines.append(MemoLine::fromRow(row));
            memo.subTotal = Amounts::cleanSale(memo.subTotal + row.value("tp").toDouble());
            memo.totalBuy = Amounts::cleanSale(memo.totalBuy + row.value("bby").toDouble());
            memo.totalMrp = Amounts::cleanSale(memo.totalMrp + row.value("bmp").toDouble());
        }
        memo.discountAmount = 10;
        memo.previousDue = 5;
        // Paid is the payable less 20. With both stored lines unchanged, 100 − 10 + 5 − 20 = 75.
        const double paid = Amounts::cleanSale(memo.subTotal - 10 + 5 - 20);
        memo.paidText = Amounts::inputEcho(paid);
        memo.paidAmount = paid;
        memo.customerMobile = "01711";
        memo.customerName = "Rahim";
        // The split is cleaned paid − 1.7 on cash and 1.7 on card, 73.3 and 1.7 for the example
        // above.
        memo.paymentSplit = { { "cash", Amounts::cleanSale(paid - 1.7) }, { "card", 1.7 } };
        return memo;
    }

    /// A memo of two lines (sub total 100, discount 10, previous due 5, paid 60) as the panel leaves it.
    CheckoutMemo storeMemo()
    {
        // Sold at the counter: the server counts the lines as taken by the account's sales.
        recordSales(*m_backend, m_shop.uid,
                    { QJsonObject { { "item_id", "napa" }, { "qty", 6 } },
                      QJsonObject { { "item_id", "seclo" }, { "qty", 4 } } });
        for (const QVariantMap& l : { line("h1", "napa", "Napa", 6, 10, 8), line("h2", "seclo", "Seclo", 4, 10, 7) })
            MemoDB::database().run("INSERT INTO memo_draft (memo_id, history_id, item_id, name, company, qty, up, sfx, "
                                   "tp, bby, bmp, csp, sell_date, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                   { l["memo_id"], l["history_id"], l["item_id"], l["name"], l["company"], l["qty"],
                                     l["up"], l["sfx"], l["tp"], l["bby"], l["bmp"], l["csp"], l["sell_date"],
                                     l["created_at"] });
        // Reservation 7 for admin. The tests expect the memo number ADMIN-00007.
        MemoNumber::saveReservation(m_counter->preferences(), { true, 7 }, m_shop.uid, "admin");
        // The stored paid text, which a completed save is expected to remove.
        m_counter->preferences().setString("memo_draft_paid", "60");
        CheckoutMemo memo = memoOf({});
        for (const QVariantMap& row : MemoDB::database().query("SELECT * FROM memo_draft ORDER BY id")) {
            memo.lines.append(MemoLine::fromRow(row));
            memo.storedLines.append(MemoLine::fromRow(row));
            memo.subTotal += row.value("tp").toDouble();
            memo.totalBuy += row.value("bby").toDouble();
            memo.totalMrp += row.value("bmp").toDouble();
        }
        memo.discountAmount = 10;
        memo.previousDue = 5;
        memo.paidText = "60";
        memo.paidAmount = 60;
        // The mobile is padded with spaces. The backend records use it trimmed, as the lost-answer
        // test sends it.
        memo.customerMobile = " 01711 ";
        memo.customerName = "Rahim";
        // All 60 goes to cash, so a save makes exactly one payment booking.
        memo.paymentSplit = { { "cash", 60 } };
        return memo;
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    // Filled in by startDemoShop in init, and used only until stopDemoShop in cleanup.
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    backend::SupabaseClient* m_client = nullptr;
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCheckoutPipeline)
#include "tst_checkout_pipeline.moc"
