/*
 * Drives the local backend's store both through the fixture's HTTP calls and directly through
 * LocalStore, and checks that bad input is refused with a status and a code while the stored rows
 * stay as they were. init builds a fresh environment and fixture before each slot and signs up two
 * accounts whose uids and tokens the tests use; cleanup tears them down in reverse order. Several
 * tests end by reading a row the fixture already holds, to show the server still answers after a
 * refusal. The helpers in the second unnamed namespace find a table's pages in a closed file,
 * overwrite those pages, and digest the data folder, so the damage tests can compare the folder
 * before and after a start.
 */
#include "backend_fixture.h"
#include "message_log_capture.h"
#include "recorded_sales.h"
#include "test_env.h"

#include "common/sqlite_db.h"
#include "local_backend/local_store.h"
#include "local_backend/row_filter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace localbackend;

// The store under callers that try to break it: ids, huge numbers, shared tables, deep filters,
// oversized writes, failing procedures, a data folder of the earlier layout, and a damaged data file.
class TstLocalStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void generatedIdsAndHugeNumbersAreRefused_data();
    void generatedIdsAndHugeNumbersAreRefused();
    void bigIntegersStayExact();
    void sharedTablesAreReadOnlyToClients_data();
    void sharedTablesAreReadOnlyToClients();
    void serverOnlyTablesRefuseEveryClient();
    void serviceKeyWritesSharedTablesAndIsHeard();
    void deepNestingIsRefusedAndTheServerGoesOn_data();
    void deepNestingIsRefusedAndTheServerGoesOn();
    void wideFiltersAnswerCleanly();
    void oversizedWritesAreRefused();
    void quotedColumnsParameterKeepsValues();
    void failingProcedureLeavesNoEffect_data();
    void failingProcedureLeavesNoEffect();
    void eventsWaitForCommit();
    void earlierLayoutIsConverted();
    void unconvertibleFolderIsRefusedByName();
    void damagedFileIsRefusedAtStartAndLeftAsItWas_data();
    void damagedFileIsRefusedAtStartAndLeftAsItWas();
    void damageMetWhileServingIsTheServersFault();
    void callLogKeepsOnlyTheLatestCalls();

private:
    // Builds the arguments of save_sell_history_and_memo: one line per history id with qty 1 and
    // 10 in bmp and csp, and sub total, payable and paid set to 10 times the line count as text,
    // e.g. two ids give "20"; due is "0".
    QJsonObject memoArgs(const QString& memoId, const QStringList& historyIds) const;
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<BackendFixture> m_f;
    // Uids and bearer tokens of the two accounts that init signs up.
    QString m_uidA, m_tokenA, m_uidB, m_tokenB;
};

void TstLocalStore::init()
{
    // Runs before every test slot, so each test starts with a new environment, fixture and two
    // fresh accounts.
    m_env = std::make_unique<TestEnv>();
    m_f = std::make_unique<BackendFixture>();
    std::tie(m_uidA, m_tokenA) = m_f->signUp("a@example.com");
    std::tie(m_uidB, m_tokenB) = m_f->signUp("b@example.com");
}

void TstLocalStore::cleanup()
{
    // The fixture is released before the environment it was built in.
    m_f.reset();
    m_env.reset();
}

QJsonObject TstLocalStore::memoArgs(const QString& memoId, const QStringList& historyIds) const
{
    QJsonArray items;
    const QString total = QString::number(10 * historyIds.size());
    for (const QString& h : historyIds)
        items.append(QJsonObject { { "item_id", "napa" },
                                   { "history_id", h },
                                   { "sell_date", "2025-03-04" },
                                   { "name", "Napa" },
                                   { "company", "Beximco" },
                                   { "date_time", "04-03-2025 10:15 AM" },
                                   { "qty", 1 },
                                   { "bby", 8 },
                                   { "bmp", 10 },
                                   { "csp", 10 },
                                   { "snm", "admin" } });
    return { { "p_items", items },     { "p_memo_id", memoId }, { "p_adj_date", "" },
             { "p_sub_total", total }, { "p_disc", "0" },       { "p_prev_due", "0" },
             { "p_payable", total },   { "p_paid", total },     { "p_due", "0" },
             { "p_mobile", "" },       { "p_name", "" },        { "p_date_time", "04-03-2025 10:15 AM" } };
}

