/*
 * Tests three SQLite stores (memo drafts, final memos and a per-account item cache) and a
 * notifier. Each test runs in a fresh TestEnv with all three stores closed, so the first
 * database() call opens or creates the file under the test documents folder and brings it to the
 * current schema. Some tests call the store API and then check rows with raw SQL. Others first
 * write an old-schema file with SqliteDb and then let the store open and upgrade it. The search
 * tests check AllItemDB::searchItems against rankedBySorting, one SQL query that sorts every
 * match, so any shortcut the search takes must give that same list.
 */
#include "common/sqlite_db.h"
#include "db/all_item_db.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "test_env.h"

#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Called before a new TestEnv is made and again before it is destroyed, so no store keeps a
// connection to a file that belongs to another test's environment.
void closeStores()
{
    MemoDB::close();
    FinalMemoDB::close();
    AllItemDB::close();
}

// Keeps uid and memoId exactly as given, spaces included, so tests can check that the store trims
// them. The single item row makes item_count 1, and the fixed memo date is what memoDates later
// reads back.
FinalMemo memo(const QString& uid, const QString& memoId)
{
    FinalMemo m;
    m.uid = uid;
    m.memoId = memoId;
    m.totalPrice = 100;
    m.items = { QVariantMap { { "item_id", "para500" }, { "qty", 2 } } };
    m.memoDate = "2024-05-01";
    return m;
}

QStringList itemIds(const QList<AllItemRow>& rows)
{
    QStringList ids;
    for (const auto& r : rows)
        ids << r.itemId;
    return ids;
}

/// The ranking rule written as one plain statement: every match sorted by rank, then newest first.
QStringList rankedBySorting(const QString& owner, const QString& q)
{
    // Upper bound of a prefix range: every string that starts with q sorts at or above q and below
    // q followed by U+10FFFF. For q "napa", "napa500" lies inside ["napa", "napa\U0010FFFF") while
    // "nap" and "napb" do not. No LIKE is used, so there are no wildcards.
    const QString end = q + QString::fromUcs4(U"\U0010FFFF");
    // The CASE gives rank 0 to an exact search key, 1 to an exact barcode, 2 to a search-key
    // prefix and 3 to a barcode-only prefix. Within a rank, higher id comes first, and at most 10
    // rows are returned. q is used as given, so callers pass it already lower-cased.
    const auto rows = AllItemDB::database().query(
        "SELECT item_id FROM all_item WHERE owner_uid = ?1 AND ((isr >= ?2 AND isr < ?3) OR "
        "(barcode >= ?2 AND barcode < ?3)) ORDER BY CASE WHEN isr = ?2 THEN 0 WHEN barcode = ?2 THEN 1 "
        "WHEN isr >= ?2 AND isr < ?3 THEN 2 ELSE 3 END, id DESC LIMIT 10",
        { owner, q, end });
    QStringList ids;
    for (const auto& r : rows)
        ids << r.value("item_id").toString();
    return ids;
}

// The length is 5 to 8 because bounded(4) yields 0 to 3. The head is kept and filled up from the
// alphabet; for example, head "aa" with length 7 gets five random letters after it.
QString randomKey(QRandomGenerator& rng, const QString& alphabet, const QString& head)
{
    QString key = head;
    const int length = 5 + int(rng.bounded(4));
    while (key.size() < length)
        key += alphabet.at(int(rng.bounded(alphabet.size())));
    return key;
}

// Same folder the stores use for their files, as filesLieInCorvantaQuendraUnderDocuments checks,
// so a file written here is the one the store opens.
QString docsFile(const QString& name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/CorvantaQuendra")
        .filePath(name);
}

} // namespace

