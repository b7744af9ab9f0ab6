/*
 * Signs up one shop in a fresh backend fixture, seeds one known row into each of its tables, and
 * then sends REST calls with that shop's token, as any holder of the token could. One data-driven
 * test sends direct writes that must be refused with a given status and error code, comparing a
 * snapshot of every owned table before and after. A second confirms that the writes the program
 * itself makes still succeed, by finding a stored row with the expected values. Two more tests
 * drive the payment-method increment procedure with idempotency keys: repeats are answered as
 * done, other values under a used key are refused with 409, and ledger rows without fingerprints
 * or left by a revert count as done.
 */
#include "backend_fixture.h"
#include "local_backend/table_schema.h"
#include "test_env.h"

#include <QTest>

using namespace localbackend;

using Headers = QList<QPair<QByteArray, QByteArray>>;
// Registers the header list as a metatype so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Headers)

/// A signed-in shop writing straight to its tables, and reusing idempotency keys, as any caller with its token
/// can: what the program never writes directly is refused, and a refused call leaves every row as it was.
class TstClientWriteRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedWritesLeaveTheBooksUnchanged_data();
    void refusedWritesLeaveTheBooksUnchanged();
    void theProgramsOwnWritesStillPass_data();
    void theProgramsOwnWritesStillPass();
    void keyReusedWithOtherValuesIsRefused();
    void keysWithoutFingerprintStayAnsweredAsDone();

private:
    /// Every row of every table the shop's books live in.
    QJsonObject books() const;
    // Books an amount onto a payment method through the increment procedure, signed in as the
    // shop.
    HttpAnswer book(const QByteArray& body);
    // Current amount of the shop's bank payment method.
    double bankTotal() const;

    // cleanup resets the fixture before this, so the fixture is always torn down while the
    // environment still exists.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<BackendFixture> m_f;
    // Owner id used when ledger rows are inserted straight into the backend.
    QString m_uid;
    // Bearer token sent with every call that is meant to be signed in.
    QString m_token;
};

// Runs before each test function, so each one starts on a fresh fixture with the same seeded rows.
// The rows are inserted straight into the backend, so they bypass the REST rules under test. The
// owner column is spelled the way each table spells it (owner_uid, uid, won_uid, woner_uid).
void TstClientWriteRules::init()
{
    m_env = std::make_unique<TestEnv>();
    m_f = std::make_unique<BackendFixture>();
    // signUp hands back the new account's id and its access token as a pair.
    const auto [uid, token] = m_f->signUp("shop@example.com");
    m_uid = uid;
    m_token = token;
    LocalBackend& b = *m_f->backend;
    // The napa item with stock 10 is the target of the refused stock, price and delete cases.
    b.insertRow("all_client_data",
                { { "owner_uid", uid },
                  { "item_id", "napa" },
                  { "htl", 10 },
                  { "data", QJsonObject { { "ans", "Napa" }, { "dpr", 2 }, { "sfx", 1.5 } } } });
    // Bank starts at 500, which is why one booking of 40 must leave bankTotal at 540.
    b.insertRow(
        "client_payment_method",
        { { "uid", uid }, { "method_key", "bank" }, { "method_name", "Bank" }, { "amount", 500 }, { "count", 3 } });
    b.insertRow("cash_outin", { { "uid", uid }, { "pid", "017" }, { "name", "Rahim" }, { "amount", 100 } });
    b.insertRow("cash_outin_history", { { "uid", uid }, { "pid", "017" }, { "hist_id", "c1" }, { "history", "in" } });
    b.insertRow(
        "customer_due",
        { { "uid", uid }, { "customer", "person" }, { "mobile", "019" }, { "name", "Karim" }, { "amount", 300 } });
    // Supplier due 400 must survive the allowed percent upsert unchanged.
    b.insertRow("cli_company", { { "won_uid", uid }, { "comid", "square" }, { "cname", "Square" }, { "due", 400 } });
    b.insertRow("cli_invoice", { { "won_uid", uid }, { "inv_id", "I1" }, { "item_name", "Purchase" } });
    // Paid total 1000 must survive the allowed employee edit, which does not send slp.
    b.insertRow("employee", { { "uid", uid }, { "emp_id", "018" }, { "emp_name", "Rina" }, { "slp", 1000 } });
    b.insertRow("employee_history", { { "uid", uid }, { "emp_id", "018" }, { "history_id", "e1" } });
    b.insertRow("other_cost", { { "uid", uid }, { "hist_id", "o1" }, { "amount", 20 } });
    b.insertRow("sell_history", { { "woner_uid", uid }, { "memo_id", "M1" }, { "history_id", "h1" }, { "aqn", 1 } });
    b.insertRow("item_amount_history", { { "won_uid", uid }, { "hist_id", "x1" }, { "qty", 1 } });
    b.insertRow("daily_other_record",
                { { "owner_uid", uid }, { "chart", "chartb" }, { "record_date", "2026-01-01" }, { "cnta", 5 } });
    b.insertRow("lfst_item_sell", { { "owner_uid", uid }, { "sell_lfst", "total" }, { "item_id", "napa" } });
}

