// Total & Monthly Sales: the per-item totals summed from the item sales rows and the month panel, against the local
// backend's demo shop and, for answers the server's typed columns cannot hold, a fake backend.

#include "client_backend_fixture.h"
#include "fake_dashboard_backend.h"
#include "local_backend/local_store.h"
#include "views/sales_records/item_based_total_sales_view.h"

#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {

// One item sales row; bmp and csp default to 0 and the bucket to "2024". Values are passed as JSON
// values so tests can give text, booleans or reals where numbers belong.
QJsonObject row(const QString& itemId, const QString& name, const QJsonValue& qty, const QJsonValue& bby,
                const QJsonValue& bmp = 0, const QJsonValue& csp = 0, const QString& bucket = "2024")
{
    return { { "item_id", itemId }, { "ans", name }, { "qty", qty },         { "bby", bby },
             { "bmp", bmp },        { "csp", csp },  { "sell_lfst", bucket } };
}

// The text of each card, read from column 0 of the list's model in model order.
QStringList cardNames(QListView* list)
{
    QStringList out;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        out << list->model()->index(i, 0).data().toString();
    return out;
}

void clickCard(QListView* list, int index)
{
    const QModelIndex item = list->model()->index(index, 0);
    // The card is scrolled into view first, since the rect of a card outside the viewport cannot
    // be clicked.
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
}

// The month key of each card in the panel, in the order the panel shows them.
QStringList monthCards(ItemBasedTotalSalesView& view)
{
    QStringList out;
    for (QLabel* l : view.findChild<QWidget*>("monthList")->findChildren<QLabel*>("monthKey"))
        out << l->text();
    return out;
}

/// Taps the card named `name` once the totals are shown and waits for its month panel to load; false when there is
/// no such card or the panel stays loading.
bool openMonthsOf(ItemBasedTotalSalesView& view, const QString& name)
{
    // Waits up to 10 seconds for the totals before looking for the card.
    if (!QTest::qWaitFor([&] { return !view.isLoading(); }, 10000))
        return false;
    auto* list = view.findChild<QListView*>("itemTotalsList");
    const qsizetype at = cardNames(list).indexOf(name);
    if (at < 0)
        return false;
    clickCard(list, int(at));
    return QTest::qWaitFor([&] { return view.isMonthPanelOpen() && !view.isMonthPanelLoading(); }, 10000);
}

} // namespace

class TstItemBasedTotalSalesView : public QObject
{
    Q_OBJECT
private slots:
    // Every test starts the demo shop on the local backend, including the tests that build their
    // view on a fake backend.
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void sumsRowsPerItem_data()
    {
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QString>("name");
        // Cells are compared in valueCells order: qty, bmp, bby, csp, so the first case expects 3
        // + 2 = 5, 150 + 0, 10.5 + 4.25 = 14.75 and 140 + 0.
        QTest::addColumn<QStringList>("cells"); // QTY, MRP, BYP, SLP
        QTest::newRow("two buckets of one item: 3 + 2, 10.5 + 4.25")
            << QJsonArray { row("napa", "Napa", 3, 10.5, 150, 140, "2025"), row("napa", "Napa", 2, 4.25, 0, 0) }
            << "Napa" << QStringList { "5", "150", "14.75", "140" };
        QTest::newRow("2.7 counts 2, money to the cent")
            << QJsonArray { row("ace", "Ace", 2.7, 12.3456, 2.0004, " 7.5 ") } << "Ace"
            << QStringList { "2", "2", "12.35", "7.5" };
        QTest::newRow("a buy value of 10.584 shows as Sales History shows it")
            << QJsonArray { row("ace", "Ace", 1, 10.584, 12, 11.996) } << "Ace"
            << QStringList { "1", "12", "10.58", "12" };
        QTest::newRow("the text 2.5 counts 0, text that is no number is 0")
            << QJsonArray { row("ace", "Ace", "2.5", "abc", "null", true) } << "Ace"
            << QStringList { "0", "0", "0", "0" };
        QTest::newRow("an empty name shows Unnamed Item")
            << QJsonArray { row("x1", "", 1, 1, 1, 1) } << "Unnamed Item" << QStringList { "1", "1", "1", "1" };
    }

    void sumsRowsPerItem()
    {
        QFETCH(QJsonArray, rows);
        QFETCH(QString, name);
        QFETCH(QStringList, cells);
        // A fake backend answers with the case's rows, so no server column types limit what is
        // sent.
        auto fake = std::make_shared<FakeDashboardBackend>();
        fake->itemRows = rows;
        ItemBasedTotalSalesView view(fake);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        auto* list = view.findChild<QListView*>("itemTotalsList");
        QCOMPARE(cardNames(list), QStringList { name });
        QVERIFY(list->isVisible());
        QCOMPARE(ItemBasedTotalSalesView::valueCells(view.totals().first()), cells);
    }

