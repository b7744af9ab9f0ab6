/*
 * Tests the purchase list's arithmetic, how stored lines are read, and how product search merges
 * backend rows with the local item cache. The arithmetic covers unit buy, net pay, the percent
 * taken from a total buy price, totals, display names and supplier keys. Helpers build lines from
 * text figures the way the store's rows give them, backend rows of one fixed shape, and cache rows
 * with raw JSON data. Tests that touch the store or the cache open a TestEnv and close the
 * database before it ends.
 */
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "purchases/purchase_lines.h"
#include "purchases/purchase_search.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

/// A line as the store's row gives it: the figures arrive as texts.
StockListLine ruleLine(const QString& qty, const QString& mrp, const QString& tbuy, const QString& percent = "0")
{
    // Going through fromRow means these lines are parsed exactly as stored ones are; fields not
    // passed take fromRow's defaults.
    return StockListLine::fromRow(
        { { "qty", qty }, { "dialog_mrp", mrp }, { "tbuy", tbuy }, { "percent_text", percent } });
}

QString netPayText(const QList<StockListLine>& lines)
{
    // Net pay is formatted as the purchase pages show it, with three decimals, as in "100.004".
    return Amounts::purchaseFigure(PurchaseLines::netPay(lines));
}

QJsonObject backendRow(const QString& itemId, const QString& isr, const QString& dpr, int htl,
                       const QString& updatedAt = QStringLiteral("2024-05-01T10:00:00"))
{
    // Every backend row has sfx "1", name "Napa" and an empty "jfx"; only id, key, price, stock
    // and time vary.
    return QJsonObject { { "item_id", itemId },
                         { "htl", htl },
                         { "jfx", "" },
                         { "updated_at", updatedAt },
                         { "data",
                           QJsonObject { { "isr", isr }, { "ans", "Napa" }, { "dpr", dpr }, { "sfx", "1" } } } };
}

AllItemRow cacheRow(const QString& itemId, const QString& isr, const QByteArray& data)
{
    AllItemRow r;
    r.itemId = itemId;
    r.isr = isr;
    r.data = data;
    return r;
}

} // namespace

