// The other costs page against the local backend's demo shop.

#include "client_backend_fixture.h"
#include "local_backend/local_store.h"
#include "money/money_rows.h"

#include "shared/operation_step_log.h"
#include "unfinished_operation.h"
#include "views/money/other_cost_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

// Drives the other-cost page end to end against a local backend that starts a fresh demo shop in
// init and stops it in cleanup. Helpers seed other_cost rows, read payment-method balances and the
// server's RPC call log, and open the view and its add dialog while waiting out loading and
// saving. The data-driven tests check the label parser and the amount buckets without a view. The
// others read the page through object names such as costCard_ plus a hist_id, the search field and
// the filter menu. The last ones inject server errors or drop the view part-way through a save,
// then check that the unfinished cost is finished with one record and one booking per method.
class TstOtherCostView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // startDemoShop fills server and client in init, and both stay usable until cleanup stops the
    // fixture.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    // Holds the demo shop's uid, which scopes every seeded row and every row query in these tests.
    localbackend::DemoShop shop;
    // Rebuilt by each openView; resetting it ends the page, which the resume tests do between
    // runs.
    std::unique_ptr<OtherCostView> view;

    // Seeds one other_cost row for the shop. amount is a QJsonValue so a test can store a number,
    // a numeric string, text or a huge value, and createdAt only matters when two records share a
    // date.
    void addRecord(const QString& histId, const QString& date, const QString& details, const QJsonValue& amount,
                   const QString& createdAt = "2026-12-01T10:00:00Z")
    {
        server->insertRow("other_cost",
                          { { "uid", shop.uid },
                            { "date", date },
                            { "hist_id", histId },
                            { "details", details },
                            { "amount", amount },
                            { "created_at", createdAt } });
    }

    /// Only the records a test adds.
    void clearRecords() { server->store().deleteRows("other_cost", { { "uid", shop.uid } }); }

    // A missing method row reads as 0 rather than failing, so before-and-after balance comparisons
    // still work.
    double methodAmount(const QString& key)
    {
        const QJsonArray rows = server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", key } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

    QList<QJsonObject> callArgs(const QString& name) const
    {
        // Keeps the arguments of each RPC with this name in logged order; the add tests clear the
        // log first so only their own calls are counted.
        QList<QJsonObject> out;
        for (const auto& r : server->callLog())
            if (r.kind == "rpc" && r.name == name)
                out << r.args.toObject();
        return out;
    }

    OtherCostView& openView()
    {
        view = std::make_unique<OtherCostView>(client);
        // A fixed size gives the card list a real viewport width for the layout checks.
        view->resize(1000, 760);
        view->show();
        // QTRY_VERIFY returns from the enclosing function on failure, which cannot compile in a
        // function returning a reference, so it runs inside a void lambda; a timeout is still
        // recorded as a failure.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 10000); }();
        return *view;
    }

    QStringList shownIds() const
    {
        QStringList out;
        for (const CostRecord& r : view->shownRecords())
            out << r.histId;
        return out;
    }

    QFrame* card(const QString& histId) { return view->findChild<QFrame*>("costCard_" + histId); }

    MethodAmountFields* openAdd()
    {
        view->findChild<QPushButton*>("addCostButton")->click();
        // Returns null if the dialog never shows, so callers guard with QVERIFY before touching
        // the amount fields.
        if (!QTest::qWaitFor([&] { return view->addDialog() && view->addDialog()->isVisible(); }, 10000))
            return nullptr;
        return view->addDialog() ? view->addDialog()->findChild<MethodAmountFields*>() : nullptr;
    }

    void fill(const QString& name, const QString& mobile, const QString& reason)
    {
        // Relies on openAdd having succeeded, since addDialog() is used directly.
        view->addDialog()->findChild<QLineEdit*>("costNameField")->setText(name);
        view->addDialog()->findChild<QLineEdit*>("costMobileField")->setText(mobile);
        view->addDialog()->findChild<QPlainTextEdit*>("costReasonField")->setPlainText(reason);
    }

    void save()
    {
        view->addDialog()->findChild<QPushButton*>("addCostRecordButton")->click();
        // Waits for loading as well as saving, because after a successful save the new record
        // shows in the list and assertions must see that settled state.
        QTRY_VERIFY_WITH_TIMEOUT(!view->isSaving() && !view->isLoading(), 10000);
    }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        // Gives the shop a bank method at zero, so the add tests can book into bank next to cash
        // and read both balances.
        server->insertRow("client_payment_method",
                          { { "uid", shop.uid },
                            { "method_key", "bank" },
                            { "method_name", "Bank" },
                            { "amount", 0 },
                            { "count", 0 } });
    }
    void cleanup()
    {
        // The view was built on client, so it goes before the fixture stops client and server;
        // closing the step log leaves nothing open for the next test.
        view.reset();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        OperationStepLog::close();
    }

    void extractValue_data()
    {
        // The label must start its line and match in any case, with the colon right after it. The
        // value is the trimmed rest after the first colon, taken from the first matching line, or
        // empty when no line matches.
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("label ignores case") << "Name: A\nmobile:01711"
                                            << "Mobile"
                                            << "01711";
        QTest::newRow("value trimmed") << "Mobile:   017 "
                                       << "Mobile"
                                       << "017";
        QTest::newRow("blank before the colon") << "Mobile :x"
                                                << "Mobile"
                                                << "";
        QTest::newRow("leading blanks") << "  Mobile: x"
                                        << "Mobile"
                                        << "";
        QTest::newRow("first matching line") << "Name: A\nName: B"
                                             << "Name"
                                             << "A";
        QTest::newRow("rest after the first colon") << "Cost reason: rent: May"
                                                    << "Cost reason"
                                                    << "rent: May";
        QTest::newRow("no line") << "Name: A"
                                 << "Cost reason"
                                 << "";
        // The line holds the label in any case but does not start with it, so it does not match.
        QTest::newRow("label inside a word") << "Nickname: A"
                                             << "Name"
                                             << "";
    }
    void extractValue()
    {
        QFETCH(QString, details);
        QFETCH(QString, label);
        QFETCH(QString, value);
        QCOMPARE(OtherCostRecord::extractValue(details, label), value);
    }

    void amountFilters_data()
    {
        // Each row lists the filters a record with that amount should pass.
        QTest::addColumn<QJsonValue>("amount");
        QTest::addColumn<QStringList>("passes");
        const QString all = "All";
        QTest::newRow("0") << QJsonValue(0) << QStringList { all, "0-100" };
        QTest::newRow("55.5") << QJsonValue(55.5) << QStringList { all, "0-100" };
        QTest::newRow("100") << QJsonValue(100) << QStringList { all, "0-100" };
        // The buckets have whole-number bounds, so 100.5, 500.5 and 1000.5 fall between buckets
        // and pass only All.
        QTest::newRow("100.5") << QJsonValue(100.5) << QStringList { all };
        // A numeric string is read as its number, so 101 lands in 101-500.
        QTest::newRow("101") << QJsonValue("101") << QStringList { all, "101-500" };
        QTest::newRow("500.5") << QJsonValue(500.5) << QStringList { all };
        QTest::newRow("1000") << QJsonValue(1000) << QStringList { all, "501-1000" };
        QTest::newRow("1000.5") << QJsonValue(1000.5) << QStringList { all };
        QTest::newRow("1001") << QJsonValue(1001) << QStringList { all, "1001+" };
        // Text that is not a number and a missing amount both count as 0 and land in 0-100.
        QTest::newRow("letters count 0") << QJsonValue("abc") << QStringList { all, "0-100" };
        QTest::newRow("missing counts 0") << QJsonValue() << QStringList { all, "0-100" };
        // A negative amount is below every bucket and passes only All.
        QTest::newRow("-5") << QJsonValue(-5) << QStringList { all };
    }
    void amountFilters()
    {
        QFETCH(QJsonValue, amount);
        QFETCH(QStringList, passes);
        // Turns one row into a CostRecord through MoneyRows; the loop expects filterRecords, given
        // an empty second argument, to keep that record for exactly the filters listed in passes.
        const QList<CostRecord> records
            = MoneyRows::records<CostRecord, QJsonObject>({ QJsonObject { { "hist_id", "H" }, { "amount", amount } } });
        for (const QString filter : { "All", "0-100", "101-500", "501-1000", "1001+" })
            QCOMPARE(OtherCostRecord::filterRecords(records, {}, filter).size() == 1, passes.contains(filter));
    }

    void cardsReadTheirValuesBackByLabel()
    {
        clearRecords();
        // H1 carries every label; H2 lacks Name and Cost reason, to check the fallbacks and that a
        // string amount is shown with two decimals like a number.
        addRecord("H1", "2026-12-01", "Name: Dhaka Power\nMobile: 01711\nCost reason: Electricity", 2350);
        addRecord("H2", "2026-11-30", "Mobile: 01811", "55.5");
        openView();
        QFrame* full = card("H1");
        QVERIFY(full);
        QCOMPARE(full->findChild<QLabel*>("costName")->text(), QString("Dhaka Power"));
        QCOMPARE(full->findChild<QLabel*>("costAmountBadge")->text(), QString("\u09F3 2350.00"));
        QCOMPARE(full->findChild<QLabel*>("costMobile")->text(), QString("Mobile: 01711"));
        QCOMPARE(full->findChild<QLabel*>("costDate")->text(), QString("Date: 2026-12-01"));
        QCOMPARE(full->findChild<QLabel*>("costReason")->text(), QString("Reason: Electricity"));
        QFrame* bare = card("H2");
        QVERIFY(bare);
        QCOMPARE(bare->findChild<QLabel*>("costName")->text(), QString("No Name"));
        QCOMPARE(bare->findChild<QLabel*>("costReason")->text(), QString("Reason: -"));
        QCOMPARE(bare->findChild<QLabel*>("costAmountBadge")->text(), QString("\u09F3 55.50"));
    }

    void aLongUnbrokenTextOrAmountKeepsEveryCardWithinThePage()
    {
        clearRecords();
        // An unbroken 600-character word cannot be wrapped at spaces, and 1e300 gives a very long
        // amount; A1 is an ordinary card that shows its neighbour is unaffected.
        const QString word(600, QLatin1Char('X'));
        addRecord("LONG", "2026-12-02", "Name: " + word + "\nMobile: " + word + "\nCost reason: " + word, 1e300);
        addRecord("A1", "2026-12-01", "Name: Dhaka Power\nMobile: 01711\nCost reason: Electricity", 2350);
        openView();
        QVERIFY(card("LONG")->findChild<QLabel*>("costName"));
        QCOMPARE(card("LONG")->findChild<QLabel*>("costName")->text(), word);
        // 1e300 printed with two decimals has 301 integer digits plus three characters for the
        // point and decimals; the remaining 2 match the sign-and-space prefix of the badge text in
        // the other tests.
        QCOMPARE(card("LONG")->findChild<QLabel*>("costAmountBadge")->toolTip().size(), 2 + 301 + 3);
        QTest::mouseClick(card("LONG"), Qt::LeftButton);
        QVERIFY(card("LONG")->findChild<QLabel*>("costDetails"));
        // The click adds the details label; processEvents lets the layout settle before widths are
        // measured.
        QApplication::processEvents();
        QWidget* viewport = view->findChild<QScrollArea*>("costList")->viewport();
        for (const char* id : { "LONG", "A1" }) {
            QFrame* c = card(id);
            QVERIFY2(c->width() <= viewport->width(), id);
            QLabel* badge = c->findChild<QLabel*>("costAmountBadge");
            // Maps the badge's right edge into viewport coordinates, so a badge pushed past the
            // visible width fails even when its card fits.
            QVERIFY2(badge->mapTo(viewport, QPoint(badge->width(), 0)).x() <= viewport->width(), id);
        }
        QCOMPARE(card("A1")->findChild<QLabel*>("costAmountBadge")->text(), QString("\u09F3 2350.00"));
    }

    // Order is by date, newest first, and created_at only breaks ties: OLDDAY has the latest
    // created_at but the oldest date, so it still comes last, while LATE leads EARLY on their
    // shared date.
    void newestDayFirstAndTheLaterOfOneDayFirst()
    {
        clearRecords();
        addRecord("EARLY", "2026-12-05", "Name: A", 10, "2026-12-05T08:00:00Z");
        addRecord("OLDDAY", "2026-11-20", "Name: B", 10, "2026-12-06T08:00:00Z");
        addRecord("LATE", "2026-12-05", "Name: C", 10, "2026-12-05T18:00:00Z");
        openView();
        QCOMPARE(shownIds(), (QStringList { "LATE", "EARLY", "OLDDAY" }));
    }

    void searchFindsDatesIdsMobilesAndDetails_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // The month prefix matches the two records in that month and not the one a month earlier.
        QTest::newRow("part of a date") << "2026-12" << QStringList { "OC2026120111", "OC2026113022" };
        QTest::newRow("part of a history id") << "113022" << QStringList { "OC2026113022" };
        // Blanks around the query are ignored.
        QTest::newRow("a mobile") << " 01811 " << QStringList { "OC2026113022" };
        QTest::newRow("the details, any case") << "RENT" << QStringList { "OC2026103033" };
        QTest::newRow("nothing") << "zzz" << QStringList {};
    }
    void searchFindsDatesIdsMobilesAndDetails()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        clearRecords();
        addRecord("OC2026120111", "2026-12-01", "Name: A\nMobile: 01711", 10);
        addRecord("OC2026113022", "2026-12-30", "Name: B\nMobile: 01811", 20);
        addRecord("OC2026103033", "2026-10-30", "Name: C\nMobile: 01911\nCost reason: Shop rent", 30);
        openView();
        // keyClicks types the query as a user would, so the list is narrowed by the field's own
        // change handling.
        QTest::keyClicks(view->findChild<QLineEdit*>("costSearchField"), query);
        QStringList shown = shownIds();
        // Both lists are sorted because only which records match is checked, not their display
        // order.
        shown.sort();
        ids.sort();
        QCOMPARE(shown, ids);
        auto* body = view->findChild<QStackedWidget*>("costBody");
        // The empty-state label fills the stacked body exactly when the search matches nothing.
        QCOMPARE(body->currentWidget() == view->findChild<QLabel*>("noCostLabel"), ids.isEmpty());
    }

    void theFilterMenuNarrowsTheList()
    {
        clearRecords();
        addRecord("SMALL", "2026-12-01", "Name: A", 55.5);
        addRecord("BIG", "2026-12-02", "Name: B", 5000);
        openView();
        auto* button = view->findChild<QToolButton*>("costFilterButton");
        QCOMPARE(button->text(), QString("Filter: All"));
        // Filter actions are found by costFilter_ plus the filter text; triggering one changes the
        // button caption, narrows the list and moves the check mark off All.
        button->menu()->findChild<QAction*>("costFilter_1001+")->trigger();
        QCOMPARE(button->text(), QString("Filter: 1001+"));
        QCOMPARE(shownIds(), QStringList { "BIG" });
        QVERIFY(button->menu()->findChild<QAction*>("costFilter_1001+")->isChecked());
        QVERIFY(!button->menu()->findChild<QAction*>("costFilter_All")->isChecked());
    }

    void aLongListIsReadWholeAndGrowsAsItIsScrolled()
    {
        clearRecords();
        // These rows go straight into the store with no created_at; all share one date, so their
        // order is not checked.
        for (int i = 0; i < 1100; ++i)
            server->store().insertRow("other_cost",
                                      { { "uid", shop.uid },
                                        { "date", "2026-12-01" },
                                        { "hist_id", QString("OC%1").arg(i) },
                                        { "details", "Name: N" },
                                        { "amount", i } });
        openView();
        // More rows than one read of the server brings.
        QCOMPARE(view->allRecords().size(), 1100);
        // All 1100 records are held but only kWindowStep cards are built at first; scrolling to
        // the bottom builds one more step, doubling the count.
        QCOMPARE(view->cardCount(), int(OtherCostView::kWindowStep));
        auto* list = view->findChild<QScrollArea*>("costList");
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_COMPARE(view->cardCount(), 2 * int(OtherCostView::kWindowStep));
    }

    void aFailedLoadKeepsTheRowsItHad()
    {
        clearRecords();
        addRecord("H1", "2026-12-01", "Name: A", 10);
        openView();
        // With the server offline the reload fails; the title reports it while the records loaded
        // earlier stay shown, and the server is put back online before the test ends.
        server->setOffline(true);
        view->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 20000);
        QCOMPARE(view->lastTitle(), QString("Load Failed"));
        QCOMPARE(shownIds(), QStringList { "H1" });
        server->setOffline(false);
    }

    void anAccountWithoutCostsSaysSo()
    {
        clearRecords();
        openView();
        auto* body = view->findChild<QStackedWidget*>("costBody");
        // With no other_cost rows the body shows the empty-state label instead of the list.
        QCOMPARE(body->currentWidget(), view->findChild<QLabel*>("noCostLabel"));
    }

    void theExpandedCardIsRememberedByItsRecord()
    {
        clearRecords();
        // A1's reason runs over two lines; its details label must show the whole stored text, line
        // breaks included.
        addRecord("A1", "2026-12-03", "Name: A\nMobile: 1\nCost reason: first\nsecond line", 50);
        addRecord("B2", "2026-12-02", "Name: B", 500);
        addRecord("C3", "2026-12-01", "Name: C", 5000);
        openView();
        QTest::mouseClick(card("B2"), Qt::LeftButton);
        QCOMPARE(view->expandedHistId(), QString("B2"));
        QVERIFY(card("B2")->findChild<QLabel*>("costDetails"));
        QVERIFY(!card("A1")->findChild<QLabel*>("costDetails"));
        // Another card takes the expansion; tapping the expanded one collapses it.
        QTest::mouseClick(card("A1"), Qt::LeftButton);
        QCOMPARE(view->expandedHistId(), QString("A1"));
        QCOMPARE(card("A1")->findChild<QLabel*>("costDetails")->text(),
                 QString("Name: A\nMobile: 1\nCost reason: first\nsecond line"));
        QVERIFY(!card("B2")->findChild<QLabel*>("costDetails"));
        QTest::mouseClick(card("A1"), Qt::LeftButton);
        QVERIFY(view->expandedHistId().isEmpty());

        // A newer record arrives at the top: a reload keeps B2 expanded, not the card at its old place.
        QTest::mouseClick(card("B2"), Qt::LeftButton);
        // NEW's later date puts it first and moves every other card down one place, so expansion
        // kept by position would land on the wrong card.
        addRecord("NEW", "2026-12-09", "Name: N", 1);
        view->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 10000);
        QCOMPARE(shownIds().first(), QString("NEW"));
        QCOMPARE(view->expandedHistId(), QString("B2"));
        QVERIFY(card("B2")->findChild<QLabel*>("costDetails"));
        QVERIFY(!card("A1")->findChild<QLabel*>("costDetails"));
        // A filter that moves the cards keeps it too; one that hides it expands nothing else.
        view->setAmountFilter("101-500");
        QVERIFY(card("B2")->findChild<QLabel*>("costDetails"));
        // 1001+ hides B2 and shows only C3, which must not take over the expansion.
        view->setAmountFilter("1001+");
        QVERIFY(!card("C3")->findChild<QLabel*>("costDetails"));
    }

    void addChecksComeInOrder()
    {
        openView();
        MethodAmountFields* fields = openAdd();
        QVERIFY(fields);
        // The log is cleared after opening, so the final check counts only calls made by the
        // rejected saves.
        server->clearCallLog();
        const auto attempt = [&](const QString& message) {
            save();
            QCOMPARE(view->lastTitle(), QString("Warning"));
            QCOMPARE(view->lastMessage(), message);
        };
        attempt("Please enter payment amount");
        fields->field("cash")->setText("-50");
        fields->field("bank")->setText("abc");
        // Negative cash with non-numeric bank still counts as no amount. Amount is checked first,
        // then name, mobile and reason, each only once the ones before it pass.
        attempt("Please enter payment amount");
        fields->field("cash")->setText("10");
        attempt("Please enter name");
        fill("Tea", "", "");
        attempt("Please enter mobile");
        // A reason of only blanks counts as empty.
        fill("Tea", "017", "  ");
        attempt("Please enter cost reason");
        // Rejected saves never reach add_other_cost_record and leave the dialog open for
        // correction.
        QVERIFY(callArgs("add_other_cost_record").isEmpty());
        QVERIFY(view->addDialog()->isVisible());
    }

    void addingACostRecordsItAndBooksMoneyOut()
    {
        openView();
        // Counts taken before the save replace clearRecords here, so the check holds whatever rows
        // the demo shop already has.
        const int before = server->rows("other_cost", { { "uid", shop.uid } }).size();
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        MethodAmountFields* fields = openAdd();
        QVERIFY(fields);
        // The name has blanks around it and the reason spans two lines.
        fill(" Rahman Properties ", "01900300300", "Shop rent\nDecember");
        fields->field("cash")->setText("500");
        fields->field("bank")->setText("250");
        server->clearCallLog();
        save();
        QCOMPARE(view->lastTitle(), QString("Success"));
        const QList<QJsonObject> record = callArgs("add_other_cost_record");
        QCOMPARE(record.size(), 1);
        // The record's amount is the sum of the method amounts, 500 + 250 = 750, and the name is
        // sent trimmed with today's date.
        QCOMPARE(record.first().value("p_amount").toDouble(), 750.0);
        QCOMPARE(record.first().value("p_name").toString(), QString("Rahman Properties"));
        QCOMPARE(record.first().value("p_date").toString(), QDate::currentDate().toString("yyyy-MM-dd"));
        // Each method gets its own booking, cash before bank, each as a negative amount.
        const QList<QJsonObject> bookings = callArgs("increment_client_payment_method");
        QCOMPARE(bookings.size(), 2);
        QCOMPARE(bookings[0].value("p_amount").toDouble(), -500.0);
        QCOMPARE(bookings[1].value("p_amount").toDouble(), -250.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 500);
        QCOMPARE(methodAmount("bank"), bankBefore - 250);
        const QJsonArray rows = server->rows("other_cost", { { "uid", shop.uid } });
        QCOMPARE(rows.size(), before + 1);
        QString newId;
        // The new hist_id is not handed to the test, so it is found through the details text built
        // from the trimmed name and mobile; the success message and the list must both carry it.
        for (const QJsonValue& v : rows)
            if (v.toObject().value("details").toString().contains("Rahman Properties\nMobile: 01900300300"))
                newId = v.toObject().value("hist_id").toString();
        QVERIFY(!newId.isEmpty());
        QCOMPARE(view->lastMessage(), "Cost record added successfully\n\nHistory ID: " + newId);
        QVERIFY(shownIds().contains(newId));
    }

    void aRetryAfterAPartWayFailureMakesOneRecordAndBooksEachMethodOnce()
    {
        openView();
        const int before = server->rows("other_cost", { { "uid", shop.uid } }).size();
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        MethodAmountFields* fields = openAdd();
        QVERIFY(fields);
        fill("City Cleaners", "01600400400", "Floor cleaning");
        fields->field("cash")->setText("300");
        fields->field("bank")->setText("200");
        // The record is made and the cash booked; the bank booking fails.
        server->injectError("increment_client_payment_method", "bank link down", 503, 2);
        // The failed save leaves the new record in place, the dialog open, and the form locked
        // with its fields read-only.
        save();
        QCOMPARE(view->lastTitle(), QString("Failed"));
        QVERIFY(view->lastMessage().contains("bank link down"));
        QCOMPARE(server->rows("other_cost", { { "uid", shop.uid } }).size(), before + 1);
        QVERIFY(view->addDialog()->isVisible());
        QVERIFY(fields->isLocked());
        QVERIFY(view->addDialog()->findChild<QLineEdit*>("costNameField")->isReadOnly());
        // Closed and opened again, the dialog brings the unfinished cost back.
        view->addDialog()->findChild<QPushButton*>("closeAddCostButton")->click();
        fields = openAdd();
        QVERIFY(fields && fields->isLocked());
        QCOMPARE(view->addDialog()->findChild<QLineEdit*>("costNameField")->text(), QString("City Cleaners"));
        server->clearInjections();
        // With the errors cleared, saving again finishes the same cost: still one new record, and
        // cash and bank each drop once by their own amounts.
        save();
        QCOMPARE(view->lastTitle(), QString("Success"));
        QCOMPARE(server->rows("other_cost", { { "uid", shop.uid } }).size(), before + 1);
        QCOMPARE(methodAmount("cash"), cashBefore - 300);
        QCOMPARE(methodAmount("bank"), bankBefore - 200);
        QVERIFY(view->lastMessage().startsWith("Cost record added successfully\n\nHistory ID: OC"));
        // The next cost starts empty again.
        fields = openAdd();
        QVERIFY(fields && !fields->isLocked());
        QVERIFY(view->addDialog()->findChild<QLineEdit*>("costNameField")->text().isEmpty());
    }

    void aCostCutShortByAClosedProgramIsFinishedByTheNextPage()
    {
        openView();
        const int before = server->rows("other_cost", { { "uid", shop.uid } }).size();
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        MethodAmountFields* fields = openAdd();
        QVERIFY(fields);
        fill("City Cleaners", "01600400400", "Floor cleaning");
        fields->field("cash")->setText("300");
        fields->field("bank")->setText("200");
        server->injectError("increment_client_payment_method", "bank link down", 503, 2);
        save();
        QCOMPARE(view->lastTitle(), QString("Failed"));
        // The bank booking failed, so its balance is unchanged before the view goes.
        QCOMPARE(methodAmount("bank"), bankBefore);
        // The program ends here (closed or killed); the next run's page finishes the cost on its own.
        view.reset();
        // Closing the step log as well means the next view must work only from what was written
        // before it closed.
        OperationStepLog::close();
        server->clearInjections();
        server->clearCallLog();
        openView();
        // The new page books the missing bank amount by itself; the call log was cleared just
        // before, so the single booking call at the end shows cash was not booked again.
        QTRY_COMPARE_WITH_TIMEOUT(methodAmount("bank"), bankBefore - 200, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isSaving() && !view->isLoading(), 10000);
        QCOMPARE(methodAmount("cash"), cashBefore - 300);
        QCOMPARE(server->rows("other_cost", { { "uid", shop.uid } }).size(), before + 1);
        QCOMPARE(callArgs("increment_client_payment_method").size(), 1);
        // The next cost starts empty, and a third run books nothing more.
        fields = openAdd();
        QVERIFY(fields && !fields->isLocked());
        QVERIFY(view->addDialog()->findChild<QLineEdit*>("costNameField")->text().isEmpty());
        view.reset();
        openView();
        // The call log was not cleared again, so the count staying at 1 shows a third view found
        // nothing left to finish.
        QCOMPARE(callArgs("increment_client_payment_method").size(), 1);
        QCOMPARE(server->rows("other_cost", { { "uid", shop.uid } }).size(), before + 1);
        // A cost another account left on this computer is not this account's to finish, nor to show.
        view.reset();
        // Leaves an unfinished cost under a different account; this page must neither resume it
        // nor load its fields into the add dialog.
        unfinished::leave("other-cost", "another-account",
                          { "cost",
                            { { "bank", 20 } },
                            20,
                            { { "name", "N" }, { "mobile", "1" }, { "reason", "R" }, { "day", "2026-12-15" } } });
        openView();
        QTest::qWait(200); // time to resume, were it this account's: nothing may be booked
        QVERIFY(!view->isSaving());
        QCOMPARE(callArgs("increment_client_payment_method").size(), 1);
        fields = openAdd();
        QVERIFY(fields && !fields->isLocked());
        QVERIFY(view->addDialog()->findChild<QLineEdit*>("costNameField")->text().isEmpty());
    }

    void aRecordFailureThatMayHaveLandedIsRetriedWithItsKey()
    {
        openView();
        const int before = server->rows("other_cost", { { "uid", shop.uid } }).size();
        MethodAmountFields* fields = openAdd();
        QVERIFY(fields);
        fill("Fast Courier", "01500500500", "Parcel");
        fields->field("cash")->setText("95.5");
        // Here the record call itself fails with a gateway time-out; the form stays locked, and
        // the retry must still end with exactly one new row.
        server->injectError("add_other_cost_record", "gateway time-out", 504);
        save();
        QCOMPARE(view->lastTitle(), QString("Failed"));
        QVERIFY(fields->isLocked());
        server->clearInjections();
        save();
        QCOMPARE(view->lastTitle(), QString("Success"));
        QCOMPARE(server->rows("other_cost", { { "uid", shop.uid } }).size(), before + 1);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstOtherCostView)
#include "tst_other_cost_view.moc"
