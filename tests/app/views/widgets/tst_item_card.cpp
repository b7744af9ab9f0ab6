/*
 * Tests ItemCard, which builds a card of named labels from a StockItem read out of a record map
 * with short keys; each check finds a label by object name and compares its text, its role
 * property or whether it exists. Options picks the stock-list behaviour, how stock values are read
 * and written, the price text and an optional bottom line, while a card built without options
 * behaves differently, and the tests call it the counter card. Expiry is always judged against the
 * date passed to the constructor, so no result depends on the clock.
 */
#include "shared/item_record.h"
#include "ui/app_theme.h"
#include "views/widgets/item_card.h"

#include <QLabel>
#include <QtTest>

namespace {

QString labelText(const ItemCard& card, const char* name)
{
    const auto* l = card.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

StockItem itemOf(const QVariantMap& record)
{
    return StockItem::fromRecord(record);
}

bool hasLabel(const ItemCard& card, const char* name)
{
    return card.findChild<QLabel*>(QString::fromLatin1(name)) != nullptr;
}

} // namespace

class TestItemCard : public QObject
{
    Q_OBJECT

private slots:
    // In the stock list only a text of year-month form is read: 2024-05 is past in June but not on
    // the last day of May, while the full date 2024-05-17 is not past even in June, and empty or
    // malformed texts are never past.
    void listExpiryReadsOnlyYearAndMonth_data()
    {
        QTest::addColumn<QString>("cdt");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("past");
        QTest::newRow("month before the current one") << "2024-05" << QDate(2024, 6, 1) << true;
        QTest::newRow("current month") << "2024-05" << QDate(2024, 5, 31) << false;
        QTest::newRow("full date, June") << "2024-05-17" << QDate(2024, 6, 15) << false;
        QTest::newRow("full date, May") << "2024-05-17" << QDate(2024, 5, 20) << false;
        QTest::newRow("empty") << "" << QDate(2024, 6, 15) << false;
        QTest::newRow("not a date") << "abc" << QDate(2024, 6, 15) << false;
        QTest::newRow("month text") << "2024-ab" << QDate(2024, 6, 15) << false;
    }

    void listExpiryReadsOnlyYearAndMonth()
    {
        QFETCH(QString, cdt);
        QFETCH(QDate, today);
        QFETCH(bool, past);
        const QVariantMap record { { "ans", "Napa" }, { "cdt", cdt }, { "htl", "20" }, { "hal", "5" } };
        ItemCard card(itemOf(record), today, ItemCard::Options::stockList());
        QCOMPARE(card.isExpired(), past);
        QCOMPARE(labelText(card, "cardExpiry"), cdt);
        // A past expiry is drawn with alertText and gets an "Exp" badge, otherwise it is drawn
        // with fineText and has no badge.
        QCOMPARE(card.findChild<QLabel*>("cardExpiry")->property("role").toString(),
                 QString(past ? AppTheme::Role::alertText : AppTheme::Role::fineText));
        QCOMPARE(hasLabel(card, "cardExpBadge"), past);
        if (past)
            QCOMPARE(labelText(card, "cardExpBadge"), QString("Exp"));
        // The item list never puts "Expired" in place of the stock badge.
        QCOMPARE(labelText(card, "cardStock"), QString("In Stock"));
    }

    // The counter card compares the full date: 2024-05-17 is expired on 2024-05-18, its stock
    // badge reads "Expired", and it has no bottom line.
    void counterExpiryCountsTheDay()
    {
        const QVariantMap record { { "cdt", "2024-05-17" }, { "htl", "20" }, { "hal", "5" } };
        ItemCard card(itemOf(record), QDate(2024, 5, 18));
        QVERIFY(card.isExpired());
        QCOMPARE(labelText(card, "cardStock"), QString("Expired"));
        QVERIFY(hasLabel(card, "cardExpBadge"));
        QVERIFY(!hasLabel(card, "cardBottomLine"));
    }

    // Low Stock whenever the htl value is not above the hal value: equal values, both missing (0
    // against 0) and the text "x" read as 0 against "0" are low, 5.5 against 5 is in stock, and
    // the number 12.5 equals the text "12.5".
    void stockBadge_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("badge");
        const int dec = int(ItemCard::Options::StockReading::Decimal);
        const int whole = int(ItemCard::Options::StockReading::WholeNumber);
        QTest::newRow("equal") << QVariantMap { { "htl", "5" }, { "hal", "5" } } << dec << "Low Stock";
        QTest::newRow("neither value") << QVariantMap {} << dec << "Low Stock";
        QTest::newRow("above") << QVariantMap { { "htl", "5" }, { "hal", "4" } } << dec << "In Stock";
        QTest::newRow("decimal text above") << QVariantMap { { "htl", "5.5" }, { "hal", "5" } } << dec << "In Stock";
        QTest::newRow("number and text") << QVariantMap { { "htl", 12.5 }, { "hal", "12.5" } } << dec << "Low Stock";
        QTest::newRow("not a number is 0") << QVariantMap { { "htl", "x" }, { "hal", "0" } } << dec << "Low Stock";
        // Whole-number reading: a text 7.9 is no whole number and counts as 0.
        QTest::newRow("whole: text 7.9") << QVariantMap { { "htl", "7.9" }, { "hal", "1" } } << whole << "Low Stock";
        // The number 7.9 is read as 7 in whole-number reading, so it equals 7 and is low, while 8
        // against 7 is in stock.
        QTest::newRow("whole: number 7.9") << QVariantMap { { "htl", 7.9 }, { "hal", "7" } } << whole << "Low Stock";
        QTest::newRow("whole: above") << QVariantMap { { "htl", 8 }, { "hal", "7" } } << whole << "In Stock";
    }