    void sortsByCharacterCodeAndShowsTheHeader()
    {
        auto fake = std::make_shared<FakeDashboardBackend>();
        // Character-code order puts capitals first: 'B' (66) and 'C' (67) come before 'a' (97).
        fake->itemRows = QJsonArray { row("a", "apple", 1, 1), row("b", "Banana", 1, 1), row("c", "Cherry", 1, 1) };
        ItemBasedTotalSalesView view(fake);
        view.resize(1000, 800);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(cardNames(view.findChild<QListView*>("itemTotalsList")),
                 (QStringList { "Banana", "Cherry", "apple" }));
        QStringList header;
        for (QLabel* l : view.findChild<QWidget*>("itemTotalsHeader")->findChildren<QLabel*>())
            header << l->text();
        QCOMPARE(header, (QStringList { "SV:", "QTY", "MRP", "BYP", "SLP" }));
        QCOMPARE(view.findChild<QLabel*>("itemTotalsHeading")->text(),
                 QString("Item Based Total Sales\nClick to show Monthly Sales Records"));
    }

    void noRowsOrAFailedReadShowTheEmptyText()
    {
        // An empty error means a read that succeeds with no rows; "boom" makes the list read fail.
        for (const QString& error : { QString(), QString("boom") }) {
            auto fake = std::make_shared<FakeDashboardBackend>();
            fake->listError = error;
            ItemBasedTotalSalesView view(fake);
            view.show();
            QTRY_VERIFY(!view.isLoading());
            auto* empty = view.findChild<QLabel*>("emptyText");
            QVERIFY(empty->isVisible());
            // A failed read is not a shop without sales: the page says the read failed.
            QCOMPARE(empty->text(),
                     error.isEmpty() ? QString("No item based total sales found")
                                     : QString("Could not load the item totals.\nOpen the page again to retry."));
        }
    }

    // The panel lists the month rows as they come (two of one month are two cards), and only its button closes it.
    void monthPanelShowsTheRowsAsTheyCome()
    {
        auto fake = std::make_shared<FakeDashboardBackend>();
        // Napa has an empty name, so it sorts before "Ace" and its card and panel title show
        // "Unnamed Item".
        fake->itemRows = QJsonArray { row("napa", "", 1, 1), row("ace", "Ace", 1, 1) };
        fake->monthRows.insert("napa",
                               QJsonArray { QJsonObject { { "sell_month", "2024-05" }, { "qty", 2 }, { "csp", 9.5 } },
                                            QJsonObject { { "sell_month", "2024-05" }, { "qty", 1 }, { "csp", 4 } },
                                            QJsonObject { { "sell_month", "2024-04" }, { "qty", "3" } } });
        ItemBasedTotalSalesView view(fake);
        view.resize(1000, 800);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        auto* list = view.findChild<QListView*>("itemTotalsList");
        // Sorted by the name as stored: the empty one first.
        QCOMPARE(cardNames(list), (QStringList { "Unnamed Item", "Ace" }));
        clickCard(list, 0);
        // The panel opens at once on the click; its rows load afterwards.
        QVERIFY(view.isMonthPanelOpen());
        QTRY_VERIFY(!view.isMonthPanelLoading());
        QCOMPARE(fake->monthReads, QStringList { "napa" });
        QWidget* panel = view.findChild<QWidget*>("monthPanel");
        QVERIFY(panel->isVisible());
        QCOMPARE(view.findChild<QLabel*>("monthPanelTitle")->text(), QString("Unnamed Item"));
        QCOMPARE(monthCards(view), (QStringList { "2024-05", "2024-05", "2024-04" }));
        // The first 2024-05 row has qty 2 and csp 9.5; bmp and bby are absent from month rows and
        // show as 0.
        QCOMPARE(ItemBasedTotalSalesView::valueCells(view.monthRows().at(0)), (QStringList { "2", "0", "0", "9.5" }));
        QCOMPARE(view.monthRows().at(2).qty, qint64(3));

        // A tap on the shade does nothing; the close button closes.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(view.isMonthPanelOpen());
        QTest::mouseClick(view.findChild<QToolButton*>("monthPanelClose"), Qt::LeftButton);
        QVERIFY(!view.isMonthPanelOpen());
        QVERIFY(!panel->isVisible());

        // Ace has no month rows in the fake, so its panel shows the empty text.
        clickCard(list, 1);
        QTRY_VERIFY(!view.isMonthPanelLoading());
        auto* none = view.findChild<QLabel*>("monthPanelEmpty");
        QVERIFY(none->isVisible());
        QCOMPARE(none->text(), QString("No monthly record found for this item"));
    }

    // On the local backend: the month rows of the tapped item only, newest month first.
    void monthPanelReadsTheItemsMonthsNewestFirst()
    {
        // Napa gets 2024-03 with qty 4 and 2024-05 with qty 6, csp 1.25 per unit; Ace's 2024-06
        // row is newer than both but belongs to another item.
        for (const auto& [month, qty] : { std::pair { "2024-03", 4 }, std::pair { "2024-05", 6 } })
            m_backend->insertRow("month_item_sell",
                                 { { "owner_uid", m_shop.uid },
                                   { "sell_month", month },
                                   { "item_id", "napa-500" },
                                   { "ans", "Napa" },
                                   { "qty", qty },
                                   { "csp", qty * 1.25 } });
        m_backend->insertRow("month_item_sell",
                             { { "owner_uid", m_shop.uid },
                               { "sell_month", "2024-06" },
                               { "item_id", "ace" },
                               { "ans", "Ace" },
                               { "qty", 1 } });
        addNapaTotal();
        ItemBasedTotalSalesView view(std::make_shared<SupabaseDashboardBackend>(m_client));
        view.resize(1000, 800);
        view.show();
        QVERIFY(openMonthsOf(view, "Napa"));
        QCOMPARE(monthCards(view), (QStringList { "2024-05", "2024-03" }));
        // 6 × 1.25 = 7.5 for the newest month, May.
        QCOMPARE(ItemBasedTotalSalesView::valueCells(view.monthRows().first()), (QStringList { "6", "0", "0", "7.5" }));
    }