void TstLocalStore::generatedIdsAndHugeNumbersAreRefused_data()
{
    // Each row is a request plus the status and code it must get; an empty code marks an answer
    // that is not an error, so only its status is checked.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // On a table a client may add rows to (purchase invoices), and one it may not change at all (sales history).
    QTest::newRow("explicit id near the top of bigint")
        << QByteArray("POST") << QByteArray("/rest/v1/cli_invoice") << QByteArray(R"({"id":9.2e18,"inv_id":"x"})")
        << 400 << "428C9";
    QTest::newRow("explicit id as text") << QByteArray("POST") << QByteArray("/rest/v1/cli_invoice")
                                         << QByteArray(R"({"id":"9223372036854775807","inv_id":"x"})") << 400
                                         << "428C9";
    QTest::newRow("explicit id in an array insert")
        << QByteArray("POST") << QByteArray("/rest/v1/cli_invoice")
        << QByteArray(R"([{"inv_id":"y"},{"id":5,"inv_id":"x"}])") << 400 << "428C9";
    QTest::newRow("upsert with an id") << QByteArray("POST") << QByteArray("/rest/v1/cli_invoice?on_conflict=id")
                                       << QByteArray(R"({"id":1,"inv_id":"x"})") << 400 << "428C9";
    // Sales history is the sale procedures' alone: a client may not change a row at all.
    QTest::newRow("moving an id") << QByteArray("PATCH") << QByteArray("/rest/v1/sell_history?memo_id=eq.mine")
                                  << QByteArray(R"({"id":99999999999})") << 403 << "42501";
    QTest::newRow("number beyond bigint in a filter is just no match")
        << QByteArray("GET") << QByteArray("/rest/v1/sell_history?id=eq.99999999999999999999999") << QByteArray() << 200
        << QString();
    QTest::newRow("text where a number belongs")
        << QByteArray("POST") << QByteArray("/rest/v1/customer_due")
        << QByteArray(R"({"customer":"person","mobile":"017","amount":"lots"})") << 400 << "22P02";
}

void TstLocalStore::generatedIdsAndHugeNumbersAreRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    // Seeds one sales row for A through the server's own write; the PATCH row targets it by
    // memo_id.
    m_f->backend->insertRow("sell_history", { { "woner_uid", m_uidA }, { "memo_id", "mine" }, { "history_id", "h" } });
    const HttpAnswer a = m_f->send(method, target, body, m_tokenA);
    QVERIFY2(a.status == status, a.body.constData());
    if (!code.isEmpty()) {
        QCOMPARE(a.object().value("code").toString(), code);
        QVERIFY(!a.object().value("message").toString().isEmpty());
    }
    // Nothing moved: another account's next sale saves as usual, with the next id.
    QCOMPARE(m_f->backend->rows("sell_history").size(), 1);
    QVERIFY(m_f->backend->rows("cli_invoice").isEmpty());
    QVERIFY(m_f->backend->rows("customer_due").isEmpty());
    const QJsonObject memo = memoArgs("B-1", { "h1", "h2" });
    recordSales(*m_f->backend, m_uidB, memo.value("p_items").toArray());
    const HttpAnswer sale = m_f->post("/rest/v1/rpc/save_sell_history_and_memo", memo, m_tokenB);
    QVERIFY2(sale.status == 200, sale.body.constData());
    const QJsonArray rows = m_f->backend->rows("sell_history", { { "woner_uid", m_uidB } });
    QCOMPARE(rows.size(), 2);
    // B's two new ids follow one another and stay below 100, so no refused explicit id, such as
    // 9.2e18, moved the id sequence.
    QCOMPARE(rows.at(1).toObject().value("id").toInteger(), rows.at(0).toObject().value("id").toInteger() + 1);
    QVERIFY(rows.at(0).toObject().value("id").toInteger() < 100);
}

void TstLocalStore::bigIntegersStayExact()
{
    // 2^62 + 1 is not a double: it must come back digit for digit.
    const qint64 big = (qint64(1) << 62) + 1;
    m_f->backend->insertRow("sell_history",
                            { { "id", big }, { "woner_uid", m_uidA }, { "memo_id", "m" }, { "history_id", "h" } });
    // The number travels as text in the filter, so this also checks that the filter compares it
    // exactly.
    const HttpAnswer a = m_f->get("/rest/v1/sell_history?select=id&id=eq." + QByteArray::number(big), m_tokenA);
    QCOMPARE(a.status, 200);
    // Checked in the raw body, for the exact digits.
    QVERIFY2(a.body.contains(QByteArray::number(big)), a.body.constData());
    const QJsonObject next = m_f->backend->insertRow(
        "sell_history", { { "woner_uid", m_uidA }, { "memo_id", "m" }, { "history_id", "h2" } });
    // The next generated id continues from the explicit one: 2^62 + 1 is followed by 2^62 + 2.
    QCOMPARE(next.value("id").toInteger(), big + 1);
    // The server's own writes refuse numbers that do not fit, instead of rounding them.
    QVERIFY_THROWS_EXCEPTION(Fault, m_f->backend->insertRow("app_update_control", { { "min_version_code", 1e20 } }));
    QVERIFY_THROWS_EXCEPTION(Fault, m_f->backend->insertRow("app_update_control", { { "min_version_code", 1.5 } }));
}

