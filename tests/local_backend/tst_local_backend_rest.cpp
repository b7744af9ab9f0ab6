/*
 * Exercises the local backend's REST layer through a fixture that signs up a user and sends
 * HTTP-style requests under /rest/v1, checking status codes, JSON bodies, error codes and
 * Content-Range headers. init seeds eleven all_client_data rows for one owner, with values chosen
 * to stress parsing: percent, ampersand, comma, quotes, backslash, non-ASCII text, a null column
 * and a missing JSON key. Most tests read those rows back through filters, selects, ordering and
 * ranges. Others write rows straight into the backend and compare what the REST answer holds with
 * what the store holds. QTest runs init before and cleanup after every test slot, so each test
 * starts from the same eleven rows.
 */
#include "backend_fixture.h"
#include "local_backend/local_store.h"
#include "test_env.h"

#include <QTest>

#include <algorithm>

using namespace localbackend;

// Each private slot is one test; a slot ending in _data feeds rows to the slot of the same name
// without the suffix, which runs once per row.
class TstLocalBackendRest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filtersWithHostileValues_data();
    void filtersWithHostileValues();
    void selectRenamesAndKeepsTypes();
    void plainColumnsAnswerTheStoredValues_data();
    void plainColumnsAnswerTheStoredValues();
    void orderAndNulls();
    void rangesAndCounts();
    void expiryPatternsPageInOrder_data();
    void expiryPatternsPageInOrder();
    void singleObjectAnswer();
    void insertUpsertUpdateDelete();
    void refusesUnknownNamesAndBadValues();
    void rowsOnlyProceduresChangeAreReadOnlyToClients();
    void changesRefreshUpdatedAt();
    void readsAreCappedAt1000Rows();

private:
    // Collects item_id from every element of an array answer, in answer order; an element without
    // one contributes an empty string.
    QStringList ids(const HttpAnswer& a) const;
    // Built before the fixture in init and released after it in cleanup.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<BackendFixture> m_f;
    // Owner id of the signed-up user; the seed rows and rows added by tests carry it as owner_uid.
    QString m_uid;
    // Bearer token for the same user, passed with every request that acts as a client.
    QString m_token;
};

void TstLocalBackendRest::init()
{
    m_env = std::make_unique<TestEnv>();
    m_f = std::make_unique<BackendFixture>();
    const auto [uid, token] = m_f->signUp("shop@example.com");
    m_uid = uid;
    m_token = token;
    // One seed row: htl is a plain column, ans goes into data, and dpr goes into data unless it is
    // Undefined.
    struct Item
    {
        const char* id;
        QJsonValue htl;
        QString ans;
        QJsonValue dpr;
    };
    // p4 has a null htl and a text dpr, while p8 has no dpr key at all. Several expected lists
    // below depend on those two differences.
    const QList<Item> items {
        { "p1", 5, "50%", 10 },
        { "p2", 0, "a&b=c", 2.5 },
        { "p3", 12, "x,y", 100 },
        { "p4", QJsonValue(), "(z)", "7" },
        { "p5", 3, "say \"hi\"\\", 9 },
        { "p6", 7, QString::fromUtf8("নাপা ৫০০ ট্যাবলেট"), 1.2 },
        { "p7", 20, "NAPA Extra", 2.5 },
        { "p8", 1, "napa", QJsonValue(QJsonValue::Undefined) },
        { "p9", 2, QString::fromUtf8("ÉCLAIR"), 4 },
        { "p10", 2, "a+b", 4 },
        { "p11", 2, "a b", 4 },
    };
    for (const Item& item : items) {
        // isr is the lower-cased ans, so prefix searches on it can be tested apart from the
        // mixed-case ans.
        QJsonObject data { { "ans", item.ans }, { "isr", item.ans.toLower() } };
        // An Undefined dpr leaves the key out of data, which is what "json path is null" counts on
        // to find p8 alone.
        if (!item.dpr.isUndefined())
            data.insert("dpr", item.dpr);
        m_f->backend->insertRow(
            "all_client_data",
            { { "owner_uid", m_uid }, { "item_id", item.id }, { "htl", item.htl }, { "data", data } });
    }
}

void TstLocalBackendRest::cleanup()
{
    // Released in the reverse of the order init built them in.
    m_f.reset();
    m_env.reset();
}

QStringList TstLocalBackendRest::ids(const HttpAnswer& a) const
{
    QStringList out;
    for (const QJsonValue& v : a.array())
        out.append(v.toObject().value("item_id").toString());
    return out;
}