// Fixture first, then environment, the reverse of the order init built them in.
void TstClientWriteRules::cleanup()
{
    m_f.reset();
    m_env.reset();
}

// Maps each table the schema marks as owned to all of its rows, so one QCOMPARE of two snapshots
// catches any insert, update or delete in those tables.
QJsonObject TstClientWriteRules::books() const
{
    QJsonObject all;
    for (const TableDecl& t : TableSchema::tables()) {
        if (t.isOwned())
            all.insert(t.name, m_f->backend->rows(t.name));
    }
    return all;
}

HttpAnswer TstClientWriteRules::book(const QByteArray& body)
{
    return m_f->send("POST", "/rest/v1/rpc/increment_client_payment_method", body, m_token);
}

// Reads the first bank row, the one init seeded. It holds 500 until something is booked.
double TstClientWriteRules::bankTotal() const
{
    return m_f->backend->rows("client_payment_method", { { "method_key", "bank" } })
        .first()
        .toObject()
        .value("amount")
        .toDouble();
}

// One row per refused write: the request, whether a token is sent, and the expected HTTP status
// and error code.
void TstClientWriteRules::refusedWritesLeaveTheBooksUnchanged_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    const Headers none;
    const Headers merge { { "Prefer", "resolution=merge-duplicates" } };
    // Every case built here is signed in and, unless it says otherwise, expects 403 with code
    // 42501, so each line only spells out what differs.
    const auto row = [&](const char* name, const QByteArray& method, const QByteArray& path, const QByteArray& body,
                         const Headers& headers = {}, int status = 403, const QString& code = "42501") {
        QTest::newRow(name) << method << path << body << headers << true << status << code;
    };
    // Items and stock move only through the item, sale, purchase and write-off procedures.
    row("stock set by hand", "PATCH", "/rest/v1/all_client_data?item_id=eq.napa", R"({"htl":99999})");
    row("item price set by hand", "PATCH", "/rest/v1/all_client_data?item_id=eq.napa", R"({"data":{"dpr":1}})");
    row("item added by hand", "POST", "/rest/v1/all_client_data", R"({"item_id":"fake","htl":5})");
    row("item deleted", "DELETE", "/rest/v1/all_client_data?item_id=eq.napa", {});
    // Payment methods: only the built-in cash row, empty.
    row("invented method", "POST", "/rest/v1/client_payment_method",
        R"({"method_key":"fake","method_name":"Fake","amount":123456})");
    row("cash row with an amount", "POST", "/rest/v1/client_payment_method",
        R"({"method_key":"cash","method_name":"Cash","amount":500,"count":0})");
    row("cash row with a count", "POST", "/rest/v1/client_payment_method",
        R"({"method_key":"cash","method_name":"Cash","amount":0,"count":4})");
    row("cash row under another name", "POST", "/rest/v1/client_payment_method",
        R"({"method_key":"cash","method_name":"Bank","amount":0,"count":0})");
    row("method total set", "PATCH", "/rest/v1/client_payment_method?method_key=eq.bank", R"({"amount":0})");
    // An upsert that would overwrite an existing total, using the merge-duplicates preference, is
    // refused just like the PATCH above it.
    row("method total by upsert", "POST", "/rest/v1/client_payment_method?on_conflict=uid,method_key",
        R"({"method_key":"bank","method_name":"Bank","amount":0,"count":0})", merge);
    row("method deleted", "DELETE", "/rest/v1/client_payment_method?method_key=eq.bank", {});
    // Sales, counters, costs, pay history and write-offs are the procedures' alone.
    row("sale history added", "POST", "/rest/v1/sell_history", R"({"memo_id":"M9","aqn":1})");
    row("sale history changed", "PATCH", "/rest/v1/sell_history?memo_id=eq.M1", R"({"paid":0})");
    row("counter changed", "PATCH", "/rest/v1/daily_other_record?chart=eq.chartb", R"({"cnta":0})");
    row("counter deleted", "DELETE", "/rest/v1/daily_other_record?chart=eq.chartb", {});
    row("item sales added", "POST", "/rest/v1/lfst_item_sell", R"({"sell_lfst":"total","item_id":"x","qty":9})");
    row("other cost added by hand", "POST", "/rest/v1/other_cost", R"({"hist_id":"o9","amount":5})");
    row("pay history added", "POST", "/rest/v1/employee_history", R"({"emp_id":"018","history":"paid"})");
    row("write-off added", "POST", "/rest/v1/item_amount_history", R"({"hist_id":"x9","qty":1})");
    row("key ledger written", "POST", "/rest/v1/applied_step_key", R"({"step_key":"K","state":"applied"})");
    // Customers: added with an opening due, never changed by hand.
    row("customer due set", "PATCH", "/rest/v1/customer_due?mobile=eq.019", R"({"amount":0})");
    row("customer deleted", "DELETE", "/rest/v1/customer_due?mobile=eq.019", {});
    row("negative opening due", "POST", "/rest/v1/customer_due",
        R"({"customer":"person","mobile":"020","name":"X","amount":-50})");
    // A number too large to store is answered 400 with 22003, the SQLSTATE for a numeric value out
    // of range, rather than as a permission error.
    row("opening due past any shop's", "POST", "/rest/v1/customer_due",
        R"({"customer":"person","mobile":"020","name":"X","amount":1e300})", none, 400, "22003");
    row("customer with a history", "POST", "/rest/v1/customer_due",
        R"({"customer":"person","mobile":"020","name":"X","amount":0,"buy_hist":[]})");
    // Suppliers: name and percent only; the due and bought values are the procedures'.
    row("supplier due set", "PATCH", "/rest/v1/cli_company?comid=eq.square", R"({"due":0})");
    row("supplier due by upsert", "POST", "/rest/v1/cli_company?on_conflict=won_uid,comid",
        R"({"comid":"square","cname":"Square","due":0})", merge);
    row("supplier added with a due", "POST", "/rest/v1/cli_company", R"({"comid":"beximco","cname":"B","due":50})");
    row("supplier deleted", "DELETE", "/rest/v1/cli_company?comid=eq.square", {});
    // Cash persons: a new one starts at 0; its balance is the only thing a booking changes.
    row("person born with a balance", "POST", "/rest/v1/cash_outin", R"({"pid":"021","name":"Y","amount":5000})");
    row("person renamed", "PATCH", "/rest/v1/cash_outin?pid=eq.017", R"({"name":"Z"})");
    // The same out-of-range answer applies when a balance is patched, even though patching a
    // balance is otherwise allowed.
    row("balance past any shop's", "PATCH", "/rest/v1/cash_outin?pid=eq.017", R"({"amount":1e300})", none, 400,
        "22003");
    row("person deleted", "DELETE", "/rest/v1/cash_outin?pid=eq.017", {});
    row("cash history changed", "PATCH", "/rest/v1/cash_outin_history?hist_id=eq.c1", R"({"history":"out"})");
    row("cash history deleted", "DELETE", "/rest/v1/cash_outin_history?hist_id=eq.c1", {});
    row("invoice changed", "PATCH", "/rest/v1/cli_invoice?inv_id=eq.I1", R"({"item_name":"x"})");
    // Employees: the paid totals start at 0 and move only through pay records.
    row("paid total set", "PATCH", "/rest/v1/employee?emp_id=eq.018", R"({"slp":0})");
    row("employee born paid", "POST", "/rest/v1/employee", R"({"emp_id":"022","emp_name":"N","slp":5000})");
    row("employee deleted", "DELETE", "/rest/v1/employee?emp_id=eq.018", {});

    // Built outside the lambda because it is the one case sent without a token. An otherwise
    // allowed cash row is then refused with 401.
    QTest::newRow("cash row without signing in")
        << QByteArray("POST") << QByteArray("/rest/v1/client_payment_method")
        << QByteArray(R"({"method_key":"cash","method_name":"Cash","amount":0,"count":0})") << none << false << 401
        << QString("42501");
}

