// The cash out/in page against the local backend's demo shop.

#include "client_backend_fixture.h"
#include "mock_clock.h"
#include "shared/operation_step_log.h"
#include "temp_preferences.h"

#include "common/cash_record.h"
#include "ui/app_theme.h"
#include "utils/local_session.h"
#include "views/money/cash_out_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Drives CashOutView against a local backend seeded with a demo shop, and checks both what the
// page shows and which rows and calls reach the server. Each test starts in init, which fixes the
// clock, starts the shop, saves an owner session and adds a bKash payment method. cleanup destroys
// the view while the backend is still running, then stops the backend. The helpers seed the
// cash_outin row of one mobile number and read balances, method amounts and history straight from
// the server. They also count logged calls, so a test can prove that a step ran once or not at
// all. openCash and press open the person's cash dialog and press one of its buttons, waiting on
// bookingFinished.
class TstCashOutView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Filled by startDemoShop in init and handed to stopDemoShop in cleanup; the test reaches the
    // backend and its call log through these two pointers.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;
    std::unique_ptr<MockClock> clock;
    std::unique_ptr<CashOutView> view;
    // Preferences that init saves the session into and that every view built here reads.
    TempPreferences m_store;
    // The one person every test books on: the pid of its cash_outin and history rows, and the
    // suffix of its card's object name.
    const QString mobile = QStringLiteral("01999000111");

    // Rebuilds the view on the fixed clock and waits up to 10 seconds each for the load to end and
    // the user name to arrive, so callers can click at once. A width of 420 gives the narrow
    // layout and 1000 the wide one.
    void openView(int width = 1000)
    {
        view = std::make_unique<CashOutView>(client, m_store.prefs, *clock);
        view->resize(width, 800);
        view->show();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->userName().isEmpty(), 10000);
    }

    void addPersonOnServer(double balance = 0)
    {
        // balance becomes the row's amount; balance() reads the same row back.
        server->insertRow("cash_outin",
                          { { "uid", shop.uid }, { "pid", mobile }, { "name", "Rahim" }, { "amount", balance } });
    }

    void addMethod(const QString& key, const QString& name)
    {
        // New method rows start at amount 0. Tests can therefore compare bkash absolutely, but
        // compare cash, which is not added here, as a difference from a value read before the
        // booking.
        server->insertRow(
            "client_payment_method",
            { { "uid", shop.uid }, { "method_key", key }, { "method_name", name }, { "amount", 0 }, { "count", 0 } });
    }

    double methodAmount(const QString& key)
    {
        const QJsonArray rows = server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", key } });
        // A method without a row reads as 0, the same as an untouched one.
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

    double balance()
    {
        const QJsonArray rows = server->rows("cash_outin", { { "uid", shop.uid }, { "pid", mobile } });
        // NaN when the person's row is missing, so that a deleted row never compares equal to an
        // expected number.
        return rows.isEmpty() ? qQNaN() : rows.first().toObject().value("amount").toDouble();
    }

    QJsonArray historyRows() { return server->rows("cash_outin_history", { { "uid", shop.uid }, { "pid", mobile } }); }

    // An empty method matches any method; passing one, such as PATCH, counts only those writes of
    // the named table or function.
    int calls(const QString& kind, const QString& name, const QString& method = {})
    {
        int n = 0;
        for (const auto& r : server->callLog())
            if (r.kind == kind && r.name == name && (method.isEmpty() || r.method == method))
                ++n;
        return n;
    }

    CashPerson person()
    {
        // Looks in the view's loaded list, not on the server; returns a default CashPerson when
        // the mobile is not loaded.
        for (const CashPerson& p : view->persons())
            if (p.pid == mobile)
                return p;
        return {};
    }

    /// Opens the cash dialog of the test person and answers its amount fields.
    MethodAmountFields* openCash()
    {
        // Returns nullptr when the dialog is not visible within 10 seconds; otherwise it returns
        // the dialog's per-method amount fields.
        view->openCashDialog(person());
        if (!QTest::qWaitFor([&] { return view->cashDialog() && view->cashDialog()->isVisible(); }, 10000))
            return nullptr;
        return view->amountFields();
    }

    /// Presses a button of the cash dialog and waits for the booking's end; true when it ended.
    bool press(const char* button)
    {
        // The spy exists before the click, so a booking that ends during the click itself is
        // caught by count() and the wait is skipped.
        QSignalSpy done(view.get(), &CashOutView::bookingFinished);
        view->cashDialog()->findChild<QPushButton*>(button)->click();
        return done.count() > 0 || done.wait(10000);
    }

    void reason(const QString& text)
    {
        // Sets the text without key events, so only the view's trimming and empty check are
        // exercised.
        view->cashDialog()->findChild<QPlainTextEdit*>("reasonField")->setPlainText(text);
    }

private slots:
    void init()
    {
        // A fixed time makes the history row's date and its hist_id, which is built from the
        // clock's milliseconds, predictable.
        clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 12, 13), QTime(17, 7)));
        // QVERIFY returns from init on failure, so no test body runs without a backend.
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        // The OWNER role saved here is the prefix that hist_id is compared against later.
        QVERIFY(LocalSession::saveNow(m_store.prefs, shop.uid, "key", "OWNER", shop.email, "session"));
        // bkash is the second method beside cash; the cash field and method used throughout are
        // not added here.
        addMethod("bkash", "bKash");
    }
    void cleanup()
    {
        // The view goes first, while the backend it talks to is still running.
        view.reset();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        OperationStepLog::close(); // its file goes with this test's folder
        clock.reset();
        OperationStepLog::close();
    }

    void balanceIsReadOnce_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        // Each row gives a raw amount as the server may send it and its shown text. Numbers are
        // rounded to two places, text is trimmed and parsed (" 12.345 " gives 12.35), and letters
        // or a missing value read as 0.00.
        QTest::newRow("number") << QJsonValue(1500) << "1500.00";
        QTest::newRow("negative") << QJsonValue(-2.5) << "-2.50";
        QTest::newRow("text") << QJsonValue(" 12.345 ") << "12.35";
        QTest::newRow("letters") << QJsonValue("abc") << "0.00";
        QTest::newRow("missing") << QJsonValue() << "0.00";
    }
    void balanceIsReadOnce()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        const CashPerson person = CashPerson::fromRow({ { "pid", "017" }, { "amount", value } });
        QCOMPARE(person.balanceText(), shown);
        // isNegative is checked against the sign of the shown text, so only the negative row
        // expects true.
        QCOMPARE(person.isNegative(), shown.startsWith('-'));
    }

    void addPersonChecksAndRefusesADuplicateMobile()
    {
        openView();
        // Each call clicks Add again and fills the same dialog, which stays open after a refusal.
        // A QVERIFY failure inside the lambda returns from the lambda only.
        const auto add = [&](const QString& name, const QString& mob) {
            view->findChild<QPushButton*>("addPersonButton")->click();
            QDialog* d = view->addDialog();
            QVERIFY(d);
            d->findChild<QLineEdit*>("personNameField")->setText(name);
            d->findChild<QLineEdit*>("personMobileField")->setText(mob);
            d->findChild<QPushButton*>("savePersonButton")->click();
        };
        // A blank name is refused first, with the mobile left unchecked, and the dialog stays
        // open.
        add("  ", mobile);
        QCOMPARE(view->lastMessage(), QString("Please enter name"));
        QVERIFY(view->addDialog()->isVisible());
        add("Rahim", " ");
        QCOMPARE(view->lastTitle(), QString("Warning"));
        QCOMPARE(view->lastMessage(), QString("Please enter mobile"));
        QSignalSpy added(view.get(), &CashOutView::personAdded);
        // Spaces around the name and the mobile are trimmed: the card, the row and person() all
        // use the bare values.
        add(" Rahim ", " " + mobile + " ");
        QVERIFY(added.wait(10000));
        QCOMPARE(view->lastMessage(), QString("Person added successfully"));
        QCOMPARE(person().name, QString("Rahim"));
        QCOMPARE(balance(), 0.0);
        QVERIFY(view->findChild<QFrame*>("personCard_" + mobile));

        // The duplicate passes the local checks and is refused by the server. The dialog stays
        // open, and exactly one row exists for the mobile.
        add("Other", mobile);
        QTRY_COMPARE_WITH_TIMEOUT(view->lastTitle(), QString("Add failed"), 10000);
        QVERIFY(!view->lastMessage().isEmpty());
        QVERIFY(view->addDialog() && view->addDialog()->isVisible());
        QCOMPARE(server->rows("cash_outin", { { "uid", shop.uid }, { "pid", mobile } }).size(), 1);
    }

    void aBookingNeedsAnAmountThenAReason()
    {
        addPersonOnServer();
        openView();
        MethodAmountFields* fields = openCash();
        QVERIFY(fields);
        // Neither -5 nor 0 counts as an amount, so the booking is refused as having no payment
        // amount.
        fields->field("cash")->setText("-5");
        fields->field("bkash")->setText("0");
        // Refusals are answered at once, before anything is sent.
        view->cashDialog()->findChild<QPushButton*>("cashOutButton")->click();
        QCOMPARE(view->lastMessage(), QString("Please enter payment amount"));
        fields->field("cash")->setText("5");
        // A reason of spaces only counts as empty; the amount check now passes, so this is the
        // refusal shown.
        reason("   ");
        view->cashDialog()->findChild<QPushButton*>("cashInButton")->click();
        QCOMPARE(view->lastTitle(), QString("Warning"));
        QCOMPARE(view->lastMessage(), QString("Please enter reason"));
        // Neither refusal booked a method or wrote history.
        QCOMPARE(calls("rpc", "increment_client_payment_method"), 0);
        QCOMPARE(historyRows().size(), 0);
    }

    /// Tab in the reason moves on to the dialog's buttons, as Add Cost's reason does; it types no tab into it.
    void tabInTheReasonMovesOn()
    {
        addPersonOnServer();
        openView();
        QVERIFY(openCash());
        auto* field = view->cashDialog()->findChild<QPlainTextEdit*>("reasonField");
        field->setFocus();
        QTest::keyClicks(field, "Rent");
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->toPlainText(), QString("Rent"));
        // Focus moves to closeCashButton, the next stop after the reason in the dialog's tab
        // order.
        QCOMPARE(view->cashDialog()->focusWidget(), view->cashDialog()->findChild<QPushButton*>("closeCashButton"));
    }

    void amountsAreCleanedAndTheRecordWritten()
    {
        addPersonOnServer(20);
        openView();
        view->selectPerson(person());
        MethodAmountFields* fields = openCash();
        // 10.126 is rounded to 10.13 and 0.004 to 0.00. The zero share is not booked, so only one
        // increment call is made.
        fields->field("cash")->setText("10.126");
        fields->field("bkash")->setText("0.004");
        // Trimmed at both ends; the inner line break is kept, as the history text compared below
        // shows.
        reason("  Opening cash\nfor the week ");
        const double cashBefore = methodAmount("cash");
        QVERIFY(press("cashInButton"));
        QCOMPARE(view->lastTitle(), QString("Success"));
        QCOMPARE(view->lastMessage(), QString("Cash In completed successfully"));
        QCOMPARE(calls("rpc", "increment_client_payment_method"), 1);
        // Cash grows by the rounded 10.13, and the balance goes from 20 to 20 + 10.13 = 30.13.
        QCOMPARE(methodAmount("cash") - cashBefore, 10.13);
        QCOMPARE(methodAmount("bkash"), 0.0);
        QCOMPARE(balance(), 30.13);
        const QJsonArray rows = historyRows();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        // The history date is the mock clock's day, written as yyyy-MM-dd.
        QCOMPARE(row.value("date").toString(), QString("2026-12-13"));
        QCOMPARE(row.value("hist_id").toString(), "OWNER" + QString::number(clock->now().toMSecsSinceEpoch()));
        // The expected text is built by CashRecord::text from the same time, name, mobile, rounded
        // amount and trimmed reason, with false as this cash in passes it.
        QCOMPARE(row.value("history").toString(),
                 CashRecord::text(clock->now(), "Rahim", mobile, 10.13, false, "Opening cash\nfor the week"));
        QCOMPARE(calls("rpc", "update_daily_cash_outin"), 1);
        // The selected person is reselected with the new balance and history.
        QTRY_COMPARE_WITH_TIMEOUT(view->history().size(), 1, 10000);
        QCOMPARE(view->selectedPerson()->balance.value_or(0), 30.13);
        // After success the dialog is gone or hidden.
        QVERIFY(!view->cashDialog() || !view->cashDialog()->isVisible());
    }

    void aCashOutAboveTheBalanceGoesNegativeInRed()
    {
        addPersonOnServer(100);
        openView();
        MethodAmountFields* fields = openCash();
        // A cash out larger than the balance is allowed: 100 - 250 = -150, and cash drops by 250.
        fields->field("cash")->setText("250");
        reason("Home");
        const double cashBefore = methodAmount("cash");
        QVERIFY(press("cashOutButton"));
        QCOMPARE(view->lastMessage(), QString("Cash Out completed successfully"));
        QCOMPARE(balance(), -150.0);
        QCOMPARE(methodAmount("cash") - cashBefore, -250.0);
        QFrame* card = view->findChild<QFrame*>("personCard_" + mobile);
        QVERIFY(card);
        QLabel* amount = card->findChild<QLabel*>("personAmount");
        QCOMPARE(amount->text(), QString("Amount: -150.00"));
        // A negative balance is shown with the errorText role that the theme styles.
        QCOMPARE(amount->property("role").toString(), QString(AppTheme::Role::errorText));
    }

    void aRetryFinishesWithoutRepeatingDoneSteps()
    {
        addPersonOnServer(500);
        openView();
        MethodAmountFields* fields = openCash();
        fields->field("cash")->setText("200");
        fields->field("bkash")->setText("100");
        reason("Rent");
        const double cashBefore = methodAmount("cash");
        // The history write fails after the earlier steps have run. The balance is already 500 -
        // 300 = 200, and both method shares have been booked.
        server->injectTableWriteError("cash_outin_history", "history refused");
        QVERIFY(press("cashOutButton"));
        QCOMPARE(view->lastTitle(), QString("Cash Out failed"));
        QVERIFY(view->lastMessage().contains("history refused"));
        // The earlier steps stay done; the dialog keeps its locked amounts for the retry.
        QCOMPARE(balance(), 200.0);
        QCOMPARE(calls("rpc", "increment_client_payment_method"), 2);
        QVERIFY(view->cashDialog()->isVisible());
        // The fields stay locked so the retry books the same amounts, and the view is no longer
        // busy, so the button answers again.
        QVERIFY(fields->isLocked());
        QVERIFY(!view->isBusy());

        server->clearInjections();
        QVERIFY(press("cashOutButton"));
        QCOMPARE(view->lastMessage(), QString("Cash Out completed successfully"));
        // The retry skips the finished steps: still two increment calls and one daily update, with
        // exactly one history row added by the retry.
        QCOMPARE(calls("rpc", "increment_client_payment_method"), 2);
        QCOMPARE(methodAmount("cash") - cashBefore, -200.0);
        QCOMPARE(methodAmount("bkash"), -100.0);
        QCOMPARE(balance(), 200.0);
        QCOMPARE(historyRows().size(), 1);
        QCOMPARE(calls("rpc", "update_daily_cash_outin"), 1);

        // The next dialog starts empty again.
        fields = openCash();
        // A successful booking clears the lock and the amounts for the next dialog.
        QVERIFY(!fields->isLocked());
        QVERIFY(fields->field("cash")->text().isEmpty());
    }

    void anotherClientsBookingInBetweenIsKept()
    {
        addPersonOnServer(100);
        openView();
        MethodAmountFields* fields = openCash();
        // Another computer books 400 after this page loaded the list.
        server->updateRows("cash_outin", { { "uid", shop.uid }, { "pid", mobile } }, { { "amount", 500 } });
        fields->field("cash")->setText("50");
        reason("Deposit");
        QVERIFY(press("cashInButton"));
        // 500 + 50 = 550 shows that the cash in is added to the server's current amount, not the
        // 100 the view loaded.
        QCOMPARE(balance(), 550.0);
    }

    // The balance is written only over the amount it was worked out from. A write whose answer was lost is told
    // apart on the retry: landed (another computer's booking made after it is kept, and it is not applied again),
    // or not landed (it is made once).
    void aRetryAfterALostBalanceAnswerAppliesItOnce_data()
    {
        QTest::addColumn<bool>("landed");
        QTest::newRow("the write landed, another booking came after it") << true;
        QTest::newRow("the write never got there") << false;
    }
    void aRetryAfterALostBalanceAnswerAppliesItOnce()
    {
        QFETCH(bool, landed);
        addPersonOnServer(500);
        openView();
        MethodAmountFields* fields = openCash();
        fields->field("cash")->setText("150");
        reason("Rent");
        if (landed) {
            // The answer to the cash_outin write is held for 1500 ms against a 300 ms timeout, so
            // the write lands (balance 350) while the client sees a failure.
            server->injectAnswerHold("cash_outin", 1500);
            client->setDefaultTimeoutMs(300);
        } else {
            // Here the write itself is refused with 503, so the balance stays 500.
            server->injectTableWriteError("cash_outin", "upstream gone", 503);
        }
        QVERIFY(press("cashOutButton"));
        QCOMPARE(view->lastTitle(), QString("Cash Out failed"));
        QCOMPARE(balance(), landed ? 350.0 : 500.0);
        // The normal timeout is restored before the retry, so the retry is not cut short as well.
        client->setDefaultTimeoutMs(SupabaseClient::kDefaultTimeoutMs);
        server->clearInjections();
        // Another computer books a cash in of 400 on the same person before the retry.
        server->updateRows("cash_outin", { { "uid", shop.uid }, { "pid", mobile } }, { { "amount", balance() + 400 } });

        QVERIFY(press("cashOutButton"));
        QCOMPARE(view->lastMessage(), QString("Cash Out completed successfully"));
        QCOMPARE(balance(), 750.0);
        QCOMPARE(historyRows().size(), 1);
        // Landed: the 750 is kept and no second PATCH is sent. Not landed: 900 - 150 = 750 through
        // a second PATCH. Both end with one history row.
        QCOMPARE(calls("rest", "cash_outin", "PATCH"), landed ? 1 : 2); // a write that landed is never sent again
    }

    void narrowLayoutShowsTheHistoryOverThePersons()
    {
        addPersonOnServer();
        // At 420 wide only the persons pane shows. Clicking a card swaps it for the history pane,
        // and the back button swaps it back.
        openView(420);
        QVERIFY(view->isNarrow());
        QVERIFY(view->findChild<QWidget*>("personsPane")->isVisible());
        QVERIFY(!view->findChild<QWidget*>("historyPane")->isVisible());
        QTest::mouseClick(view->findChild<QFrame*>("personCard_" + mobile), Qt::LeftButton);
        QTRY_VERIFY(view->findChild<QWidget*>("historyPane")->isVisible());
        QVERIFY(!view->findChild<QWidget*>("personsPane")->isVisible());
        // The person has no history rows, so the noHistory label is the one shown.
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QLabel*>("noHistory")->isVisible(), 10000);
        view->findChild<QPushButton*>("historyBackButton")->click();
        QVERIFY(view->findChild<QWidget*>("personsPane")->isVisible());
        // Widening to 1000 shows both panes side by side.
        view->resize(1000, 800);
        QTRY_VERIFY(view->findChild<QWidget*>("historyPane")->isVisible());
        QVERIFY(view->findChild<QWidget*>("personsPane")->isVisible());
    }

    // Beside the side navigation a 1000-wide window gives the page only 794 pixels: the window decides.
    void theWindowWidthDecidesTheLayout()
    {
        addPersonOnServer();
        QWidget frame;
        frame.resize(1000, 800);
        auto* layout = new QHBoxLayout(&frame);
        // The 206-pixel left margin leaves the page 1000 - 206 = 794 pixels, as the next check
        // confirms.
        layout->setContentsMargins(206, 0, 0, 0);
        // Owned by frame through the layout, so it is destroyed with frame at the end of the test.
        auto* page = new CashOutView(client, m_store.prefs, *clock);
        layout->addWidget(page);
        frame.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        QCOMPARE(page->width(), 794);
        // At 794 pixels the page still uses the wide layout, so the narrow switch follows the
        // window's width, not the page's.
        QVERIFY(!page->isNarrow());
        QVERIFY(page->findChild<QWidget*>("personsPane")->isVisible());
        QVERIFY(page->findChild<QWidget*>("historyPane")->isVisible());
        // An 899-wide window turns the page narrow, so the switch lies above 899 and at or below
        // 1000 of window width.
        frame.resize(899, 800);
        QTRY_VERIFY(!page->findChild<QWidget*>("historyPane")->isVisible());
        QVERIFY(page->isNarrow());
    }

    void helpTextHasItsFiveLines()
    {
        const QStringList lines = CashOutView::helpText().split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[1].startsWith("   Use Cash Out"));
        QVERIFY(lines[2].isEmpty());
        QVERIFY(lines[4].startsWith("   Use Cash In"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCashOutView)
#include "tst_cash_out_view.moc"