void TstLocalBackendRest::filtersWithHostileValues_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("expected");
    // Percent-encodes the whole value so that characters such as & , ( ) and quotes reach the
    // filter parser as part of the value, not as query syntax.
    const auto eq = [](const QString& v) { return "data->>ans=eq." + BackendFixture::enc(v); };
    QTest::newRow("percent") << eq("50%") << QStringList { "p1" };
    QTest::newRow("ampersand and equals") << eq("a&b=c") << QStringList { "p2" };
    QTest::newRow("comma") << eq("x,y") << QStringList { "p3" };
    QTest::newRow("parentheses") << eq("(z)") << QStringList { "p4" };
    QTest::newRow("quotes and backslash") << eq("say \"hi\"\\") << QStringList { "p5" };
    QTest::newRow("bengali") << eq(QString::fromUtf8("নাপা ৫০০ ট্যাবলেট")) << QStringList { "p6" };
    // Sent without encoding: a literal '+' must stay '+' and match "a+b" (p10), not be read as a
    // space that would match p11.
    QTest::newRow("plus is not a space") << QByteArray("data->>ans=eq.a+b") << QStringList { "p10" };
    QTest::newRow("encoded space") << QByteArray("data->>ans=eq.a%20b") << QStringList { "p11" };
    // The backslash escapes the percent, so the like pattern matches the literal text "50%" and
    // not every value starting with "50".
    QTest::newRow("like with escaped percent")
        << "data->>ans=like." + BackendFixture::enc("50\\%") << QStringList { "p1" };
    // '*' is the wildcard and ilike ignores case, so both "NAPA Extra" (p7) and "napa" (p8) match.
    QTest::newRow("ilike prefix") << QByteArray("data->>ans=ilike.napa*") << QStringList { "p7", "p8" };
    QTest::newRow("ilike bengali infix") << "data->>ans=ilike." + BackendFixture::enc(QString::fromUtf8("*৫০০*"))
                                         << QStringList { "p6" };
    // Case is folded beyond ASCII as well: the lower-case pattern must match p9's upper-case
    // accented value.
    QTest::newRow("ilike non-ascii case")
        << "data->>ans=ilike." + BackendFixture::enc(QString::fromUtf8("éclair")) << QStringList { "p9" };
    // Quoted members may hold commas and parentheses; the unquoted a&b=c still arrives whole
    // because the entire list is encoded.
    QTest::newRow("in with quoted values")
        << "data->>ans=in." + BackendFixture::enc("(\"x,y\",\"(z)\",a&b=c)") << QStringList { "p2", "p3", "p4" };
    // Inside quotes, backslash escapes both the quote and itself, so the list holds exactly p5's
    // text.
    QTest::newRow("in with escaped quote")
        << "data->>ans=in." + BackendFixture::enc("(\"say \\\"hi\\\"\\\\\")") << QStringList { "p5" };
    // The plain column holds no nulls, so not.in answers every remaining id.
    QTest::newRow("not in") << QByteArray("item_id=not.in.(p1,p2,p3,p4,p5,p6,p7,p8)")
                            << QStringList { "p9", "p10", "p11" };
    QTest::newRow("or with quoted comma")
        << "or=" + BackendFixture::enc("(data->>ans.eq.\"x,y\",item_id.eq.p1)") << QStringList { "p1", "p3" };
    // The nested and picks htl 5 through 7 (p1=5, p6=7) and the other branch picks htl above 10
    // (p3=12, p7=20).
    QTest::newRow("or with nested and") << "or=" + BackendFixture::enc("(htl.gt.10,and(htl.gte.5,htl.lte.7))")
                                        << QStringList { "p1", "p3", "p6", "p7" };
    QTest::newRow("or with ilike path") << "or=" + BackendFixture::enc("(data->>isr.ilike.napa*,item_id.eq.p2)")
                                        << QStringList { "p2", "p7", "p8" };
    QTest::newRow("numeric compare") << QByteArray("htl=gt.10") << QStringList { "p3", "p7" };
    // Two filters on the same column combine as AND, giving htl 3 (p5) and htl 2 (p9, p10, p11).
    QTest::newRow("range of numbers") << QByteArray("htl=gte.2&htl=lte.3") << QStringList { "p5", "p9", "p10", "p11" };
    QTest::newRow("is null") << QByteArray("htl=is.null") << QStringList { "p4" };
    // p4's null htl neither equals nor differs from 2, so it is left out along with the three rows
    // whose htl is 2.
    QTest::newRow("neq skips null") << QByteArray("htl=neq.2")
                                    << QStringList { "p1", "p2", "p3", "p5", "p6", "p7", "p8" };
    QTest::newRow("not eq skips null") << QByteArray("htl=not.eq.2")
                                       << QStringList { "p1", "p2", "p3", "p5", "p6", "p7", "p8" };
    // p1 (10) and p3 (100) pass; p4's dpr is the text "7" and p5's 9 is not greater, so neither
    // passes.
    QTest::newRow("json numbers compare as numbers") << QByteArray("data->>dpr=gt.9") << QStringList { "p1", "p3" };
    QTest::newRow("json number equals text") << QByteArray("data->>dpr=eq.2.5") << QStringList { "p2", "p7" };
    // '%' is accepted as a wildcard as well as '*'. No seed row has a barcode, so only the isr
    // branch matches p7 and p8.
    QTest::newRow("counter search: prefix of isr or barcode, any case")
        << "or=" + BackendFixture::enc("(data->>isr.ilike.NaPa%,data->>barcode.ilike.NaPa%)")
        << QStringList { "p7", "p8" };
    // %25 decodes to "nap%" and %20 to "napa *", so the second filter drops "napa extra" (p7) and
    // keeps "napa" (p8).
    QTest::newRow("indexed prefix is exact about the next letter")
        << QByteArray("data->>isr=ilike.nap%25&data->>isr=not.ilike.napa%20*") << QStringList { "p8" };
    // The negation removes p3, p6 and p7 (htl above 5) and p4 (null htl).
    QTest::newRow("not or") << "not.or=" + BackendFixture::enc("(htl.gt.5,htl.is.null)")
                            << QStringList { "p1", "p2", "p5", "p8", "p9", "p10", "p11" };
    QTest::newRow("and at top level") << "and=" + BackendFixture::enc("(htl.gte.2,htl.lte.3,item_id.neq.p9)")
                                      << QStringList { "p5", "p10", "p11" };
    // htl below 3 gives p2, p8, p9, p10 and p11; the negated or then removes p2. p4 is out because
    // null is not below 3.
    QTest::newRow("or inside not and") << "and=" + BackendFixture::enc("(not.or(item_id.eq.p1,item_id.eq.p2),htl.lt.3)")
                                       << QStringList { "p8", "p9", "p10", "p11" };
    QTest::newRow("json path is null") << QByteArray("data->>dpr=is.null") << QStringList { "p8" };
    // Numbers and text in the list both compare against the JSON value: p2 and p7 match 2.5 and
    // p4's text "7" matches 7.
    QTest::newRow("json path in numbers and text")
        << "data->>dpr=in." + BackendFixture::enc("(2.5,7)") << QStringList { "p2", "p4", "p7" };
    QTest::newRow("contains object") << "data=cs." + BackendFixture::enc("{\"ans\":\"napa\"}") << QStringList { "p8" };
    QTest::newRow("contains nothing") << "data=cs." + BackendFixture::enc("{\"ans\":\"none\"}") << QStringList {};
    // Comparison is by text, so "p10" and "p11" sort before "p3".
    QTest::newRow("text compare on text column")
        << QByteArray("item_id=lt.p3") << QStringList { "p1", "p2", "p10", "p11" };
}