    // A month read the server answers with 500 says so in the panel, not "No monthly record found for this item";
    // the item's next opening reads its months again.
    void aFailedMonthReadIsShownInThePanel()
    {
        addNapaTotal();
        m_backend->insertRow(
            "month_item_sell",
            { { "owner_uid", m_shop.uid }, { "sell_month", "2024-05" }, { "item_id", "napa-500" }, { "qty", 10 } });
        // Every read of month_item_sell now fails with this message until clearInjections.
        m_backend->injectTableReadError("month_item_sell", "database disk image is malformed");
        ItemBasedTotalSalesView view(std::make_shared<SupabaseDashboardBackend>(m_client));
        view.resize(420, 800);
        view.show();
        QVERIFY(openMonthsOf(view, "Napa"));
        auto* failure = view.findChild<QLabel*>("monthPanelError");
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->text(), QString("Failed to load monthly records: database disk image is malformed"));
        QVERIFY(!view.findChild<QLabel*>("monthPanelEmpty")->isVisible());

        m_backend->clearInjections();
        // Closing and opening the item again reads its months afresh instead of keeping the
        // failure.
        QTest::mouseClick(view.findChild<QToolButton*>("monthPanelClose"), Qt::LeftButton);
        QVERIFY(openMonthsOf(view, "Napa"));
        QCOMPARE(monthCards(view), QStringList { "2024-05" });
        // The same error label object is hidden once a read succeeds.
        QVERIFY(!failure->isVisible());
    }

    // With the server's cap of 1,000 rows a read, 1,500 item sales rows still give the right totals, and an item
    // whose rows fall in different reads is still one total named after its first row.
    void totalsCountEveryRowBeyondTheServersCap()
    {
        // One item with rows in two buckets under two names: the totals add qty 2 + 2 = 4 and bby
        // 0.25 + 0.25 = 0.5 into one card, and "Aaa first" sorts it before every "Item nnn".
        for (const auto& [bucket, name] : { std::pair { "2024", "Aaa first" }, std::pair { "2022", "Zzz renamed" } })
            m_backend->store().insertRow("lfst_item_sell",
                                         { { "owner_uid", m_shop.uid },
                                           { "sell_lfst", bucket },
                                           { "item_id", "renamed" },
                                           { "ans", name },
                                           { "qty", 2 },
                                           { "bby", 0.25 } });
        // 500 items in three buckets each give 1,500 rows, each item totalling qty 3 and bby 1.5.
        for (int i = 0; i < 500; ++i) {
            for (const char* bucket : { "2022", "2023", "2024" })
                m_backend->store().insertRow("lfst_item_sell",
                                             { { "owner_uid", m_shop.uid },
                                               { "sell_lfst", bucket },
                                               { "item_id", QString("item-%1").arg(i, 3, 10, QChar('0')) },
                                               { "ans", QString("Item %1").arg(i, 3, 10, QChar('0')) },
                                               { "qty", 1 },
                                               { "bby", 0.5 } });
        }
        ItemBasedTotalSalesView view(std::make_shared<SupabaseDashboardBackend>(m_client));
        view.show();
        // A longer timeout, as more than one read is needed for the 1,502 rows.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 20000);
        // 500 numbered items plus the renamed one.
        QCOMPARE(view.totals().size(), 501);
        const ItemTotal renamed = view.totals().first();
        QCOMPARE(renamed.itemId, QString("renamed"));
        QCOMPARE(renamed.name, QString("Aaa first"));
        QCOMPARE(renamed.qty, qint64(4));
        QCOMPARE(renamed.bby, 0.5);
        for (const ItemTotal& t : view.totals().mid(1)) {
            QCOMPARE(t.qty, qint64(3));
            QCOMPARE(t.bby, 1.5);
        }
    }

private:
    /// Napa's all-time total, so that it has a card to tap.
    void addNapaTotal()
    {
        // Only the all-time total is inserted here; month rows are added by each test as it needs
        // them.
        m_backend->insertRow("lfst_item_sell",
                             { { "owner_uid", m_shop.uid },
                               { "sell_lfst", "2024" },
                               { "item_id", "napa-500" },
                               { "ans", "Napa" },
                               { "qty", 10 } });
    }

    // Set by startDemoShop in init and handed back to stopDemoShop in cleanup.
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstItemBasedTotalSalesView)
#include "tst_item_based_total_sales_view.moc"
