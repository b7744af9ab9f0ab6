// A sales return on the demo shop, against the in-process local backend: two items sold to a customer at the
// counter with part of the payable left as due, then, in Sales Return, the memo found by three digits of its id,
// one line returned in full (worth more than the due) with the refund paid over "Cash" and "Bank". The stock comes
// back, the customer's history shows the return's due record, the payment-method totals fall by the refund, and
// returning the same line again is refused. CTest runs it offscreen and, where xvfb-run exists, on a real X display;
// scripts/e2e-sales-return.sh does the latter and keeps screenshots.
#include "client_backend_fixture.h"
#include "counter/checkout_step_log.h"
#include "db/all_item_db.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"
#include "sales_records/sales_return_search.h"
#include "utils/local_session.h"
#include "views/customers_due_view.h"
#include "views/home_view.h"
#include "views/sell_return_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

// The shared local databases and the checkout log are closed both before and after each test, so a
// run starts only from the new fixture's backend and leaves no open handles behind.
class TstSalesReturnEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The databases are closed before the fixture is created, so no handle opened by an
        // earlier test stays pointed at old data.
        MemoDB::close();
        AllItemDB::close();
        FinalMemoDB::close();
        CheckoutStepLog::close();
        m_fx = std::make_unique<ClientBackendFixture>();
        QVERIFY(m_fx->started);
        Preferences::instance().clear();
        Preferences::instance().setString("username", "owner");
        m_fx->signInDemoShop();
    }
    void cleanup()
    {
        MemoDB::close();
        AllItemDB::close();
        FinalMemoDB::close();
        CheckoutStepLog::close();
        m_fx.reset();
    }

    void sellThenReturnOneLineWithASplitRefund()
    {
        const QString uid = m_fx->demoShop.uid;
        // A bank method starting at amount 0 is added so the refund can be split over cash and
        // bank. Because it starts at zero, the bank checks later compare against exactly -toBank.
        m_fx->server->insertRow(
            "client_payment_method",
            { { "uid", uid }, { "method_key", "bank" }, { "method_name", "Bank" }, { "amount", 0 }, { "count", 0 } });
        const QString mobile = "01999000111";
        // The sale leaves 2 unpaid. The first line's price must be above this so the return is
        // worth more than the due.
        const double due = 2;

        // --- the sale at the counter ---
        {
            // The counter lives only in this block, so it is destroyed before the memo is read and
            // the return page is built.
            HomeView counter(true, &supabase());
            counter.resize(1100, 800);
            counter.show();
            QVERIFY(QTest::qWaitForWindowExposed(&counter));
            // Seclo is sold with quantity 2 and Napa with quantity 3.
            sell(counter, "Seclo", Qt::Key_2);
            sell(counter, "Napa", Qt::Key_3);
            MemoBlankPanel* panel = counter.memoPanel();
            QTRY_COMPARE_WITH_TIMEOUT(panel->findChildren<QFrame*>("memoLine").size(), 2, 5000);
            QTest::keyClicks(panel->findChild<QLineEdit*>("customerNameInput"), "Karim");
            QTest::keyClicks(panel->findChild<QLineEdit*>("customerMobileInput"), mobile);
            auto* paid = panel->findChild<QLineEdit*>("paidInput");
            // The wait makes sure the payable already counts both lines. Paid is then set to
            // payable minus 2, which leaves exactly the due of 2.
            QTRY_VERIFY(panel->payable() > due);
            paid->selectAll();
            QTest::keyClicks(paid, QString::number(panel->payable() - due));
            QTest::mouseClick(panel->findChild<QPushButton*>("saveNewButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!panel->isSaving(), 10000);
            // The save is finished once it has stopped and the memo lines have been emptied.
            QTRY_COMPARE_WITH_TIMEOUT(panel->findChildren<QFrame*>("memoLine").size(), 0, 5000);
        }
        // The first memo saved by the OWNER user is looked up by its id. The return search for 001
        // later finds it.
        const auto saved = FinalMemoDB::getFinalMemoByMemoId(uid, "OWNER-00001");
        QVERIFY(saved);
        QCOMPARE(saved->value("current_due").toDouble(), due);
        const QJsonArray lines = QJsonDocument::fromJson(saved->value("items_json").toString().toUtf8()).array();
        const QJsonObject first = lines.first().toObject();
        const QString itemId = first.value("item_id").toString();
        // csp is used as the value of the whole first line, because that entire line is returned
        // below.
        const double linePrice = first.value("csp").toDouble();
        QVERIFY(linePrice > due);
        // These are the baselines for the return: the item's stock after the sale and the cash
        // amount before the refund.
        const double stockAfterSale = stock(itemId);
        const double cashBefore = methodAmount("cash");

        // --- the return, by the cashier signed in on this computer ---
        QVERIFY(LocalSession::saveNow(uid, "key-1", "cashier1", m_fx->demoShop.email, "session-1"));
        SellReturnView view;
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClicks(view.findChild<QLineEdit*>("returnSearchInput"), "001");
        QTRY_COMPARE_WITH_TIMEOUT(view.findChildren<QWidget*>("memoRow").size(), 1, 10000);
        // Clicking inside the single memo row opens its preview, which the wait below requires.
        QTest::mouseClick(view.findChild<QWidget*>("memoRow"), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY_WITH_TIMEOUT(view.preview(), 10000);
        auto* qty = view.findChild<QLineEdit*>("returnQtyInput_0");
        // Typing 2 returns the first line's full sold quantity.
        QTest::keyClicks(qty, "2");
        // The return first clears the customer's due of 2 and pays back the rest. For example, a
        // line worth 10 refunds 8.00.
        const double refundable = linePrice - due;
        QCOMPARE(text(view, "refundableValue"), QString::number(refundable, 'f', 2));

        QTest::mouseClick(view.findChild<QPushButton*>("refundMethodButton"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = view.findChild<PaymentMethodDialog*>()), 10000);
        // Bank gets 3 and cash gets the rest of the refund. Each input is selected first so typing
        // replaces the amount the dialog filled in.
        const double toBank = 3;
        auto* cash = dialog->findChild<QLineEdit*>("methodInput_cash");
        cash->selectAll();
        QTest::keyClicks(cash, QString::number(refundable - toBank));
        auto* bank = dialog->findChild<QLineEdit*>("methodInput_bank");
        bank->selectAll();
        QTest::keyClicks(bank, QString::number(toBank));
        saveScreenshot(dialog, "split");
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QTRY_VERIFY(!view.findChild<PaymentMethodDialog*>());
        // Once the refund is split, no due is left, and the button names Multiple because more
        // than one method carries an amount.
        QCOMPARE(text(view, "newDueValue"), QString("0.00"));
        QCOMPARE(view.findChild<QPushButton*>("refundMethodButton")->text(), QString("Refunded by: Multiple"));
        saveScreenshot(&view, "summary");
        // The narrow screenshot is taken, then the width goes back to 1000 so the confirm click
        // happens in the wide layout.
        view.resize(420, 800);
        saveScreenshot(&view, "summary-narrow");
        view.resize(1000, 800);

        confirm(view);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Return completed successfully."), 10000);
        // Exactly one message means the return ran once and reported nothing else.
        QCOMPARE(view.messages().size(), 1);
        // The two returned units are added back to the item's htl on the server.
        QCOMPARE(stock(itemId), stockAfterSale + 2);
        QCOMPARE(methodAmount("cash"), cashBefore - (refundable - toBank));
        // Cash falls by its share of the refund. Bank started at 0 when it was inserted, so it
        // ends at exactly -3.
        QCOMPARE(methodAmount("bank"), -toBank);
        // The customer's record row holds a buy_hist array. Its last entry is the return's due
        // record, which names the memo and the 2.00 of due taken out of the refund.
        const QJsonArray record
            = m_fx->server->rows("customer_due", { { "uid", uid }, { "customer", "record" }, { "mobile", mobile } });
        const QString text
            = record.first().toObject().value("buy_hist").toArray().last().toObject().value("record").toString();
        QVERIFY2(text.startsWith("Sell Return - Due Collect\nMemo ID: OWNER-00001\n"), qPrintable(text));
        QVERIFY2(text.contains("Due Collect: 2.00\n"), qPrintable(text));
        const QJsonArray person
            = m_fx->server->rows("customer_due", { { "uid", uid }, { "customer", "person" }, { "mobile", mobile } });
        // The person row's amount of 0 shows the due of 2 was cleared by the return.
        QCOMPARE(person.first().toObject().value("amount").toDouble(), 0.0);
        // The return's record is on the customer's history in Customers/Due, performed by the signed-in user.
        {
            CustomersDueView dues;
            dues.resize(1000, 800);
            dues.show();
            QTRY_VERIFY_WITH_TIMEOUT(!dues.isLoading(), 10000);
            // The history is opened directly from the person row, without searching for or
            // clicking a card.
            dues.showCustomerRecords(person.first().toObject());
            QTRY_VERIFY_WITH_TIMEOUT(!dues.isHistoryLoading() && !dues.historyEntries().isEmpty(), 10000);
            // The first history entry is read as the newest one, which must be the return's
            // record.
            const QJsonObject latest = dues.historyEntries().first();
            QVERIFY(latest.value("record").toString().startsWith("Sell Return - Due Collect"));
            QCOMPARE(latest.value("perform").toString(), QString("cashier1"));
        }

        // The same line again: the server refuses it, nothing changes.
        QTest::keyClicks(qty, "2");
        confirm(view);
        // The refusal is shown by the failure message together with the unchanged stock and bank
        // amounts.
        QTRY_VERIFY_WITH_TIMEOUT(view.lastMessage().startsWith("Return failed: "), 10000);
        QCOMPARE(stock(itemId), stockAfterSale + 2);
        QCOMPARE(methodAmount("bank"), -toBank);
        saveScreenshot(&view, "refused");
    }

private:
    // Searches, taps the first matching card, enters the quantity in the sale dialog and presses
    // sale. The sale counts as added to the memo once memo_draft holds one more row than before.
    void sell(HomeView& view, const QString& search, Qt::Key quantity)
    {
        auto* box = view.findChild<QLineEdit*>("searchBox");
        // The box is cleared so the second search doesn't append to the first one's text.
        box->clear();
        QTest::keyClicks(box, search);
        QTRY_VERIFY_WITH_TIMEOUT(firstCardShows(view, search), 5000);
        QTest::mouseClick(view.findChildren<ItemCard*>().first(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.saleDialog(), 5000);
        auto* qty = view.saleDialog()->findChild<QLineEdit*>("qtyInput");
        // The quantity is a single digit key sent with the keypad modifier.
        QTest::keyClick(qty, quantity, Qt::KeypadModifier);
        // The draft count is taken before the click, so the wait can check for exactly one new
        // draft.
        const int before = MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt();
        QTest::mouseClick(view.saleDialog()->findChild<QPushButton*>("saleButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), before + 1,
                                  5000);
        // Waiting for the dialog to close keeps the next sell from finding the old dialog.
        QTRY_VERIFY(!view.saleDialog());
    }

    // Returns true only when the first card is not already on the memo and one of its labels
    // contains the search text. This stops the wait from tapping a card left over from the earlier
    // search.
    static bool firstCardShows(HomeView& view, const QString& text)
    {
        const auto cards = view.findChildren<ItemCard*>();
        if (cards.isEmpty() || cards.first()->isOnMemo())
            return false;
        for (auto* label : cards.first()->findChildren<QLabel*>())
            if (label->text().contains(text))
                return true;
        return false;
    }

    // Clicks confirm and waits for the confirmation dialog to be visible. It then checks the
    // question, accepts it, and waits up to 10 seconds for the return to stop running. Callers
    // read the outcome from lastMessage.
    static void confirm(SellReturnView& view)
    {
        QTest::mouseClick(view.findChild<QPushButton*>("confirmReturnButton"), Qt::LeftButton);
        QWidget* question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((question = view.findChild<QWidget*>("messageDialog")) && question->isVisible(),
                                 10000);
        QCOMPARE(question->findChild<QLabel*>("dialogMessage")->text(),
                 QString("Are you sure you want to confirm this return?"));
        QTest::mouseClick(question->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isReturnRunning(), 10000);
    }

    // A missing label gives an empty string, so the comparison fails instead of dereferencing
    // null.
    static QString text(QWidget& view, const char* name)
    {
        auto* l = view.findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }

    // Reads the item's htl from its server row, the value this test uses as stock. The item's row
    // must exist.
    double stock(const QString& itemId) const
    {
        return m_fx->server->rows("all_client_data", { { "owner_uid", m_fx->demoShop.uid }, { "item_id", itemId } })
            .first()
            .toObject()
            .value("htl")
            .toDouble();
    }

    // A method with no row reads as 0.0 instead of failing.
    double methodAmount(const QString& key) const
    {
        const QJsonArray rows
            = m_fx->server->rows("client_payment_method", { { "uid", m_fx->demoShop.uid }, { "method_key", key } });
        return rows.isEmpty() ? 0.0 : rows.first().toObject().value("amount").toDouble();
    }

    // The 150 ms wait happens only when screenshots are kept, and it lets the widget repaint
    // before the grab.
    static void saveScreenshot(QWidget* widget, const QString& stage)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_SALES_RETURN_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(150);
        QVERIFY(widget->grab().save(folder + "/sales-return-" + stage + ".png"));
    }

    // A new fixture is created in each init and reset in each cleanup.
    std::unique_ptr<ClientBackendFixture> m_fx;
};

QTEST_MAIN(TstSalesReturnEndToEnd)
#include "tst_sales_return_end_to_end.moc"