void TstLocalBackendRest::filtersWithHostileValues()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, expected);
    const HttpAnswer a = m_f->get("/rest/v1/all_client_data?select=item_id&" + query, m_token);
    QVERIFY2(a.status == 200, a.body.constData());
    QStringList got = ids(a);
    // Both lists are sorted because these filters carry no order; only the set of rows is under
    // test.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
}

void TstLocalBackendRest::selectRenamesAndKeepsTypes()
{
    const HttpAnswer a = m_f->get(
        "/rest/v1/all_client_data?select=id:item_id,htl,data->>dpr,price:data->dpr,data&item_id=eq.p1", m_token);
    QCOMPARE(a.status, 200);
    const QJsonObject row = a.array().at(0).toObject();
    // QJsonObject keeps its keys sorted, hence the alphabetical list rather than select order.
    QCOMPARE(row.keys(), QStringList({ "data", "dpr", "htl", "id", "price" }));
    QCOMPARE(row.value("id").toString(), QString("p1"));
    QVERIFY(row.value("htl").isDouble());
    QCOMPARE(row.value("dpr"), QJsonValue("10"));
    QCOMPARE(row.value("price"), QJsonValue(10));
    QVERIFY(row.value("data").isObject());

    const QJsonObject all = m_f->get("/rest/v1/all_client_data?item_id=eq.p4", m_token).array().at(0).toObject();
    // With no select, every column of the table comes back, including ones the seed never set.
    for (const char* column : { "owner_uid", "item_id", "htl", "jfx", "data", "p_url", "updated_at" })
        QVERIFY2(all.contains(column), column);
    // p4 was seeded with a null htl, which must come back as JSON null and not be dropped or
    // turned into 0.
    QVERIFY(all.value("htl").isNull());
}

void TstLocalBackendRest::plainColumnsAnswerTheStoredValues_data()
{
    // Lists of plain columns are written as text straight from the database: every value must read back as the
    // store holds it, keys renamed and repeated as the list says.
    QTest::addColumn<QByteArray>("select");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("columns");
    // Sorted, because the answer's keys are compared against QJsonObject's sorted key list.
    const QStringList all { "data", "htl", "item_id", "jfx", "owner_uid", "p_url", "updated_at" };
    QTest::newRow("every column") << QByteArray("*") << all << all;
    QTest::newRow("named columns") << QByteArray("item_id,htl,data") << QStringList { "data", "htl", "item_id" }
                                   << QStringList { "data", "htl", "item_id" };
    // keys is the sorted set of answer keys and columns gives, at each matching position, the
    // stored column it must equal: "id" and "item_id" both read item_id.
    QTest::newRow("renamed and repeated")
        << QByteArray("id:item_id,htl,item_id,htl") << QStringList { "htl", "id", "item_id" }
        << QStringList { "htl", "item_id", "item_id" };
}

