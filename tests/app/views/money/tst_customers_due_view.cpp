// The customer dues page against the local backend's demo shop.

#include "answer_watch.h"
#include "client_backend_fixture.h"
#include "temp_preferences.h"

#include "shared/amounts.h"
#include "shared/operation_step_log.h"
#include "ui/common/button_keys.h"
#include "utils/local_session.h"
#include "views/money/customers_due_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Keeps the rows' order, so comparing its result checks the order the page lists them in.
QStringList mobilesOf(const QList<DueCustomer>& rows)
{
    QStringList out;
    for (const DueCustomer& r : rows)
        out << r.mobile;
    return out;
}

} // namespace

// Each test function gets a new demo shop and its own preferences store; most build a view with
// openView() and read the backend's tables and call log to see what the page sent.
class TstCustomersDueView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Replaced by init() and by moreCustomersThanTheReadCapAreAllListed when the server is
    // restarted.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    // Filled by startDemoShop; its uid selects this account's rows in the backend tables.
    localbackend::DemoShop shop;
    std::unique_ptr<CustomersDueView> view;
    // The same store receives the saved session in init() and is handed to every view, so the page
    // reads user name "OWNER" from it.
    TempPreferences m_store;

    CustomersDueView& openView(SupabaseClient* signedIn = nullptr)
    {
        // Assigning destroys any previous view first, so a test never has two pages on one store.
        view = std::make_unique<CustomersDueView>(signedIn ? signedIn : client, m_store.prefs);
        view->resize(1000, 760);
        view->show();
        // QTRY_VERIFY returns on failure, which a function returning a reference cannot do, so it
        // runs inside a void lambda; a failure is recorded but the view is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 10000); }();
        return *view;
    }

    // Null when the page has no card for that mobile.
    QFrame* card(const QString& mobile) { return view->findChild<QFrame*>("customerCard_" + mobile); }

    // "person" rows hold a customer's current due; history sits in "record" rows. An empty object
    // is returned when none match, so value() then yields 0 or an empty string.
    QJsonObject person(const QString& mobile, const QString& uid = {})
    {
        const QJsonArray rows = server->rows(
            "customer_due",
            { { "uid", uid.isEmpty() ? shop.uid : uid }, { "customer", "person" }, { "mobile", mobile } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    // Keeps only RPC calls of that name, in the order the backend logged them.
    QList<localbackend::CallRecord> calls(const QString& name) const
    {
        QList<localbackend::CallRecord> out;
        for (const auto& r : server->callLog())
            if (r.kind == "rpc" && r.name == name)
                out << r;
        return out;
    }

    void addMethod(const QString& key, const QString& name)
    {
        // Starting at amount 0 and count 0 lets methodAmount() equal exactly what the test booked.
        server->insertRow(
            "client_payment_method",
            { { "uid", shop.uid }, { "method_key", key }, { "method_name", name }, { "amount", 0 }, { "count", 0 } });
    }

    double methodAmount(const QString& key)
    {
        const QJsonArray rows = server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", key } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

    /// Opens the collection dialog of a customer and answers its amount fields.
    MethodAmountFields* openCollection(const QString& mobile)
    {
        QFrame* c = card(mobile);
        if (!c)
            return nullptr;
        QTest::mouseClick(c->findChild<QPushButton*>("collectionButton"), Qt::LeftButton);
        // qWaitFor is used instead of QTRY because this function returns a pointer; null on
        // time-out lets the caller's QVERIFY fail.
        if (!QTest::qWaitFor([&] { return view->collectionDialog() && view->collectionDialog()->isVisible(); }, 10000))
            return nullptr;
        return view->collectionDialog() ? view->collectionDialog()->findChild<MethodAmountFields*>() : nullptr;
    }

    void press(const char* button)
    {
        // Assumes the collection dialog is open.
        QTest::mouseClick(view->collectionDialog()->findChild<QPushButton*>(button), Qt::LeftButton);
    }

    // Sets the texts directly and clicks save; the answer arrives later, so callers wait on
    // lastMessage().
    void addCustomer(const QString& name, const QString& mobile, const QString& due)
    {
        view->findChild<QPushButton*>("addCustomerButton")->click();
        QDialog* d = view->addDialog();
        QVERIFY(d);
        d->findChild<QLineEdit*>("customerNameField")->setText(name);
        d->findChild<QLineEdit*>("customerMobileField")->setText(mobile);
        d->findChild<QLineEdit*>("previousDueField")->setText(due);
        d->findChild<QPushButton*>("saveCustomerButton")->click();
    }

private slots:
    // Installed once on the application, before the first init().
    void initTestCase() { ButtonKeys::install(*qApp); }
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        // The saved user name "OWNER" comes back as the page's userName() and as p_perform_by.
        QVERIFY(LocalSession::saveNow(m_store.prefs, shop.uid, "key", "OWNER", shop.email, "session"));
    }
    void cleanup()
    {
        // The view holds the client pointer, so it is destroyed before the backend and client are
        // stopped.
        view.reset();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        OperationStepLog::close();
    }

    void dueIsReadOnce_data()
    {
        // A whole value shows no decimals, a fraction two, numeric text is parsed, and a missing
        // or non-numeric amount shows 0.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << QJsonValue(150) << "150";
        QTest::newRow("whole as a real") << QJsonValue(150.0) << "150";
        QTest::newRow("fraction") << QJsonValue(150.5) << "150.50";
        QTest::newRow("text of a number") << QJsonValue("349.75") << "349.75";
        QTest::newRow("missing") << QJsonValue() << "0";
        QTest::newRow("letters") << QJsonValue("abc") << "0";
    }
    void dueIsReadOnce()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        // The padded mobile only checks that the row still parses; only the amount varies.
        QCOMPARE(DueCustomer::fromRow({ { "mobile", " 017 " }, { "amount", value } }).dueText(), shown);
    }

    void dateTimeText()
    {
        // 17:07 becomes "05:07 PM": 12-hour clock, zero-padded hour, date and time joined by " /
        // ".
        QCOMPARE(CustomersDueView::dateTimeText(QDateTime(QDate(2026, 12, 13), QTime(17, 7))),
                 QString("2026-12-13 / 05:07 PM"));
        QCOMPARE(CustomersDueView::dateTimeText(QDateTime(QDate(2026, 1, 2), QTime(9, 30))),
                 QString("2026-01-02 / 09:30 AM"));
    }

    void listsTheAccountsCustomersByMobile()
    {
        openView();
        QCOMPARE(view->userName(), QString("OWNER"));
        const QStringList mobiles = mobilesOf(view->allCustomers());
        QCOMPARE(mobiles.size(), 12);
        QStringList sorted = mobiles;
        sorted.sort();
        // The list equals its own sorted copy, so the page orders customers by mobile.
        QCOMPARE(mobiles, sorted);
        QVERIFY(card("01720300101"));
        // This demo customer owes 850, which later tests start from.
        QCOMPARE(card("01720300101")->findChild<QLabel*>("customerDue")->text(), QString("Due: 850"));
        QVERIFY(!card("01720300101")->findChild<QPushButton*>("editCustomerButton")->isEnabled());
    }

    void anAccountWithoutCustomersSaysSo()
    {
        SupabaseClient* other = fx->client("other");
        // The "other" client is signed in to an account with no customers, so both the list and
        // the history show their empty states.
        fx->signedIn(other, "empty-shop@example.com");
        openView(other);
        QVERIFY(view->findChild<QLabel*>("noCustomersLabel")->isVisible());
        QVERIFY(view->findChild<QWidget*>("historyPlaceholder")->isVisible());
    }

    void theWindowGrowsByTenNearTheEnd()
    {
        // 13 extra rows make 25 customers; their mobiles 01999000000 to 01999000012 sort after the
        // demo ones, at the end of the list.
        for (int i = 0; i < 13; ++i)
            server->insertRow("customer_due",
                              { { "uid", shop.uid },
                                { "customer", "person" },
                                { "mobile", QString("0199900%1").arg(i, 4, 10, QChar('0')) },
                                { "name", "Extra" },
                                { "amount", 10 } });
        openView();
        QCOMPARE(view->allCustomers().size(), 25);
        // The window starts at 10 cards and grows by 10 each time the list is scrolled near its
        // end.
        QCOMPARE(view->visibleCustomers().size(), 10);
        auto* list = view->findChild<QScrollArea*>("customerList");
        // Scrolled to the end once the list has laid out its new cards.
        const auto scrolledTo = [&](int count) {
            QScrollBar* bar = list->verticalScrollBar();
            // The range is 0 until the new cards are laid out; QTRY keeps calling until scrolling
            // to the end has grown the window.
            if (bar->maximum() > 0)
                bar->setValue(bar->maximum());
            return view->visibleCustomers().size() >= count;
        };
        QTRY_VERIFY(scrolledTo(20));
        QCOMPARE(view->visibleCount(), 20);
        QTRY_VERIFY(scrolledTo(25));
        // 30 is the window size after two growths even though only 25 customers exist.
        QCOMPARE(view->visibleCount(), 30);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the last cards are laid out
        // Scrolling up and back to the end fires the near-end check again; the window must not
        // pass 30.
        list->verticalScrollBar()->setValue(0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCOMPARE(view->visibleCount(), 30);
        view->loadMoreCustomers();
        QCOMPARE(view->visibleCount(), 30);
        view->loadMoreCustomers();
        QCOMPARE(view->visibleCount(), 30);
        // Only 25 cards exist, one per customer, whatever the window count.
        QCOMPARE(view->findChildren<QFrame*>(QRegularExpression("^customerCard_")).size(), 25);
    }

    void searchFiltersByMobileAndClearingListsAll()
    {
        openView();
        // Grows the window to 20 so the test can see the search reset it to 10.
        view->loadMoreCustomers();
        QCOMPARE(view->visibleCount(), 20);
        auto* search = view->findChild<QLineEdit*>("customerSearchField");
        search->setText("0172");
        // "0172" matches four demo mobiles.
        QCOMPARE(mobilesOf(view->filteredCustomers()),
                 (QStringList { "01720300101", "01720300105", "01720300108", "01720300112" }));
        QCOMPARE(view->visibleCount(), 10);
        // The surrounding spaces are trimmed and the text matches inside the mobile, not only at
        // its start.
        search->setText(" 0300110 ");
        QCOMPARE(mobilesOf(view->filteredCustomers()), QStringList { "01920300110" });
        search->clear();
        QCOMPARE(view->filteredCustomers().size(), 12);
        QCOMPARE(view->visibleCount(), 10);
    }

    void moreCustomersThanTheReadCapAreAllListed()
    {
        // A new server replaces the fixture's, so the members are refreshed from the fixture below
        // before the view is built.
        QVERIFY(fx->startServer(0, 7));
        server = fx->server.get();
        client = fx->signInDemoShop();
        shop = fx->demoShop;
        openView();
        QCOMPARE(view->allCustomers().size(), 12);
    }

    void addCustomerChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << " "
                                    << "01555000001"
                                    << "0"
                                    << "Please enter customer name.";
        QTest::newRow("empty mobile") << "Rina"
                                      << " "
                                      << "0"
                                      << "Please enter mobile number.";
        QTest::newRow("negative due") << "Rina"
                                      << "01555000001"
                                      << "-5"
                                      << "Please enter a valid previous due.";
        QTest::newRow("letters") << "Rina"
                                 << "01555000001"
                                 << "abc"
                                 << "Please enter a valid previous due.";
        // An emptied due field is refused, not read as zero.
        QTest::newRow("emptied due") << "Rina"
                                     << "01555000001"
                                     << ""
                                     << "Please enter a valid previous due.";
        QTest::newRow("mobile of this account") << "Rina"
                                                << "01720300101"
                                                << "0"
                                                << "This mobile number already exists.";
    }
    void addCustomerChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QString, due);
        QFETCH(QString, message);
        openView();
        // Row count before the attempt; an unchanged count afterwards means nothing was inserted.
        const int rows = server->rows("customer_due").size();
        addCustomer(name, mobile, due);
        QTRY_COMPARE(view->lastMessage(), message);
        QCOMPARE(server->rows("customer_due").size(), rows);
        // A refused add keeps the dialog open with save enabled, so the user can correct and try
        // again.
        QVERIFY(view->addDialog() && view->addDialog()->isVisible());
        QVERIFY(view->addDialog()->findChild<QPushButton*>("saveCustomerButton")->isEnabled());
    }

    void addCustomerAcceptsZeroAndAnotherAccountsMobile()
    {
        // The same mobile in another account does not count.
        SupabaseClient* other = fx->client("other");
        const QString otherUid = fx->signedIn(other, "other-shop@example.com");
        // The other account already has this mobile; the duplicate test must look only at this
        // account's rows.
        server->insertRow(
            "customer_due",
            { { "uid", otherUid }, { "customer", "person" }, { "mobile", "01555000009" }, { "name", "X" } });
        openView();
        addCustomer("Rina Das", "01555000009", "0");
        QTRY_COMPARE(view->lastMessage(), QString("Customer added successfully."));
        QVERIFY(!view->addDialog() || !view->addDialog()->isVisible());
        QCOMPARE(person("01555000009").value("name").toString(), QString("Rina Das"));
        // A due of "0" is stored as 0.
        QCOMPARE(person("01555000009").value("amount").toDouble(), 0.0);
        QVERIFY(card("01555000009"));
    }

    void theSecondOfTwoSimultaneousAddsIsRefused()
    {
        openView();
        // Another client adds the mobile after this page's duplicate test and before its insert.
        bool added = false;
        // Cleared so the poll below sees only this add's requests.
        server->clearCallLog();
        // Insert the competing row as soon as the page's duplicate test has been answered.
        QTimer poll;
        // Runs every 5 ms; the first logged GET on customer_due is the page's duplicate test, and
        // the competing row is inserted then, once.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (added)
                return;
            for (const auto& r : server->callLog())
                if (r.kind == "rest" && r.name == "customer_due" && r.method == "GET") {
                    server->insertRow("customer_due",
                                      { { "uid", shop.uid },
                                        { "customer", "person" },
                                        { "mobile", "01555000007" },
                                        { "name", "First" } });
                    added = true;
                    return;
                }
        });
        // The 300 ms delay on customer_due keeps the page between its test and its insert long
        // enough for the poll to act.
        server->injectDelay("customer_due", 300);
        poll.start(5);
        addCustomer("Second", "01555000007", "10");
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("This mobile number already exists."), 10000);
        QVERIFY(added);
        bool inserted = false;
        for (const auto& r : server->callLog())
            inserted = inserted || (r.kind == "rest" && r.name == "customer_due" && r.method == "POST");
        // The page did send its insert; the test then checks it was refused and the first row
        // kept.
        QVERIFY(inserted);
        QCOMPARE(person("01555000007").value("name").toString(), QString("First"));
    }

    void collectionSendsTheTotalAndBooksEachMethod()
    {
        addMethod("bank", "Bank");
        openView();
        MethodAmountFields* fields = openCollection("01720300101");
        QVERIFY(fields);
        // Cash plus the bank method added above.
        QCOMPARE(fields->fieldCount(), 2);
        QCOMPARE(view->collectionDialog()->findChild<QLabel*>("methodAmountLabel_bank")->text(), QString("Bank"));
        fields->field("cash")->setText("100");
        fields->field("bank")->setText("50.256");
        // 50.256 is rounded to 50.26, giving 100 + 50.26 = 150.26.
        QCOMPARE(view->collectionDialog()->findChild<QLabel*>("paymentTotalValue")->text(), QString("150.26"));
        server->clearCallLog();
        press("collectDueButton");
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Collection completed successfully."), 10000);
        const auto due = calls("customer_due_action");
        QCOMPARE(due.size(), 1);
        const QJsonObject args = due.first().args.toObject();
        QCOMPARE(args.value("p_amount").toDouble(), 150.26);
        QCOMPARE(args.value("p_action").toString(), QString("collect"));
        QCOMPARE(args.value("p_mobile").toString(), QString("01720300101"));
        QCOMPARE(args.value("p_perform_by").toString(), QString("OWNER"));
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d / \\d\\d:\\d\\d (AM|PM)$")
                    .match(args.value("p_record_date_time").toString())
                    .hasMatch());
        const auto bookings = calls("increment_client_payment_method");
        QCOMPARE(bookings.size(), 2);
        // Bookings follow the field order, cash then bank, one per method with an amount.
        QCOMPARE(bookings.at(0).args.toObject().value("p_method_key").toString(), QString("cash"));
        QCOMPARE(bookings.at(0).args.toObject().value("p_amount").toDouble(), 100.0);
        QCOMPARE(bookings.at(1).args.toObject().value("p_method_key").toString(), QString("bank"));
        QCOMPARE(bookings.at(1).args.toObject().value("p_amount").toDouble(), 50.26);
        // 850 − 150.26 = 699.74.
        QCOMPARE(person("01720300101").value("amount").toDouble(), 699.74);
        QTRY_COMPARE(card("01720300101")->findChild<QLabel*>("customerDue")->text(), QString("Due: 699.74"));
    }

    void addDueSendsDueAndBooksNothing()
    {
        openView();
        MethodAmountFields* fields = openCollection("01820300102");
        QVERIFY(fields);
        fields->field("cash")->setText("200");
        server->clearCallLog();
        press("addDueButton");
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Due added successfully."), 10000);
        const auto due = calls("customer_due_action");
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.first().args.toObject().value("p_action").toString(), QString("due"));
        QCOMPARE(due.first().args.toObject().value("p_amount").toDouble(), 200.0);
        QCOMPARE(calls("increment_client_payment_method").size(), 0);
        // This customer started at 860.5; 860.5 + 200 = 1060.5, and adding a due books no payment
        // method.
        QCOMPARE(person("01820300102").value("amount").toDouble(), 1060.5);
    }

    void anEmptyAmountIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("empty, collect") << ""
                                        << "collectDueButton";
        QTest::newRow("zero, collect") << "0"
                                       << "collectDueButton";
        QTest::newRow("empty, add due") << ""
                                        << "addDueButton";
        // "0.00" is zero too and is refused like "0".
        QTest::newRow("zero, add due") << "0.00"
                                       << "addDueButton";
    }
    void anEmptyAmountIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, button);
        openView();
        MethodAmountFields* fields = openCollection("01720300101");
        QVERIFY(fields);
        fields->field("cash")->setText(text);
        server->clearCallLog();
        press(button.toLatin1().constData());
        QCOMPARE(view->lastMessage(), QString("Please enter a valid amount."));
        QTest::qWait(50); // a request sent would have reached the in-process backend: none came
        QCOMPARE(calls("customer_due_action").size(), 0);
        // The refused amount leaves the dialog open.
        QVERIFY(view->collectionDialog()->isVisible());
    }

    /// Enter on a card's focused "Collection" opens that customer's collection dialog, once, and books nothing.
    void enterOnACardsCollectionOpensTheDialog()
    {
        openView();
        auto* collection = card("01720300101")->findChild<QPushButton*>("collectionButton");
        collection->setFocus();
        server->clearCallLog();
        QTest::keyClick(collection, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view->collectionDialog() && view->collectionDialog()->isVisible(), 10000);
        QVERIFY(view->collectionDialog()->findChild<MethodAmountFields*>());
        // Counts visible dialogs to show Enter opened exactly one.
        int open = 0;
        for (QDialog* d : view->findChildren<QDialog*>())
            open += d->isVisible() ? 1 : 0;
        QCOMPARE(open, 1);
        QCOMPARE(calls("customer_due_action").size(), 0);
    }

    /// Enter on a focused button presses it; Enter in an amount presses "Collect Due", the dialog's main action.
    void enterPressesTheFocusedButtonElseCollects_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("action");
        QTest::newRow("in the amount") << ""
                                       << "collect";
        QTest::newRow("on Collect Due") << "collectDueButton"
                                        << "collect";
        QTest::newRow("on Add Due") << "addDueButton"
                                    << "due";
    }
    void enterPressesTheFocusedButtonElseCollects()
    {
        QFETCH(QString, focused);
        QFETCH(QString, action);
        openView();
        MethodAmountFields* fields = openCollection("01720300101");
        QVERIFY(fields);
        fields->field("cash")->setText("10");
        // An empty focus name means Enter is pressed inside the cash field, which runs Collect
        // Due.
        QWidget* target = focused.isEmpty() ? static_cast<QWidget*>(fields->field("cash"))
                                            : view->collectionDialog()->findChild<QPushButton*>(focused);
        target->setFocus();
        server->clearCallLog();
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(calls("customer_due_action").size(), 1, 10000);
        QCOMPARE(calls("customer_due_action").first().args.toObject().value("p_action").toString(), action);
        // Waits for the action to end so cleanup does not stop the backend under a running
        // request.
        QTRY_VERIFY(!view->isActionRunning());
    }

    /// A scanner's code that reaches a focused button of the dialog (13 digits 8 ms apart, then its Enter) presses
    /// nothing, neither that button nor "Collect Due", the dialog's default; the Enter that follows alone presses the
    /// focused button, which books the amount once.
    void aScanEndingAtAFocusedButtonBooksNothing_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("dueAfter");
        QTest::newRow("on Collect Due") << "collectDueButton"
                                        << "collect" << 840.0;
        QTest::newRow("on Add Due") << "addDueButton"
                                    << "due" << 860.0;
    }
    void aScanEndingAtAFocusedButtonBooksNothing()
    {
        QFETCH(QString, focused);
        QFETCH(QString, action);
        QFETCH(double, dueAfter);
        openView();
        // Starting from 850, a collection of 10 leaves 840 and an added due of 10 makes 860.
        QCOMPARE(person("01720300101").value("amount").toDouble(), 850.0);
        MethodAmountFields* fields = openCollection("01720300101");
        QVERIFY(fields);
        fields->field("cash")->setText("10");
        auto* button = view->collectionDialog()->findChild<QPushButton*>(focused);
        auto* collect = view->collectionDialog()->findChild<QPushButton*>("collectDueButton");
        button->setFocus();
        QSignalSpy pressed(button, &QPushButton::clicked);
        QSignalSpy collected(collect, &QPushButton::clicked);
        server->clearCallLog();
        // 13 digits typed 8 ms apart and then Enter, on the focused button; the digits do not
        // reach the cash field.
        QTest::keyClicks(button, "8901234567893", Qt::NoModifier, 8);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(pressed.size(), 0);
        QCOMPARE(collected.size(), 0);
        QVERIFY(!view->isActionRunning());
        QVERIFY(view->collectionDialog()->isVisible());
        QCOMPARE(fields->field("cash")->text(), QString("10"));

        // An Enter on its own now presses the focused button once.
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(pressed.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(calls("customer_due_action").size(), 1, 10000);
        QCOMPARE(calls("customer_due_action").first().args.toObject().value("p_action").toString(), action);
        QTRY_VERIFY(!view->isActionRunning());
        QCOMPARE(calls("customer_due_action").size(), 1);
        QCOMPARE(person("01720300101").value("amount").toDouble(), dueAfter);
    }

    void aDoubleClickSendsOneAction()
    {
        openView();
        MethodAmountFields* fields = openCollection("01720300101");
        QVERIFY(fields);
        fields->field("cash")->setText("10");
        server->clearCallLog();
        // The 200 ms delay keeps the first action in flight while the second click is tried.
        server->injectDelay("customer_due_action", 200);
        auto* collect = view->collectionDialog()->findChild<QPushButton*>("collectDueButton");
        collect->click();
        QVERIFY(!collect->isEnabled());
        // Emitting clicked directly gets past the disabled button, so the view itself must refuse
        // a second action while one runs.
        QMetaObject::invokeMethod(collect, "clicked", Q_ARG(bool, false));
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Collection completed successfully."), 10000);
        QCOMPARE(calls("customer_due_action").size(), 1);
        // Booked once: 850 − 10 = 840.
        QCOMPARE(person("01720300101").value("amount").toDouble(), 840.0);
    }

    void aFailedBookingIsRetriedWithoutASecondDueAction()
    {
        addMethod("bank", "Bank");
        openView();
        MethodAmountFields* fields = openCollection("01720300101");
        QVERIFY(fields);
        fields->field("cash")->setText("100");
        fields->field("bank")->setText("50");
        // The second booking fails.
        server->injectError("increment_client_payment_method", "Exception: bank link down", 500, 2);
        server->clearCallLog();
        press("collectDueButton");
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("bank link down"), 10000);
        QVERIFY(view->collectionDialog()->isVisible());
        QVERIFY(fields->isLocked());
        // The due step had already run: 850 − 150 = 700 while the bank booking failed.
        QCOMPARE(person("01720300101").value("amount").toDouble(), 700.0);

        // Another customer's dialog starts empty: the kept amounts belong to the first customer.
        view->collectionDialog()->reject();
        MethodAmountFields* otherFields = openCollection("01820300102");
        QVERIFY(otherFields);
        QCOMPARE(otherFields->field("cash")->text(), QString());
        QVERIFY(!otherFields->isLocked());
        view->collectionDialog()->reject();

        server->clearInjections();
        fields = openCollection("01720300101");
        QVERIFY(fields);
        // The kept amounts return with two decimals, locked against editing.
        QCOMPARE(fields->field("cash")->text(), QString("100.00"));
        QCOMPARE(fields->field("bank")->text(), QString("50.00"));
        QVERIFY(fields->isLocked());
        // Add Due is disabled, so the unfinished collection can only be completed.
        QVERIFY(!view->collectionDialog()->findChild<QPushButton*>("addDueButton")->isEnabled());
        press("collectDueButton");
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Collection completed successfully."), 10000);

        QCOMPARE(calls("customer_due_action").size(), 1);
        QStringList booked;
        for (const auto& r : calls("increment_client_payment_method"))
            booked << r.args.toObject().value("p_method_key").toString();
        // Cash once, the failed bank booking, then bank again: the retry books only what failed.
        QCOMPARE(booked, (QStringList { "cash", "bank", "bank" }));
        QCOMPARE(methodAmount("cash"), 100.0);
        QCOMPARE(methodAmount("bank"), 50.0);
        // Still 700: the retry sent no second due action.
        QCOMPARE(person("01720300101").value("amount").toDouble(), 700.0);
        // Done: the next dialog of that customer starts empty.
        fields = openCollection("01720300101");
        QCOMPARE(fields->field("cash")->text(), QString());
    }

    // The due step is applied but its answer is lost (time-out): pressing Collect Due again, on the same page or on
    // one built anew after the program ended, lowers the due once and books the money once.
    void aTimedOutCollectionBooksOnce_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("same page") << false;
        QTest::newRow("program restarted") << true;
    }
    void aTimedOutCollectionBooksOnce()
    {
        QFETCH(bool, restart);
        openView();
        const double dueBefore = person("01720300101").value("amount").toDouble();
        MethodAmountFields* fields = openCollection("01720300101");
        QVERIFY(fields);
        fields->field("cash")->setText("150");
        // The backend holds its answer for 1500 ms while the client gives up after 300 ms, so the
        // due step is applied but reported as failed.
        server->injectAnswerHold("customer_due_action", 1500);
        client->setDefaultTimeoutMs(300);
        press("collectDueButton");
        QTRY_VERIFY_WITH_TIMEOUT(fields->isLocked(), 10000);
        // Restored so the retry runs with the normal time-out.
        client->setDefaultTimeoutMs(SupabaseClient::kDefaultTimeoutMs);
        server->clearInjections();
        QCOMPARE(person("01720300101").value("amount").toDouble(), dueBefore - 150);
        QVERIFY(view->collectionDialog()->findChild<QLabel*>("unfinishedNote")->isVisible());
        if (restart) {
            // The page finishes it as it opens, before anyone presses anything.
            view.reset();
            // Closing the step log too stands for the program ending; the new page must find the
            // unfinished collection on its own.
            OperationStepLog::close();
            openView();
            // 150 here means the cash was booked exactly once.
            QTRY_COMPARE_WITH_TIMEOUT(methodAmount("cash"), 150.0, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!view->isActionRunning(), 10000);
            fields = openCollection("01720300101");
            QVERIFY(fields && !fields->isLocked());
            QCOMPARE(fields->field("cash")->text(), QString());
        } else {
            press("collectDueButton");
            QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Collection completed successfully."), 10000);
        }
        QCOMPARE(person("01720300101").value("amount").toDouble(), dueBefore - 150);
        QCOMPARE(methodAmount("cash"), 150.0);
        // Two due actions were sent, the timed-out one and the retry, yet the due went down only
        // once.
        QCOMPARE(calls("customer_due_action").size(), 2);
    }

    void historyShowsTheLastStoredEntryFirst()
    {
        openView();
        QTest::mouseClick(card("01720300101"), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!view->isHistoryLoading() && !view->historyEntries().isEmpty());
        QCOMPARE(view->selectedMobile(), QString("01720300101"));
        // Two stored entries for this customer, newest first.
        QCOMPARE(view->historyEntries().size(), 2);
        QCOMPARE(view->historyEntries().first().action, QString("collect"));
        QCOMPARE(view->findChild<QLabel*>("historyName")->text(), QString("Shafiqul Islam"));
        QCOMPARE(view->findChildren<QFrame*>("historyEntry").size(), 2);
        view->findChild<QWidget*>("clearHistoryButton")->setProperty("down", false);
        QTest::mouseClick(view->findChild<QWidget*>("clearHistoryButton"), Qt::LeftButton);
        // Clearing drops the selection and shows the placeholder again.
        QCOMPARE(view->selectedMobile(), QString());
        QVERIFY(view->findChild<QWidget*>("historyPlaceholder")->isVisible());
    }

    void aHistoryThatIsNotAListShowsNoRecord()
    {
        // buy_hist is set to an object rather than a list.
        server->updateRows("customer_due",
                           { { "uid", shop.uid }, { "customer", "record" }, { "mobile", "01720300101" } },
                           { { "buy_hist", QJsonObject { { "date", "x" } } } });
        openView();
        view->showCustomerRecords(DueCustomer::fromRow(person("01720300101")));
        QTRY_VERIFY(!view->isHistoryLoading());
        QVERIFY(view->historyEntries().isEmpty());
        QVERIFY(view->findChild<QLabel*>("noHistoryLabel")->isVisible());
    }

    void aLateHistoryAnswerIsSetAside()
    {
        openView();
        // The first customer's history answers slowly, the second's at once.
        AnswerWatch answers(client);
        // Only the first history read is slowed; injections are cleared once it has reached the
        // backend.
        server->injectDelay("customer_due", 300);
        const auto reads = [this] {
            int n = 0;
            for (const auto& r : server->callLog())
                n += r.kind == "rest" && r.name == "customer_due" ? 1 : 0;
            return n;
        };
        const int before = reads();
        view->showCustomerRecords(DueCustomer::fromRow(person("01720300101")));
        QTRY_COMPARE(reads(), before + 1); // the slow read has reached the backend
        server->clearInjections();
        view->showCustomerRecords(DueCustomer::fromRow(person("01820300102")));
        QTRY_VERIFY(!view->isHistoryLoading());
        // Waits until both answers, fast and slow, have come back before checking what the page
        // shows.
        QTRY_COMPARE(answers.count("customer_due"), 2); // the first, slow answer lands and must change nothing
        QCOMPARE(view->selectedMobile(), QString("01820300102"));
        // The second customer's single entry is shown; the late answer for the first customer
        // changed nothing.
        QCOMPARE(view->historyEntries().size(), 1);
        QCOMPARE(view->findChild<QLabel*>("historyName")->text(), QString("Fatema Khatun"));
    }

    void aCollectionReloadsOnlyTheSameCustomersHistory()
    {
        openView();
        view->showCustomerRecords(DueCustomer::fromRow(person("01720300101")));
        QTRY_COMPARE(view->historyEntries().size(), 2);

        // Another customer: the open history stays as it is.
        MethodAmountFields* fields = openCollection("01820300102");
        fields->field("cash")->setText("10");
        // Counts history reloads during the collection for the other customer.
        QSignalSpy reloads(view.get(), &CustomersDueView::historyLoaded);
        press("collectDueButton");
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Collection completed successfully."), 10000);
        // No reload: the open history belongs to someone else.
        QCOMPARE(reloads.size(), 0);
        QCOMPARE(view->selectedMobile(), QString("01720300101"));

        fields = openCollection("01720300101");
        fields->field("cash")->setText("10");
        QSignalSpy finished(view.get(), &CustomersDueView::actionFinished);
        press("collectDueButton");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(reloads.size(), 1);
        // 2 stored entries plus this collection make 3, newest first.
        QCOMPARE(view->historyEntries().size(), 3);
        QCOMPARE(view->historyEntries().first().action, QString("collect"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCustomersDueView)
#include "tst_customers_due_view.moc"