// Snapshots the books, sends the request, then requires the expected status, the expected code,
// and an unchanged snapshot.
void TstClientWriteRules::refusedWritesLeaveTheBooksUnchanged()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(Headers, headers);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QString, code);

    const QJsonObject before = books();
    // Without a sign-in the token is an empty string.
    const HttpAnswer answer = m_f->send(method, path, body, signedIn ? m_token : QString(), headers);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.object().value("code").toString(), code);
    QCOMPARE(books(), before);
}

// One row per write the program makes itself. Each row names the table to search and the values
// that one stored row must hold afterwards.
void TstClientWriteRules::theProgramsOwnWritesStillPass_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QJsonObject>("expected"); // one stored row holds these values afterwards

    QTest::newRow("built-in cash row") << QByteArray("POST") << QByteArray("/rest/v1/client_payment_method")
                                       << QByteArray(
                                              R"({"method_key":"cash","method_name":"Cash","amount":0,"count":0})")
                                       << "client_payment_method"
                                       << QJsonObject { { "method_key", "cash" }, { "amount", 0 } };
    QTest::newRow("customer with an opening due")
        << QByteArray("POST") << QByteArray("/rest/v1/customer_due")
        << QByteArray(R"({"customer":"person","mobile":"020","name":"X","amount":50})") << "customer_due"
        << QJsonObject { { "mobile", "020" }, { "amount", 50 } };
    // The upsert sends percents and updated_at but no due, so the stored row must carry percents
    // 12 while keeping the seeded due of 400.
    QTest::newRow("supplier percent kept, due untouched")
        << QByteArray("POST") << QByteArray("/rest/v1/cli_company?on_conflict=won_uid,comid")
        << QByteArray(R"({"comid":"square","cname":"Square","percents":12,"updated_at":"2026-01-01T10:00:00.000"})")
        << "cli_company" << QJsonObject { { "comid", "square" }, { "percents", 12 }, { "due", 400 } };
    QTest::newRow("cash person") << QByteArray("POST") << QByteArray("/rest/v1/cash_outin")
                                 << QByteArray(R"({"pid":"021","name":"Y","amount":0})") << "cash_outin"
                                 << QJsonObject { { "pid", "021" }, { "amount", 0 } };
    // Patching a cash person's balance is allowed, since that balance is the one thing a booking
    // changes.
    QTest::newRow("cash balance") << QByteArray("PATCH") << QByteArray("/rest/v1/cash_outin?pid=eq.017")
                                  << QByteArray(R"({"amount":60})") << "cash_outin"
                                  << QJsonObject { { "pid", "017" }, { "amount", 60 } };
    QTest::newRow("cash history") << QByteArray("POST") << QByteArray("/rest/v1/cash_outin_history")
                                  << QByteArray(R"({"date":"2026-01-01","pid":"017","hist_id":"c2","history":"x"})")
                                  << "cash_outin_history" << QJsonObject { { "hist_id", "c2" } };
    QTest::newRow("purchase invoice") << QByteArray("POST") << QByteArray("/rest/v1/cli_invoice")
                                      << QByteArray(
                                             R"({"date":"2026-01-01","inv_id":"I2","cname":"S","item_name":"t"})")
                                      << "cli_invoice" << QJsonObject { { "inv_id", "I2" } };
    QTest::newRow("new employee")
        << QByteArray("POST") << QByteArray("/rest/v1/employee")
        << QByteArray(R"({"emp_id":"022","emp_name":"N","mslp":"100","mbnp":"0","mdbc":"0","slp":0,"bnp":0,"dbc":0,)"
                      R"("details":{}})")
        << "employee" << QJsonObject { { "emp_id", "022" }, { "slp", 0 } };
    // Renames the employee and changes its id from 018 to 028. slp is not sent, so it must stay at
    // the seeded 1000.
    QTest::newRow("employee edited")
        << QByteArray("PATCH") << QByteArray("/rest/v1/employee?emp_id=eq.018")
        << QByteArray(R"({"emp_id":"028","emp_name":"Rina B","mslp":"200","mbnp":"0","mdbc":"0","details":{}})")
        << "employee" << QJsonObject { { "emp_id", "028" }, { "emp_name", "Rina B" }, { "slp", 1000 } };
}