void TstLocalStore::sharedTablesAreReadOnlyToClients_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("method");
    struct Shared
    {
        const char* table;
        QJsonObject row;
        QByteArray match;
    };
    // QJsonObject keeps its keys sorted, so each seed row is found by its alphabetically first key
    // and forged through its last, e.g. app_name and title for app_update_control; the match
    // filter selects the seeded row.
    const QList<Shared> shared {
        { "app_update_control",
          { { "app_name", "corvanta" }, { "title", "Service suspended - pay at ..." }, { "can_use", false } },
          "app_name=eq.corvanta" },
        { "global_item_dictionary", { { "item_id", "napa" }, { "item_name", "Napa" } }, "item_id=eq.napa" },
        { "control_logusers_duplicate",
          { { "uid", "admin" }, { "username", "data" }, { "name", "online" } },
          "uid=eq.admin" },
    };
    // Three tables times two callers times four methods gives 24 rows, named like
    // "global_item_dictionary anon delete".
    for (const Shared& s : shared) {
        for (const bool signedIn : { false, true }) {
            for (const char* method : { "insert", "update", "upsert", "delete" }) {
                QTest::addRow("%s %s %s", s.table, signedIn ? "authenticated" : "anon", method)
                    << QString(s.table) << s.row << s.match << signedIn << QByteArray(method);
            }
        }
    }
}

void TstLocalStore::sharedTablesAreReadOnlyToClients()
{
    QFETCH(QString, table);
    QFETCH(QJsonObject, row);
    QFETCH(QByteArray, match);
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, method);
    // Seeding (the server's own write) works.
    if (m_f->backend->rows(table, { { row.keys().first(), row.value(row.keys().first()) } }).isEmpty())
        m_f->backend->insertRow(table, row);
    const QJsonArray before = m_f->backend->rows(table);

    // An empty token sends the call as anonymous.
    const QString token = signedIn ? m_tokenA : QString();
    const QByteArray path = "/rest/v1/" + table.toUtf8();
    QJsonObject changed = row;
    changed.insert(row.keys().last(), "forged");
    const QByteArray body = QJsonDocument(changed).toJson(QJsonDocument::Compact);
    HttpAnswer a;
    if (method == "insert")
        a = m_f->send("POST", path, body, token);
    else if (method == "upsert")
        a = m_f->send("POST", path, body, token, { { "Prefer", "resolution=merge-duplicates" } });
    else if (method == "update")
        a = m_f->send("PATCH", path + "?" + match, body, token);
    else
        a = m_f->send("DELETE", path + "?" + match, {}, token);
    // Anonymous callers get 401 and signed-in callers 403, both with the same code, and the
    // table's rows compare equal to before.
    QCOMPARE(a.status, signedIn ? 403 : 401);
    QCOMPARE(a.object().value("code").toString(), QString("42501"));
    QCOMPARE(m_f->backend->rows(table), before);
    // Still readable by every caller.
    const HttpAnswer read = m_f->get(path + "?" + match, token);
    QCOMPARE(read.status, 200);
    QCOMPARE(read.array().size(), 1);
}

void TstLocalStore::serverOnlyTablesRefuseEveryClient()
{
    // A ledger the server keeps for itself: the same table declared with no client rights.
    TableDecl ledger = *TableSchema::find("other_cost");
    // Only this local copy changes its policy; the schema's own other_cost declaration stays as it
    // was, as the last three reads show.
    ledger.policy = TablePolicy::serverOnly();
    LocalStore& store = m_f->backend->store();
    store.insertRow("other_cost", { { "uid", m_uidA }, { "amount", 5 } });
    // Both a user and an anonymous caller must throw, with 403 and 401 respectively and the same
    // code.
    for (const Caller& caller : { Caller::user(m_uidA), Caller::anonymous() }) {
        try {
            store.read(ledger, caller, {}, {});
            QFAIL("a client read a server-only table");
        } catch (const Fault& f) {
            QCOMPARE(f.code, QString("42501"));
            QCOMPARE(f.status, caller.isUser() ? 403 : 401);
        }
    }
    // The service caller passes the policy and sees the one row.
    QCOMPARE(store.read(ledger, Caller::service(), {}, {}).rows.size(), 1);
    // As declared today the owner reads their own row and nobody else's.
    QCOMPARE(store.read(*TableSchema::find("other_cost"), Caller::user(m_uidA), {}, {}).rows.size(), 1);
    QCOMPARE(store.read(*TableSchema::find("other_cost"), Caller::user(m_uidB), {}, {}).rows.size(), 0);
    QCOMPARE(store.read(*TableSchema::find("other_cost"), Caller::anonymous(), {}, {}).rows.size(), 0);
}

