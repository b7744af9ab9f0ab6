/*
 * Tests, without any widgets, the purchase page's money rules and how its items and list lines are
 * read from rows. The rules checked are the balance between total buy, adjustment, paid and due,
 * and how a paid amount is split onto cash. The other cases cover how a picked item takes its
 * values from a search record plus a backend row, and how a stored list line is read. Inputs and
 * expected outputs are mostly texts, as the page's fields hold them.
 */
#include "purchases/picked_item.h"
#include "purchases/purchase_money.h"
#include "purchases/stock_list_line.h"
#include "shared/item_record.h"

#include <QJsonObject>
#include <QtTest>

/// The money fields' balance and the picked item's values as the purchase pages read them, without a screen.
class TstPurchasePageRules : public QObject
{
    Q_OBJECT
private slots:
    // The most that can be paid is the total minus the adjustment: 100 − 10 = 90. With 40 paid the
    // due is 90 − 40 = 50.00. With refill, paid is set to 90.00 and the due becomes 0. A paid
    // amount of 95 is lowered to 90.00. An adjustment of 80 against a total of 50 is lowered to
    // 50.00, which leaves 0 to pay, so the paid 5 becomes "0". A zero due is written as "0", not
    // "0.00".
    void balance_data()
    {
        QTest::addColumn<QString>("totalBuy");
        QTest::addColumn<QString>("adjust");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<bool>("refill");
        QTest::addColumn<QString>("adjustOut"); // "-": left as it is
        QTest::addColumn<QString>("paidOut");
        QTest::addColumn<QString>("due");
        QTest::newRow("paid below the maximum") << "100"
                                                << "10"
                                                << "40" << false << "-"
                                                << "-"
                                                << "50.00";
        QTest::newRow("refilled to the maximum") << "100"
                                                 << "10"
                                                 << "40" << true << "-"
                                                 << "90.00"
                                                 << "0";
        QTest::newRow("paid above the maximum is lowered") << "100"
                                                           << "10"
                                                           << "95" << false << "-"
                                                           << "90.00"
                                                           << "0";
        QTest::newRow("adjust above the total is lowered") << "50"
                                                           << "80"
                                                           << "5" << false << "50.00"
                                                           << "0"
                                                           << "0";
        // Empty and non-numeric fields read as 0, so nothing is changed and the due is "0".
        QTest::newRow("empty and non-numbers count as 0") << ""
                                                          << "x"
                                                          << "" << false << "-"
                                                          << "-"
                                                          << "0";
        // A negative total lowers the adjustment to "0", not to −5, and the due stays "0" rather
        // than going negative.
        QTest::newRow("negative total leaves adjust at 0") << "-5"
                                                           << "3"
                                                           << "0" << false << "0"
                                                           << "-"
                                                           << "0";
    }
    void balance()
    {
        QFETCH(QString, totalBuy);
        QFETCH(QString, adjust);
        QFETCH(QString, paid);
        QFETCH(bool, refill);
        QFETCH(QString, adjustOut);
        QFETCH(QString, paidOut);
        QFETCH(QString, due);
        const PurchaseMoney::Balance b = PurchaseMoney::balance(totalBuy, adjust, paid, refill);
        // value_or("-") lets an unset field compare equal to the "-" in the table.
        QCOMPARE(b.adjust.value_or("-"), adjustOut);
        QCOMPARE(b.paid.value_or("-"), paidOut);
        QCOMPARE(b.due, due);
    }

    void cashSplitPutsPaidOnCashAlone()
    {
        // "bank" appears twice and one key is empty, yet the expected split has a single bank
        // entry and no empty key.
        const QList<QVariantMap> methods { { { "method_key", "bank" } },
                                           { { "method_key", "cash" } },
                                           { { "method_key", "bank" } },
                                           { { "method_key", "" } } };
        // Every non-cash method gets 0 and cash takes the whole paid amount. The second call shows
        // cash is added even when the list has no cash method.
        QCOMPARE(PurchaseMoney::cashSplit(methods, 12.5), (PaymentSplit { { "bank", 0 }, { "cash", 12.5 } }));
        QCOMPARE(PurchaseMoney::cashSplit({ { { "method_key", "bank" } } }, 5),
                 (PaymentSplit { { "bank", 0 }, { "cash", 5 } }));
        QCOMPARE(PurchaseMoney::cashSplit(methods, 0), (PaymentSplit { { "bank", 0 }, { "cash", 0 } }));
        // The expected 2.5 shows that the −1 entry does not lower the total and that 0.0004 does
        // not raise it.
        QCOMPARE(PurchaseMoney::splitTotal({ { "cash", 2.5 }, { "bank", -1 }, { "card", 0.0004 } }), 2.5);
    }