void TstLocalBackendRest::plainColumnsAnswerTheStoredValues()
{
    QFETCH(QByteArray, select);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, columns);
    // Text that JSON must escape, and numbers that are whole, fractional, large and negative.
    const QString awkward = QString::fromUtf8("q\"\\/\t\n\x01\x1f é ৫০০ 😀");
    // Every text column of this row holds the awkward string, so escaping is checked in plain
    // columns and inside data.
    m_f->backend->insertRow("all_client_data",
                            { { "owner_uid", m_uid },
                              { "item_id", awkward },
                              { "htl", -12.0625 },
                              { "jfx", awkward },
                              { "data", QJsonObject { { "ans", awkward } } } });
    // The literal lies beyond 2^53, so the double holds only the nearest representable value; that
    // value must come back unchanged, not be widened or rounded again.
    m_f->backend->insertRow("all_client_data",
                            { { "owner_uid", m_uid }, { "item_id", "big" }, { "htl", 9007199254740993.0 } });
    // Ordered by item_id so that answer row i lines up with stored row i after the sort below.
    const HttpAnswer a = m_f->get("/rest/v1/all_client_data?select=" + select + "&order=item_id", m_token);
    QCOMPARE(a.status, 200);
    QList<QJsonObject> stored;
    for (const QJsonValue& v : m_f->backend->rows("all_client_data", { { "owner_uid", m_uid } }))
        stored.append(v.toObject());
    // Sorting by QString comparison must give the same order as the server's order=item_id for the
    // row-by-row comparison to hold.
    std::sort(stored.begin(), stored.end(), [](const QJsonObject& x, const QJsonObject& y) {
        return x.value("item_id").toString() < y.value("item_id").toString();
    });
    const QJsonArray got = a.array();
    // Thirteen rows: the eleven from init and the two inserted above.
    QCOMPARE(got.size(), stored.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        const QJsonObject row = got.at(i).toObject();
        QCOMPARE(row.keys(), keys);
        for (qsizetype k = 0; k < keys.size(); ++k)
            QCOMPARE(row.value(keys.at(k)), stored.at(i).value(columns.at(k)));
    }
    QVERIFY(ids(a).contains(awkward));
}

void TstLocalBackendRest::orderAndNulls()
{
    // Restricted to p1 (5), p3 (12), p4 (null) and p7 (20) so that a single null shows where nulls
    // sort.
    const auto order = [&](const QByteArray& o) {
        return ids(m_f->get("/rest/v1/all_client_data?select=item_id&item_id=in.(p1,p3,p4,p7)&order=" + o, m_token));
    };
    // Descending puts nulls first unless nullslast is asked for; ascending puts them last unless
    // nullsfirst is asked for.
    QCOMPARE(order("htl.desc"), QStringList({ "p4", "p7", "p3", "p1" }));
    QCOMPARE(order("htl.desc.nullslast"), QStringList({ "p7", "p3", "p1", "p4" }));
    QCOMPARE(order("htl.asc"), QStringList({ "p1", "p3", "p7", "p4" }));
    QCOMPARE(order("htl.asc.nullsfirst"), QStringList({ "p4", "p1", "p3", "p7" }));
    // Sorted by dpr, p3 (100) leads p1 (10); p2 and p7 tie at 2.5, and item_id.desc puts p7 ahead
    // of p2.
    QCOMPARE(ids(m_f->get("/rest/v1/all_client_data?select=item_id&item_id=in.(p1,p2,p3,p7)"
                          "&order=data->>dpr.desc,item_id.desc",
                          m_token)),
             QStringList({ "p3", "p1", "p7", "p2" }));
}