void TstLocalStore::serviceKeyWritesSharedTablesAndIsHeard()
{
    // The key in the data folder (readable by its owner only) acts as the server, like the hosted
    // service_role key; its writes reach realtime listeners as any other.
    QFile keyFile(QDir(m_f->dataDir()).filePath("service_key"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // The key file's group and other read bits must both be clear.
    QCOMPARE(keyFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QByteArray key = keyFile.readAll().trimmed();
    // Counts the backend's rowChanged signals, the notifications that realtime listeners get.
    QSignalSpy changes(m_f->backend.get(), &LocalBackend::rowChanged);
    // The key is sent both as the bearer token and in the apikey header.
    const HttpAnswer a = m_f->send("POST", "/rest/v1/app_update_control", R"({"app_name":"corvanta","can_use":false})",
                                   QString::fromLatin1(key), { { "apikey", key } });
    QVERIFY2(a.status == 201, a.body.constData());
    // Exactly one notification, for the one inserted row.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(m_f->backend->rows("app_update_control").size(), 1);
    // Another account's rows are the server's to read, too.
    m_f->backend->insertRow("other_cost", { { "uid", m_uidA }, { "amount", 5 } });
    QCOMPARE(m_f->get("/rest/v1/other_cost", QString::fromLatin1(key)).array().size(), 1);
}

void TstLocalStore::deepNestingIsRefusedAndTheServerGoesOn_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("status");
    // 32 levels are answered and 33 are refused; 15000 levels must be refused while the server
    // goes on serving.
    QTest::newRow("32 levels") << 32 << 200;
    QTest::newRow("33 levels") << 33 << 400;
    QTest::newRow("15000 levels") << 15000 << 400;
}

void TstLocalStore::wideFiltersAnswerCleanly()
{
    // Thousands of alternatives at one level, on every verb: answered, or refused as a bad request,
    // never a server error.
    QByteArray terms;
    // Builds item_id.eq.i0,item_id.eq.i1,... up to i2999 as a single or= list.
    for (int i = 0; i < 3000; ++i)
        terms += (i ? "," : "") + QByteArray("item_id.eq.i") + QByteArray::number(i);
    for (const QByteArray method : { "GET", "PATCH", "DELETE" }) {
        const HttpAnswer a = m_f->send(method, "/rest/v1/all_client_data?or=(" + terms + ")",
                                       method == "PATCH" ? QByteArray(R"({"htl":1})") : QByteArray(), m_tokenA);
        // Any status below 300 or any 4xx passes; 3xx and 5xx answers fail.
        QVERIFY2(a.status < 300 || (a.status >= 400 && a.status < 500), a.body.constData());
    }
    // A later read still succeeds, so the server survived the wide filters.
    QCOMPARE(m_f->get("/rest/v1/control_logusers_duplicate?uid=eq.admin").array().size(), 1);
}

void TstLocalStore::deepNestingIsRefusedAndTheServerGoesOn()
{
    QFETCH(int, depth);
    QFETCH(int, status);
    // or=(or(or(...(item_id.eq.x)...))): 15,000 levels make a 60 KB query.
    const QByteArray tree
        = "or=(" + QByteArray("or(").repeated(depth - 1) + "item_id.eq.x" + QByteArray(")").repeated(depth - 1) + ")";
    const HttpAnswer a = m_f->get("/rest/v1/all_client_data?" + tree);
    // Depths below 1000 must get the exact status and, when refused, the parse code PGRST100.
    if (depth < 1000) {
        QCOMPARE(a.status, status);
        if (status == 400)
            QCOMPARE(a.object().value("code").toString(), QString("PGRST100"));
    } else {
        QVERIFY2(a.status >= 400 && a.status < 500, a.body.constData()); // refused as too deep or too long
    }
    // The server still answers after the deep query.
    QCOMPARE(m_f->get("/rest/v1/control_logusers_duplicate?uid=eq.admin").array().size(), 1);
}

void TstLocalStore::oversizedWritesAreRefused()
{
    // Builds n distinct rows for cash_outin_history, numbered from 0.
    const auto entries = [](int n) {
        QJsonArray rows;
        for (int i = 0; i < n; ++i)
            rows.append(QJsonObject { { "hist_id", QString::number(i) }, { "history", QString::number(i) } });
        return rows;
    };
    // One row past LocalStore::kMaxRowsPerWrite is refused as a whole, with 413 and a message
    // containing 1000, and no row is stored.
    const HttpAnswer tooMany
        = m_f->post("/rest/v1/cash_outin_history", entries(LocalStore::kMaxRowsPerWrite + 1), m_tokenA);
    QCOMPARE(tooMany.status, 413);
    QVERIFY(tooMany.object().value("message").toString().contains("1000"));
    QCOMPARE(m_f->backend->rows("cash_outin_history").size(), 0);
    // Exactly the limit is accepted in full.
    QCOMPARE(m_f->post("/rest/v1/cash_outin_history", entries(LocalStore::kMaxRowsPerWrite), m_tokenA).status, 201);
    QCOMPARE(m_f->backend->rows("cash_outin_history").size(), LocalStore::kMaxRowsPerWrite);
    // A duplicate in the middle of an array stores none of it.
    const HttpAnswer dup = m_f->post("/rest/v1/cash_outin",
                                     QJsonArray { QJsonObject { { "pid", "cash" } }, QJsonObject { { "pid", "bank" } },
                                                  QJsonObject { { "pid", "cash" } } },
                                     m_tokenA);
    // The third row repeats the first pid, so the insert fails with 409 and the first two rows are
    // undone as well.
    QCOMPARE(dup.status, 409);
    QCOMPARE(dup.object().value("code").toString(), QString("23505"));
    QCOMPARE(m_f->backend->rows("cash_outin").size(), 0);
}

void TstLocalStore::quotedColumnsParameterKeepsValues()
{
    // As the hosted JavaScript client sends an array insert.
    const HttpAnswer a = m_f->send("POST", "/rest/v1/cash_outin?columns=" + BackendFixture::enc("\"pid\",\"name\""),
                                   R"([{"pid":"cash","name":"Cash"},{"pid":"bank","name":"Bank"}])", m_tokenA,
                                   { { "Prefer", "return=representation" } });
    QVERIFY2(a.status == 201, a.body.constData());
    QCOMPARE(a.array().size(), 2);
    QCOMPARE(a.array().at(1).toObject().value("name").toString(), QString("Bank"));
    // The second row carries A's uid although the body gave none, so the server fills it in for
    // the caller.
    QCOMPARE(a.array().at(1).toObject().value("uid").toString(), m_uidA);
    // A column named in columns= that the table lacks is refused with 400.
    const HttpAnswer unknown = m_f->send("POST", "/rest/v1/cash_outin?columns=" + BackendFixture::enc("\"nope\""),
                                         R"([{"pid":"x"}])", m_tokenA);
    QCOMPARE(unknown.status, 400);
    QCOMPARE(unknown.object().value("code").toString(), QString("PGRST204"));
}

void TstLocalStore::failingProcedureLeavesNoEffect_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::newRow("second line repeats the first") << "save_sell_history_and_memo";
    QTest::newRow("handler throws a fault") << "test_write_then_fault";
    QTest::newRow("handler throws an exception") << "test_write_then_throw";
}

void TstLocalStore::failingProcedureLeavesNoEffect()
{
    QFETCH(QString, procedure);
    // Registers two procedures that write through ctx.store and ctx.backend and then fail, one
    // with a Fault and one with a plain exception, to show that the call's transaction undoes
    // every write either way.
    m_f->backend->registerRpc("test_write_then_fault", [](CallContext& ctx, const QJsonObject&) -> QJsonValue {
        ctx.store->insertRow("other_cost", { { "uid", ctx.uid }, { "amount", 1 } });
        ctx.backend->insertRow("sell_history",
                               { { "woner_uid", ctx.uid }, { "memo_id", "half" }, { "history_id", "1" } });
        throw Fault(400, "stopped half way");
    });
    m_f->backend->registerRpc("test_write_then_throw", [](CallContext& ctx, const QJsonObject&) -> QJsonValue {
        ctx.store->insertRow("other_cost", { { "uid", ctx.uid }, { "amount", 1 } });
        ctx.store->updateRows("other_cost", { { "uid", ctx.uid } }, { { "amount", 2 } });
        throw std::runtime_error("disk on fire");
    });
    const QJsonObject args
        = procedure == "save_sell_history_and_memo" ? memoArgs("M-1", { "h1", "h1" }) : QJsonObject();
    // What the sales took covers both lines, so the save gets as far as writing them.
    recordSales(*m_f->backend, m_uidA, args.value("p_items").toArray());
    // No rowChanged may fire, since changes are announced only on commit.
    QSignalSpy changes(m_f->backend.get(), &LocalBackend::rowChanged);
    const HttpAnswer a = m_f->post("/rest/v1/rpc/" + procedure.toUtf8(), args, m_tokenA);
    QVERIFY2(a.status >= 400, a.body.constData());
    QVERIFY(a.object().contains("message"));
    QCOMPARE(m_f->backend->rows("sell_history").size(), 0);
    QCOMPARE(m_f->backend->rows("other_cost").size(), 0);
    QCOMPARE(changes.size(), 0);
    // The next call is its own transaction and succeeds.
    const QJsonObject next = memoArgs("M-2", { "h1", "h2" });
    // Only the test procedures reach this point without recorded sales, so they record the next
    // save's lines here.
    if (args.isEmpty())
        recordSales(*m_f->backend, m_uidA, next.value("p_items").toArray());
    QCOMPARE(m_f->post("/rest/v1/rpc/save_sell_history_and_memo", next, m_tokenA).status, 200);
    // After the successful save, open_sale_qty is empty and both lines are in sell_history.
    QCOMPARE(m_f->backend->rows("open_sale_qty").size(), 0);
    QCOMPARE(m_f->backend->rows("sell_history").size(), 2);
}

void TstLocalStore::eventsWaitForCommit()
{
    LocalStore& store = m_f->backend->store();
    QSignalSpy changes(&store, &LocalStore::rowChanged);
    {
        // An outer transaction with an inner one nested in it; the inner one ends without commit,
        // which undoes only its own insert.
        LocalStore::Transaction tx(store);
        store.insertRow("other_cost", { { "uid", m_uidA }, { "amount", 1 } });
        {
            LocalStore::Transaction inner(store);
            store.insertRow("other_cost", { { "uid", m_uidA }, { "amount", 2 } });
            // left without commit: only this part is undone
        }
        // Nothing is announced before the outer commit.
        QCOMPARE(changes.size(), 0);
        tx.commit();
    }
    // One event, for the kept row with amount 1; the undone amount 2 is never announced.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(2).toJsonObject().value("amount"), QJsonValue(1));
    QCOMPARE(store.select("other_cost").size(), 1);
}

void TstLocalStore::earlierLayoutIsConverted()
{
    QTemporaryDir dir;
    {
        SqliteDb db(QDir(dir.path()).filePath("backend.sqlite"));
        // Builds a file in the earlier layout: a single table_rows table holding every row as JSON
        // text tagged with its table name.
        db.exec("CREATE TABLE table_rows (rid INTEGER PRIMARY KEY, tbl TEXT NOT NULL, body TEXT NOT NULL)");
        // The rows carry what conversion must handle: an id written as 3.0, aqn given as the text
        // "1.5", a nested data object, and a table that no longer exists.
        const QList<QPair<QString, QByteArray>> rows {
            { "sell_history",
              R"({"id":3.0,"woner_uid":"u1","memo_id":"M1","history_id":"h1","aqn":2,"created_at":"2025-01-02T03:04:05+00:00"})" },
            { "sell_history", R"({"id":7,"woner_uid":"u1","memo_id":"M1","history_id":"h2","aqn":"1.5"})" },
            { "all_client_data", R"({"owner_uid":"u1","item_id":"napa","htl":4,"data":{"isr":"napa","dpr":2.5}})" },
            { "retired_table", R"({"x":1})" },
        };
        for (const auto& [table, body] : rows)
            db.run("INSERT INTO table_rows (tbl, body) VALUES (?, ?)", { table, QString::fromUtf8(body) });
    }
    // Starts twice on the same folder: the first start converts, and the second must find the
    // converted data and not convert again.
    for (int start = 0; start < 2; ++start) {
        BackendFixture f(0, dir.path());
        const QJsonArray sales = f.backend->rows("sell_history", { { "memo_id", "M1" } });
        QCOMPARE(sales.size(), 2);
        QCOMPARE(sales.at(0).toObject().value("id").toInteger(), 3);
        // The text "1.5" comes back as the number 1.5.
        QCOMPARE(sales.at(1).toObject().value("aqn"), QJsonValue(1.5));
        QCOMPARE(sales.at(0).toObject().value("created_at").toString(), QString("2025-01-02T03:04:05+00:00"));
        QCOMPARE(f.backend->rows("all_client_data").at(0).toObject().value("data").toObject().value("dpr"),
                 QJsonValue(2.5));
        // Serial ids go on after the largest converted one.
        QVERIFY(f.backend
                    ->insertRow(
                        "sell_history",
                        { { "woner_uid", "u1" }, { "memo_id", "M2" }, { "history_id", "h" + QString::number(start) } })
                    .value("id")
                    .toInteger()
                > 7);
    }
    SqliteDb db(QDir(dir.path()).filePath("backend.sqlite"));
    // The old table no longer exists under its name; its 4 rows, the retired table's row among
    // them, remain in table_rows_converted.
    QVERIFY(!db.tableExists("table_rows"));
    QCOMPARE(db.scalar("SELECT count(*) FROM table_rows_converted").toInt(), 4); // kept as it was
}

void TstLocalStore::unconvertibleFolderIsRefusedByName()
{
    QTemporaryDir dir;
    {
        SqliteDb db(QDir(dir.path()).filePath("backend.sqlite"));
        db.exec("CREATE TABLE table_rows (rid INTEGER PRIMARY KEY, tbl TEXT NOT NULL, body TEXT NOT NULL)");
        // Two identical rows for the same uid and method_key, which conversion refuses as a
        // duplicate key.
        db.run("INSERT INTO table_rows (tbl, body) VALUES ('client_payment_method', ?)",
               { R"({"uid":"u1","method_key":"cash"})" });
        db.run("INSERT INTO table_rows (tbl, body) VALUES ('client_payment_method', ?)",
               { R"({"uid":"u1","method_key":"cash"})" });
    }
    LocalBackend::Options options;
    options.dataDir = dir.path();
    LocalBackend backend(options);
    QString error;
    QVERIFY(!backend.start(&error));
    // The error names the folder and the duplicate key, and the old table still holds both rows.
    QVERIFY2(error.contains(dir.path()) && error.contains("duplicate key"), qPrintable(error));
    SqliteDb db(QDir(dir.path()).filePath("backend.sqlite"));
    QCOMPARE(db.scalar("SELECT count(*) FROM table_rows").toInt(), 2);
}

namespace {

// The b-tree pages of a table (its rows, not its indexes) in a closed data file, 1-based.
QList<int> pagesOf(const QString& file, const QString& table)
{
    SqliteDb db(file);
    QList<int> pages;
    // Reads SQLite's dbstat virtual table, with pages in ascending order.
    for (const QVariantMap& row : db.query("SELECT pageno FROM dbstat WHERE name = ? ORDER BY pageno", { table }))
        pages.append(row.value("pageno").toInt());
    return pages;
}

// Writes bytes no page starts with over whole pages, as a failing disk or a stray write would.
void damagePages(const QString& file, const QList<int>& pages)
{
    // Assumes 4096-byte pages: page n starts at (n - 1) * 4096, e.g. page 1 at offset 0 and page 3
    // at 8192.
    constexpr int kPageSize = 4096;
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    for (int page : pages) {
        QVERIFY(f.seek(qint64(page - 1) * kPageSize));
        QCOMPARE(f.write(QByteArray(kPageSize, char(0xA5))), kPageSize);
    }
}

QByteArray folderDigest(const QString& dir)
{
    // Hashes each name followed by its file's bytes, or the name alone when the file is absent, so
    // the digest changes if the log appears, vanishes or changes.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : { "backend.sqlite", "backend.sqlite-wal" }) {
        QFile f(QDir(dir).filePath(name));
        hash.addData(name.toUtf8());
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result();
}

} // namespace

void TstLocalStore::damagedFileIsRefusedAtStartAndLeftAsItWas_data()
{
    // An empty name stands for the file's first page rather than a page of a table.
    QTest::addColumn<QString>("damaged");
    QTest::newRow("a page of the items") << "all_client_data";
    QTest::newRow("the file's first page") << "";
}

void TstLocalStore::damagedFileIsRefusedAtStartAndLeftAsItWas()
{
    QFETCH(QString, damaged);
    BackendFixture f;
    f.backend->seedDemo();
    // Closes the backend so the file is closed before its pages are overwritten.
    f.backend.reset();
    const QString file = QDir(f.dataDir()).filePath("backend.sqlite");
    // For a table, mid(1, 1) takes its second page; the size check fails the test if the table has
    // fewer than two pages.
    const QList<int> pages = damaged.isEmpty() ? QList<int> { 1 } : pagesOf(file, damaged).mid(1, 1);
    QCOMPARE(pages.size(), 1);
    damagePages(file, pages);
    const QByteArray before = folderDigest(f.dataDir());

    LocalBackend::Options options;
    options.dataDir = f.dataDir();
    LocalBackend backend(options);
    QString error;
    QVERIFY(!backend.start(&error));
    // The message names the file and says what to do with it.
    QVERIFY2(error.contains(file + " is damaged") && error.contains("put back a copy"), qPrintable(error));
    // The refusal leaves the file and its log byte for byte as they were.
    QCOMPARE(folderDigest(f.dataDir()), before);
}

void TstLocalStore::damageMetWhileServingIsTheServersFault()
{
    // Rows of a table nothing reads at start, on pages of their own, damaged once the server has checked the file
    // and runs: the readers meet the damage on their first read of them.
    for (int i = 0; i < 400; ++i)
        m_f->backend->insertRow("other_cost",
                                { { "uid", m_uidA },
                                  { "date", "2025-03-04" },
                                  { "hist_id", "h" + QString::number(i) },
                                  { "details", QString(60, QLatin1Char('x')) },
                                  { "amount", 5 } });
    // Closes the backend so pagesOf reads a closed file.
    m_f->backend.reset();
    const QString file = QDir(m_f->dataDir()).filePath("backend.sqlite");
    const QList<int> pages = pagesOf(file, "other_cost");
    QVERIFY(pages.size() > 4);
    // The server restarts and passes its start check on the whole file; only after that are the
    // pages overwritten.
    m_f->restart();
    damagePages(file, pages);

    // Captures the backend's log category to check that the damage is logged with the file's path.
    MessageLogCapture log({ "corvanta.localbackend" });
    const HttpAnswer read = m_f->get("/rest/v1/other_cost?select=*", m_tokenA);
    // The read fails with 500 and the code XX001, and the message names the damage.
    QCOMPARE(read.status, 500);
    QCOMPARE(read.object().value("code").toString(), QString("XX001"));
    QVERIFY2(read.object().value("message").toString().contains("data file is damaged"), read.body.constData());
    QVERIFY2(log.mentions(file + " is damaged"), qPrintable(log.lines().join('\n')));

    // From then on nothing more is written to it, not even a change that would land on pages still whole.
    const HttpAnswer write = m_f->post("/rest/v1/customer_due",
                                       QJsonObject { { "uid", m_uidA },
                                                     { "customer", "01711000999" },
                                                     { "mobile", "01711000999" },
                                                     { "name", "Late" },
                                                     { "amount", 0 } },
                                       m_tokenA);
    // The write fails the same way, although it goes to another table.
    QCOMPARE(write.status, 500);
    QCOMPARE(write.object().value("code").toString(), QString("XX001"));
    const HttpAnswer signIn = m_f->post("/auth/v1/token?grant_type=password",
                                        QJsonObject { { "email", "a@example.com" }, { "password", "secret-123" } });
    // Sign-in is refused too, with the same message.
    QCOMPARE(signIn.status, 500);
    QVERIFY2(signIn.body.contains("data file is damaged"), signIn.body.constData());
    // What is whole is still read.
    QCOMPARE(m_f->get("/rest/v1/control_logusers_duplicate?uid=eq.admin").status, 200);

    m_f->backend.reset();
    // The due row never reached the file.
    QCOMPARE(SqliteDb(file).scalar("SELECT count(*) FROM customer_due WHERE mobile = '01711000999'").toInt(), 0);
    // And the next start refuses it.
    LocalBackend::Options options;
    options.dataDir = m_f->dataDir();
    LocalBackend again(options);
    QString error;
    // A new start on the folder fails, and the error names the file.
    QVERIFY(!again.start(&error));
    QVERIFY2(error.contains(file), qPrintable(error));
}

void TstLocalStore::callLogKeepsOnlyTheLatestCalls()
{
    // Starts from an empty log, so only the 4200 reads below count.
    m_f->backend->clearCallLog();
    for (int i = 0; i < 4200; ++i)
        m_f->get("/rest/v1/control_logusers_duplicate?select=name&username=eq.n" + QByteArray::number(i));
    const QList<CallRecord> log = m_f->backend->callLog();
    // The log holds at least 1000 calls but fewer than the 4200 made, so older calls were dropped.
    QVERIFY(log.size() < 4200);
    QVERIFY(log.size() >= 1000);
    // The newest calls are the ones kept, oldest first.
    QCOMPARE(log.last().args.toObject().value("username").toString(), QString("eq.n4199"));
    QCOMPARE(log.at(log.size() - 2).args.toObject().value("username").toString(), QString("eq.n4198"));
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalStore)
#include "tst_local_store.moc"
