/*
 * Tests TableQuery and SupabaseClient's request side against one fixture shared by the whole test
 * case. It covers filters, ordering, limits and ranges, single-row reads, writes, procedure and
 * function calls, and timeouts. It also checks that bad column or table names are refused before
 * any request goes out. initTestCase signs in a client and inserts one row per kHostileIds entry
 * through the server client. Each row has htl equal to the id's position, data.isr equal to the
 * id, data.dpr equal to 10 plus that position, and jfx set only at even positions; the expected id
 * lists below follow from those values. writeOperations ends by checking that the seeded rows are
 * back as they were.
 */
#include "client_backend_fixture.h"

#include <algorithm>

using backend::FilterOp;
using backend::TableQuery;
// Lets a TableQuery be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(backend::TableQuery)

namespace {

// Item ids chosen to break naive query building: every one must be matched exactly.
const QStringList kHostileIds {
    "50%", "a&b=c", "x,y", "(z)", "q\"uo'te", "back\\slash", "বাংলা ওষুধ", "x", "y", "z", "a+b #1", "dot.ted:col",
};

// Sorts the ids so that result order does not matter in comparisons.
QStringList ids(const QJsonArray& rows)
{
    QStringList list;
    for (const auto& r : rows)
        list << r.toObject().value("item_id").toString();
    std::sort(list.begin(), list.end());
    return list;
}

// Sorts its own copy of the list, so callers can pass constants such as kHostileIds.
QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

class TstTableQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientBackendFixture> f;
    // The signed-in client that makes the reads.
    SupabaseClient* c = nullptr;
    // The client holding the server's key, used for the writes.
    SupabaseClient* server = nullptr;
    QString uid;

private slots:
    void initTestCase()
    {
        f = std::make_unique<ClientBackendFixture>();
        c = f->client();
        uid = f->signedIn(c);
        QJsonArray rows;
        int n = 0;
        // Positions run 0 to 11, e.g. "x" is at 7 and so gets htl 7 and dpr "17"; the even
        // positions 0, 2, 4 and so on get jfx.
        for (const QString& id : kHostileIds) {
            QJsonObject data { { "isr", id }, { "dpr", QString::number(10 + n) } };
            QJsonObject row { { "owner_uid", uid }, { "item_id", id }, { "htl", n }, { "data", data } };
            if (n % 2 == 0)
                row["jfx"] = "note";
            rows.append(row);
            ++n;
        }
        // Items are written by the server's procedures; a client holding its key stands in for them.
        server = f->serverClient();
        // All twelve rows are inserted in one request.
        awaitOk(server->from("all_client_data").insert(rows).execute());
    }

    void cleanupTestCase() { f.reset(); }