void TstLocalBackendRest::rangesAndCounts()
{
    // item_id sorts as text, so the first rows are p1, p10, p11, p2.
    const QByteArray base = "/rest/v1/all_client_data?select=item_id&order=item_id";
    const HttpAnswer paged = m_f->get(base + "&limit=2&offset=1", m_token);
    QCOMPARE(ids(paged), QStringList({ "p10", "p11" }));
    // Offset 1 with limit 2 covers rows 1 to 2; no count was asked for, so the total is '*'.
    QCOMPARE(paged.header("Content-Range"), QByteArray("1-2/*"));

    const HttpAnswer ranged = m_f->get(base, m_token, { { "Range", "0-2" }, { "Prefer", "count=exact" } });
    // 206 because rows 0 to 2 are fewer than the exact total of 11.
    QCOMPARE(ranged.status, 206);
    QCOMPARE(ranged.header("Content-Range"), QByteArray("0-2/11"));
    QCOMPARE(ids(ranged), QStringList({ "p1", "p10", "p11" }));

    const HttpAnswer whole = m_f->get(base, m_token, { { "Range", "0-20" }, { "Prefer", "count=exact" } });
    // A range that covers all 11 rows answers 200, and the end is clamped to row 10.
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.header("Content-Range"), QByteArray("0-10/11"));

    // A last row beyond any number leaves the range open; a first row beyond it cannot be satisfied.
    for (const QByteArray last : { QByteArray("99999999999999999999"), QByteArray("9223372036854775807") }) {
        // Both last values, one past the 64-bit range and one at its maximum, must leave the range
        // open and be clamped to row 10.
        const HttpAnswer open = m_f->get(base, m_token, { { "Range", "1-" + last }, { "Prefer", "count=exact" } });
        QCOMPARE(open.status, 206);
        QCOMPARE(open.header("Content-Range"), QByteArray("1-10/11"));
    }
    // A first row past any number cannot be satisfied, which yields 416.
    QCOMPARE(m_f->get(base, m_token, { { "Range", "99999999999999999999-" } }).status, 416);

    const HttpAnswer none = m_f->get(base + "&item_id=eq.nothing", m_token);
    QCOMPARE(none.status, 200);
    // An empty result has no range to state, and without a count request its total is '*' as well.
    QCOMPARE(none.header("Content-Range"), QByteArray("*/*"));
    QCOMPARE(none.array().size(), 0);
}

void TstLocalBackendRest::expiryPatternsPageInOrder_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("expected");
    // Matches any cdt containing "2026-" with a '5' somewhere after it: q1, q2 (leading space), q3
    // and q5 ("x2026-5"), but not q4 (2027).
    const QByteArray may = "data->>cdt=like.*2026-*5*";
    QTest::newRow("pattern, key order") << may + "&order=item_id" << QStringList { "q1", "q2", "q3", "q5" };
    QTest::newRow("pattern, key order down") << may + "&order=item_id.desc" << QStringList { "q5", "q3", "q2", "q1" };
    QTest::newRow("pattern, a range of it") << may + "&order=item_id&limit=2&offset=1" << QStringList { "q2", "q3" };
    // htl is set to 1 through 5 in insert order, so htl.desc here gives the reverse of item order.
    QTest::newRow("pattern, other order") << may + "&order=htl.desc" << QStringList { "q5", "q3", "q2", "q1" };
    // Needs a 9 after the 5-, so q3 ("2026-05") drops out and q1 and q2 stay.
    QTest::newRow("pattern any case") << QByteArray("data->>cdt=ilike.*2026-*5-*9*&order=item_id")
                                      << QStringList { "q1", "q2" };
    // isr starting with "exp" holds for q1 ("expiring one") and q3 ("exp month").
    QTest::newRow("pattern beside an indexed prefix")
        << may + "&data->>isr=ilike.exp*&order=item_id" << QStringList { "q1", "q3" };
    QTest::newRow("pattern beside a key filter") << may + "&item_id=gt.q2&order=item_id" << QStringList { "q3", "q5" };
    // The seed rows have no cdt at all and must not count as "not like"; only q4 has a cdt without
    // 2026.
    QTest::newRow("not the pattern skips items without expiry")
        << QByteArray("data->>cdt=not.like.*2026*&order=item_id") << QStringList { "q4" };
    QTest::newRow("pattern inside or") << "or=" + BackendFixture::enc("(data->>cdt.like.*2027*,item_id.eq.p1)")
                                       << QStringList { "p1", "q4" };
    // With no leading wildcard, q2's leading space and q5's "x" keep them out.
    QTest::newRow("pattern anchored at the start")
        << QByteArray("data->>cdt=like.2026-05*&order=item_id") << QStringList { "q1", "q3" };
}

void TstLocalBackendRest::expiryPatternsPageInOrder()
{
    // Unlike filtersWithHostileValues, the expected list is compared without sorting, so the order
    // of the answer is under test.
    QFETCH(QByteArray, query);
    QFETCH(QStringList, expected);
    // Filters on the expiry text run through an index of their own; they must answer exactly what a reading of
    // every row would, in the order and range asked for.
    const QList<std::tuple<const char*, QJsonValue, const char*>> items {
        { "q1", "2026-05-09", "expiring one" }, { "q2", " 2026-5-9 ", "other" }, { "q3", "2026-05", "exp month" },
        { "q4", "2027-05-09", "later" },        { "q5", "x2026-5", "odd" },
    };
    // Pre-incremented, so q1 through q5 get htl 1 through 5.
    int htl = 0;
    for (const auto& [id, cdt, isr] : items)
        m_f->backend->insertRow("all_client_data",
                                { { "owner_uid", m_uid },
                                  { "item_id", id },
                                  { "htl", ++htl },
                                  { "data", QJsonObject { { "cdt", cdt }, { "isr", isr } } } });
    // Another shop's item of the same window is never answered.
    const auto [otherUid, otherToken] = m_f->signUp("other@example.com");
    Q_UNUSED(otherToken);
    m_f->backend->insertRow("all_client_data",
                            { { "owner_uid", otherUid },
                              { "item_id", "q0" },
                              { "data", QJsonObject { { "cdt", "2026-05-09" }, { "isr", "expiring" } } } });
    // Only the first user's token is sent, so q0, whose cdt matches the patterns, must appear in
    // no expected list.
    const HttpAnswer a = m_f->get("/rest/v1/all_client_data?select=item_id&" + query, m_token);
    QVERIFY2(a.status == 200, a.body.constData());
    QCOMPARE(ids(a), expected);
}

