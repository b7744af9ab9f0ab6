// The stock-transfer list's arithmetic: the values a new line stores, what a live row rewrites, the two totals and
// the items sent with a transfer.
#include "db/line_list_store.h"
#include "purchases/picked_item.h"
#include "purchases/transfer_lines.h"
#include "shared/item_record.h"
#include "test_env.h"

#include <QJsonObject>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

/// The item as picked from the search, with the stock, MRP and unit buy price texts the page read for it.
PickedItem item(const QString& company, const QString& sfx = "7.25")
{
    // Stock 12 and MRP 10 are fixed and only the company and unit buy text vary, so a quantity q
    // gives an MRP value of 10·q and a buy value of q times the buy text.
    return PickedItem::fromSearch(StockItem::fromRecord({ { "iid", "napa500mgtablet" },
                                                          { "isr", "Napa" },
                                                          { "ans", "500mg" },
                                                          { "bbg", company },
                                                          { "htl", "12" },
                                                          { "dpr", "10" },
                                                          { "sfx", sfx } }));
}

/// A line as the store's row gives it: the figures arrive as texts.
StockListLine row(const QString& qty, const QString& mrp, const QString& tbuy)
{
    // Each such row is item "a" with supplier key "acme", which transferItems sends as comid.
    return StockListLine::fromRow({ { "item_id", "a" },
                                    { "full_name", "A" },
                                    { "qty", qty },
                                    { "dialog_mrp", mrp },
                                    { "tbuy", tbuy },
                                    { "percent_text", "acme" } });
}

} // namespace