// Sends the write, accepts 201 or 204, and then looks for any row in the named table that matches
// every expected value.
void TstClientWriteRules::theProgramsOwnWritesStillPass()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, table);
    QFETCH(QJsonObject, expected);

    Headers headers;
    // Paths with on_conflict get the merge-duplicates preference, so the POST updates the existing
    // row instead of adding a second one.
    if (path.contains("on_conflict="))
        headers.append(qMakePair(QByteArray("Prefer"), QByteArray("resolution=merge-duplicates")));
    const HttpAnswer answer = m_f->send(method, path, body, m_token, headers);
    // On a wrong status, the answer body becomes the failure message.
    QVERIFY2(answer.status == 201 || answer.status == 204, answer.body.constData());
    bool found = false;
    // QJsonObject keeps its keys sorted, so the narrowing filter uses the alphabetically first
    // key. For the cash row that is amount=0, and method_key is then checked in the loop.
    for (const QJsonValue& v : m_f->backend->rows(table, { { expected.begin().key(), expected.begin().value() } })) {
        const QJsonObject row = v.toObject();
        bool all = true;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            all = all && row.value(it.key()).toVariant() == it.value().toVariant();
        found = found || all;
    }
    // On failure, prints the whole table to show what was actually stored.
    QVERIFY2(found, qPrintable(QString::fromUtf8(QJsonDocument(m_f->backend->rows(table)).toJson())));
}