void TstLocalBackendRest::singleObjectAnswer()
{
    // Asks for a single object instead of an array; the answer must then hold exactly one row.
    const QList<QPair<QByteArray, QByteArray>> one { { "Accept", "application/vnd.pgrst.object+json" } };
    const HttpAnswer a = m_f->get("/rest/v1/all_client_data?select=item_id&item_id=eq.p1", m_token, one);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.object().value("item_id").toString(), QString("p1"));
    // Zero rows and two rows both break the single-row rule and must answer 406 with code
    // PGRST116.
    for (const QByteArray& filter : { QByteArray("item_id=eq.none"), QByteArray("item_id=in.(p1,p2)") }) {
        const HttpAnswer bad = m_f->get("/rest/v1/all_client_data?select=item_id&" + filter, m_token, one);
        QCOMPARE(bad.status, 406);
        QCOMPARE(bad.object().value("code").toString(), QString("PGRST116"));
        QVERIFY(!bad.object().value("message").toString().isEmpty());
    }
}

void TstLocalBackendRest::insertUpsertUpdateDelete()
{
    const QList<QPair<QByteArray, QByteArray>> rep { { "Prefer", "return=representation" } };
    // The first object has no uid and a missing amount, while the second gives amount as the text
    // "0.0"; both must come back with a numeric amount of 0.
    const HttpAnswer inserted = m_f->post(
        "/rest/v1/cash_outin",
        QJsonArray { QJsonObject { { "pid", "cash" }, { "name", "Cash" } },
                     QJsonObject { { "uid", m_uid }, { "pid", "bkash" }, { "name", "bKash" }, { "amount", "0.0" } } },
        m_token, rep);
    QCOMPARE(inserted.status, 201);
    QCOMPARE(inserted.array().size(), 2);
    const QJsonObject cash = inserted.array().at(0).toObject();
    QCOMPARE(cash.value("uid").toString(), m_uid); // owner filled from the token
    QCOMPARE(cash.value("amount"), QJsonValue(0));
    QCOMPARE(inserted.array().at(1).toObject().value("amount"), QJsonValue(0)); // numbers stay numbers

    const HttpAnswer minimal
        = m_f->post("/rest/v1/cash_outin", QJsonObject { { "pid", "nagad" }, { "name", "Nagad" } }, m_token);
    QCOMPARE(minimal.status, 201);
    QVERIFY(minimal.body.isEmpty());

    // Repeats pid "cash", which the first post already created.
    const HttpAnswer dup
        = m_f->post("/rest/v1/cash_outin", QJsonObject { { "pid", "cash" }, { "name", "Again" } }, m_token);
    QCOMPARE(dup.status, 409);
    QCOMPARE(dup.object().value("code").toString(), QString("23505"));
    QVERIFY(dup.object().value("message").toString().startsWith("duplicate key value violates unique constraint"));

    // A supplier's name and percent are the program's to upsert; the due it has stays as it is.
    m_f->backend->insertRow(
        "cli_company",
        { { "won_uid", m_uid }, { "comid", "square" }, { "cname", "Square" }, { "percents", 10 }, { "due", 400 } });
    // on_conflict names the key won_uid,comid. won_uid is not in the body, yet the row still
    // merges, so the owner is taken from the token here as well.
    const HttpAnswer merged = m_f->post("/rest/v1/cli_company?on_conflict=won_uid,comid",
                                        QJsonObject { { "comid", "square" }, { "cname", "Square Ltd" } }, m_token,
                                        { { "Prefer", "return=representation,resolution=merge-duplicates" } });
    QCOMPARE(merged.status, 201);
    QCOMPARE(merged.array().at(0).toObject().value("cname").toString(), QString("Square Ltd"));
    QCOMPARE(merged.array().at(0).toObject().value("percents"), QJsonValue(10));
    QCOMPARE(merged.array().at(0).toObject().value("due"), QJsonValue(400));
    // ignore-duplicates leaves the existing row and returns nothing for it, so the name stays
    // "Cash".
    const HttpAnswer ignored
        = m_f->post("/rest/v1/cash_outin", QJsonObject { { "pid", "cash" }, { "name", "Ignored" } }, m_token,
                    { { "Prefer", "return=representation,resolution=ignore-duplicates" } });
    QCOMPARE(ignored.array().size(), 0);
    QCOMPARE(m_f->backend->rows("cash_outin", { { "pid", "cash" } }).at(0).toObject().value("name"),
             QJsonValue("Cash"));

    // The number in the body must come back as a number in the returned row.
    const HttpAnswer patched = m_f->send("PATCH", "/rest/v1/cash_outin?pid=eq.bkash", R"({"amount":20})", m_token, rep);
    QCOMPARE(patched.status, 200);
    QCOMPARE(patched.array().at(0).toObject().value("amount"), QJsonValue(20));
    // A PATCH that matches no row and asks for no representation answers 204.
    QCOMPARE(m_f->send("PATCH", "/rest/v1/cash_outin?pid=eq.none", R"({"amount":1})", m_token).status, 204);

    // A cash person stays once added; deleting is the server's (its own key).
    QCOMPARE(m_f->send("DELETE", "/rest/v1/cash_outin?pid=in.(bkash,nagad)", {}, m_token).status, 403);
    // The service key may delete what the user token may not; only the cash row then remains in
    // cash_outin.
    const HttpAnswer deleted
        = m_f->send("DELETE", "/rest/v1/cash_outin?pid=in.(bkash,nagad)", {}, m_f->serviceKey(), rep);
    QCOMPARE(deleted.status, 200);
    QCOMPARE(deleted.array().size(), 2);
    QCOMPARE(m_f->backend->rows("cash_outin").size(), 1);
}