class TstTransferLines : public QObject
{
    Q_OBJECT
private slots:
    // MRP value is quantity × 10 to two decimals and buy value quantity × unit buy to three: 2.5 ×
    // 7.25 = 18.125 and 3 × 7.25 = 21.750. The key lowercases the company and drops spaces and
    // signs, "Acme Pharma Ltd." giving "acmepharmaltd"; a company left with nothing, empty or
    // "(+)", gets "0".
    void newLineValues_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("sfx");
        QTest::addColumn<QString>("mrpValue");
        QTest::addColumn<QString>("buyValue");
        QTest::addColumn<QString>("key");
        QTest::newRow("decimal quantity") << "Acme Pharma Ltd."
                                          << "2.5"
                                          << "7.25"
                                          << "25.00"
                                          << "18.125"
                                          << "acmepharmaltd";
        QTest::newRow("no company") << ""
                                    << "3"
                                    << "7.25"
                                    << "30.00"
                                    << "21.750"
                                    << "0";
        QTest::newRow("only signs in the company") << "(+)"
                                                   << "1"
                                                   << "7.25"
                                                   << "10.00"
                                                   << "7.250"
                                                   << "0";
        // An empty buy text counts as 0.
        QTest::newRow("no buy price") << "Beximco"
                                      << "4"
                                      << ""
                                      << "40.00"
                                      << "0.000"
                                      << "beximco";
        // A quantity that is no number values the line at 0, yet the quantity is stored as typed,
        // as the qty check shows.
        QTest::newRow("quantity not a number") << "Beximco"
                                               << "x"
                                               << "7.25"
                                               << "0.00"
                                               << "0.000"
                                               << "beximco";
    }
    void newLineValues()
    {
        QFETCH(QString, company);
        QFETCH(QString, qty);
        QFETCH(QString, sfx);
        QFETCH(QString, mrpValue);
        QFETCH(QString, buyValue);
        QFETCH(QString, key);
        // Besides the computed values, entry leaves the purchase MRP at "0.00" and copies the
        // item's stock, MRP and buy texts as the line's current ones.
        const LineListEntry e = TransferLines::entry(item(company, sfx), qty);
        QCOMPARE(e.itemId, QString("napa500mgtablet"));
        QCOMPARE(e.qty, qty);
        QCOMPARE(e.dialogMrp, mrpValue);
        QCOMPARE(e.tbuy, buyValue);
        QCOMPARE(e.pmrp, QString("0.00"));
        QCOMPARE(e.percentText, key);
        QCOMPARE(e.currentHtl, QString("12"));
        QCOMPARE(e.currentDpr, QString("10"));
        QCOMPARE(e.currentSfx, sfx);
    }

    void storedLineKeepsItsValues()
    {
        // TestEnv gives the store its own place on disk for this test.
        TestEnv env;
        LineListStore store(QStringLiteral("stock_transfer.db"), 1, LineListStore::Variant::Transfer);
        // 2.5 of the Acme item gives 25.00 and 18.125; the second line, 1 of an item with no
        // company and stock 3, adds 10.00 and 7.250.
        store.insertItem(TransferLines::entry(item("Acme"), "2.5"));
        PickedItem other = item("");
        other.htl = "3";
        store.insertItem(TransferLines::entry(other, "1"));
        const QList<QVariantMap> rows = store.getItems();
        QCOMPARE(rows.size(), 2);
        // Newest first: the line without a company keeps "0".
        QCOMPARE(rows.at(0).value("percent_text").toString(), QString("0"));
        QCOMPARE(rows.at(1).value("percent_text").toString(), QString("acme"));
        QCOMPARE(rows.at(1).value("dialog_mrp").toString(), QString("25.00"));
        QCOMPARE(rows.at(1).value("tbuy").toString(), QString("18.125"));
        const QList<StockListLine> lines = StockListLine::fromRows(rows);
        // 25.00 + 10.00 = 35.00 and 18.125 + 7.250 = 25.375.
        QCOMPARE(TransferLines::totalMrpText(lines), QString("35.00"));
        QCOMPARE(TransferLines::totalBuyText(lines), QString("25.375"));
        QCOMPARE(lines.at(1).supplierKey, QString("acme"));
        QCOMPARE(lines.at(0).currentHtl, QString("3"));

        // A live row rewrites the prices and both line values; the quantity stays.
        const LineListTransferFields fields = TransferLines::liveFields(lines.at(1), 12, 8, "9");
        QVERIFY(!TransferLines::holds(lines.at(1), fields));
        store.updateTransferFields(lines.at(1).id, fields);
        // The same live values again find the line holding them: it is not written a second time.
        QVERIFY(TransferLines::holds(StockListLine::fromRows(store.getItems()).at(1), fields));
        const QVariantMap live = store.getItems().at(1);
        // The rewrite keeps the quantity, stores the numeric prices with one decimal, "12.0" and
        // "8.0", and the stock text as given.
        QCOMPARE(live.value("qty").toString(), QString("2.5"));
        QCOMPARE(live.value("dialog_mrp").toString(), QString("30.00"));
        QCOMPARE(live.value("tbuy").toString(), QString("20.000"));
        QCOMPARE(live.value("current_dpr").toString(), QString("12.0"));
        QCOMPARE(live.value("current_sfx").toString(), QString("8.0"));
        QCOMPARE(live.value("current_htl").toString(), QString("9"));
    }

    void totals_data()
    {
        QTest::addColumn<QList<StockListLine>>("rows");
        QTest::addColumn<QString>("mrp");
        QTest::addColumn<QString>("buy");
        // With no lines the totals are still formatted, to two and three decimals.
        QTest::newRow("empty") << QList<StockListLine> {} << "0.00"
                               << "0.000";
        // "abc" + 10.5 gives 10.50 and "x" + 7.125 gives 7.125.
        QTest::newRow("texts that are no numbers count as 0")
            << QList<StockListLine> { row("1", "abc", "x"), row("1", "10.5", "7.125") } << "10.50"
            << "7.125";
        // 0.0002 + 0.0002 = 0.0004 rounds to 0.000 at three decimals.
        QTest::newRow("a sum below half a thousandth is 0")
            << QList<StockListLine> { row("1", "0", "0.0002"), row("1", "0", "0.0002") } << "0.00"
            << "0.000";
    }
    void totals()
    {
        QFETCH(QList<StockListLine>, rows);
        QFETCH(QString, mrp);
        QFETCH(QString, buy);
        QCOMPARE(TransferLines::totalMrpText(rows), mrp);
        QCOMPARE(TransferLines::totalBuyText(rows), buy);
    }

    // Each item is a six-key object in the lines' order, with the figures sent as numbers and
    // comid taken from the supplier key, so a line keyed "0" sends "0".
    void transferItemsInLineOrder()
    {
        StockListLine second = row("1.5", "15.00", "10.875");
        second.itemId = "b";
        second.supplierKey = "0";
        const QJsonArray items = TransferLines::transferItems({ row("2", "20.00", "14.500"), second });
        QCOMPARE(items.size(), 2);
        const QJsonObject first = items.at(0).toObject();
        QCOMPARE(first.keys().size(), 6);
        QCOMPARE(first.value("item_id").toString(), QString("a"));
        QCOMPARE(first.value("comid").toString(), QString("acme"));
        QCOMPARE(first.value("name").toString(), QString("A"));
        QCOMPARE(first.value("qty").toDouble(), 2.0);
        QCOMPARE(first.value("tbuy").toDouble(), 14.5);
        QCOMPARE(first.value("tmrp").toDouble(), 20.0);
        QCOMPARE(items.at(1).toObject().value("comid").toString(), QString("0"));
        QCOMPARE(items.at(1).toObject().value("qty").toDouble(), 1.5);
    }

    // Unlike the totals, transferItems refuses a bad value outright: a word, an empty text or
    // "inf" in any one of the three figures.
    void aValueThatIsNoNumberSendsNothing_data()
    {
        QTest::addColumn<StockListLine>("bad");
        QTest::newRow("qty") << row("two", "20.00", "14.500");
        QTest::newRow("tbuy") << row("2", "20.00", "");
        QTest::newRow("dialog_mrp") << row("2", "inf", "14.500");
    }
    void aValueThatIsNoNumberSendsNothing()
    {
        QFETCH(StockListLine, bad);
        try {
            // A valid first line does not help: the whole call throws std::invalid_argument and no
            // list is returned.
            TransferLines::transferItems({ row("1", "10.00", "7.250"), bad });
            QFAIL("a list with a value that is no number was built");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Invalid double"));
        }
    }
};

#include "test_main.h"
// Runs without a GUI, as these checks build no widgets.
CORVANTA_TEST_GUILESS_MAIN(TstTransferLines)
#include "tst_transfer_lines.moc"
