// A line step of the open memo (SALE, a line's new quantity, a line's removal) whose answer is lost on the way
// back, on the real counter page against the in-process local backend: the memo waits, Save & New books nothing
// while it waits, Finish settles the step and shows it, and the memo then saved is the one the panel showed when
// Save & New was pressed: on the server, in the local memo history and in the cash booked.
#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "counter/memo_settlement.h"
#include "counter_test_services.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "end_to_end_fixture.h"
#include "views/counter/home_view.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QString kLostLineSeclo = QStringLiteral("seclo20mgcapsule10x6pcs");

const e2e::Screenshots kLostLineShots("CORVANTA_LOST_LINE_SCREENSHOTS", "lost-line-", 50);

} // namespace

class TstLostLineAnswers : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(e2e::startCounter(m_fx, m_counter)); }
    void cleanup()
    {
        m_counter.reset();
        m_fx.reset();
    }

    void memoSavedIsTheMemoShown_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("settled"); // the panel once Finish has settled the step
        QTest::addColumn<QStringList>("saved"); // what Save & New books

        // Seclo 2 -> 5 with the answer lost: the panel keeps x 2 until Finish shows the x 5 the server took.
        QTest::newRow("change") << "change" << QStringList { "Ace x 3", "Seclo x 5" }
                                << QStringList { "Ace x 3", "Seclo x 5" };
        // SALE of Seclo 2 with the answer lost: its line comes onto the memo at Finish, and the cashier deletes it.
        QTest::newRow("sale then delete")
            << "sale" << QStringList { "Ace x 3", "Seclo x 2" } << QStringList { "Ace x 3" };
        // Removal of Seclo with the answer lost: the line stays until Finish takes it off.
        QTest::newRow("removal") << "removal" << QStringList { "Ace x 3" } << QStringList { "Ace x 3" };
    }

    void memoSavedIsTheMemoShown()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, settled);
        QFETCH(QStringList, saved);
        const double secloBefore = m_fx->stockOf(kLostLineSeclo);
        const double cashBefore = m_fx->methodAmount("cash");

        HomeView view(true, m_counter->services());
        QVERIFY(e2e::shown(view, 1000));
        MemoBlankPanel* panel = view.memoPanel();
        e2e::sell(view, "Ace", Qt::Key_3);
        if (step != "sale")
            e2e::sell(view, "Seclo", Qt::Key_2);
        QTRY_COMPARE_WITH_TIMEOUT(panel->memoNumberText(), QString("OWNER-00001"), 5000);
        const QStringList before = shownLines(panel);
        const double payableBefore = panel->payable();

        // --- the step goes out and its answer is lost
        if (step == "change") {
            loseAnswerOf("process_sell_transaction_update");
            openEditor(panel, "Seclo");
            auto* qty = panel->findChild<QLineEdit*>("lineQtyInput");
            qty->clear();
            QTest::keyClicks(qty, "5");
            QTest::mouseClick(panel->findChild<QPushButton*>("lineUpdateButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(shownMessage(panel, "Stock Error"), 5000);
        } else if (step == "removal") {
            loseAnswerOf("process_sell_transaction_update");
            openEditor(panel, "Seclo");
            QTest::mouseClick(panel->findChild<QPushButton*>("lineDeleteButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(shownMessage(panel, "Stock Error"), 5000);
        } else {
            loseAnswerOf("process_sell_transaction");
            trySale(view, "Seclo", Qt::Key_2);
            QTRY_VERIFY_WITH_TIMEOUT(shownMessage(view.saleDialog(), "Stock Error"), 5000);
            shownMessage(view.saleDialog(), "Stock Error")->accept();
            view.findChild<QLineEdit*>("searchBox")->clear();
            QTRY_VERIFY(!view.saleDialog());
        }
        heal();
        if (auto* box = shownMessage(panel, "Stock Error"))
            box->accept();

        // The memo shows what it showed before, and says that a step waits.
        QTRY_COMPARE(shownLines(panel), before);
        QCOMPARE(panel->payable(), payableBefore);
        auto* notice = panel->findChild<QFrame*>("memoUnsettledNotice");
        QVERIFY(notice->isVisible());
        QVERIFY2(panel->findChild<QLabel*>("memoUnsettledText")->text().contains("Seclo"),
                 qPrintable(panel->findChild<QLabel*>("memoUnsettledText")->text()));
        kLostLineShots.saveBothSizes(view, step + "-waiting");

        // Save & New books nothing while the step waits; neither can another line go on the memo.
        QTest::mouseClick(panel->findChild<QPushButton*>("saveNewButton"), Qt::LeftButton);
        QMessageBox* refused = shownMessage(panel, "Alert");
        QVERIFY(refused);
        QCOMPARE(refused->text(), MemoSettlement::kWaitMessage);
        refused->accept();
        QVERIFY(!panel->isSaving());
        QCOMPARE(m_fx->server->rows("sell_history", { { "memo_id", "OWNER-00001" } }).size(), 0);
        QCOMPARE(shownLines(panel), before);
        trySale(view, "Napa", Qt::Key_1);
        QMessageBox* saleRefused = shownMessage(view.saleDialog(), "Error");
        QVERIFY(saleRefused);
        QCOMPARE(saleRefused->text(), MemoSettlement::kWaitMessage);
        saleRefused->accept();
        view.findChild<QLineEdit*>("searchBox")->clear();
        QTRY_VERIFY(!view.saleDialog());

        // Finish settles the step and the panel shows the result before anything else.
        QTest::mouseClick(panel->findChild<QPushButton*>("memoSettleButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage(panel, "Memo Updated"), 5000);
        shownMessage(panel, "Memo Updated")->accept();
        QTRY_COMPARE(shownLines(panel), settled);
        QVERIFY(!notice->isVisible());
        QCOMPARE(panel->findChildren<QFrame*>("memoLine").size(), settled.size());
        kLostLineShots.save(view, step + "-settled");

        if (step == "sale") {
            openEditor(panel, "Seclo");
            QTest::mouseClick(panel->findChild<QPushButton*>("lineDeleteButton"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(shownLines(panel), saved, 5000);
            QTRY_COMPARE(m_fx->stockOf(kLostLineSeclo), secloBefore);
        }

        // --- Save & New books exactly what the panel shows as it is pressed
        QCOMPARE(shownLines(panel), saved);
        const double payable = panel->payable();
        const double paid = panel->paidAmount();
        QCOMPARE(paid, payable);
        QTest::mouseClick(panel->findChild<QPushButton*>("saveNewButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isSaving(), 10000);
        QVERIFY(!shownMessage(panel, "Alert"));

        const auto memo = FinalMemoDB::getFinalMemoByMemoId(m_fx->demoShop.uid, "OWNER-00001");
        QVERIFY(memo);
        QCOMPARE(savedLines(memo->value("items_json").toString()), saved);
        QCOMPARE(memo->value("payable").toDouble(), payable);
        QCOMPARE(memo->value("paid").toDouble(), paid);
        const QJsonArray history = m_fx->server->rows("sell_history", { { "memo_id", "OWNER-00001" } });
        QCOMPARE(history.size(), saved.size());
        for (const QJsonValue& row : history)
            QCOMPARE(row.toObject().value("payable").toDouble(), payable);
        QCOMPARE(m_fx->methodAmount("cash"), cashBefore + paid);
        const double secloSaved = step == "change" ? 5 : 0;
        QCOMPARE(m_fx->stockOf(kLostLineSeclo), secloBefore - secloSaved);
        QTRY_COMPARE(panel->findChildren<QFrame*>("memoLine").size(), 0);
    }

private:
    /// The next call of `procedure` is carried out but its answer never reaches the program.
    void loseAnswerOf(const QString& procedure)
    {
        m_fx->server->injectAnswerHold(procedure, 1500);
        m_counter->services().client->setDefaultTimeoutMs(300);
    }
    void heal()
    {
        m_counter->services().client->setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        m_fx->server->clearInjections();
    }

    /// "Ace x 3": each line the panel shows, by the first word of its name and its quantity as shown.
    static QStringList shownLines(MemoBlankPanel* panel)
    {
        QStringList out;
        for (const MemoLine& line : panel->memoLines())
            out << line.name.section(' ', 0, 0) + " x " + line.qtyText();
        return out;
    }
    static QStringList savedLines(const QString& itemsJson)
    {
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(itemsJson.toUtf8()).array()) {
            const QJsonObject item = v.toObject();
            out << item.value("name").toString().section(' ', 0, 0) + " x "
                    + QString::number(item.value("qty").toDouble());
        }
        return out;
    }

    static QMessageBox* shownMessage(QWidget* root, const QString& title)
    {
        if (!root)
            return nullptr;
        for (auto* box : root->findChildren<QMessageBox*>())
            if (box->isVisible() && box->windowTitle() == title)
                return box;
        return nullptr;
    }

    static void openEditor(MemoBlankPanel* panel, const QString& name)
    {
        for (auto* row : panel->findChildren<QWidget*>("memoLineRow")) {
            auto* label = row->findChild<QLabel*>("lineName");
            if (label && label->text().startsWith(name)) {
                QTest::mouseClick(row, Qt::LeftButton);
                QTRY_VERIFY(panel->findChild<QLineEdit*>("lineQtyInput"));
                return;
            }
        }
        QFAIL(qPrintable("no memo line " + name));
    }

    /// Opens the sale dialog for `search`'s first item and presses SALE with the quantity typed on the keypad.
    static void trySale(HomeView& view, const QString& search, Qt::Key quantity)
    {
        auto* box = view.findChild<QLineEdit*>("searchBox");
        box->clear();
        QTest::keyClicks(box, search);
        QTRY_VERIFY_WITH_TIMEOUT(!view.results().isEmpty() && view.results().first().name == search, 5000);
        QVERIFY(QCoro::waitFor(view.selectAt(0, true)));
        QTRY_VERIFY_WITH_TIMEOUT(view.saleDialog(), 5000);
        auto* qty = view.saleDialog()->findChild<QLineEdit*>("qtyInput");
        QTest::keyClick(qty, quantity, Qt::KeypadModifier);
        QTest::mouseClick(view.saleDialog()->findChild<QPushButton*>("saleButton"), Qt::LeftButton);
    }

    std::unique_ptr<EndToEndFixture> m_fx;
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstLostLineAnswers)
#include "tst_lost_line_answers.moc"