void TstLocalBackendRest::refusesUnknownNamesAndBadValues()
{
    // An unknown table answers 404 with code PGRST205.
    const HttpAnswer table = m_f->get("/rest/v1/no_such_table", m_token);
    QCOMPARE(table.status, 404);
    QCOMPARE(table.object().value("code").toString(), QString("PGRST205"));

    // An unknown column used in a filter answers 400 with code 42703, as does an unknown column in
    // select.
    const HttpAnswer column = m_f->get("/rest/v1/all_client_data?nope=eq.1", m_token);
    QCOMPARE(column.status, 400);
    QCOMPARE(column.object().value("code").toString(), QString("42703"));
    QCOMPARE(m_f->get("/rest/v1/all_client_data?select=item_id,nope", m_token).status, 400);

    // Inserting into this table with known columns is refused with 403 in the next test, so this
    // 400 shows the unknown column is reported before write access is checked.
    const HttpAnswer key = m_f->post("/rest/v1/client_payment_method",
                                     QJsonObject { { "method_key", "x" }, { "colour", "red" } }, m_token);
    QCOMPARE(key.status, 400);
    QCOMPARE(key.object().value("code").toString(), QString("PGRST204"));
    QCOMPARE(key.object().value("message").toString(),
             QString("Could not find the 'colour' column of 'client_payment_method' in the schema cache"));

    // A value that cannot be read as a number for a numeric column answers 22P02.
    QCOMPARE(m_f->get("/rest/v1/all_client_data?htl=gt.abc", m_token).object().value("code").toString(),
             QString("22P02"));
    // An unknown operator, an unclosed or list and a body that is not JSON each answer 400.
    QCOMPARE(m_f->get("/rest/v1/all_client_data?htl=between.1", m_token).status, 400);
    QCOMPARE(m_f->get("/rest/v1/all_client_data?or=(htl.eq.1", m_token).status, 400);
    QCOMPARE(m_f->send("POST", "/rest/v1/client_payment_method", "{not json", m_token).status, 400);
}