    // The backend row wins over the search record. The id " a-1 " is trimmed, stock 7 becomes the
    // text "7", and the row's trimmed dpr "12.5" replaces the record's "9" and gives an mrp of
    // 12.5. sfx 10 gives the unit buy. Other data fields, such as "str", are copied into the
    // record, and company() trims the record's "bbg".
    void pickedItemTakesTheBackendRow()
    {
        const StockItem record
            = StockItem::fromRecord({ { "iid", " a-1 " }, { "ans", "Napa" }, { "bbg", " Beximco " }, { "dpr", "9" } });
        const QJsonObject row { { "htl", 7 },
                                { "data", QJsonObject { { "dpr", " 12.5 " }, { "sfx", "10" }, { "str", "500mg" } } } };
        const std::optional<PickedItem> picked = PickedItem::checkedFromBackend(record, "a-1", row);
        QVERIFY(picked);
        QCOMPARE(picked->itemId, QString("a-1"));
        QCOMPARE(picked->record.value("iid").toString(), QString("a-1"));
        QCOMPARE(picked->htl, QString("7"));
        QCOMPARE(picked->dpr, QString("12.5"));
        QCOMPARE(picked->mrp, 12.5);
        QCOMPARE(picked->unitBuy, 10.0);
        QCOMPARE(picked->record.value("dpr").toString(), QString("12.5"));
        QCOMPARE(picked->record.value("str").toString(), QString("500mg"));
        QCOMPARE(picked->company(), QString("Beximco"));

        // No stock in the row reads as "0"; a missing or unreadable price refuses the pick.
        const QJsonObject noStock { { "data", QJsonObject { { "dpr", "1" }, { "sfx", "1" } } } };
        // A row without "htl" still gives a pick, with stock "0".
        QCOMPARE(PickedItem::checkedFromBackend(record, "a-1", noStock)->htl, QString("0"));
        // A missing sfx, or a dpr that is no number, makes checkedFromBackend return no item.
        for (const QJsonObject& data :
             { QJsonObject { { "dpr", "1" } }, QJsonObject { { "dpr", "x" }, { "sfx", "1" } } })
            QVERIFY(!PickedItem::checkedFromBackend(record, "a-1", QJsonObject { { "htl", 1 }, { "data", data } }));
    }

    void pickedAtOnceIsRefreshedAsRead()
    {
        // fromSearch takes stock, dpr and sfx from the search record as they stand.
        PickedItem p = PickedItem::fromSearch(
            StockItem::fromRecord({ { "iid", "b" }, { "htl", "3" }, { "dpr", "4" }, { "sfx", "2" } }));
        QCOMPARE(p.htl + p.dpr + p.sfx, QString("342"));
        // refreshFrom replaces all three from the backend row, even one the row lacks: sfx becomes
        // empty and the unit buy 0.
        p.refreshFrom(QJsonObject { { "htl", 9 }, { "data", QJsonObject { { "dpr", "5" } } } });
        QCOMPARE(p.htl, QString("9"));
        QCOMPARE(p.dpr, QString("5"));
        QCOMPARE(p.sfx, QString()); // taken over as the row has it, even empty
        QCOMPARE(p.mrp, 5.0);
        QCOMPARE(p.unitBuy, 0.0);
    }

    // Only id, item id and name are given. The quantity text falls back to "0", and the figures
    // count as not numbers.
    void listLineReadsTheStoreRow()
    {
        const StockListLine line
            = StockListLine::fromRow({ { "id", 4 }, { "item_id", "x" }, { "full_name", "Napa ()" } });
        QCOMPARE(line.id, qint64(4));
        QCOMPARE(line.itemId, QString("x"));
        QCOMPARE(line.fullName, QString("Napa ()"));
        QCOMPARE(line.qtyText, QString("0"));
        // Missing figures read as 0 and are known to be no numbers: such a line is never sent as it reads.
        QCOMPARE(line.qty, 0.0);
        QVERIFY(!line.figuresAreNumbers);
    }
};

QTEST_GUILESS_MAIN(TstPurchasePageRules)
#include "tst_purchase_page_rules.moc"