    void filtersMatchExactly_data()
    {
        QTest::addColumn<TableQuery>("query");
        QTest::addColumn<QStringList>("expected");
        // The alias dpr:data->>dpr selects a value from inside data; every query is also limited
        // to this account.
        auto q
            = [this] { return c->from("all_client_data").select("item_id,htl,dpr:data->>dpr").eq("owner_uid", uid); };

        for (const QString& id : kHostileIds)
            QTest::addRow("eq %s", qPrintable(id)) << q().eq("item_id", id) << QStringList { id };
        QTest::newRow("eq json path") << q().eq("data->>isr", "বাংলা ওষুধ") << QStringList { "বাংলা ওষুধ" };
        // htl 7 to 9 are "x", "y" and "z"; neq then drops "x".
        QTest::newRow("neq") << q().neq("item_id", "x").gte("htl", 7).lte("htl", 9) << QStringList { "y", "z" };
        // Strictly between 1 and 4 leaves htl 2 and 3, which are "x,y" and "(z)".
        QTest::newRow("gt lt") << q().gt("htl", 1).lt("htl", 4) << QStringList { "x,y", "(z)" };
        QTest::newRow("in with syntax characters")
            << q().in("item_id", { "x,y", "(z)", "q\"uo'te", "back\\slash", "dot.ted:col" })
            << QStringList { "x,y", "(z)", "q\"uo'te", "back\\slash", "dot.ted:col" };
        // A value no row has is simply not matched.
        QTest::newRow("in plain") << q().in("item_id", { "x", "y", "nothing" }) << QStringList { "x", "y" };
        // The % must reach the server as a pattern character, not as URL escaping; only "50%"
        // begins with 50.
        QTest::newRow("like with literal percent") << q().like("item_id", "50%") << QStringList { "50%" };
        // The * works as a wildcard here and matching ignores case, so "A&B*" finds "a&b=c".
        QTest::newRow("ilike star") << q().ilike("item_id", "A&B*") << QStringList { "a&b=c" };
        QTest::newRow("ilike bengali") << q().ilike("data->>isr", "%ওষুধ%") << QStringList { "বাংলা ওষুধ" };
        // + and # must not be taken as a URL space or the start of a fragment.
        QTest::newRow("ilike plus and hash") << q().ilike("item_id", "a+b #%") << QStringList { "a+b #1" };
        // jfx is unset only at odd positions; with htl at most 3 these are 1 and 3, "a&b=c" and
        // "(z)".
        QTest::newRow("is null") << q().isNull("jfx").lte("htl", 3) << QStringList { "a&b=c", "(z)" };
        // Each condition's value holds characters used by the or syntax, and the rows it matches
        // are joined.
        QTest::newRow("or of hostile values")
            << q().orFilter({ { "item_id", FilterOp::Eq, "x,y" },
                              { "item_id", FilterOp::Eq, "(z)" },
                              { "data->>isr", FilterOp::ILike, "50%" },
                              { "item_id", FilterOp::In, QJsonArray { "q\"uo'te", "a&b=c" } } })
            << QStringList { "x,y", "(z)", "50%", "q\"uo'te", "a&b=c" };
    }

