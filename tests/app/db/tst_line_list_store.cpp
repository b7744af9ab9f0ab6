/*
 * Tests LineListStore, a list of item lines kept in a named SQLite file under the app-data folder.
 * Each store has its own target schema version and a Variant (Percent or Transfer). Each test
 * builds a fresh TestEnv and two stores, and the files are opened on first use. Older files
 * written by writeOldFile are upgraded to version 5 on open, while a file with a newer version is
 * refused and left untouched. The last test checks that the StockUpdateDB, PurchReturnDb and
 * StockTransferDB entry points each keep their own file.
 */
#include "common/sqlite_db.h"
#include "db/line_list_store.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Fills every text field of a line; tbuy defaults to "0" unless a test passes another value.
LineListEntry entry(const QString& itemId, const QString& tbuy = QStringLiteral("0"))
{
    LineListEntry e;
    e.itemId = itemId;
    e.fullName = itemId + QStringLiteral(" 500mg Tablet (pcs)");
    e.qty = QStringLiteral("4");
    e.dialogMrp = QStringLiteral("10");
    e.tbuy = tbuy;
    e.pmrp = QStringLiteral("0.00");
    e.currentHtl = QStringLiteral("12");
    e.currentDpr = QStringLiteral("10");
    e.currentSfx = QStringLiteral("8");
    return e;
}

// The stores' folder under app data, unlike the documents folder the counter stores use.
QString folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("CorvantaQuendra"));
}

QStringList columnsOf(SqliteDb& db)
{
    QStringList names;
    for (const auto& row : db.query(QStringLiteral("PRAGMA table_info(stock_update_list)")))
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

// Column order of a newly created file. Upgraded files add columns at the end, so they are
// compared as sets instead.
const QStringList kFreshColumns { "id",          "item_id",     "full_name",   "qty",          "dialog_mrp",
                                  "tbuy",        "unit_buy",    "unit_buy2",   "percent_text", "pmrp",
                                  "current_htl", "current_dpr", "current_sfx", "created_at" };

} // namespace

class TestLineListStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    // Uses stock_update.db at version 5 with the Percent variant.
    std::unique_ptr<LineListStore> m_purchase;
    // Uses stock_transfer.db at version 1 with the Transfer variant.
    std::unique_ptr<LineListStore> m_transfer;

    /// Writes `stock_update.db` as an older program left it: the columns of that version and one row.
    void writeOldFile(int version)
    {
        // Version 1 has the base columns, 2 adds pmrp, 3 adds tbuy and 4 adds the unit and percent
        // columns. The row fills only base columns, so later ones take their default '0'.
        QDir().mkpath(folder());
        SqliteDb db(QDir(folder()).filePath(QStringLiteral("stock_update.db")));
        QString cols = QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, item_id TEXT NOT NULL, "
                                      "full_name TEXT NOT NULL, qty TEXT NOT NULL, dialog_mrp TEXT NOT NULL, "
                                      "current_htl TEXT NOT NULL, current_dpr TEXT NOT NULL, "
                                      "current_sfx TEXT NOT NULL, created_at TEXT NOT NULL");
        if (version >= 2)
            cols += QStringLiteral(", pmrp TEXT NOT NULL DEFAULT '0'");
        if (version >= 3)
            cols += QStringLiteral(", tbuy TEXT NOT NULL DEFAULT '0'");
        if (version >= 4)
            cols += QStringLiteral(", unit_buy TEXT NOT NULL DEFAULT '0', unit_buy2 TEXT NOT NULL DEFAULT '0', "
                                   "percent_text TEXT NOT NULL DEFAULT '0'");
        db.exec(QStringLiteral("CREATE TABLE stock_update_list (") + cols + u')');
        db.run(QStringLiteral("INSERT INTO stock_update_list (item_id, full_name, qty, dialog_mrp, current_htl, "
                              "current_dpr, current_sfx, created_at) VALUES ('napa', 'Napa ()', '3', '10', '5', "
                              "'10', '8', '2024-01-01T10:00:00')"));
        db.setUserVersion(version);
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_purchase
            = std::make_unique<LineListStore>(QStringLiteral("stock_update.db"), 5, LineListStore::Variant::Percent);
        m_transfer
            = std::make_unique<LineListStore>(QStringLiteral("stock_transfer.db"), 1, LineListStore::Variant::Transfer);
    }

    void cleanup()
    {
        // The stores go before the environment, so their files are closed before it is torn down.
        m_purchase.reset();
        m_transfer.reset();
        m_env.reset();
    }

    void missingFolderIsCreatedWithItsParents()
    {
        // The folder does not exist until the first call; getItems creates it, its parents and the
        // file.
        QVERIFY(!QDir(folder()).exists());
        QVERIFY(m_purchase->getItems().isEmpty());
        QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("stock_update.db"))));
        QCOMPARE(columnsOf(m_purchase->database()), kFreshColumns);
        QCOMPARE(m_purchase->database().userVersion(), 5);
    }

    void idsNeverRepeatAfterClearAll()
    {
        // Ids keep growing after clearAll, and getItems lists newest (highest id) first.
        const qint64 a = m_purchase->insertItem(entry("a"));
        const qint64 b = m_purchase->insertItem(entry("b"));
        QCOMPARE(m_purchase->getItems().first().value("id").toLongLong(), b); // newest first
        m_purchase->clearAll();
        QVERIFY(m_purchase->getItems().isEmpty());
        const qint64 c = m_purchase->insertItem(entry("c"));
        QVERIFY(c > a && c > b);
    }

    void emptyTextsAreStoredAsZero()
    {
        // Empty tbuy and pmrp are stored as "0". The Percent store drops percentText on insert,
        // and unit_buy and unit_buy2 start at "0".
        LineListEntry e = entry("napa", QString());
        e.pmrp.clear();
        e.percentText = QStringLiteral("square"); // a purchase line never keeps it
        m_purchase->insertItem(e);
        const QVariantMap row = m_purchase->getItems().first();
        QCOMPARE(row.value("tbuy").toString(), QStringLiteral("0"));
        QCOMPARE(row.value("pmrp").toString(), QStringLiteral("0"));
        QCOMPARE(row.value("percent_text").toString(), QStringLiteral("0"));
        QCOMPARE(row.value("unit_buy").toString(), QStringLiteral("0"));
        QCOMPARE(row.value("unit_buy2").toString(), QStringLiteral("0"));
        QVERIFY(!row.value("created_at").toString().isEmpty());

        LineListEntry t = entry("napa", QStringLiteral("40"));
        m_transfer->insertItem(t); // empty supplier key
        t.itemId = QStringLiteral("ace");
        t.percentText = QStringLiteral("square");
        m_transfer->insertItem(t);
        // Newest first: rows.at(0) is "ace", which keeps its percent text in the Transfer store.
        const auto rows = m_transfer->getItems();
        QCOMPARE(rows.at(0).value("percent_text").toString(), QStringLiteral("square"));
        QCOMPARE(rows.at(1).value("percent_text").toString(), QStringLiteral("0"));
        QCOMPARE(rows.at(1).value("unit_buy").toString(), QStringLiteral("0"));
        QCOMPARE(rows.at(1).value("unit_buy2").toString(), QStringLiteral("0"));
    }

    void itemExistsComparesExactly()
    {
        // The match is exact: case, trailing spaces and prefixes all fail.
        m_purchase->insertItem(entry("napa500mg"));
        QVERIFY(m_purchase->isItemExists("napa500mg"));
        QVERIFY(!m_purchase->isItemExists("Napa500mg"));
        QVERIFY(!m_purchase->isItemExists("napa500mg "));
        QVERIFY(!m_purchase->isItemExists("napa"));
    }

    void updatesTouchOnlyTheirRow()
    {
        const qint64 a = m_purchase->insertItem(entry("a"));
        const qint64 b = m_purchase->insertItem(entry("b"));
        // An empty text is stored as "0". An unknown id changes nothing and throws nothing.
        m_purchase->updatePercentText(a, QStringLiteral("12.500"));
        m_purchase->updatePercentText(b, QString());
        m_purchase->updatePercentText(999, QStringLiteral("50.000")); // unknown id: nothing, no error
        m_purchase->deleteItem(999);
        auto rows = m_purchase->getItems();
        QCOMPARE(rows.size(), 2);
        // b is newer, so it comes first.
        QCOMPARE(rows.at(0).value("percent_text").toString(), QStringLiteral("0"));
        QCOMPARE(rows.at(1).value("percent_text").toString(), QStringLiteral("12.500"));

        // Sets every listed id to the same text; the unknown 999 is skipped.
        m_purchase->updatePercentTexts({ a, b, 999 }, QStringLiteral("7.125"));
        rows = m_purchase->getItems();
        QCOMPARE(rows.at(0).value("percent_text").toString(), QStringLiteral("7.125"));
        QCOMPARE(rows.at(1).value("percent_text").toString(), QStringLiteral("7.125"));

        m_purchase->deleteItem(a);
        rows = m_purchase->getItems();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("id").toLongLong(), b);
    }

    void transferUpdateKeepsStockWhenNoneGiven()
    {
        const qint64 id = m_transfer->insertItem(entry("napa"));
        // Gives dialog MRP 44, an empty tbuy, no HTL, DPR 11 and SFX 9. The empty tbuy becomes
        // "0", and a missing HTL keeps the stored 12.
        LineListTransferFields f { QStringLiteral("44"), QString(), std::nullopt, QStringLiteral("11"),
                                   QStringLiteral("9") };
        m_transfer->updateTransferFields(id, f);
        QVariantMap row = m_transfer->getItems().first();
        QCOMPARE(row.value("dialog_mrp").toString(), QStringLiteral("44"));
        QCOMPARE(row.value("tbuy").toString(), QStringLiteral("0"));
        QCOMPARE(row.value("current_htl").toString(), QStringLiteral("12"));
        QCOMPARE(row.value("current_dpr").toString(), QStringLiteral("11"));
        QCOMPARE(row.value("current_sfx").toString(), QStringLiteral("9"));
        f.currentHtl = QStringLiteral("30");
        f.tbuy = QStringLiteral("36");
        m_transfer->updateTransferFields(id, f);
        row = m_transfer->getItems().first();
        QCOMPARE(row.value("current_htl").toString(), QStringLiteral("30"));
        QCOMPARE(row.value("tbuy").toString(), QStringLiteral("36"));
    }

    void olderFilesAreUpgraded_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 3") << 3;
        QTest::newRow("version 4") << 4;
    }

    void olderFilesAreUpgraded()
    {
        QFETCH(int, version);
        // Whatever the old version, the file reaches version 5, keeps its one row, has all 14
        // fresh columns, and every added column reads "0".
        writeOldFile(version);
        const auto rows = m_purchase->getItems();
        QCOMPARE(m_purchase->database().userVersion(), 5);
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        QCOMPARE(row.size(), 14);
        QCOMPARE(row.value("item_id").toString(), QStringLiteral("napa"));
        QCOMPARE(row.value("qty").toString(), QStringLiteral("3"));
        QCOMPARE(row.value("current_sfx").toString(), QStringLiteral("8"));
        for (const char* added : { "pmrp", "tbuy", "unit_buy", "unit_buy2", "percent_text" })
            QCOMPARE(row.value(QLatin1String(added)).toString(), QStringLiteral("0"));
        const QStringList columns = columnsOf(m_purchase->database());
        QCOMPARE(QSet<QString>(columns.begin(), columns.end()),
                 QSet<QString>(kFreshColumns.begin(), kFreshColumns.end()));
        // New lines go in as in a fresh file.
        m_purchase->insertItem(entry("ace", QStringLiteral("25")));
        QCOMPARE(m_purchase->getItems().first().value("tbuy").toString(), QStringLiteral("25"));
    }

    // Version 6 is above the store's 5. Opening throws a SqliteError that mentions "newer", the
    // file bytes stay the same, and no -journal file is left behind.
    void newerFileIsRefusedAndLeftAsItIs()
    {
        writeOldFile(4);
        {
            SqliteDb db(QDir(folder()).filePath(QStringLiteral("stock_update.db")));
            db.setUserVersion(6);
        }
        const QString path = QDir(folder()).filePath(QStringLiteral("stock_update.db"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        try {
            m_purchase->getItems();
            QFAIL("a newer file was opened");
        } catch (const SqliteError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("newer")), qPrintable(e.message()));
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    void firstOpenIsShared()
    {
        // database() returns the same object until close(); the next call after close() opens the
        // file again.
        SqliteDb& first = m_purchase->database();
        QCOMPARE(&m_purchase->database(), &first);
        m_purchase->close();
        m_purchase->insertItem(entry("a")); // opens again after a close
        QCOMPARE(m_purchase->getItems().size(), 1);
    }

    void threeFilesApart()
    {
        // These entry points open their own stores, so each is cleared before use and closed at
        // the end, outside the per-test cleanup. Their versions are 5, 1 and 1.
        StockUpdateDB::clearAll();
        PurchReturnDb::clearAll();
        StockTransferDB::clearAll();
        StockUpdateDB::insertItem(entry("a"));
        QVERIFY(StockUpdateDB::isItemExists("a"));
        QVERIFY(!PurchReturnDb::isItemExists("a"));
        QVERIFY(!StockTransferDB::isItemExists("a"));
        QCOMPARE(PurchReturnDb::database().userVersion(), 1);
        QCOMPARE(StockTransferDB::database().userVersion(), 1);
        QCOMPARE(StockUpdateDB::database().userVersion(), 5);
        for (const char* name : { "stock_update.db", "purch_return.db", "stock_transfer.db" })
            QVERIFY(QFile::exists(QDir(folder()).filePath(QLatin1String(name))));
        StockUpdateDB::store().close();
        PurchReturnDb::store().close();
        StockTransferDB::store().close();
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TestLineListStore)
#include "tst_line_list_store.moc"