void TstClientWriteRules::keyReusedWithOtherValuesIsRefused()
{
    // The first use of the key books 40: 500 + 40 = 540.
    QCOMPARE(book(R"({"p_method_key":"bank","p_amount":40,"p_idempotency_key":"M-7:payment:bank"})").status, 200);
    QCOMPARE(bankTotal(), 540.0);

    // The same step sent again, its arguments in another order: answered as done, booked once.
    const HttpAnswer again = book(R"({"p_idempotency_key":"M-7:payment:bank","p_amount":40.0,"p_method_key":"bank"})");
    QCOMPARE(again.status, 200);
    QCOMPARE(again.object().value("status").toString(), QString("already_applied"));
    QCOMPARE(bankTotal(), 540.0);

    // The key again with another amount is another request: refused, never silently dropped.
    const QJsonObject before = books();
    // Same key with amount 400 is refused with 409. The message names the key, and nothing in the
    // books moves.
    const HttpAnswer other = book(R"({"p_method_key":"bank","p_amount":400,"p_idempotency_key":"M-7:payment:bank"})");
    QCOMPARE(other.status, 409);
    QCOMPARE(other.object().value("message").toString(),
             QString("idempotency key M-7:payment:bank was already used with other values"));
    QCOMPARE(books(), before);

    // An extra argument counts as another value too.
    QCOMPARE(
        book(R"({"p_method_key":"bank","p_amount":40,"p_note":"x","p_idempotency_key":"M-7:payment:bank"})").status,
        409);
    QCOMPARE(books(), before);
}

// Covers two kinds of ledger row: one inserted directly without a fingerprint, and one left by a
// revert of a key never booked. In both cases a later call under that key is answered as done and
// books nothing.
void TstClientWriteRules::keysWithoutFingerprintStayAnsweredAsDone()
{
    // A ledger row kept before fingerprints were: its step is done, whatever a repeat carries.
    m_f->backend->insertRow("applied_step_key",
                            { { "owner_uid", m_uid },
                              { "step_key", "OLD-1:payment:bank" },
                              { "procedure", "increment_client_payment_method" },
                              { "args", QJsonObject { { "p_amount", 40 } } },
                              { "state", "applied" } });
    // A step taken back before it ever arrived: a late copy applies nothing.
    const HttpAnswer reverted = m_f->post("/rest/v1/rpc/revert_checkout_step",
                                          QJsonObject { { "p_idempotency_key", "LATE-1:payment:bank" } }, m_token);
    QCOMPARE(reverted.object().value("status").toString(), QString("nothing_to_revert"));

    // The late copy makes the key its own (the ledger notes its procedure and values) and books nothing.
    const auto moneyBooks = [this] {
        QJsonObject all = books();
        all.remove("applied_step_key");
        return all;
    };
    const QJsonObject before = moneyBooks();
    // Both keys are sent with amount 75. Each must be answered already_applied with status 200,
    // and the bank total must not move.
    for (const QByteArray key : { QByteArray("OLD-1:payment:bank"), QByteArray("LATE-1:payment:bank") }) {
        const HttpAnswer a = book(R"({"p_method_key":"bank","p_amount":75,"p_idempotency_key":")" + key + "\"}");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.object().value("status").toString(), QString("already_applied"));
    }
    QCOMPARE(moneyBooks(), before);
    // Another amount, or another procedure, under the late step's key is another request: refused.
    QCOMPARE(book(R"({"p_method_key":"bank","p_amount":7500,"p_idempotency_key":"LATE-1:payment:bank"})").status, 409);
    // A different procedure under the same key is refused with 409 too, so the key stays tied to
    // the increment procedure.
    const HttpAnswer collect = m_f->post("/rest/v1/rpc/customer_due_action",
                                         QJsonObject { { "p_mobile", "017" },
                                                       { "p_amount", 5 },
                                                       { "p_action", "collect" },
                                                       { "p_idempotency_key", "LATE-1:payment:bank" } },
                                         m_token);
    QCOMPARE(collect.status, 409);
    QCOMPARE(moneyBooks(), before);
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstClientWriteRules)
#include "tst_client_write_rules.moc"
