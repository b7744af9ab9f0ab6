/*
 * Tests the low stock list view against the in-process demo shop backend: paging through
 * `get_low_stock_items`, per-page sorting, card badges and expiry, the supplier list and its
 * selector, sign-in and load errors, and answers that arrive after the selection has changed.
 * `init` starts the demo shop and clears the call log. Each test then reshapes the backend, either
 * by replacing the shop's rows or by scripting RPC answers, before `openView` builds and shows the
 * view. `lowStockCalls` reads the call log back, so tests can check the offset, limit and search
 * the view sent. A `MockClock` is used only when a test sets `m_clock` before opening the view.
 */
#include "answer_watch.h"
#include "client_backend_fixture.h"
#include "mock_clock.h"

#include "local_backend/local_store.h"
#include "ui/common/snack_bar.h"
#include "views/items/low_stock_list_view.h"
#include "views/widgets/item_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

// Each test slot gets a fresh fixture, backend and view from `init` and `cleanup`, so no rows,
// injections or scripted RPCs carry over between tests.
class TstLowStockListView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_server = nullptr;
    SupabaseClient* m_client = nullptr;
    // Filled in by `startDemoShop`. Its `uid` is the `owner_uid` that scopes the shop's rows in
    // `all_client_data`.
    localbackend::DemoShop m_shop;
    // Stays null unless a test needs a fixed "today". While it is null, `openView` passes
    // `Clock::real()`.
    std::unique_ptr<MockClock> m_clock;
    // Reset first in `cleanup`, so the view is gone before the clock and client it was built over.
    std::unique_ptr<LowStockListView> m_view;

    /// Replaces the demo's items by `count` low items of one supplier, stock 1 to count.
    void onlyLowItems(int count, const QString& company = QStringLiteral("Acme Pharma"))
    {
        // Removes every row the shop owns, so the view sees only the rows inserted below. Each
        // item has alert level `hal` 100 and stock `htl` i, so every item from 1 to count is low.
        // The ids are zero-padded to three digits (item001 … item013), so as text they sort in
        // number order.
        m_server->store().deleteRows("all_client_data", { { "owner_uid", m_shop.uid } });
        for (int i = 1; i <= count; ++i)
            m_server->insertRow("all_client_data",
                                { { "owner_uid", m_shop.uid },
                                  { "item_id", QStringLiteral("item%1").arg(i, 3, 10, QLatin1Char('0')) },
                                  { "htl", i },
                                  { "jfx", "" },
                                  { "data",
                                    QJsonObject { { "ans", QStringLiteral("Item %1").arg(i) },
                                                  { "hal", 100 },
                                                  { "bbg", company },
                                                  { "dpr", 12.5 } } } });
    }

    /// Answers `get_low_stock_items` with these pages, one per call, then empty pages.
    void scriptPages(const QList<QJsonArray>& pages)
    {
        // The counter lives in a shared pointer because the lambda is stored by the backend and
        // captures by value. Mutating through the pointer keeps one count across calls without
        // making the lambda mutable.
        auto calls = std::make_shared<int>(0);
        m_server->registerRpc("get_low_stock_items", [pages, calls](localbackend::CallContext&, const QJsonObject&) {
            // Post-increment: the first call gets `pages[0]`, the second `pages[1]`, and every
            // later call gets an empty array.
            const int n = (*calls)++;
            return QJsonValue(n < pages.size() ? pages.at(n) : QJsonArray());
        });
    }

    // Builds one row in the shape the RPC returns. Entries in `more` overwrite the defaults; for
    // example, passing `hal` 5 replaces the default 10.
    static QJsonObject row(const QString& id, const QJsonValue& htl, const QJsonObject& more = {})
    {
        QJsonObject data { { "ans", id }, { "hal", 10 }, { "bbg", "Acme" } };
        for (auto it = more.begin(); it != more.end(); ++it)
            data.insert(it.key(), it.value());
        return { { "item_id", id }, { "htl", htl }, { "jfx", "" }, { "data", data } };
    }

    // Keeps only RPC calls named `get_low_stock_items`, in the order they were made, so `first()`
    // is the view's first page request and `last()` the most recent.
    QList<QJsonObject> lowStockCalls() const
    {
        QList<QJsonObject> out;
        for (const auto& r : m_server->callLog())
            if (r.kind == "rpc" && r.name == "get_low_stock_items")
                out << r.args.toObject();
        return out;
    }

    /// Over the demo shop's signed-in client unless another is given.
    void openView(SupabaseClient* client = nullptr)
    {
        // The cast gives both branches of the conditional the same `const Clock&` type, whether
        // the mock or the real clock is chosen.
        m_view = std::make_unique<LowStockListView>(client ? client : m_client,
                                                    m_clock ? static_cast<const Clock&>(*m_clock) : Clock::real());
        m_view->resize(1000, 800);
        m_view->show();
        // Waits for the first page to settle, so every test starts from a loaded view.
        QTRY_VERIFY(!m_view->isLoading());
    }

    static QStringList ids(const QList<StockItem>& items)
    {
        QStringList out;
        for (const StockItem& i : items)
            out << i.id;
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        // Clears the sign-in traffic from the log, so the first logged `get_low_stock_items` call
        // belongs to the view.
        m_server->clearCallLog();
    }
    void cleanup()
    {
        // Teardown runs in reverse dependency order: view, then clock, then the fixture that owns
        // backend and client.
        m_view.reset();
        m_clock.reset();
        ClientBackendFixture::stopDemoShop(m_fx, m_server, m_client);
    }

    void fullPageLetsScrollingAskForTheNext()
    {
        // With 13 low items and a page size of 10, the first page is full. A full page sets
        // `hasMore` and advances the offset to 10.
        onlyLowItems(13);
        openView();
        QCOMPARE(m_view->items().size(), 10);
        QVERIFY(m_view->hasMore());
        QCOMPARE(m_view->offset(), 10);
        QCOMPARE(lowStockCalls().first().value("p_offset").toInt(), 0);
        QCOMPARE(lowStockCalls().first().value("p_limit").toInt(), 10);

        auto* list = m_view->findChild<QScrollArea*>("lowStockList");
        QVERIFY(list->isVisible());
        // Waits for the layout to give the scroll area a range. Scrolling to the bottom is what
        // asks for the next page.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_COMPARE(m_view->items().size(), 13);
        // The second request starts at offset 10 and gets 3 rows. Fewer than 10 rows ends paging,
        // so `hasMore` turns false and the end row reads "No more items".
        QCOMPARE(lowStockCalls().last().value("p_offset").toInt(), 10);
        QVERIFY(!m_view->hasMore());
        QCOMPARE(m_view->endRowText(), QStringLiteral("No more items"));
        // There is one card per item: the second page's 3 cards are added to the first page's 10.
        QCOMPARE(m_view->findChildren<ItemCard*>().size(), 13);
    }

    void noLowItemsSaysSo()
    {
        // With zero rows the view shows the empty message. The refresh button stays enabled so the
        // list can be asked for again.
        onlyLowItems(0);
        openView();
        QCOMPARE(m_view->findChild<QLabel*>("lowStockMessage")->text(), QStringLiteral("No low stock item found."));
        QVERIFY(m_view->findChild<QPushButton*>("lowStockRefresh")->isEnabled());
    }

    void eachPageIsSortedByItselfStably()
    {
        // The sort is by stock, ascending and stable. b and d (both 3) keep their order. c's 7.9
        // is read as 7, so c and f (both 7) keep theirs, giving g b d j a i c f h e.
        QJsonArray first;
        for (const auto& [id, htl] : QList<QPair<QString, QJsonValue>> { { "a", 5 },
                                                                         { "b", 3 },
                                                                         { "c", 7.9 },
                                                                         { "d", 3 },
                                                                         { "e", 9 },
                                                                         { "f", 7 },
                                                                         { "g", 2 },
                                                                         { "h", 8 },
                                                                         { "i", 6 },
                                                                         { "j", 4 } })
            first.append(row(id, htl));
        // The second page (k 4, l 1) is scripted to sort as l, k and be appended after the first.
        // It is not merged into the first page's order.
        scriptPages({ first, QJsonArray { row("k", 4), row("l", 1) } });
        openView();
        QCOMPARE(ids(m_view->items()), QStringList({ "g", "b", "d", "j", "a", "i", "c", "f", "h", "e" }));
        QCOMPARE(m_view->items().at(6).stock, std::optional<double>(7)); // the number 7.9 reads 7
        // The spy is attached before `loadMoreItems`, so its one `listSettled` signal marks the
        // appended page.
        QSignalSpy settled(m_view.get(), &LowStockListView::listSettled);
        m_view->loadMoreItems();
        QTRY_COMPARE(settled.size(), 1);
        // The second page is sorted by itself and starts lower than the first ended.
        QCOMPARE(ids(m_view->items()).mid(10), QStringList({ "l", "k" }));
    }

    // `today` drives the mock clock, `cdt` is the expiry text, and `exp` says whether the expired
    // badge appears. A full date of 2024-05-31 counts as expired from the first of June, but not
    // on the 31st itself. A month-only "2024-05" stays unexpired through all of May. The badge
    // reads "Low Stock" when stock is at or under the alert level: 4 against 4 is low, 5 against 4
    // is in stock. A number 7.9 reads 7, text "7.9" reads 0, and text "7" reads 7.
    void cardsShowStockBadgesAndExpiry_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QJsonValue>("cdt");
        QTest::addColumn<QJsonValue>("htl");
        QTest::addColumn<QJsonValue>("hal");
        QTest::addColumn<bool>("exp");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("stock");
        const QDate june1(2024, 6, 1), june30(2024, 6, 30), may1(2024, 5, 1), may31(2024, 5, 31);
        QTest::newRow("full date, first of June")
            << june1 << QJsonValue("2024-05-31") << QJsonValue(3) << QJsonValue(5) << true << "Low Stock"
            << "3";
        QTest::newRow("full date, end of June")
            << june30 << QJsonValue("2024-05-31") << QJsonValue(3) << QJsonValue(5) << true << "Low Stock"
            << "3";
        QTest::newRow("full date, in May")
            << may31 << QJsonValue("2024-05-31") << QJsonValue(3) << QJsonValue(5) << false << "Low Stock"
            << "3";
        QTest::newRow("month only, in June")
            << june1 << QJsonValue("2024-05") << QJsonValue(3) << QJsonValue(5) << true << "Low Stock"
            << "3";
        QTest::newRow("month only, in May")
            << may1 << QJsonValue("2024-05") << QJsonValue(3) << QJsonValue(5) << false << "Low Stock"
            << "3";
        QTest::newRow("empty expiry") << june1 << QJsonValue("") << QJsonValue(3) << QJsonValue(5) << false
                                      << "Low Stock"
                                      << "3";
        QTest::newRow("unreadable expiry")
            << june1 << QJsonValue("abc") << QJsonValue(3) << QJsonValue(5) << false << "Low Stock"
            << "3";
        QTest::newRow("stock equal to alert")
            << june1 << QJsonValue("") << QJsonValue(4) << QJsonValue(4) << false << "Low Stock"
            << "4";
        QTest::newRow("alert 4, stock 5")
            << june1 << QJsonValue("") << QJsonValue(5) << QJsonValue(4) << false << "In Stock"
            << "5";
        QTest::newRow("number 7.9 reads 7")
            << june1 << QJsonValue("") << QJsonValue(7.9) << QJsonValue(7) << false << "Low Stock"
            << "7";
        QTest::newRow("text 7.9 reads 0")
            << june1 << QJsonValue("") << QJsonValue("7.9") << QJsonValue(0) << false << "Low Stock"
            << "0";
        QTest::newRow("text 7 reads 7") << june1 << QJsonValue("") << QJsonValue("7") << QJsonValue(6) << false
                                        << "In Stock"
                                        << "7";
    }

    void cardsShowStockBadgesAndExpiry()
    {
        QFETCH(QDate, today);
        QFETCH(QJsonValue, cdt);
        QFETCH(QJsonValue, htl);
        QFETCH(QJsonValue, hal);
        QFETCH(bool, exp);
        QFETCH(QString, badge);
        QFETCH(QString, stock);
        // The clock is fixed at 10:00 on the row's `today`, so only the date matters for expiry.
        m_clock = std::make_unique<MockClock>(QDateTime(today, QTime(10, 0)));
        // One scripted row carries the extra fields. `dpr` 12 shows as "12 Tk" with no decimals,
        // and `sfx` 9.5 ends the bottom line as "9.50".
        scriptPages(
            { QJsonArray { row("x", htl, { { "cdt", cdt }, { "hal", hal }, { "dpr", 12 }, { "sfx", 9.5 } }) } });
        openView();
        auto* card = m_view->findChild<ItemCard*>();
        QVERIFY(card);
        // Compares whether the expired badge exists, not its text.
        QCOMPARE(card->findChild<QLabel*>("cardExpBadge") != nullptr, exp);
        QCOMPARE(card->findChild<QLabel*>("cardStock")->text(), badge);
        QCOMPARE(card->findChild<QLabel*>("cardStockQty")->text(), stock);
        QVERIFY(card->findChild<QLabel*>("cardPrice")->text().startsWith("12 Tk"));
        QVERIFY(card->findChild<QLabel*>("cardBottomLine")->text().endsWith("9.50"));
    }

    void supplierCountsAreHeadedByAllCompany()
    {
        // Replaces the demo shop's supplier list. The view prepends "All Company" with the sum of
        // the counts, and the 3.7 is cut to 3.
        m_server->registerRpc("get_company_list", [](localbackend::CallContext&, const QJsonObject&) {
            return QJsonValue(QJsonArray { QJsonObject { { "cname", "A" }, { "low_count", 2 } },
                                           QJsonObject { { "cname", "B" }, { "low_count", 3.7 } },
                                           QJsonObject { { "cname", "C" }, { "low_count", 5 } } });
        });
        openView();
        const QList<SupplierRow> rows = m_view->companies();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.first().cname, QStringLiteral("All Company"));
        QCOMPARE(rows.first().lowCount, 10); // 2 + 3 (3.7 cut) + 5
        QCOMPARE(m_view->selection(), QStringLiteral("All Company"));
        QCOMPARE(m_view->findChild<QLabel*>("supplierSelectorName")->text(), QStringLiteral("All Company"));
        QCOMPARE(m_view->findChild<QLabel*>("supplierChip")->text(), QStringLiteral("10"));
    }

    void choosingASupplierSendsItsNameAndAllCompanySendsEmpty()
    {
        // Runs on the unchanged demo shop data. `allCount` is what the default "All Company"
        // selection lists.
        openView();
        const int allCount = int(m_view->items().size());
        QVERIFY(allCount > 0);
        SupplierSelector* selector = m_view->selector();
        // Counts each refill of the popup's rows: once on opening, then once for each search that
        // is applied.
        QSignalSpy rowsChanged(selector, &SupplierSelector::popupRowsChanged);
        selector->openPopup();
        QTRY_COMPARE(rowsChanged.size(), 1);
        QCOMPARE(selector->popupRows().first().cname, QStringLiteral("All Company"));

        // Typing narrows the menu after a pause; the search is sent trimmed.
        QTest::keyClicks(selector->searchField(), " squa ");
        // The second refill comes after the typing pause. The text " squa " is trimmed before it
        // is sent, and only one supplier matches.
        QTRY_COMPARE(rowsChanged.size(), 2);
        QCOMPARE(selector->popupRows().size(), 1);
        QCOMPARE(selector->popupRows().first().cname, QStringLiteral("Square Pharmaceuticals PLC"));
        QSignalSpy settled(m_view.get(), &LowStockListView::listSettled);
        // Choosing the row starts a new first page, with the supplier's full name as `p_search`
        // and offset 0.
        selector->choosePopupRow(0);
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(lowStockCalls().last().value("p_search").toString(), QStringLiteral("Square Pharmaceuticals PLC"));
        QCOMPARE(lowStockCalls().last().value("p_offset").toInt(), 0);
        for (const StockItem& item : m_view->items())
            QCOMPARE(item.company, QStringLiteral("Square Pharmaceuticals PLC"));
        QCOMPARE(m_view->findChild<QLabel*>("supplierSelectorName")->toolTip(),
                 QStringLiteral("Square Pharmaceuticals PLC"));

        // Clearing the search and reopening the popup restores "All Company" as the first row.
        // Choosing it sends an empty `p_search` and brings back the full item count.
        selector->searchField()->clear();
        selector->openPopup();
        QTRY_VERIFY(!selector->popupRows().isEmpty() && selector->popupRows().first().cname == "All Company");
        selector->choosePopupRow(0);
        QTRY_COMPARE(settled.size(), 2);
        QCOMPARE(lowStockCalls().last().value("p_search").toString(), QString());
        QCOMPARE(m_view->items().size(), allCount);
    }

    void failingSupplierListStillListsAllItems()
    {
        // A 500 error on the supplier list leaves only "All Company" and shows its error label.
        // The items still load, with an empty search.
        m_server->injectError("get_company_list", "supplier list is down", 500);
        openView();
        QVERIFY(m_view->companyError().contains("supplier list is down"));
        QVERIFY(m_view->findChild<QLabel*>("lowStockCompanyError")->isVisible());
        QCOMPARE(m_view->companies().size(), 1);
        QCOMPARE(m_view->companies().first().cname, QStringLiteral("All Company"));
        QVERIFY(!m_view->items().isEmpty());
        QCOMPARE(lowStockCalls().first().value("p_search").toString(), QString());
    }

    // "signed out" opens the view over the fixture's anonymous client, and "no client" gives the
    // view a null client.
    void nobodySignedInShowsTheMessageInsteadOfSpinning_data()
    {
        QTest::addColumn<bool>("withClient");
        QTest::newRow("signed out") << true;
        QTest::newRow("no client") << false;
    }
    void nobodySignedInShowsTheMessageInsteadOfSpinning()
    {
        QFETCH(bool, withClient);
        if (withClient) {
            openView(m_fx->client("anonymous"));
        } else {
            // Builds the view directly, because `openView(nullptr)` would put the signed-in
            // `m_client` in place of the null.
            m_view = std::make_unique<LowStockListView>(nullptr, Clock::real());
            m_view->show();
            QTRY_VERIFY(!m_view->isLoading());
        }
        QCOMPARE(m_view->errorText(), QStringLiteral("User not logged in."));
        QCOMPARE(m_view->findChild<QLabel*>("lowStockMessage")->text(), QStringLiteral("User not logged in."));
        QCOMPARE(m_view->companies().first().cname, QStringLiteral("All Company"));
        // In both cases the view makes no low stock request.
        QVERIFY(lowStockCalls().isEmpty());
    }

    void failedFirstPageShowsTheErrorAndRefreshRecovers()
    {
        // The failed first page shows "Failed to load low stock items: " followed by the backend's
        // message. Once the injection is cleared, refresh loads again, clears the error and fills
        // the list.
        m_server->injectError("get_low_stock_items", "no route", 500);
        openView();
        QCOMPARE(m_view->errorText(), QStringLiteral("Failed to load low stock items: no route"));
        m_server->clearInjections();
        QSignalSpy settled(m_view.get(), &LowStockListView::listSettled);
        QTest::mouseClick(m_view->findChild<QPushButton*>("lowStockRefresh"), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 1);
        QVERIFY(m_view->errorText().isEmpty());
        QVERIFY(!m_view->items().isEmpty());
    }

    void failedNextPageKeepsTheItemsAndAsksAgain()
    {
        // With 12 items the first page holds 10. The failed next page keeps those 10, keeps
        // `hasMore` true so paging can be retried, and reports the error in a snack bar. The
        // retry, again at offset 10, brings the last 2 items.
        onlyLowItems(12);
        openView();
        m_server->injectError("get_low_stock_items", "timeout upstream", 500);
        QSignalSpy settled(m_view.get(), &LowStockListView::listSettled);
        m_view->loadMoreItems();
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(m_view->items().size(), 10);
        QVERIFY(m_view->hasMore());
        QVERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QStringLiteral("Failed to load more items: timeout upstream"));
        m_server->clearInjections();
        m_view->loadMoreItems();
        QTRY_COMPARE(m_view->items().size(), 12);
        QCOMPARE(lowStockCalls().last().value("p_offset").toInt(), 10);
    }

    void staleFirstPageAfterASupplierChangeIsDropped()
    {
        // `AnswerWatch` counts answers as they reach the client. The first, all-suppliers page is
        // delayed 800 ms. The view is never shown here, and the test only waits for that request
        // to be logged.
        AnswerWatch answers(m_client);
        m_server->injectDelay("get_low_stock_items", 800);
        m_view = std::make_unique<LowStockListView>(m_client, Clock::real());
        QTRY_COMPARE(lowStockCalls().size(), 1); // the all-suppliers page is on its way, slowly
        // Clearing the delay lets the supplier's page answer first. The slow all-suppliers answer
        // then lands second and must neither replace the items nor emit `listSettled` again.
        m_server->clearInjections();
        QSignalSpy settled(m_view.get(), &LowStockListView::listSettled);
        m_view->chooseSupplier({ "Eskayef Pharmaceuticals Ltd.", 1 });
        QTRY_COMPARE(settled.size(), 1);
        const QStringList chosen = ids(m_view->items());
        QVERIFY(!chosen.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(answers.count("get_low_stock_items"), 2, 10000); // the older answer arrives
        QCOMPARE(ids(m_view->items()), chosen);
        QCOMPARE(settled.size(), 1);
        for (const StockItem& item : m_view->items())
            QCOMPARE(item.company, QStringLiteral("Eskayef Pharmaceuticals Ltd."));
    }

    // The watch starts after the first page, so it counts the refresh's answer and the delayed
    // next page's answer.
    void nextPageOfAnEarlierSelectionIsNotAppended()
    {
        onlyLowItems(12);
        openView();
        AnswerWatch answers(m_client);
        m_server->injectDelay("get_low_stock_items", 800);
        // The next-page request (the second call) is delayed. Refresh is clicked before it
        // answers, and its first page settles first.
        m_view->loadMoreItems();
        QTRY_COMPARE(lowStockCalls().size(), 2);
        m_server->clearInjections();
        QSignalSpy settled(m_view.get(), &LowStockListView::listSettled);
        QTest::mouseClick(m_view->findChild<QPushButton*>("lowStockRefresh"), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.count("get_low_stock_items"), 2, 10000); // the earlier page's answer
        // The late page from the earlier request is not appended: the list keeps 10 items, offset
        // 10, and no load-more in progress.
        QCOMPARE(m_view->items().size(), 10);
        QCOMPARE(m_view->offset(), 10);
        QVERIFY(!m_view->isLoadingMore());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstLowStockListView)
#include "tst_low_stock_list_view.moc"