    void filtersMatchExactly()
    {
        QFETCH(TableQuery, query);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(awaitOk(query.execute())), sorted(expected));
    }

    void jsonPathComesBackUnderItsLastKey()
    {
        const auto row = awaitOk(
            c->from("all_client_data").select("item_id,data->>dpr").eq("owner_uid", uid).eq("item_id", "x").single());
        // data->>dpr with no alias comes back under "dpr"; "x" is at position 7, so it is "17".
        QCOMPARE(row.value("dpr").toString(), QStringLiteral("17"));
    }

    void hostileTextCannotAddParameters()
    {
        const TableQuery q = c->from("all_client_data").select("item_id").eq("item_id", "a&limit=1&b=c#x");
        // The only & is the one between select and the filter, so the one inside the value is
        // encoded; the # is encoded too.
        QCOMPARE(q.queryString().count('&'), 1);
        QVERIFY(!q.queryString().contains('#'));
    }

    void badColumnNamesAreRefusedBeforeSending_data()
    {
        QTest::addColumn<TableQuery>("query");
        auto q = [this] { return c->from("all_client_data"); };
        // Each row has one bad name, in a filter, order, select, or column, conflict target or
        // table name.
        QTest::newRow("filter") << q().select().eq("item_id&owner_uid=eq.x", 1);
        QTest::newRow("order") << q().select().order("htl;drop");
        QTest::newRow("select") << q().select("item_id,owner_uid)");
        QTest::newRow("or column") << q().select().orFilter({ { "a,b", FilterOp::Eq, 1 } });
        QTest::newRow("conflict") << q().upsert(QJsonObject {}, "owner_uid,item id");
        QTest::newRow("table") << c->from("all_client_data?select=*").select();
    }

    void badColumnNamesAreRefusedBeforeSending()
    {
        QFETCH(TableQuery, query);
        f->server->clearCallLog();
        const BackendError e = failureOf(query.execute());
        QVERIFY(!e.message().isEmpty());
        // An empty call log shows the query was refused by the client itself.
        QCOMPARE(f->server->callLog().size(), 0);
    }

    void orderLimitAndRange()
    {
        auto q = [this] { return c->from("all_client_data").select("item_id,htl").eq("owner_uid", uid); };
        const auto limited = awaitOk(q().order("htl", false).limit(3).execute());
        QCOMPARE(limited.size(), 3);
        // Descending, the first row has the largest htl, 11.
        QCOMPARE(limited.at(0).toObject().value("htl").toInt(), kHostileIds.size() - 1);
        // range(2, 4) counts both ends, so three rows with htl 2, 3 and 4.
        const auto ranged = awaitOk(q().order("htl").range(2, 4).execute());
        QCOMPARE(ranged.size(), 3);
        QCOMPARE(ranged.at(0).toObject().value("htl").toInt(), 2);
        QCOMPARE(ranged.at(2).toObject().value("htl").toInt(), 4);
    }

    void atMostOneRow()
    {
        auto q = [this] { return c->from("all_client_data").select("item_id").eq("owner_uid", uid); };
        // maybeSingle gives no value for no rows, and an error with code PGRST116 for two; single
        // also gives PGRST116 when no row matches.
        QVERIFY(!awaitOk(q().eq("item_id", "missing").maybeSingle()).has_value());
        QCOMPARE(awaitOk(q().eq("item_id", "x,y").maybeSingle())->value("item_id").toString(), QStringLiteral("x,y"));
        const BackendError two = failureOf(q().in("item_id", { "x", "y" }).maybeSingle());
        QCOMPARE(two.code(), QStringLiteral("PGRST116"));
        QCOMPARE(failureOf(q().eq("item_id", "missing").single()).code(), QStringLiteral("PGRST116"));
    }

    void writeOperations()
    {
        auto table = [this] { return server->from("all_client_data"); };
        const auto inserted
            = awaitOk(table()
                          .insert(QJsonObject { { "owner_uid", uid }, { "item_id", "w-1" }, { "htl", 5 } })
                          .select()
                          .execute());
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).toObject().value("item_id").toString(), QStringLiteral("w-1"));

        // A second insert of the same owner_uid and item_id is refused with 409 and the
        // unique-violation code 23505.
        const BackendError dup = failureOf(
            table().insert(QJsonObject { { "owner_uid", uid }, { "item_id", "w-1" }, { "htl", 6 } }).execute());
        QCOMPARE(dup.httpStatus(), 409);
        QCOMPARE(dup.code(), QStringLiteral("23505"));

        // Without select() a write answers no rows.
        QCOMPARE(awaitOk(table()
                             .upsert(QJsonObject { { "owner_uid", uid }, { "item_id", "w-1" }, { "htl", 8 } },
                                     "owner_uid,item_id")
                             .execute())
                     .size(),
                 0);
        // A fresh read each time, so each check sees the row as it stands now.
        auto readBack = [&] { return awaitOk(table().select().eq("owner_uid", uid).eq("item_id", "w-1").execute()); };
        QCOMPARE(readBack().size(), 1);
        QCOMPARE(readBack().at(0).toObject().value("htl").toInt(), 8);

        const auto updated = awaitOk(table()
                                         .update(QJsonObject { { "jfx", "a&b" } })
                                         .eq("owner_uid", uid)
                                         .eq("item_id", "w-1")
                                         .select()
                                         .execute());
        QCOMPARE(updated.size(), 1);
        QCOMPARE(readBack().at(0).toObject().value("jfx").toString(), QStringLiteral("a&b"));

        // Removing w-1 returns the table to the seeded rows, which the last check confirms.
        awaitOk(table().remove().eq("owner_uid", uid).eq("item_id", "w-1").execute());
        QCOMPARE(readBack().size(), 0);
        QCOMPARE(ids(awaitOk(table().select("item_id").eq("owner_uid", uid).execute())), sorted(kHostileIds));
    }

    void procedureAnswersAndErrors()
    {
        // echo_args returns p_value as it came, so objects, numbers and texts must each come back
        // unchanged.
        f->server->registerRpc("echo_args", [](localbackend::CallContext&, const QJsonObject& args) -> QJsonValue {
            return args.value("p_value");
        });
        f->server->registerRpc("refuse_sale", [](localbackend::CallContext&, const QJsonObject&) -> QJsonValue {
            // Each field of the Fault, its status, message, code, details and hint, must come back
            // on the BackendError.
            throw localbackend::Fault(400, "Not enough stock", "P0001", "only 2 left", "reload the item");
        });
        const QJsonObject obj { { "a", 1 } };
        QCOMPARE(awaitOk(c->rpc("echo_args", { { "p_value", obj } })), QJsonValue(obj));
        QCOMPARE(awaitOk(c->rpc("echo_args", { { "p_value", 42 } })).toInt(), 42);
        QCOMPARE(awaitOk(c->rpc("echo_args", { { "p_value", "staylogin" } })).toString(), QStringLiteral("staylogin"));

        const BackendError e = failureOf(c->rpc("refuse_sale"));
        QCOMPARE(e.message(), QStringLiteral("Not enough stock"));
        QCOMPARE(e.code(), QStringLiteral("P0001"));
        QCOMPARE(e.details(), QStringLiteral("only 2 left"));
        QCOMPARE(e.hint(), QStringLiteral("reload the item"));
        QCOMPARE(e.httpStatus(), 400);

        // An unknown procedure still gives an error with a message.
        QVERIFY(!failureOf(c->rpc("no_such_procedure")).message().isEmpty());
    }

    void slowProcedureTimesOut()
    {
        f->server->registerRpc("slow", [](localbackend::CallContext&, const QJsonObject&) -> QJsonValue { return 1; });
        // The 3000 ms delay outlasts the 200 ms limit passed to rpc.
        f->server->injectDelay("slow", 3000);
        const BackendError e = failureOf(c->rpc("slow", {}, 200));
        // Cleared before any check, because a failing QCOMPARE returns early and would leave the
        // delay in place for later tests.
        f->server->clearInjections();
        QCOMPARE(e.message(), QStringLiteral("Request timed out: no answer from the server within 200 ms"));
        QCOMPARE(e.code(), QStringLiteral("timeout"));
        // A timeout counts as a network error.
        QVERIFY(e.isNetworkError());
    }

    void everyCallHasTheDefaultTimeLimit()
    {
        // A call that names no limit of its own still ends: the client's default limit applies to every request.
        f->server->registerRpc("slow", [](localbackend::CallContext&, const QJsonObject&) -> QJsonValue { return 1; });
        f->server->injectDelay("slow", 5000);
        QCOMPARE(c->defaultTimeoutMs(), backend::SupabaseClient::kDefaultTimeoutMs);
        // The default is lowered so the 5000 ms delay outlasts it; the next two lines restore both
        // before any check can return early.
        c->setDefaultTimeoutMs(1000);
        const BackendError rpcError = failureOf(c->rpc("slow"));
        c->setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        f->server->clearInjections();
        // A limit of 1000 ms is shown as "1 s", while the 200 ms limit above is shown in ms.
        QCOMPARE(rpcError.message(), QStringLiteral("Request timed out: no answer from the server within 1 s"));
        QCOMPARE(rpcError.code(), QStringLiteral("timeout"));
    }

    void functionAnswersDecodeAsTextOrObject()
    {
        f->server->registerFunction("answer_text", [](localbackend::CallContext&, const QJsonObject&) -> QJsonValue {
            // The function answers with JSON inside a text, which asObject turns into an object.
            return QStringLiteral(R"({"status":"ok","n":2})");
        });
        f->server->registerFunction(
            "answer_object", [](localbackend::CallContext& ctx, const QJsonObject& body) -> QJsonValue {
                return QJsonObject { { "status", "ok" }, { "n", body.value("n") }, { "uid", ctx.uid } };
            });
        const QJsonValue text = awaitOk(c->invokeFunction("answer_text"));
        QVERIFY(text.isString());
        QCOMPARE(SupabaseClient::asObject(text).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(SupabaseClient::asObject(text).value("n").toInt(), 2);

        const QJsonValue object = awaitOk(c->invokeFunction("answer_object", { { "n", 2 } }));
        QVERIFY(object.isObject());
        QCOMPARE(SupabaseClient::asObject(object).value("n").toInt(), 2);
        // The function saw the signed-in user's uid, so it was called with the session token.
        QCOMPARE(SupabaseClient::asObject(object).value("uid").toString(), uid); // called with the session token

        // Fails answer_object with a message and status; the injection is cleared right after the
        // call.
        f->server->injectError("answer_object", "Owner only", 403);
        const BackendError e = failureOf(c->invokeFunction("answer_object"));
        f->server->clearInjections();
        QCOMPARE(e.message(), QStringLiteral("Owner only"));
        QCOMPARE(e.httpStatus(), 403);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstTableQuery)
#include "tst_table_query.moc"
