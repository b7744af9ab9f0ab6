// The memo panel against the in-process local backend and its demo shop. scripts/e2e-memo.sh runs this same
// test on a real X display and keeps a screenshot of the panel.
#include "counter/memo_number.h"
#include "db/memo_db.h"
#include "demo_shop_session.h"
#include "local_backend/local_backend.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"
#include "test_env.h"
#include "utils/amounts.h"
#include "utils/memo_notifier.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/mobile_tooltip_bubble.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/shop_text_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {
const QString kNapa = QStringLiteral("napa500mgtablet10x10pcs");

void addLine(const QString& historyId, const QString& itemId, const QString& name, double qty, double up, double buy,
             double tp = -1)
{
    const double total = tp < 0 ? qty * up : tp;
    MemoDB::database().run("INSERT INTO memo_draft (memo_id, history_id, item_id, name, qty, up, sfx, tp, bby, bmp, "
                           "csp, sell_date) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                           { historyId, historyId, itemId, name, qty, up, buy, total, qty * buy, total, total,
                             QDate::currentDate().toString("yyyy-MM-dd") });
}
} // namespace

class TstMemoBlankPanel : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        MemoDB::close();
        m_env = std::make_unique<TestEnv>();
        Preferences::instance().clear();
        Preferences::instance().setString("username", "owner");
        m_session = std::make_unique<DemoShopSession>(m_env->path());
        QVERIFY2(m_session->isReady(), qPrintable(m_session->error()));
        m_session->backend().insertRow("client_payment_method", { { "uid", m_session->shop().uid },
                                                                  { "method_key", "bkash" },
                                                                  { "method_name", "bKash" } });
        m_session->backend().insertRow("customer_due", { { "uid", m_session->shop().uid },
                                                         { "customer", "person" },
                                                         { "mobile", "01711000000" },
                                                         { "name", "Rahim" },
                                                         { "amount", 250.5 } });
    }
    void cleanup()
    {
        m_panel.reset();
        m_session.reset();
        MemoDB::close();
        m_env.reset();
    }

    void emptyMemo()
    {
        openPanel();
        QVERIFY(child<QLabel>("noMemoItems")->isVisible());
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("0.0"));
        QCOMPARE(m_panel->methodLabel(), QString("Cash"));
        QCOMPARE(child<QLabel>("subTotalValue")->text(), QString("0.00"));
        // The demo shop's counter is 0: the next memo is number 1.
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
    }

    void linesTotalAndColumnWidths()
    {
        addLine("a", "x1", "Item A", 1, 33.3334, 20);
        addLine("b", "x2", "Item B", 1234567, 0.01, 0.005, 66.6663);
        openPanel();
        QCOMPARE(m_panel->subTotal(), 99.999);
        QCOMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 2);
        QCOMPARE(m_panel->findChildren<QLabel*>("lineQty").at(0)->text(), QString("1"));
        const auto widths = m_panel->getRawColumnPixelWidth();
        const int qtyLabel = m_panel->findChildren<QLabel*>("lineQty").at(1)->width();
        QCOMPARE(int(widths.value("qty")), qtyLabel);
        QVERIFY(widths.value("qty") > widths.value("up"));
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("99.999"));
    }

    void updateSendsTheDifferences()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        m_session->backend().clearCallLog();
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        auto* qty = child<QLineEdit>("lineQtyInput");
        QCOMPARE(qty->text(), QString("2"));
        // Unchanged: nothing is sent.
        QTest::mouseClick(child<QPushButton>("lineUpdateButton"), Qt::LeftButton);
        QTest::qWait(200);
        QVERIFY(m_session->rpcCalls("process_sell_transaction_update").isEmpty());

        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        qty = child<QLineEdit>("lineQtyInput");
        qty->clear();
        QTest::keyClicks(qty, "3");
        QTest::mouseClick(child<QPushButton>("lineUpdateButton"), Qt::LeftButton);
        QTRY_COMPARE(m_session->rpcCalls("process_sell_transaction_update").size(), 1);
        const QJsonObject args = m_session->rpcCalls("process_sell_transaction_update").first();
        QCOMPARE(args.value("p_qty").toDouble(), 1.0);
        QCOMPARE(args.value("p_bby").toDouble(), 7.0);
        QCOMPARE(args.value("p_bmp").toDouble(), 10.0);
        QCOMPARE(args.value("p_csp").toDouble(), 10.0);
        QTRY_COMPARE(m_panel->subTotal(), 30.0);
        const auto row = MemoDB::database().query("SELECT qty, tp, bby, csp FROM memo_draft").first();
        QCOMPARE(row.value("qty").toInt(), 3);
        QCOMPARE(row.value("bby").toDouble(), 21.0);
        QCOMPARE(row.value("csp").toDouble(), 30.0);
    }

    void refusedQuantityChangesNothing()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        m_session->backend().clearCallLog();
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        auto* qty = child<QLineEdit>("lineQtyInput");
        qty->clear();
        QTest::keyClicks(qty, "0");
        QTest::mouseClick(child<QPushButton>("lineUpdateButton"), Qt::LeftButton);
        QTRY_VERIFY(m_panel->findChild<QMessageBox*>("memoMessage"));
        QVERIFY(m_session->rpcCalls("process_sell_transaction_update").isEmpty());
        QCOMPARE(MemoDB::database().scalar("SELECT qty FROM memo_draft").toInt(), 2);
    }

    void failedRemovalBringsTheLineBack()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        m_session->backend().injectError("process_sell_transaction_update", "Stock table locked");
        m_session->backend().injectDelay("process_sell_transaction_update", 300);
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("lineDeleteButton"), Qt::LeftButton);
        QTRY_COMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->findChildren<QFrame*>("memoLine").size(), 1, 5000);
        auto* box = m_panel->findChild<QMessageBox*>("memoMessage");
        QTRY_VERIFY(box = m_panel->findChild<QMessageBox*>("memoMessage"));
        QCOMPARE(box->windowTitle(), QString("Stock Error"));
        QVERIFY(box->text().contains("Stock table locked"));
        QCOMPARE(m_panel->subTotal(), 20.0);
    }

    void removalGivesStockBack()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        const double before = stockOf(kNapa);
        openPanel();
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("lineDeleteButton"), Qt::LeftButton);
        QTRY_COMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        QCOMPARE(stockOf(kNapa), before + 2);
        QTRY_VERIFY(child<QLabel>("noMemoItems")->isVisible());
    }

    void customerLookup_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("previousDue");
        QTest::newRow("found") << "01711000000" << false << "Found" << "Rahim" << 250.5;
        QTest::newRow("unknown") << "01999999999" << false << "No customer found" << "" << 0.0;
        QTest::newRow("blanks are compared as typed") << "01711000000 " << false << "No customer found" << "" << 0.0;
        QTest::newRow("backend down") << "01711000000" << true << "Not found" << "" << 0.0;
    }
    void customerLookup()
    {
        QFETCH(QString, mobile);
        QFETCH(bool, fail);
        QFETCH(QString, bubble);
        QFETCH(QString, name);
        QFETCH(double, previousDue);
        addLine("h1", kNapa, "Napa", 10, 10, 7);
        openPanel();
        child<QLineEdit>("customerNameInput")->setText("Typed");
        if (fail)
            m_session->backend().setOffline(true);
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), mobile);
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->findChild<MobileTooltipBubble*>() && !m_panel->customerStatus().isEmpty()
                                     && m_panel->findChild<MobileTooltipBubble*>()->text() == bubble,
                                 8000);
        QCOMPARE(child<QLineEdit>("customerNameInput")->text(), name);
        QCOMPARE(m_panel->previousDue(), previousDue);
        QCOMPARE(m_panel->payable(), 100 + previousDue);
        QCOMPARE(child<QLineEdit>("paidInput")->text().toDouble(), 100 + previousDue);
        QCOMPARE(child<QLineEdit>("customerMobileInput")->property("statusColor").toString(),
                 QString(bubble == "Found" ? "#2e7d32" : "#c62828"));
        // The kept fields follow the lookup.
        QCOMPARE(Preferences::instance().stringOr("memo_draft_customer_mobile"), mobile);
        if (fail)
            m_session->backend().setOffline(false);
        // Clearing the number drops the customer.
        child<QLineEdit>("customerMobileInput")->clear();
        QTest::keyClick(child<QLineEdit>("customerMobileInput"), Qt::Key_Backspace);
        emit child<QLineEdit>("customerMobileInput")->textEdited(QString());
        QCOMPARE(m_panel->previousDue(), 0.0);
        QVERIFY(!m_panel->findChild<MobileTooltipBubble*>() || !m_panel->findChild<MobileTooltipBubble*>()->isVisible());
    }

    void discountOverlayAndPaidRules()
    {
        addLine("h1", "x1", "Big item", 1, 1234.56, 1000);
        openPanel();
        auto* discount = child<QLineEdit>("discountInput");
        discount->setFocus();
        QTRY_VERIFY(m_panel->isDiscountOverlayShown());
        QCOMPARE(child<QPushButton>("percentRow_1")->text(), QString("1% = 12"));
        QCOMPARE(child<QPushButton>("percentRow_10")->text(), QString("10% = 123"));
        QTest::mouseClick(child<QPushButton>("percentRow_5"), Qt::LeftButton);
        QCOMPARE(discount->text(), QString("61"));
        QCOMPARE(m_panel->discountPercentText(), QString("4.94%"));
        QTRY_VERIFY(!m_panel->isDiscountOverlayShown());
        QCOMPARE(m_panel->payable(), 1173.56);
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("1173.56"));
        QVERIFY(child<QLabel>("discountValue")->isVisibleTo(m_panel.get()));

        // A discount above the sub total is refused.
        discount->selectAll();
        QTest::keyClicks(discount, "5000");
        QVERIFY(m_panel->discountAmount() <= m_panel->subTotal());

        // Paid above the payable becomes the payable, and the split is cash alone.
        auto* paid = child<QLineEdit>("paidInput");
        paid->selectAll();
        QTest::keyClicks(paid, "99999");
        QCOMPARE(paid->text(), Amounts::numberText(m_panel->payable()));
        QCOMPARE(m_panel->paymentSplit(), (PaymentSplit { { "cash", m_panel->payable() } }));
        QCOMPARE(m_panel->methodLabel(), QString("Cash"));
        // Leaving an empty discount input writes 0.0.
        discount->setFocus();
        discount->clear();
        paid->setFocus();
        QCOMPARE(discount->text(), QString("0.0"));
        QCOMPARE(m_panel->discountAmount(), 0.0);
    }

    void splitDialog()
    {
        addLine("h1", kNapa, "Napa", 15, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->paymentMethods().size(), 2);
        QTest::mouseClick(child<QPushButton>("methodRow"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = m_panel->findChild<PaymentMethodDialog*>());
        auto* cash = dialog->findChild<QLineEdit*>("methodInput_cash");
        auto* bkash = dialog->findChild<QLineEdit*>("methodInput_bkash");
        QCOMPARE(cash->text(), QString("150.0"));
        QCOMPARE(bkash->text(), QString("0.0"));
        bkash->setText("50.01");
        QVERIFY(!dialog->findChild<QPushButton*>("dialogOk")->isEnabled());
        QVERIFY(dialog->findChild<QLabel*>("dialogError")->isVisibleTo(dialog));
        cash->setText("100");
        bkash->setText("50");
        QVERIFY(dialog->findChild<QPushButton*>("dialogOk")->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QCOMPARE(m_panel->methodLabel(), QString("Multiple"));
        QCOMPARE(m_panel->paymentSplit(), (PaymentSplit { { "cash", 100 }, { "bkash", 50 } }));
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("150.0"));
        QVERIFY(child<QPushButton>("methodRow")->text().endsWith("Multiple"));
    }

    void memoNumberReservedAndFollowsTheCounter()
    {
        addLine("h1", kNapa, "Napa", 1, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        // Another computer takes a number: the forecast follows the channel.
        m_session->backend().updateRows("total_other_record",
                                        { { "owner_uid", m_session->shop().uid }, { "chart", "memo_count" },
                                          { "record_date", "total" } },
                                        { { "cnta", 6 } });
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->memoNumberText(), QString("OWNER-00007"), 5000);
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00007"));
        QCOMPARE(Preferences::instance().intOr("memo_locked_no"), 7);
        // While reserved, counter changes leave the text alone.
        m_session->backend().updateRows("total_other_record",
                                        { { "owner_uid", m_session->shop().uid }, { "chart", "memo_count" },
                                          { "record_date", "total" } },
                                        { { "cnta", 9 } });
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->memoCounter(), std::optional<qint64>(9), 5000);
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00007"));
        m_panel->releaseMemoNumber();
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00010"));
    }

    void reservationAnswersRefused_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("negative") << QJsonValue(-1);
        QTest::newRow("word") << QJsonValue("x");
    }
    void reservationAnswersRefused()
    {
        QFETCH(QJsonValue, answer);
        m_session->backend().registerRpc("increment_memo_counter",
                                         [answer](CallContext&, const QJsonObject&) -> QJsonValue { return answer; });
        openPanel();
        QVERIFY(!QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        QVERIFY(!m_panel->isReserved());
        QVERIFY(!Preferences::instance().contains("memo_is_locked"));
    }

    void shopTexts()
    {
        openPanel();
        QTRY_VERIFY(m_panel->shopInfo().startsWith("Corvanta Demo Pharmacy"));
        QCOMPARE(m_panel->condition(), QString("Sold medicines are not returnable after 7 days."));
        QVERIFY(!child<QLabel>("shopInfoText")->isVisibleTo(m_panel.get()));
        QTest::mouseClick(child<QLabel>("shopInfoToggle"), Qt::LeftButton);
        QVERIFY(child<QLabel>("shopInfoText")->isVisibleTo(m_panel.get()));
        QVERIFY(child<QLabel>("memoIdLabel")->text().startsWith("Cash Memo ID: "));

        QTest::mouseClick(child<QLabel>("conditionToggle"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>("conditionText"), Qt::LeftButton);
        ShopTextDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = m_panel->findChild<ShopTextDialog*>());
        dialog->findChild<QPlainTextEdit*>("shopTextInput")->setPlainText("   ");
        QTest::mouseClick(dialog->findChild<QPushButton*>("shopTextSave"), Qt::LeftButton);
        QTRY_COMPARE(m_panel->condition(), QString("Condition (click here)"));
        const auto calls = m_session->rpcCalls("update_client_shop_condition");
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.first().value("p_shopinfo").toString().startsWith("Corvanta Demo Pharmacy"));
        QCOMPARE(calls.first().value("p_condition").toString(), QString("Condition (click here)"));

        // A failing save keeps the dialog open with the error.
        m_session->backend().injectError("update_client_shop_condition", "No write access");
        QTest::mouseClick(child<QLabel>("conditionText"), Qt::LeftButton);
        QTRY_VERIFY(dialog = m_panel->findChild<ShopTextDialog*>());
        QCOMPARE(dialog->text(), QString());
        dialog->findChild<QPlainTextEdit*>("shopTextInput")->setPlainText("New rule");
        QTest::mouseClick(dialog->findChild<QPushButton*>("shopTextSave"), Qt::LeftButton);
        QTRY_VERIFY(dialog->findChild<QLabel*>("shopTextError")->isVisibleTo(dialog));
        QVERIFY(dialog->findChild<QLabel*>("shopTextError")->text().startsWith("Save failed: "));
        QCOMPARE(m_panel->condition(), QString("Condition (click here)"));
    }

    void emptyMemoRemovesKeptFields()
    {
        Preferences::instance().setString("memo_draft_customer_mobile", "01711000000");
        Preferences::instance().setString("memo_draft_discount", "5");
        openPanel();
        QTRY_VERIFY(!Preferences::instance().contains("memo_draft_customer_mobile"));
        QVERIFY(!Preferences::instance().contains("memo_draft_discount"));
    }

    /// The whole road: two lines, 5 % from the overlay, a split over two methods, a customer found by mobile, a
    /// reserved number; then a restart brings it all back.
    void memoSurvivesARestart()
    {
        addLine("h1", kNapa, "Napa", 100, 1.2, 0.95);
        addLine("h2", "acexr", "Ace XR", 10, 3, 2.5);
        openPanel();
        QTRY_COMPARE(m_panel->paymentMethods().size(), 2);
        QCOMPARE(m_panel->subTotal(), 150.0);
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        QTest::mouseClick(child<QLineEdit>("discountInput"), Qt::LeftButton);
        QTRY_VERIFY(m_panel->isDiscountOverlayShown());
        QTest::mouseClick(child<QPushButton>("percentRow_5"), Qt::LeftButton);
        QCOMPARE(m_panel->discountAmount(), 7.0);
        QCOMPARE(m_panel->payable(), 393.5);

        QTest::mouseClick(child<QPushButton>("methodRow"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = m_panel->findChild<PaymentMethodDialog*>());
        dialog->findChild<QLineEdit*>("methodInput_cash")->setText("300");
        dialog->findChild<QLineEdit*>("methodInput_bkash")->setText("93.5");
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QCOMPARE(m_panel->methodLabel(), QString("Multiple"));
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        const QString number = m_panel->memoNumberText();
        QTest::mouseClick(child<QLabel>("shopInfoToggle"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>("conditionToggle"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->findChild<MobileTooltipBubble*>(), 4000);
        saveScreenshot();

        m_panel.reset();
        // A later visit of the customer changed the due on the backend: the restart reads it afresh.
        m_session->backend().updateRows("customer_due", { { "mobile", "01711000000" } }, { { "amount", 300 } });
        openPanel();
        QCOMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 2);
        QCOMPARE(child<QLineEdit>("customerMobileInput")->text(), QString("01711000000"));
        // "7", or "7.0" when the discount input lost the focus to the dialog (no focus moves under a bare X server).
        QCOMPARE(Amounts::parseOr(child<QLineEdit>("discountInput")->text(), -1), 7.0);
        QCOMPARE(m_panel->discountAmount(), 7.0);
        QCOMPARE(m_panel->paymentSplit(), (PaymentSplit { { "cash", 300 }, { "bkash", 93.5 } }));
        QTRY_COMPARE(m_panel->methodLabel(), QString("Multiple"));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        QCOMPARE(child<QLineEdit>("customerNameInput")->text(), QString("Rahim"));
        QCOMPARE(m_panel->previousDue(), 300.0);
        QTRY_COMPARE(m_panel->memoNumberText(), number);
        QVERIFY(m_panel->isReserved());
        m_session->backend().clearCallLog();
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        QVERIFY(m_session->rpcCalls("increment_memo_counter").isEmpty());
    }

    void snapshotRoundTrip()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->paymentMethods().size(), 2);
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        const MemoSaveSnapshot snap = m_panel->createMemoSnapshot();
        QCOMPARE(snap.storedRows.size(), 1);
        QCOMPARE(snap.paymentSplit, (PaymentSplit { { "cash", snap.paidAmount } }));
        QCOMPARE(snap.previousDue, 250.5);
        MemoDB::database().run("DELETE FROM memo_draft");
        MemoNotifier::refresh().notify();
        m_panel->clearInputs();
        QTRY_COMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 0);
        m_panel->restoreSnapshot(snap);
        QTRY_COMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 1);
        QCOMPARE(child<QLineEdit>("customerMobileInput")->text(), QString("01711000000"));
        QCOMPARE(m_panel->previousDue(), 250.5);
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 1);
    }

    void buttonsReachTheCheckoutSeams()
    {
        openPanel();
        QSignalSpy print(m_panel.get(), &MemoBlankPanel::printRequested);
        QSignalSpy save(m_panel.get(), &MemoBlankPanel::saveRequested);
        QTest::mouseClick(child<QPushButton>("printButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("saveNewButton"), Qt::LeftButton);
        QCOMPARE(print.size(), 1);
        QCOMPARE(save.size(), 1);
        m_panel->setSaving(true);
        QVERIFY(!child<QPushButton>("printButton")->isEnabled());
        QVERIFY(!child<QPushButton>("saveNewButton")->isEnabled());
        QVERIFY(child<QPushButton>("printSettingsButton")->isEnabled());
    }

private:
    void openPanel()
    {
        m_panel = std::make_unique<MemoBlankPanel>();
        m_panel->resize(MemoBlankPanel::kWidth, 900);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        // Start-up loads settle: the lines, the methods and the shop texts.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->rpcCalls("get_client_payment_methods").size() > 0, 5000);
        QTest::qWait(100);
    }

    template<typename T>
    T* child(const QString& name)
    {
        T* w = m_panel->findChild<T*>(name);
        if (!w)
            qFatal("no child %s", qPrintable(name));
        return w;
    }

    double stockOf(const QString& itemId)
    {
        return m_session->backend()
            .rows("all_client_data", { { "owner_uid", m_session->shop().uid }, { "item_id", itemId } })
            .first()
            .toObject()
            .value("htl")
            .toDouble();
    }

    void saveScreenshot()
    {
        const QString path = qEnvironmentVariable("CORVANTA_MEMO_SCREENSHOT");
        if (!path.isEmpty())
            QVERIFY(m_panel->window()->grab().save(path));
    }

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<DemoShopSession> m_session;
    std::unique_ptr<MemoBlankPanel> m_panel;
};

QTEST_MAIN(TstMemoBlankPanel)
#include "tst_memo_blank_panel.moc"