void TstLocalBackendRest::rowsOnlyProceduresChangeAreReadOnlyToClients()
{
    // The program adds its cash row itself; every other method, every later change of a total, a staff user or
    // the account goes through the server's procedures, which check who calls.
    m_f->backend->insertRow("client_payment_method",
                            { { "uid", m_uid }, { "method_key", "rocket" }, { "method_name", "Rocket" } });
    QCOMPARE(m_f->get("/rest/v1/client_payment_method?method_key=eq.rocket", m_token).array().size(), 1);

    struct Attempt
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    // Each attempt is a write, an upsert or a read that a client token may not make; all must
    // answer 403 with code 42501.
    const QList<Attempt> refused {
        { "POST", "/rest/v1/client_payment_method", R"({"method_key":"bkash","method_name":"bKash"})", {} },
        { "PATCH", "/rest/v1/client_payment_method?method_key=eq.rocket", R"({"amount":1000})", {} },
        { "DELETE", "/rest/v1/client_payment_method?method_key=eq.rocket", {}, {} },
        { "POST",
          "/rest/v1/client_payment_method?on_conflict=uid,method_key",
          R"({"method_key":"rocket","method_name":"Rocket","amount":1000})",
          { { "Prefer", "resolution=merge-duplicates" } } },
        { "PATCH", "/rest/v1/control_logusers?username=eq.USER2", R"({"role":"owner"})", {} },
        { "POST", "/rest/v1/control_logusers", R"({"username":"INTRUDER","role":"owner"})", {} },
        { "PATCH", "/rest/v1/control_client", R"({"pplan":{}})", {} },
        { "GET", "/rest/v1/applied_step_key?select=step_key", {}, {} },
    };
    // The failure message names the method, the path and the status, so a failing attempt is easy
    // to spot.
    for (const Attempt& a : refused) {
        const HttpAnswer answer = m_f->send(a.method, a.path, a.body, m_token, a.headers);
        QVERIFY2(answer.status == 403,
                 qPrintable(a.method + " " + a.path + " -> " + QByteArray::number(answer.status)));
        QCOMPARE(answer.object().value("code").toString(), QString("42501"));
    }
    // After all the refusals the row still holds its default amount of 0, and no INTRUDER user was
    // created.
    const QJsonArray rocket = m_f->backend->rows("client_payment_method", { { "method_key", "rocket" } });
    QCOMPARE(rocket.size(), 1);
    QCOMPARE(rocket.at(0).toObject().value("amount"), QJsonValue(0));
    QVERIFY(m_f->backend->rows("control_logusers", { { "username", "INTRUDER" } }).isEmpty());
}

void TstLocalBackendRest::changesRefreshUpdatedAt()
{
    // Written through the store, so updated_at can be pinned to an old time; the next line shows
    // it reads back with a +00:00 offset.
    m_f->backend->updateRows("all_client_data", { { "item_id", "p1" } }, { { "updated_at", "2020-01-01T00:00:00Z" } });
    QCOMPARE(m_f->backend->rows("all_client_data", { { "item_id", "p1" } }).at(0).toObject().value("updated_at"),
             QJsonValue("2020-01-01T00:00:00+00:00"));
    // Items change through the server's procedures; its own key stands in for them here.
    QCOMPARE(m_f->send("PATCH", "/rest/v1/all_client_data?item_id=eq.p1", R"({"htl":6})", m_f->serviceKey()).status,
             204);
    const QString touched = m_f->backend->rows("all_client_data", { { "item_id", "p1" } })
                                .at(0)
                                .toObject()
                                .value("updated_at")
                                .toString();
    // Timestamps of this form sort as text, so a later time compares greater than "2025".
    QVERIFY2(touched > QStringLiteral("2025"), qPrintable(touched));
    // Newest first by it, as the item lists read them.
    const QStringList newest
        = ids(m_f->get("/rest/v1/all_client_data?select=item_id&order=updated_at.desc&limit=1", m_token));
    QCOMPARE(newest, QStringList { "p1" });
}

void TstLocalBackendRest::readsAreCappedAt1000Rows()
{
    {
        // One transaction for all 1200 inserts. The inner block ends the transaction object before
        // any request reads the rows.
        localbackend::LocalStore::Transaction tx(m_f->backend->store());
        // Names q0000 through q1199 are zero-padded to four digits, so text order matches number
        // order and all sort after the p rows.
        for (int i = 0; i < 1200; ++i)
            m_f->backend->store().insertRow("all_client_data",
                                            { { "owner_uid", m_uid },
                                              { "item_id", QString("q%1").arg(i, 4, 10, QChar('0')) },
                                              { "htl", 1 },
                                              { "data", QJsonObject {} } });
        tx.commit();
    }
    const QByteArray base = "/rest/v1/all_client_data?select=item_id&order=item_id";
    const HttpAnswer plain = m_f->get(base, m_token);
    // 1211 rows are stored, eleven from init plus 1200, but a read without a limit returns at most
    // 1000.
    QCOMPARE(plain.array().size(), 1000);
    QCOMPARE(plain.header("Content-Range"), QByteArray("0-999/*"));
    // A limit above the cap is lowered to 1000.
    QCOMPARE(m_f->get(base + "&limit=5000", m_token).array().size(), 1000);

    const HttpAnswer ranged = m_f->get(base, m_token, { { "Range", "0-1499" }, { "Prefer", "count=exact" } });
    QCOMPARE(ranged.status, 206);
    // A range of 1500 rows is cut to the first 1000; the exact count still reports all 1211.
    QCOMPARE(ranged.header("Content-Range"), QByteArray("0-999/1211"));
    const HttpAnswer rest = m_f->get(base + "&offset=1000", m_token);
    // Rows 1000 to 1210 remain after the cap, which is 211 rows.
    QCOMPARE(rest.array().size(), 211);
    QCOMPARE(rest.header("Content-Range"), QByteArray("1000-1210/*"));
    // Below the cap a limit is kept as asked.
    QCOMPARE(m_f->get(base + "&limit=7", m_token).array().size(), 7);
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendRest)
#include "tst_local_backend_rest.moc"