    void stockBadge()
    {
        QFETCH(QVariantMap, record);
        QFETCH(int, reading);
        QFETCH(QString, badge);
        auto options = ItemCard::Options::stockList();
        options.stockReading = ItemCard::Options::StockReading(reading);
        // A page that compares whole numbers reads its items so: a text 7.9 is no whole number.
        const bool whole = options.stockReading == ItemCard::Options::StockReading::WholeNumber;
        // The item must be read with the same whole or decimal rule as the options, so the test
        // sets both from the one row.
        const StockItem item
            = StockItem::fromRecord(record, whole ? StockItem::Reading::Whole : StockItem::Reading::Decimal);
        ItemCard card(item, QDate(2024, 6, 1), options);
        QCOMPARE(labelText(card, "cardStock"), badge);
        QCOMPARE(card.isLowStock(), badge == QLatin1String("Low Stock"));
    }

    void stockAndPriceTexts_data()
    {
        QTest::addColumn<QVariant>("htl");
        QTest::addColumn<int>("stockText");
        QTest::addColumn<QString>("shown");
        const int stored = int(ItemCard::Options::StockText::AsStored);
        const int whole = int(ItemCard::Options::StockText::WholeNumber);
        const int frac = int(ItemCard::Options::StockText::WithFraction);
        // AsStored keeps the text "7.50", WholeNumber cuts 7.9 down to "7" rather than rounding it
        // to 8, and WithFraction writes 12 as "12.0" and keeps "2.5".
        QTest::newRow("stored text") << QVariant("7.50") << stored << "7.50";
        QTest::newRow("whole of 7.9") << QVariant(7.9) << whole << "7";
        QTest::newRow("whole of text 7") << QVariant("7") << whole << "7";
        QTest::newRow("fraction of 12") << QVariant(12) << frac << "12.0";
        QTest::newRow("fraction of 2.5") << QVariant("2.5") << frac << "2.5";
    }

    void stockAndPriceTexts()
    {
        QFETCH(QVariant, htl);
        QFETCH(int, stockText);
        QFETCH(QString, shown);
        auto options = ItemCard::Options::stockList();
        options.stockText = ItemCard::Options::StockText(stockText);
        ItemCard card(itemOf({ { "htl", htl } }), QDate(2024, 6, 1), options);
        QCOMPARE(labelText(card, "cardStockQty"), shown);
    }

    void stockLayoutLines()
    {
        const QVariantMap record { { "ans", "Napa" }, { "str", "500mg" },   { "bfs", "Tablet" },     { "siz", "10s" },
                                   { "dpr", 12.5 },   { "jfx", "(-5%)" },   { "iid", "napa500" },    { "kdt", "K1" },
                                   { "sfx", 10 },     { "bbg", "Beximco" }, { "bgn", "Paracetamol" } };
        auto options = ItemCard::Options::stockList();
        options.priceText = ItemCard::Options::PriceText::NumberText;
        options.bottomLine = true;
        ItemCard card(itemOf(record), QDate(2024, 6, 1), options);
        // The name joins ans and str with a space, and no separate form label exists because the
        // form and size go into the bold part of the price line.
        QCOMPARE(labelText(card, "cardName"), QString("Napa 500mg"));
        QVERIFY(!hasLabel(card, "cardForm"));
        // NumberText writes dpr with two decimals, followed by the bold form and size and then the
        // jfx text.
        QCOMPARE(labelText(card, "cardPrice"), QString("12.50 Tk <b>Tablet 10s</b> (-5%)"));
        QCOMPARE(labelText(card, "cardCompany"), QString("Beximco"));
        QCOMPARE(labelText(card, "cardGeneric"), QString("Paracetamol"));
        // The bottom line joins iid, kdt and sfx with two blanks.
        QCOMPARE(labelText(card, "cardBottomLine"), QString("napa500  K1  10"));

        ItemCard plain(itemOf({ { "dpr", 12.5 } }), QDate(2024, 6, 1), ItemCard::Options::stockList());
        // The default price text keeps 12.5 as "12.5" and still writes an empty bold part when
        // form and size are missing.
        QCOMPARE(labelText(plain, "cardPrice"), QString("12.5 Tk <b></b>"));
    }

    void counterPriceAsTheRowHeldIt()
    {
        ItemCard card(itemOf({ { "dpr", "12.50" }, { "siz", " 10s " }, { "unt", "pcs" } }), QDate(2024, 6, 1));
        // The counter card keeps the price text "12.50" as the row held it, trims the blanks
        // around siz and adds unt after the bold part.
        QCOMPARE(labelText(card, "cardPrice"), QString("12.50 Tk <b>10s</b> pcs"));
    }

    void emptyNameFallsBack()
    {
        auto options = ItemCard::Options::stockList();
        // emptyName replaces a name that is blank after trimming; the counter card, which has no
        // emptyName, shows an empty name for an empty item.
        options.emptyName = QStringLiteral("No Name");
        ItemCard card(itemOf({ { "ans", "  " } }), QDate(2024, 6, 1), options);
        QCOMPARE(labelText(card, "cardName"), QString("No Name"));
        ItemCard counter(StockItem {}, QDate(2024, 6, 1));
        QCOMPARE(labelText(counter, "cardName"), QString());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TestItemCard)
#include "tst_item_card.moc"