class TestPurchaseRules : public QObject
{
    Q_OBJECT

private slots:
    // A total buy price divides over the quantity and then gets the step: 100 / 4 = 25 becomes
    // 25.001, and net pay is 4 × 25.001 = 100.004. With no total buy, a percent cuts the MRP: 10
    // less 10% is 9, giving 9.001 and 3 × 9.001 = 27.003. At 100% the unit buy is 0 and stays 0.
    void unitBuyAndNetPay_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("mrp");
        QTest::addColumn<QString>("tbuy");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("unitBuy");
        QTest::addColumn<QString>("netPay");
        QTest::newRow("total-buy 100 over 4") << "4"
                                              << "30"
                                              << "100"
                                              << "0" << 25.001 << "100.004";
        QTest::newRow("estimated 10% off") << "3"
                                           << "10"
                                           << "0"
                                           << "10.000" << 9.001 << "27.003";
        QTest::newRow("percent 100 leaves nothing") << "3"
                                                    << "10"
                                                    << "0"
                                                    << "100.000" << 0.0 << "0.000";
        QTest::newRow("no percent keeps the MRP") << "2"
                                                  << "10"
                                                  << "0"
                                                  << "0" << 10.001 << "20.002";
        QTest::newRow("qty 0") << "0"
                               << "10"
                               << "0"
                               << "0" << 0.0 << "0.000";
        // Figures that are no numbers give a unit buy of 0 and net pay "0.000", not an error.
        QTest::newRow("not numbers") << "abc"
                                     << ""
                                     << "x"
                                     << "y" << 0.0 << "0.000";
        QTest::newRow("fraction qty") << "0.5"
                                      << "10"
                                      << "0"
                                      << "0" << 10.003 << "5.002";
    }

    void unitBuyAndNetPay()
    {
        QFETCH(QString, qty);
        QFETCH(QString, mrp);
        QFETCH(QString, tbuy);
        QFETCH(QString, percent);
        QFETCH(double, unitBuy);
        QFETCH(QString, netPay);
        const StockListLine line = ruleLine(qty, mrp, tbuy, percent);
        QCOMPARE(PurchaseLines::calcUnitBuy(line), unitBuy);
        // Unit buy is compared as a number, net pay as the text the page would show.
        QCOMPARE(netPayText({ line }), netPay);
    }

    void aStoredRowIsReadOnce_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("mrp");
        QTest::addColumn<QString>("tbuy");
        QTest::addColumn<double>("qtyValue");
        QTest::addColumn<double>("mrpValue");
        QTest::addColumn<double>("tbuyValue");
        QTest::addColumn<bool>("numbers");
        QTest::newRow("decimals") << "2.5"
                                  << "10.50"
                                  << "0" << 2.5 << 10.5 << 0.0 << true;
        QTest::newRow("blanks around") << " 3 "
                                       << "10"
                                       << " 30" << 3.0 << 10.0 << 30.0 << true;
        QTest::newRow("a comma is no decimal point") << "1,5"
                                                     << "10"
                                                     << "0" << 0.0 << 10.0 << 0.0 << false;
        QTest::newRow("an empty total buy is stored as 0") << "1"
                                                           << "10"
                                                           << "" << 1.0 << 10.0 << 0.0 << true;
        QTest::newRow("infinite MRP") << "1"
                                      << "inf"
                                      << "0" << 1.0 << 0.0 << 0.0 << false;
    }

    // Each figure is parsed once, when the stored row is read. qtyText keeps the text exactly as
    // typed, while the numbers are read with the blanks trimmed. "1,5" is not a number, so qty is
    // 0 and figuresAreNumbers is false. An empty total buy reads as 0 and still counts as a
    // number. "inf" is refused and gives 0.
    void aStoredRowIsReadOnce()
    {
        QFETCH(QString, qty);
        QFETCH(QString, mrp);
        QFETCH(QString, tbuy);
        TestEnv env;
        LineListStore store(QStringLiteral("stock_update.db"), 5, LineListStore::Variant::Percent);
        LineListEntry e;
        e.itemId = "napa";
        e.fullName = "Napa ()";
        e.qty = qty;
        e.dialogMrp = mrp;
        e.tbuy = tbuy;
        e.currentHtl = "7";
        e.currentDpr = "9.5";
        e.currentSfx = "8";
        const qint64 id = store.insertItem(e);
        // The percent is written separately from the entry; its text "12.500" must read back as
        // 12.5.
        store.updatePercentTexts({ id }, "12.500");
        const QList<StockListLine> lines = StockListLine::fromRows(store.getItems());
        QCOMPARE(lines.size(), 1);
        const StockListLine& line = lines.first();
        QCOMPARE(line.id, id);
        QCOMPARE(line.itemId, QStringLiteral("napa"));
        QCOMPARE(line.qtyText, qty); // shown and invoiced as typed
        QTEST(line.qty, "qtyValue");
        QTEST(line.mrp, "mrpValue");
        QTEST(line.totalBuy, "tbuyValue");
        QTEST(line.figuresAreNumbers, "numbers");
        QCOMPARE(line.percent, 12.5);
        QCOMPARE(line.currentDpr, QStringLiteral("9.5"));
        // The store is closed before the TestEnv holding its folder goes away.
        store.close();
    }

    // The step always lands on whole thousandths above the value: 9.0004 gives 9.001, not 9.0014.
    // Zero and negative values give 0.
    void stepAlwaysAddsOneThousandth()
    {
        QCOMPARE(PurchaseLines::unitStep(25), 25.001);
        QCOMPARE(PurchaseLines::unitStep(9.0004), 9.001);
        QCOMPARE(PurchaseLines::unitStep(0), 0.0);
        QCOMPARE(PurchaseLines::unitStep(-3), 0.0);
    }

    // The percent is (1 − totalBuy / totalMrp) × 100, cut to three decimals. 27 of 30 gives
    // 10.000. 20 of 30 gives 33.333, and 1 of 3 gives 66.666, not 66.667. An empty or non-numeric
    // total buy counts as 0 and gives 100.000. A total buy above the MRP gives 0.000, never a
    // negative percent.
    void percentOfTotalBuy_data()
    {
        QTest::addColumn<double>("totalMrp");
        QTest::addColumn<QString>("totalBuy");
        QTest::addColumn<QString>("percent");
        QTest::newRow("27 of 30") << 30.0 << "27"
                                  << "10.000";
        QTest::newRow("empty") << 30.0 << ""
                               << "100.000";
        QTest::newRow("not a number") << 30.0 << "abc"
                                      << "100.000";
        QTest::newRow("above the MRP") << 30.0 << "45"
                                       << "0.000";
        QTest::newRow("cut, not rounded") << 30.0 << "20"
                                          << "33.333";
        QTest::newRow("cut toward zero") << 3.0 << "1"
                                         << "66.666";
    }

    void percentOfTotalBuy()
    {
        QFETCH(double, totalMrp);
        QFETCH(QString, totalBuy);
        QFETCH(QString, percent);
        QCOMPARE(PurchaseLines::percentText(totalMrp, totalBuy).value_or("none"), percent);
    }

    // Without a positive total MRP no percent is produced, so none can be written to the lines.
    void nothingIsWrittenWithoutTotalMrp()
    {
        QVERIFY(!PurchaseLines::percentText(0, "27"));
        QVERIFY(!PurchaseLines::percentText(-1, "27"));
    }

    void estimatedListEndToEndAndALaterLineKeepsZero()
    {
        // Three units at MRP 10 give a total MRP of 30.
        QList<StockListLine> lines { ruleLine("3", "10", "0") };
        QCOMPARE(PurchaseLines::totalMrp(lines), 30.0);
        const QString percent = *PurchaseLines::percentText(PurchaseLines::totalMrp(lines), "27");
        QCOMPARE(percent, QStringLiteral("10.000"));
        lines[0] = ruleLine("3", "10", "0", percent);
        QCOMPARE(netPayText(lines), QStringLiteral("27.003"));
        // A line added afterwards starts at "0" until Total Buy Price changes again: its unit buy is near its MRP.
        lines.prepend(ruleLine("2", "5", "0"));
        QCOMPARE(PurchaseLines::calcUnitBuy(lines.first()), 5.001);
        QCOMPARE(netPayText(lines), QStringLiteral("37.005"));
    }

    void modesAndTotals()
    {
        // The mode is decided by the first line alone. An empty list is false, and a list whose
        // first line has total buy 0 is false even when a later line has 50.
        QVERIFY(!PurchaseLines::fixedHasTotalBuyMode({}));
        QCOMPARE(PurchaseLines::fixedHasTotalBuyMode({ ruleLine("1", "1", "0"), ruleLine("1", "1", "50") }), false);
        QCOMPARE(PurchaseLines::fixedHasTotalBuyMode({ ruleLine("1", "1", "50"), ruleLine("1", "1", "0") }), true);
        QCOMPARE(PurchaseLines::totalTbuy({ ruleLine("1", "1", "50"), ruleLine("1", "1", "12.5") }), 62.5);
        // pmrpText subtracts the number from the text's value, with two decimals. A text that is
        // no number counts as 0, so "abc" against 10 gives "-10.00".
        QCOMPARE(PurchaseLines::pmrpText("10.5", 10), QStringLiteral("0.50"));
        QCOMPARE(PurchaseLines::pmrpText("abc", 10), QStringLiteral("-10.00"));
    }

    void displayNameAndSupplierKey()
    {
        // Name parts are trimmed and inner runs of blanks become one. With no unit the name ends
        // in "()"; with siz and unt it reads "10 (pcs)".
        QCOMPARE(PurchaseLines::displayName({ { "ans", "Napa " }, { "str", "500  mg" }, { "bfs", "Tablet" } }),
                 QStringLiteral("Napa 500 mg Tablet ()"));
        QCOMPARE(PurchaseLines::displayName({ { "ans", "Napa" }, { "siz", "10" }, { "unt", "pcs" } }),
                 QStringLiteral("Napa 10 (pcs)"));
        // The supplier key is lowercased with blanks and punctuation removed. A name in non-Latin
        // letters only gives an empty key.
        QCOMPARE(PurchaseLines::normalizeCompany("Square Pharma Ltd."), QStringLiteral("squarepharmaltd"));
        QCOMPARE(PurchaseLines::normalizeCompany("  SQUARE pharma ltd "), QStringLiteral("squarepharmaltd"));
        QCOMPARE(PurchaseLines::normalizeCompany(QStringLiteral("স্কয়ার")), QString());
    }

    void twoBackendRowsOfOneKeyGiveOneCardWithTheLaterValues()
    {
        // "napa" and "NAPA " are one search key despite case and trailing blank. The later row's
        // values take the place where the earlier row first appeared.
        const QJsonArray rows { backendRow("napa-a", "napa", "10", 5), backendRow("ace", "ace", "3", 1),
                                backendRow("napa-b", "NAPA ", "12", 7) };
        const auto m = PurchaseSearch::merge(rows, {});
        QCOMPARE(m.results.size(), 2);
        QCOMPARE(m.results.at(0).id, QStringLiteral("napa-b")); // in the earlier row's place
        QCOMPARE(m.results.at(0).salePriceText, QStringLiteral("12"));
        QCOMPARE(m.results.at(0).stockText, QStringLiteral("7"));
        QCOMPARE(m.results.at(1).id, QStringLiteral("ace"));
    }

    // The cached record gives name and company. The backend row gives sale price 12, buy price "1"
    // (its sfx) and stock 9. The search key is "napa", as in the backend row, not the cached
    // "Napa". Since the cache already holds the item, nothing is queued for writing.
    void cachedRecordTakesTheBackendsPrices()
    {
        const QJsonArray rows { backendRow("napa", "napa", "12", 9) };
        const QByteArray cached = R"({"isr":"Napa","ans":"Napa Cached","dpr":"10","bbg":"Beximco"})";
        const auto m = PurchaseSearch::merge(rows, { cacheRow("napa", "napa", cached) });
        QCOMPARE(m.results.size(), 1);
        QVERIFY(m.cacheWrites.isEmpty());
        const StockItem r = m.results.first();
        QCOMPARE(r.name, QStringLiteral("Napa Cached"));
        QCOMPARE(r.company, QStringLiteral("Beximco"));
        QCOMPARE(r.salePriceText, QStringLiteral("12"));
        QCOMPARE(r.buyPriceText, QStringLiteral("1"));
        QCOMPARE(r.stockText, QStringLiteral("9"));
        QCOMPARE(r.searchKey, QStringLiteral("napa"));
    }

    // A cached match that the backend did not return is left out while the backend gave any usable
    // row.
    void cachedOnlyRowsShowOnlyWithoutBackendRows()
    {
        const QByteArray cached = R"({"isr":"napex","ans":"Napex"})";
        const QList<AllItemRow> cache { cacheRow("napex", "napex", cached) };
        auto m = PurchaseSearch::merge({ backendRow("napa", "napa", "12", 9) }, cache);
        QCOMPARE(m.results.size(), 1);
        QCOMPARE(m.results.first().id, QStringLiteral("napa"));
        // No usable backend row (no search key): the cached matches are shown.
        QJsonObject unusable = backendRow("x", "", "1", 1);
        m = PurchaseSearch::merge({ unusable }, cache);
        QCOMPARE(m.results.size(), 1);
        QCOMPARE(m.results.first().id, QStringLiteral("napex"));
    }

    void undecodableCachedRowIsSkippedAlone()
    {
        // Both text that is not JSON and a JSON array count as skipped. The one object row is
        // kept, and it takes its search key from the row since its data has no "isr".
        const QList<AllItemRow> cache { cacheRow("bad", "napbad", "{not json"),
                                        cacheRow("napex", "napex", R"({"ans":"Napex"})"),
                                        cacheRow("arr", "naparr", "[1,2]") };
        const auto m = PurchaseSearch::merge({}, cache);
        QCOMPARE(m.skipped.size(), 2);
        QCOMPARE(m.results.size(), 1);
        QCOMPARE(m.results.first().id, QStringLiteral("napex"));
        QCOMPARE(m.results.first().searchKey, QStringLiteral("napex")); // from the row
    }

    // mergeAndCache writes each backend row that the cache lacked, keeping its updated_at. The
    // stored data gains "iid" and the stock as the text "9". "ace" was already cached, so no new
    // record is written for it under this owner.
    void backendOnlyRowIsCachedWithItsUpdatedAt()
    {
        TestEnv env;
        const QJsonArray rows { backendRow("napa", "napa", "12", 9, "2024-06-01T08:30:00"),
                                backendRow("ace", "ace", "3", 1, "2024-06-02T09:00:00") };
        const QByteArray cached = R"({"isr":"ace","ans":"Ace"})";
        auto results = PurchaseSearch::mergeAndCache("owner-1", rows, { cacheRow("ace", "ace", cached) });
        QCOMPARE(results.size(), 2);
        const auto napa = AllItemDB::findItem("napa", "owner-1");
        QVERIFY(napa);
        QCOMPARE(napa->updatedAt, QStringLiteral("2024-06-01T08:30:00"));
        const QJsonObject data = QJsonDocument::fromJson(napa->data).object();
        QCOMPARE(data.value("iid").toString(), QStringLiteral("napa"));
        QCOMPARE(data.value("htl").toString(), QStringLiteral("9"));
        QVERIFY(!AllItemDB::findItem("ace", "owner-1")); // the cache already had it
        // The item cache is closed before the TestEnv holding its file is destroyed.
        AllItemDB::close();
    }
};

#include "test_main.h"
// Builds the test executable's main function without a GUI application.
CORVANTA_TEST_GUILESS_MAIN(TestPurchaseRules)
#include "tst_purchase_rules.moc"
