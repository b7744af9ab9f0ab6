// A sales return on the demo shop, against the in-process local backend: two items sold to a customer at the
// counter with part of the payable left as due, then, in Sales Return, the memo found by three digits of its id,
// one line returned in full (worth more than the due) with the refund paid over "Cash" and "Bank". The stock comes
// back, the customer's history shows the return's due record, the payment-method totals fall by the refund, and
// the line returned whole offers no second return. CTest runs it offscreen and, where xvfb-run exists, on a real X
// display; scripts/e2e-sales-return.sh does the latter and keeps screenshots.
#include "counter_test_services.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "end_to_end_fixture.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/sales_return_search.h"
#include "utils/local_session.h"
#include "views/counter/home_view.h"
#include "views/counter/sell_return_view.h"
#include "views/money/customers_due_view.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/payment_method_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const e2e::Screenshots kReturnShots("CORVANTA_SALES_RETURN_SCREENSHOTS", "sales-return-", 150);

} // namespace

class TstSalesReturnEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(e2e::startCounter(m_fx, m_counter)); }
    void cleanup()
    {
        m_counter.reset();
        m_fx.reset();
    }

    void sellThenReturnOneLineWithASplitRefund()
    {
        const QString uid = m_fx->demoShop.uid;
        m_fx->ensureBankMethod();
        const QString mobile = "01999000111";
        const double due = 2;

        sellSecloAndNapa(mobile, due);
        if (QTest::currentTestFailed())
            return;
        const auto saved = FinalMemoDB::getFinalMemoByMemoId(uid, "OWNER-00001");
        QVERIFY(saved);
        QCOMPARE(saved->value("current_due").toDouble(), due);
        const QJsonArray lines = QJsonDocument::fromJson(saved->value("items_json").toString().toUtf8()).array();
        const QJsonObject first = lines.first().toObject();
        const QString itemId = first.value("item_id").toString();
        const double linePrice = first.value("csp").toDouble();
        QVERIFY(linePrice > due);
        const double stockAfterSale = m_fx->stockOf(itemId);
        const double cashBefore = m_fx->methodAmount("cash");

        // --- the return, by the cashier signed in on this computer ---
        const std::unique_ptr<SellReturnView> page = openTheMemoInSalesReturn();
        if (!page)
            return;
        SellReturnView& view = *page;
        QTest::keyClicks(view.findChild<QLineEdit*>("returnQtyInput_0"), "2");
        const double refundable = linePrice - due;
        QCOMPARE(text(view, "refundableValue"), QString::number(refundable, 'f', 2));

        QTest::mouseClick(view.findChild<QPushButton*>("refundMethodButton"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = view.findChild<PaymentMethodDialog*>()), 10000);
        const double toBank = 3;
        auto* cash = dialog->findChild<QLineEdit*>("methodInput_cash");
        cash->selectAll();
        QTest::keyClicks(cash, QString::number(refundable - toBank));
        auto* bank = dialog->findChild<QLineEdit*>("methodInput_bank");
        bank->selectAll();
        QTest::keyClicks(bank, QString::number(toBank));
        kReturnShots.save(*dialog, "split");
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QTRY_VERIFY(!view.findChild<PaymentMethodDialog*>());
        QCOMPARE(text(view, "newDueValue"), QString("0.00"));
        QCOMPARE(view.findChild<QPushButton*>("refundMethodButton")->text(), QString("Refunded by: Multiple"));
        kReturnShots.saveBothSizes(view, "summary");

        confirm(view);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Return completed successfully."), 10000);
        QCOMPARE(view.messages().size(), 1);
        QCOMPARE(m_fx->stockOf(itemId), stockAfterSale + 2);
        QCOMPARE(m_fx->methodAmount("cash"), cashBefore - (refundable - toBank));
        QCOMPARE(m_fx->methodAmount("bank"), -toBank);
        const QJsonArray record
            = m_fx->server->rows("customer_due", { { "uid", uid }, { "customer", "record" }, { "mobile", mobile } });
        const QString text
            = record.first().toObject().value("buy_hist").toArray().last().toObject().value("record").toString();
        QVERIFY2(text.startsWith("Sell Return - Due Collect\nMemo ID: OWNER-00001\n"), qPrintable(text));
        QVERIFY2(text.contains("Due Collect: 2.00\n"), qPrintable(text));
        const QJsonArray person
            = m_fx->server->rows("customer_due", { { "uid", uid }, { "customer", "person" }, { "mobile", mobile } });
        QCOMPARE(person.first().toObject().value("amount").toDouble(), 0.0);
        // The return's record is on the customer's history in Customers/Due, performed by the signed-in user.
        {
            CustomersDueView dues(m_counter->services().client, m_counter->preferences());
            dues.resize(1000, 800);
            dues.show();
            QTRY_VERIFY_WITH_TIMEOUT(!dues.isLoading(), 10000);
            dues.showCustomerRecords(DueCustomer::fromRow(person.first().toObject()));
            QTRY_VERIFY_WITH_TIMEOUT(!dues.isHistoryLoading() && !dues.historyEntries().isEmpty(), 10000);
            const DueHistoryEntry latest = dues.historyEntries().first();
            QVERIFY(latest.record.startsWith("Sell Return - Due Collect"));
            QCOMPARE(latest.perform, QString("cashier1"));
        }

        // The line came back whole: it offers no second return, and the memo's other line stays as it was sold.
        QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<QLineEdit*>("returnQtyInput_0"), 10000);
        QVERIFY(view.findChild<QLineEdit*>("returnQtyInput_1"));
        QCOMPARE(view.findChildren<QWidget*>("returnLineRow").size(), 1);
        QCOMPARE(m_fx->stockOf(itemId), stockAfterSale + 2);
        kReturnShots.save(view, "after-return");
    }

    // Sold on credit (due 8), 3 of it collected at Customers/Due, then the memo's first line (worth more than the
    // due) comes back: the page settles the 5 still owed, and what it shows is what is booked: the customer's due,
    // the refund on cash and the dues collected. The line's row is gone afterwards; the other stays as sold.
    void sellOnCreditCollectPartThenReturn()
    {
        const QString mobile = "01999000333";
        sellSecloAndNapa(mobile, 8);
        if (QTest::currentTestFailed())
            return;
        {
            CustomersDueView dues(m_counter->services().client, m_counter->preferences());
            QVERIFY(e2e::shown(dues));
            QTRY_VERIFY_WITH_TIMEOUT(!dues.isLoading(), 10000);
            dues.findChild<QLineEdit*>("customerSearchField")->setText(mobile);
            QFrame* card = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((card = dues.findChild<QFrame*>("customerCard_" + mobile)), 10000);
            QTest::mouseClick(card->findChild<QPushButton*>("collectionButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(dues.collectionDialog() && dues.collectionDialog()->isVisible(), 10000);
            QTest::keyClicks(dues.collectionDialog()->findChild<MethodAmountFields*>()->field("cash"), "3");
            QTest::mouseClick(dues.collectionDialog()->findChild<QPushButton*>("collectDueButton"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(dues.lastMessage(), QString("Collection completed successfully."), 10000);
        }
        QCOMPARE(customerDue(mobile), 5.0);
        const double cashBefore = m_fx->methodAmount("cash");
        const double collectedBefore = dueCollected();

        const std::unique_ptr<SellReturnView> page = openTheMemoInSalesReturn();
        if (!page)
            return;
        SellReturnView& view = *page;
        QTest::keyClicks(view.findChild<QLineEdit*>("returnQtyInput_0"), "2");
        QTRY_COMPARE_WITH_TIMEOUT(text(view, "returnPrevDueValue"), QString("5.00"), 10000);
        const double price = text(view, "returnPriceValue").toDouble();
        QCOMPARE(text(view, "refundableValue"), QString::number(price - 5, 'f', 2));
        QCOMPARE(view.findChild<QLineEdit*>("refundedInput")->text(), QString::number(price - 5, 'f', 2));
        QCOMPARE(text(view, "newDueValue"), QString("0.00"));
        kReturnShots.saveBothSizes(view, "credit-summary");

        confirm(view);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Return completed successfully."), 10000);
        QCOMPARE(customerDue(mobile), 0.0);
        QCOMPARE(m_fx->methodAmount("cash"), cashBefore - (price - 5));
        QCOMPARE(dueCollected(), collectedBefore + 5);
        QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<QLineEdit*>("returnQtyInput_0"), 10000);
        QCOMPARE(view.findChildren<QWidget*>("returnLineRow").size(), 1);
        kReturnShots.saveBothSizes(view, "credit-after");
    }

private:
    /// Sales Return, signed in as cashier1 on this computer, with the memo found by three digits and opened.
    std::unique_ptr<SellReturnView> openTheMemoInSalesReturn()
    {
        if (!LocalSession::saveNow(m_counter->preferences(), m_fx->demoShop.uid, "key-1", "cashier1",
                                   m_fx->demoShop.email, "session-1"))
            return nullptr;
        m_printPrefs = std::make_unique<Preferences>(m_fx->env.path() + "/print-prefs.json");
        auto view = std::make_unique<SellReturnView>(
            std::make_shared<SupabaseSalesRecordsBackend>(m_counter->services().client), m_counter->preferences(),
            MemoListParts::programPrint(*m_printPrefs, Clock::real()));
        const bool opened = [&] {
            [&] { QVERIFY(e2e::shown(*view)); }();
            QTest::keyClicks(view->findChild<QLineEdit*>("returnSearchInput"), "001");
            [&] { QTRY_COMPARE_WITH_TIMEOUT(view->findChildren<QWidget*>("memoRow").size(), 1, 10000); }();
            if (QTest::currentTestFailed())
                return false;
            QTest::mouseClick(view->findChild<QWidget*>("memoRow"), Qt::LeftButton, {}, QPoint(10, 10));
            [&] { QTRY_VERIFY_WITH_TIMEOUT(view->preview(), 10000); }();
            return !QTest::currentTestFailed();
        }();
        return opened ? std::move(view) : nullptr;
    }

    /// Seclo x 2 and Napa x 3 sold at the counter to Karim on `mobile`, leaving `due` of the payable owed.
    void sellSecloAndNapa(const QString& mobile, double due)
    {
        HomeView counter(true, m_counter->services());
        QVERIFY(e2e::shown(counter, 1100));
        e2e::sell(counter, "Seclo", Qt::Key_2);
        e2e::sell(counter, "Napa", Qt::Key_3);
        MemoBlankPanel* panel = counter.memoPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChildren<QFrame*>("memoLine").size(), 2, 5000);
        QTest::keyClicks(panel->findChild<QLineEdit*>("customerNameInput"), "Karim");
        QTest::keyClicks(panel->findChild<QLineEdit*>("customerMobileInput"), mobile);
        auto* paid = panel->findChild<QLineEdit*>("paidInput");
        QTRY_VERIFY(panel->payable() > due);
        paid->selectAll();
        QTest::keyClicks(paid, QString::number(panel->payable() - due));
        QTest::mouseClick(panel->findChild<QPushButton*>("saveNewButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isSaving(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChildren<QFrame*>("memoLine").size(), 0, 5000);
    }

    double customerDue(const QString& mobile) const
    {
        const QJsonArray rows = m_fx->server->rows(
            "customer_due", { { "uid", m_fx->demoShop.uid }, { "customer", "person" }, { "mobile", mobile } });
        return rows.isEmpty() ? -1 : rows.first().toObject().value("amount").toDouble();
    }

    double dueCollected() const
    {
        const QJsonArray rows
            = m_fx->server->rows("total_other_record", { { "owner_uid", m_fx->demoShop.uid }, { "chart", "chartb" } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value("cntg").toDouble();
    }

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

    static QString text(QWidget& view, const char* name)
    {
        auto* l = view.findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }

    std::unique_ptr<EndToEndFixture> m_fx;
    std::unique_ptr<Preferences> m_printPrefs; // the reprint's printer store; outlives the page
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSalesReturnEndToEnd)
#include "tst_sales_return_end_to_end.moc"
