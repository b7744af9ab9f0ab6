// A whole sale at the counter against the in-process local backend and its demo shop: two items sold, the
// receipt printed to a network printer (a local TCP server standing in for it), then Save & New. The bytes the
// printer receives are compared with a kept receipt; the sale must reach the local memo history, the backend's
// sale history and the payment-method totals. CTest runs it offscreen and, where xvfb-run exists, on a real X
// display as well; scripts/e2e-checkout.sh does the latter by hand and keeps a screenshot.
// CORVANTA_UPDATE_GOLDEN=1 writes the kept receipt anew (look at it before committing it).
#include "common/sqlite_db.h"
#include "counter_test_services.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "end_to_end_fixture.h"
#include "mock_clock.h"
#include "services/corvanta_print_service.h"
#include "stand_in_tcp_printer.h"
#include "views/counter/home_view.h"
#include "views/widgets/memo_blank_panel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const e2e::Screenshots kShots("CORVANTA_CHECKOUT_SCREENSHOTS", "checkout-");

} // namespace

class TstCheckoutEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(e2e::startCounter(m_fx, m_counter)); }
    void cleanup()
    {
        m_counter.reset();
        m_fx.reset();
    }

    void sellPrintAndSave()
    {
        MockClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 30)));
        m_counter->setClock(&clock);
        StandInTcpPrinter printer;
        QVERIFY(printer.isListening());
        CorvantaPrintService::saveSelectedPrinter(m_counter->preferences(),
                                                  { "Counter Printer", "wifi", printer.address() });
        CorvantaPrintService::savePaperSize(m_counter->preferences(), 58);
        const double cashBefore = m_fx->methodAmount("cash");

        HomeView view(true, m_counter->services());
        QVERIFY(e2e::shown(view, 1100));
        e2e::sell(view, "Seclo", Qt::Key_2);
        e2e::sell(view, "Napa", Qt::Key_3);
        MemoBlankPanel* panel = view.memoPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChildren<QFrame*>("memoLine").size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(panel->memoNumberText(), QString("OWNER-00001"), 5000);
        const double payable = panel->payable();
        QVERIFY(payable > 0);

        QTest::mouseClick(panel->findChild<QPushButton*>("printButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(printer.closed, 10000);
        QTRY_VERIFY(!panel->isPrinting());
        QVERIFY(!visibleMessage(panel));
        QVERIFY(panel->isPrinted());
        compareWithKeptReceipt(printer.printed, "sale_receipt_58.bin");
        kShots.save(view, "printed");

        QTest::mouseClick(panel->findChild<QPushButton*>("saveNewButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isSaving(), 10000);
        QVERIFY(!visibleMessage(panel));

        const auto saved = FinalMemoDB::getFinalMemoByMemoId(m_fx->demoShop.uid, "OWNER-00001");
        QVERIFY(saved);
        QCOMPARE(saved->value("item_count").toInt(), 2);
        QCOMPARE(saved->value("paid").toDouble(), payable);
        QCOMPARE(saved->value("memo_date").toString(), QString("2026-03-05"));
        const QJsonArray history = m_fx->server->rows("sell_history", { { "memo_id", "OWNER-00001" } });
        QCOMPARE(history.size(), 2);
        // The memo keeps the moment of its Print.
        QCOMPARE(history.first().toObject().value("date_time").toString(), QString("05-03-2026 09:07 AM"));
        QCOMPARE(m_fx->methodAmount("cash"), cashBefore + payable);
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        QTRY_COMPARE(panel->findChildren<QFrame*>("memoLine").size(), 0);
        QCOMPARE(panel->memoNumberText(), QString("OWNER-00002"));
        // The window's focus widget: without a window manager the window is never active.
        QTRY_COMPARE(view.focusWidget(), view.findChild<QLineEdit*>("searchBox"));
        kShots.save(view, "saved");
    }

private:
    static QMessageBox* visibleMessage(QWidget* panel)
    {
        for (auto* box : panel->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }

    static void compareWithKeptReceipt(const QByteArray& printed, const QString& name)
    {
        const QString path = QStringLiteral(GOLDEN_DIR) + "/" + name;
        if (qEnvironmentVariableIsSet("CORVANTA_UPDATE_GOLDEN")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(printed);
        }
        QFile kept(path);
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray expected = kept.readAll();
        if (printed != expected) {
            QFile dump(QDir::temp().filePath(name));
            if (dump.open(QIODevice::WriteOnly))
                dump.write(printed);
            qsizetype at = 0;
            while (at < printed.size() && at < expected.size() && printed[at] == expected[at])
                ++at;
            QFAIL(qPrintable(
                QString("receipt differs from %1 at byte %2 (%3 bytes printed, %4 kept; printed bytes in %5)")
                    .arg(name)
                    .arg(at)
                    .arg(printed.size())
                    .arg(expected.size())
                    .arg(dump.fileName())));
        }
    }

    std::unique_ptr<EndToEndFixture> m_fx;
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCheckoutEndToEnd)
#include "tst_checkout_end_to_end.moc"