class TstCounterStores : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        closeStores();
        m_env = std::make_unique<TestEnv>();
    }
    void cleanup()
    {
        closeStores();
        m_env.reset();
    }

    void filesLieInCorvantaQuendraUnderDocuments()
    {
        // Only calling database() creates each file. The user versions compared below are the
        // schema versions each store upgrades a new file to.
        MemoDB::database();
        FinalMemoDB::database();
        AllItemDB::database();
        for (const char* f : { "memo.db", "final_memo.db", "all_item.db" })
            QVERIFY2(QFile::exists(m_env->documentsDir() + "/CorvantaQuendra/" + f), f);
        QCOMPARE(MemoDB::database().userVersion(), 3);
        QCOMPARE(FinalMemoDB::database().userVersion(), 4);
        QCOMPARE(AllItemDB::database().userVersion(), 1);
    }

    void saveFinalMemoRefusesMissingFields_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("memoId");
        QTest::addColumn<bool>("items");
        QTest::addColumn<QString>("message");
        // Both fields are blank here, and the uid message is expected, so uid is checked first.
        // Whitespace-only text counts as blank.
        QTest::newRow("blank uid first") << "  "
                                         << "" << false << "UID is required to save memo.";
        QTest::newRow("blank memo id") << "u1"
                                       << " " << false << "Memo ID is required to save memo.";
        QTest::newRow("no items") << "u1"
                                  << "M-1" << false << "No memo items found to save.";
    }
    void saveFinalMemoRefusesMissingFields()
    {
        QFETCH(QString, uid);
        QFETCH(QString, memoId);
        QFETCH(bool, items);
        QFETCH(QString, message);
        FinalMemo m = memo(uid, memoId);
        if (!items)
            m.items.clear();
        try {
            FinalMemoDB::saveFinalMemo(m);
            QFAIL("no refusal");
        } catch (const FinalMemoError& e) {
            QCOMPARE(e.message(), message);
        }
        // A refused save must leave the history table empty.
        QCOMPARE(FinalMemoDB::database().scalar("SELECT COUNT(*) FROM final_memo_history").toInt(), 0);
    }

    void duplicateMemoIsRefusedAndFirstKept()
    {
        // The store trims uid and memo id, so the second save hits the same pair and throws
        // SqliteError. The first row keeps total 100, not 999, and the lookup trims its arguments
        // too.
        const qint64 id = FinalMemoDB::saveFinalMemo(memo("  u1 ", " ADMIN-00001  "));
        QVERIFY(id > 0);
        FinalMemo again = memo("u1", "ADMIN-00001");
        again.totalPrice = 999;
        QVERIFY_THROWS_EXCEPTION(SqliteError, FinalMemoDB::saveFinalMemo(again));

        const auto found = FinalMemoDB::getFinalMemoByMemoId("u1", "  ADMIN-00001 ");
        QVERIFY(found);
        QCOMPARE(found->value("memo_id").toString(), QString("ADMIN-00001"));
        QCOMPARE(found->value("uid").toString(), QString("u1"));
        QCOMPARE(found->value("total_price").toDouble(), 100.0);
        QCOMPARE(found->value("item_count").toInt(), 1);
        QCOMPARE(QJsonDocument::fromJson(found->value("items_json").toByteArray()).array().size(), 1);
        // The same memo id belongs to another account independently.
        QVERIFY(FinalMemoDB::saveFinalMemo(memo("u2", "ADMIN-00001")) > id);
    }

    void listsAndDeletesByAccount()
    {
        FinalMemoDB::saveFinalMemo(memo("u1", "A-1"));
        FinalMemoDB::saveFinalMemo(memo("u1", "A-2"));
        FinalMemoDB::saveFinalMemo(memo("u2", "A-3"));
        // A blank uid lists nothing rather than every account.
        QVERIFY(FinalMemoDB::getAllFinalMemos(" ").isEmpty());
        const auto all = FinalMemoDB::getAllFinalMemos("u1");
        QCOMPARE(all.size(), 2);
        // Lists newest first, so A-2 comes before A-1.
        QCOMPARE(all.first().value("memo_id").toString(), QString("A-2"));
        QVERIFY(!FinalMemoDB::getFinalMemoByMemoId("", "A-1"));
        // deleteMemo trims both arguments and returns the number of rows removed: 1 first, then 0
        // once the row is gone.
        QCOMPARE(FinalMemoDB::deleteMemo(" u1", "A-1 "), 1);
        QCOMPARE(FinalMemoDB::deleteMemo("u1", "A-1"), 0);
        QVERIFY(!FinalMemoDB::getFinalMemoByMemoId("u1", "A-1"));
    }

    // Several memos stored in one transaction: each is refused or kept on its own, and what is refused costs the
    // others nothing.
    void memosStoredTogetherAreRefusedOneByOne()
    {
        // A-2 is saved beforehand so the batch below contains a duplicate.
        FinalMemoDB::saveFinalMemo(memo("u1", "A-2"));
        FinalMemo noItems = memo("u1", "A-3");
        noItems.items.clear();
        const QList<FinalMemoDB::SaveOutcome> outcomes
            = FinalMemoDB::saveFinalMemos({ memo("u1", "A-1"), memo("u1", "A-2"), noItems, memo("u1", "A-4") });
        // One outcome per input, in input order. A refused memo has id 0 and its error text (the
        // SQLite UNIQUE message or the store's own check), and the memos after it are still
        // stored. No transaction may be left open afterwards.
        QCOMPARE(outcomes.size(), 4);
        QVERIFY(outcomes.at(0).id > 0 && outcomes.at(0).error.isEmpty());
        QCOMPARE(outcomes.at(1).id, 0);
        QVERIFY(outcomes.at(1).error.contains("UNIQUE"));
        QCOMPARE(outcomes.at(2).error, QString("No memo items found to save."));
        QVERIFY(outcomes.at(3).id > outcomes.at(0).id && outcomes.at(3).error.isEmpty());
        QVERIFY(!FinalMemoDB::database().inTransaction());
        QStringList stored;
        for (const auto& row : FinalMemoDB::getAllFinalMemos("u1"))
            stored << row.value("memo_id").toString();
        // Newest first: A-4 and A-1 from the batch, then the earlier A-2. The refused A-3 is
        // absent.
        QCOMPARE(stored, QStringList({ "A-4", "A-1", "A-2" }));
    }

    void memoDatesAreReadNewestFirstWithNullsKept()
    {
        FinalMemoDB::saveFinalMemo(memo("u1", "A-1"));
        FinalMemoDB::saveFinalMemo(memo("u2", "B-1"));
        FinalMemoDB::saveFinalMemo(memo("u1", "A-2"));
        // Set directly, because memo() always fills memo_date.
        FinalMemoDB::database().run("UPDATE final_memo_history SET memo_date = NULL WHERE memo_id = 'A-2'");
        // memoDates takes the database as an argument, trims the uid and returns nothing for a
        // blank one.
        QVERIFY(FinalMemoDB::memoDates(FinalMemoDB::database(), "  ").empty());
        const std::vector<FinalMemoDB::MemoDates> dates = FinalMemoDB::memoDates(FinalMemoDB::database(), " u1 ");
        QCOMPARE(dates.size(), size_t(2));
        QCOMPARE(dates.at(0).memoId, QString("A-2"));
        QCOMPARE(dates.at(0).uid, QString("u1"));
        // A NULL memo_date comes back as an empty optional. created_at is filled by the store, not
        // by memo().
        QVERIFY(!dates.at(0).memoDate);
        QVERIFY(!dates.at(0).createdAt.value_or(QString()).isEmpty());
        QCOMPARE(dates.at(1).memoId, QString("A-1"));
        QCOMPARE(dates.at(1).memoDate, std::optional<QString>("2024-05-01"));
    }

    void upgradeOfVersion3DropsDuplicatesAndFillsUid()
    {
        {
            // Writes a version-3 file by hand. The inner scope closes this handle before the store
            // opens the file.
            QDir().mkpath(QFileInfo(docsFile("final_memo.db")).absolutePath());
            SqliteDb old(docsFile("final_memo.db"));
            old.exec("CREATE TABLE final_memo_history (id INTEGER PRIMARY KEY AUTOINCREMENT, memo_id TEXT, "
                     "customer_name TEXT, total_price REAL DEFAULT 0, items_json TEXT, created_at TEXT, "
                     "display_memo_id TEXT, uid TEXT)");
            old.run("INSERT INTO final_memo_history (memo_id, customer_name, total_price) VALUES (?,?,?)",
                    { "M-1", "first", 10.0 });
            old.run("INSERT INTO final_memo_history (memo_id, customer_name, total_price) VALUES (?,?,?)",
                    { "M-1", "second", 20.0 });
            // A row with a NULL memo_id, which the upgrade drops.
            old.run("INSERT INTO final_memo_history (memo_id, customer_name) VALUES (NULL, 'no id')");
            old.run("INSERT INTO final_memo_history (memo_id, customer_name, uid) VALUES ('M-2', 'other', 'u9')");
            old.setUserVersion(3);
        }
        // Opening upgrades to version 4. Of ids 1 to 4, the second M-1 and the NULL row go; id 1
        // ("first") keeps its id with uid set to an empty string rather than NULL, and M-2 keeps
        // uid u9. The temporary _old table is removed and two idx_final_memo indexes exist.
        SqliteDb& db = FinalMemoDB::database();
        QCOMPARE(db.userVersion(), 4);
        const auto rows = db.query("SELECT id, uid, memo_id, customer_name FROM final_memo_history ORDER BY id");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value("customer_name").toString(), QString("first"));
        QCOMPARE(rows[0].value("uid").toString(), QString(""));
        QVERIFY(!rows[0].value("uid").isNull());
        QCOMPARE(rows[0].value("id").toInt(), 1);
        QCOMPARE(rows[1].value("uid").toString(), QString("u9"));
        QVERIFY(!db.tableExists("final_memo_history_old"));
        QCOMPARE(
            db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_final_memo%'").toInt(),
            2);
    }

    // A leftover final_memo_history_old table makes the rebuild fail. The open throws SqliteError,
    // and the whole upgrade must be undone: still version 1, no new column, and the row is kept.
    void failedRebuildLeavesOldTableIntact()
    {
        {
            QDir().mkpath(QFileInfo(docsFile("final_memo.db")).absolutePath());
            SqliteDb old(docsFile("final_memo.db"));
            old.exec("CREATE TABLE final_memo_history (id INTEGER PRIMARY KEY, memo_id TEXT, uid TEXT)");
            old.run("INSERT INTO final_memo_history (memo_id, uid) VALUES ('M-1', 'u1')");
            // A leftover of an earlier crashed rebuild blocks the rename.
            old.exec("CREATE TABLE final_memo_history_old (x)");
            old.setUserVersion(1);
        }
        QVERIFY_THROWS_EXCEPTION(SqliteError, FinalMemoDB::database());
        SqliteDb check(docsFile("final_memo.db"));
        QCOMPARE(check.userVersion(), 1);
        QVERIFY(!check.columnExists("final_memo_history", "display_memo_id"));
        QCOMPARE(check.scalar("SELECT memo_id FROM final_memo_history").toString(), QString("M-1"));
    }

    // A version-2 file that already has the company column must still reach version 3 without
    // error, and no other column such as sell_date is added.
    void memoDbUpgradeToleratesExistingCompanyColumn()
    {
        {
            QDir().mkpath(QFileInfo(docsFile("memo.db")).absolutePath());
            SqliteDb old(docsFile("memo.db"));
            old.exec("CREATE TABLE memo_draft (id INTEGER PRIMARY KEY AUTOINCREMENT, memo_id TEXT, company TEXT)");
            old.setUserVersion(2);
        }
        QCOMPARE(MemoDB::database().userVersion(), 3);
        QVERIFY(MemoDB::database().columnExists("memo_draft", "company"));
        QVERIFY(MemoDB::database().columnExists("memo_draft", "sell_date") == false); // untouched otherwise
    }

    void upsertStoresLowerCasedKeysAndKeepsCreatedAt()
    {
        // The search columns isr and barcode are stored trimmed and lower-cased, while the data
        // column keeps the raw record as JSON.
        const QVariantMap rec { { "isr", "  ParaCetamol " }, { "barcode", " AB12 " }, { "dpr", 2.5 } };
        AllItemDB::upsertItem(rec, "para500", "u1", "2024-01-01T00:00:00Z");
        auto row = AllItemDB::getItemById("para500", "u1");
        QVERIFY(row);
        QCOMPARE(row->value("isr").toString(), QString("paracetamol"));
        QCOMPARE(row->value("barcode").toString(), QString("ab12"));
        QCOMPARE(QJsonDocument::fromJson(row->value("data").toByteArray()).object().value("isr").toString(),
                 QString("  ParaCetamol "));
        const QString created = row->value("created_at").toString();
        // A second upsert for the same item and owner updates the one row: created_at stays,
        // updated_at takes the new argument, and the count is still 1. Another owner does not see
        // the row.
        AllItemDB::upsertItem(QVariantMap { { "isr", "para" } }, "para500", "u1", "2024-02-01T00:00:00Z");
        row = AllItemDB::getItemById("para500", "u1");
        QCOMPARE(row->value("created_at").toString(), created);
        QCOMPARE(row->value("updated_at").toString(), QString("2024-02-01T00:00:00Z"));
        QCOMPARE(row->value("isr").toString(), QString("para"));
        QCOMPARE(AllItemDB::database().scalar("SELECT COUNT(*) FROM all_item").toInt(), 1);
        QVERIFY(!AllItemDB::getItemById("para500", "u2"));
    }

    void recordWithoutKeysIsCachedButNeverFound()
    {
        // With no timestamp passed, updated_at is still filled. A record with neither isr nor
        // barcode is stored but no search finds it.
        AllItemDB::upsertItem(QVariantMap { { "ans", "Nameless" } }, "x1", "u1");
        QVERIFY(AllItemDB::getItemById("x1", "u1"));
        QVERIFY(!AllItemDB::getItemById("x1", "u1")->value("updated_at").toString().isEmpty());
        QVERIFY(AllItemDB::searchItems("u1", "nameless").isEmpty());
        // A whitespace-only query returns nothing.
        QVERIFY(AllItemDB::searchItems("u1", "   ").isEmpty());
    }

    void searchRanksExactBeforePrefixWhateverTheOrder()
    {
        // Inserted in the reverse of the expected order.
        AllItemDB::upsertItem({ { "isr", "napa500" } }, "prefix", "u1");
        AllItemDB::upsertItem({ { "isr", "zzz" }, { "barcode", "NAPA" } }, "barcode", "u1");
        AllItemDB::upsertItem({ { "isr", "NAPA" } }, "exact", "u1");
        AllItemDB::upsertItem({ { "isr", "napa" } }, "other-account", "u2");
        // The query is trimmed and lower-cased. The stored "NAPA" search key is lower-cased too,
        // so it matches exactly (rank 0), ahead of the exact barcode (rank 1) and the prefix (rank
        // 2). The u2 row is never returned.
        const auto rows = AllItemDB::searchItems("u1", " NaPa ");
        QStringList ids;
        for (const auto& r : rows)
            ids << r.itemId;
        QCOMPARE(ids, (QStringList { "exact", "barcode", "prefix" }));
    }

    // Every rank and tie at once, cached in an order unlike the result order.
    void searchOrdersByRankThenNewestFirst()
    {
        AllItemDB::upsertItem({ { "isr", "napa500" } }, "prefix-old", "u1");
        AllItemDB::upsertItem({ { "isr", "zz1" }, { "barcode", "napa" } }, "barcode-exact-old", "u1");
        AllItemDB::upsertItem({ { "isr", "zz2" }, { "barcode", "napa77" } }, "barcode-prefix-old", "u1");
        AllItemDB::upsertItem({ { "isr", "napa" } }, "exact-old", "u1");
        // The exact barcode outranks the search key's prefix.
        AllItemDB::upsertItem({ { "isr", "napa9" }, { "barcode", "NAPA" } }, "barcode-exact-new", "u1");
        AllItemDB::upsertItem({ { "isr", " Napa " } }, "exact-new", "u1");
        AllItemDB::upsertItem({ { "isr", "napa600" } }, "prefix-new", "u1");
        AllItemDB::upsertItem({ { "isr", "x" }, { "barcode", "napa1" } }, "barcode-prefix-new", "u1");
        // The search key's prefix outranks the barcode's.
        AllItemDB::upsertItem({ { "isr", "napax" }, { "barcode", "napay" } }, "both-prefixes", "u1");
        AllItemDB::upsertItem({ { "isr", "napa" } }, "other-account", "u2");
        // Caching an item again keeps its place: "newest" means first cached.
        AllItemDB::upsertItem({ { "isr", "napa501" } }, "prefix-old", "u1");

        const QStringList expected { "exact-new",         "exact-old",          "barcode-exact-new",
                                     "barcode-exact-old", "both-prefixes",      "prefix-new",
                                     "prefix-old",        "barcode-prefix-new", "barcode-prefix-old" };
        QCOMPARE(itemIds(AllItemDB::searchItems("u1", "napa")), expected);
        // The same list must come from the one-query reference.
        QCOMPARE(itemIds(AllItemDB::searchItems("u1", "napa")), rankedBySorting("u1", "napa"));
        // prefix-old now holds "napa501"; "napa600" does not start with "napa5".
        QCOMPARE(itemIds(AllItemDB::searchItems("u1", "napa5")), (QStringList { "prefix-old" }));
    }

    // Large shops: the search reads only the newest rows of each rank, in ways that depend on how many rows match
    // and where they lie. On every layout and query its answer is the one that sorting every match gives.
    void searchMatchesSortingEveryMatch_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("matches spread") << "spread";
        QTest::newRow("dense keys cached first") << "dense-oldest";
        QTest::newRow("dense keys cached last") << "dense-newest";
        QTest::newRow("barcodes repeat keys") << "barcode-is-key";
    }
    void searchMatchesSortingEveryMatch()
    {
        QFETCH(QString, layout);
        // The fixed seed makes every layout build the same rows on every run.
        QRandomGenerator rng(4242);
        const int kRows = 6000;
        {
            // All rows are written in one transaction and committed before any search.
            SqliteTransaction tx(AllItemDB::database());
            for (int i = 0; i < kRows; ++i) {
                // A third of the rows, and only they, begin with "a"; where they lie depends on the layout.
                const bool denseRow = layout == "spread" ? rng.bounded(3) == 0
                    : layout == "dense-oldest"           ? i < kRows / 3
                                                         : i >= kRows - kRows / 3;
                const QString isr = randomKey(rng, "abc", denseRow ? "aa" : rng.bounded(2) == 0 ? "b" : "c");
                // Barcodes share letters with search keys, so one row can match a query on both.
                QString barcode = rng.bounded(4) == 0 ? QString() : randomKey(rng, "ab1", QString());
                // In this layout 9 rows in 10 use the search key as barcode, so those rows match a
                // query in rank 0 and rank 1 at once.
                if (layout == "barcode-is-key" && rng.bounded(10) != 0)
                    barcode = isr;
                AllItemDB::upsertItem({ { "isr", isr }, { "barcode", barcode } }, QString("r%1").arg(i), "u1");
                // Every seventh row also gets a u2 copy that must never appear in u1 results.
                if (i % 7 == 0)
                    AllItemDB::upsertItem({ { "isr", isr } }, QString("other%1").arg(i), "u2");
            }
            tx.commit();
        }
        // 4 × 3 × 4 three-letter queries, each also with "a" appended, give 96. The six below make
        // 102, including "zzz", which matches nothing.
        QStringList queries;
        for (const QString& a : { "a", "b", "c", "1" }) {
            for (const QString& b : { "a", "b", "1" }) {
                for (const QString& c : { "a", "b", "c", "1" }) {
                    queries << a + b + c;
                    queries << a + b + c + "a";
                }
            }
        }
        queries << "aa"
                << "a"
                << "aaaaa"
                << "aabab"
                << "ab1ab"
                << "zzz";
        for (const QString& q : std::as_const(queries)) {
            const QStringList got = itemIds(AllItemDB::searchItems("u1", q));
            const QStringList want = rankedBySorting("u1", q);
            QVERIFY2(got == want,
                     qPrintable(QString("query %1: %2 instead of %3").arg(q, got.join(','), want.join(','))));
        }
    }

    void searchKeepsTenNewestOfARank()
    {
        // abc00 to abc14 are all rank-2 matches for "abc". Only the ten with the highest ids come
        // back, i14 down to i5.
        for (int i = 0; i < 15; ++i)
            AllItemDB::upsertItem({ { "isr", QString("abc%1").arg(i, 2, 10, QChar('0')) } }, QString("i%1").arg(i),
                                  "u1");
        const auto rows = AllItemDB::searchItems("u1", "abc");
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows.first().itemId, QString("i14"));
        QCOMPARE(rows.last().itemId, QString("i5"));
    }

    void searchTreatsWildcardsAsText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("hits");
        // "%" and "a%" match nothing. "a_c" finds only the literal a_c, not abc, and a trailing
        // backslash matches nothing.
        QTest::newRow("percent") << "%" << 0;
        QTest::newRow("underscore") << "a_c" << 1;
        QTest::newRow("percent inside") << "a%" << 0;
        QTest::newRow("backslash") << "a\\" << 0;
    }
    void searchTreatsWildcardsAsText()
    {
        QFETCH(QString, query);
        QFETCH(int, hits);
        AllItemDB::upsertItem({ { "isr", "abc" } }, "i1", "u1");
        AllItemDB::upsertItem({ { "isr", "a_c" } }, "i2", "u1");
        QCOMPARE(AllItemDB::searchItems("u1", query).size(), hits);
    }

    void notifierSignalsOncePerNotify()
    {
        MemoNotifier notifier;
        // Emitting with no listener must be harmless. The spy is attached afterwards, so only the
        // next call is counted.
        notifier.notify(); // no listener: nothing happens
        QSignalSpy spy(&notifier, &MemoNotifier::notified);
        notifier.notify();
        QCOMPARE(spy.count(), 1);
    }

private:
    // Owns the temporary environment. It is reset in cleanup after the stores are closed.
    std::unique_ptr<TestEnv> m_env;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstCounterStores)
#include "tst_counter_stores.moc"
