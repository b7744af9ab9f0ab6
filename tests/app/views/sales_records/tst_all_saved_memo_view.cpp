// The All Saved Memo page with a scripted backend: the list and its messages, Load More, the search, the preview
// with its blocks, the reprint (a stand-in print action, and the printing service's two routes) and deleting the
// copy on this computer.
#include "fake_sales_records_backend.h"
#include "memo_list_rows.h"
#include "recording_printer_system.h"
#include "test_env.h"

#include "common/sqlite_db.h"
#include "db/final_memo_db.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "printing/print_error.h"
#include "printing/print_ui.h"
#include "sales_records/memo_archive.h"
#include "services/corvanta_print_service.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/sales_records/all_saved_memo_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString kOwner = QStringLiteral("owner-1");

FinalMemo saved(const QString& memoId, const QString& memoDate, const QString& display = {})
{
    FinalMemo m;
    // The owner uid that every saved memo is written under; init gives the fake backend the same
    // owner, and the delete test looks up the downloaded memo with it.
    m.uid = kOwner;
    m.memoId = memoId;
    // An empty display falls back to memoId, so a row's title differs from its id only when a
    // third argument is passed, as "Counter 2" is below.
    m.displayMemoId = display.isEmpty() ? memoId : display;
    m.customerName = "Rahim";
    m.customerMobile = "01711000001";
    // The money is fixed for every memo: 25 total and payable, 20 paid, 5 due, which the preview's
    // summary rows check as "25.0", "20.0" and "5.0".
    m.totalPrice = 25;
    m.discount = 0;
    m.previousDue = 0;
    m.payable = 25;
    m.paid = 20;
    m.currentDue = 5;
    // Napa keeps qty as the integer 2 and Seclo as the real 2.0, with a 1.5 discount and a
    // green_tp, so one memo covers both quantity formats and both item rows with and without a
    // discount line.
    m.items = {
        QVariantMap { { "name", "Napa" }, { "qty", 2 }, { "up", 2.5 }, { "tp", 5.0 }, { "disc", 0 } },
        QVariantMap {
            { "name", "Seclo" }, { "qty", 2.0 }, { "up", 10.0 }, { "tp", 20.0 }, { "disc", 1.5 }, { "green_tp", 18.5 } }
    };
    m.memoDate = memoDate;
    return m;
}

// A print UI whose printer choice always comes back empty, counting each choice and preview asked
// for, so the print service's route with no saved printer can be checked without a real dialog.
class NoPrinterChosen : public PrintUi
{
public:
    QCoro::Task<std::optional<CorvantaPrinterDevice>> selectPrinter(QObject*) override
    {
        ++selections;
        // An empty optional is a dismissed choice; the test then expects no preview and no job.
        co_return std::nullopt;
    }
    void showPreview(QObject*, const ReceiptPreviewRequest&, Preferences&) override { ++previews; }
    int selections = 0;
    int previews = 0;
};

// The memo ids of the rows the view shows, in the order shown, read through shownMemoRows.
QStringList rowIds(QWidget* view)
{
    QStringList out;
    for (const ShownMemoRow& row : shownMemoRows(view))
        out << row.memo.memoId;
    return out;
}

QString labelText(QWidget* parent, const char* name)
{
    auto* l = parent->findChild<QLabel*>(name);
    // A missing label gives an empty string, so an absent widget fails a comparison instead of
    // dereferencing null.
    return l ? l->text() : QString();
}

} // namespace

class TstAllSavedMemoView : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The memo database is closed before the environment is replaced, so no handle from the
        // previous test stays open on the new one.
        FinalMemoDB::close();
        m_env = std::make_unique<TestEnv>();
        m_backend = std::make_shared<FakeSalesRecordsBackend>();
        m_backend->owner = kOwner;
        // Print records and the failure text start empty for each test; the print action in open
        // reads m_printError on every call.
        m_printed.clear();
        m_printError.clear();
    }
    void cleanup()
    {
        // The view goes first, while the print service and the database it may use still exist;
        // the print UI and printer system are reset to null so no later test inherits this one's
        // fakes.
        m_view.reset();
        CorvantaPrintService::setUi(nullptr);
        PrinterSystem::setCurrent(nullptr);
        FinalMemoDB::close();
        m_env.reset();
    }

    void emptyArchiveSaysSo()
    {
        open();
        QTRY_COMPARE(labelText(m_view.get(), "memoListMessage"), QString("No saved memo found"));
        QCOMPARE(labelText(m_view.get(), "previewPlaceholder"), QString("Select a memo to preview"));
    }

    void loadMoreBringsTheNextPageAndGoesAfterTheLast()
    {
        // Twelve memos dated 2 to 13 March with five-digit ids; i = 3 gives OWNER-00003 dated
        // 2026-03-04.
        for (int i = 1; i <= 12; ++i)
            FinalMemoDB::saveFinalMemo(saved(QString("OWNER-%1").arg(i, 5, 10, QLatin1Char('0')),
                                             QDate(2026, 3, 1).addDays(i).toString("yyyy-MM-dd")));
        open();
        // Only ten rows come in the first page, newest date first, so OWNER-00012 leads.
        QTRY_COMPARE(rowIds(m_view.get()).size(), 10);
        QCOMPARE(rowIds(m_view.get()).first(), QString("OWNER-00012"));
        auto* more = m_view->findChild<QPushButton*>("loadMoreButton");
        QVERIFY(more);
        QTest::mouseClick(more, Qt::LeftButton);
        QTRY_COMPARE(rowIds(m_view.get()).size(), 12);
        // Once all twelve are shown, the Load More button is no longer a child of the view.
        QVERIFY(!m_view->findChild<QPushButton*>("loadMoreButton"));
    }

    void oneCharacterAsksForTwoAndTappingShowsTheWholeList()
    {
        FinalMemoDB::saveFinalMemo(saved("OWNER-00001", "2026-03-01"));
        FinalMemoDB::saveFinalMemo(saved("OWNER-00002", "2026-03-02"));
        open();
        QTRY_COMPARE(rowIds(m_view.get()).size(), 2);
        auto* search = m_view->findChild<QLineEdit*>("memoSearchInput");
        // One character is under the two-character minimum: the list empties and shows the hint,
        // the preview goes back to its placeholder, and the clear button shows.
        QTest::keyClicks(search, "0");
        QTRY_COMPARE(labelText(m_view.get(), "memoListMessage"), QString("Type minimum 2 characters to search"));
        QVERIFY(rowIds(m_view.get()).isEmpty());
        QVERIFY(m_view->findChild<QLabel*>("previewPlaceholder"));
        QVERIFY(m_view->findChild<QToolButton*>("memoSearchClear")->isVisible());

        // A date typed as dd-MM-yyyy matches the stored yyyy-MM-dd date, and the single hit is
        // previewed without a tap.
        search->setText("01-03-2026");
        QTRY_COMPARE(rowIds(m_view.get()), QStringList({ "OWNER-00001" }));
        QTRY_COMPARE(labelText(m_view.get(), "previewMemoNumber"), QString("Cash Memo ID: OWNER-00001"));
        // "zz" has two characters, so it is searched and finds nothing, which gives a different
        // message from the hint above.
        search->setText("zz");
        QTRY_COMPARE(labelText(m_view.get(), "memoListMessage"), QString("No memo found"));

        // A tap shows the whole list again while the search text stays.
        search->setText("02-03");
        QTRY_COMPARE(rowIds(m_view.get()), QStringList({ "OWNER-00002" }));
        shownMemoRows(m_view.get()).first().tap();
        QTRY_COMPARE(rowIds(m_view.get()).size(), 2);
        QCOMPARE(search->text(), QString("02-03"));
    }

    void previewShowsTheBlocksAndMarksTheRowByItsMemoId()
    {
        FinalMemoDB::saveFinalMemo(saved("OWNER-00001", "2026-03-01"));
        // Shown under another number than its memo id.
        FinalMemoDB::saveFinalMemo(saved("OWNER-00002", "2026-03-02", "Counter 2"));
        // Items as another writer kept them: a whole quantity written as a real.
        FinalMemoDB::database().run(
            "UPDATE final_memo_history SET items_json = ? WHERE memo_id = 'OWNER-00002'",
            { R"([{"name":"Napa","qty":2,"up":2.5,"tp":5.0,"disc":0},)"
              R"({"name":"Seclo","qty":2.0,"up":10.0,"tp":20.0,"disc":1.5,"green_tp":18.5}])" });
        m_backend->texts.shopInfo = QString("Demo Pharmacy");
        m_backend->texts.condition = QString("No returns after 7 days.");
        open();
        QTRY_COMPARE(rowIds(m_view.get()).size(), 2);
        // OWNER-00002 is the newer memo, so it is first, and its title is its display id rather
        // than its memo id.
        const ShownMemoRow row = shownMemoRows(m_view.get()).first();
        QCOMPARE(row.memo.title, QString("Counter 2"));
        row.tap();
        QTRY_VERIFY(m_view->findChild<QWidget*>("memoPreview"));
        // Selection follows the memo id: only the tapped row is marked, although its title shows
        // "Counter 2".
        QTRY_VERIFY(shownMemoRows(m_view.get()).first().memo.selected);
        QVERIFY(!shownMemoRows(m_view.get()).last().memo.selected);

        QWidget* preview = m_view->findChild<QWidget*>("memoPreview");
        QCOMPARE(labelText(preview, "previewShopInfo"), QString("Demo Pharmacy"));
        QCOMPARE(labelText(preview, "previewMemoNumber"), QString("Cash Memo ID: Counter 2"));
        QVERIFY(labelText(preview, "previewDate").startsWith("Date & Time: "));
        QCOMPARE(labelText(preview, "previewCondition"), QString("No returns after 7 days."));
        const auto items = preview->findChildren<QWidget*>("previewItemRow");
        QCOMPARE(items.size(), 2);
        // Integers keep no decimals, whole reals keep one.
        QCOMPARE(labelText(items.at(0), "previewQty"), QString("2"));
        QCOMPARE(labelText(items.at(1), "previewQty"), QString("2.0"));
        QCOMPARE(labelText(items.at(0), "previewUp"), QString("2.5"));
        // Napa's disc is 0, so its row has no discount label at all; Seclo's 1.5 is shown with two
        // decimals.
        QVERIFY(!items.at(0)->findChild<QLabel*>("previewItemDiscount"));
        QCOMPARE(labelText(items.at(1), "previewItemDiscount"), QString("Discount: 1.50"));
        QCOMPARE(labelText(items.at(1), "previewGreenTp"), QString("18.50"));
        // Fixed measurements: 7 per character; widest "U.P"/"2.5"/"10.0" is "10.0", 28 + 10.
        QCOMPARE(items.at(0)->findChild<QLabel*>("previewUp")->width(), 38);
        QCOMPARE(preview->findChild<QLabel*>("previewHeadingUP")->width(), 38);
        // The quantity column's widest text is "QTY" or "2.0", three characters: 3 × 7 + 10 = 31.
        QCOMPARE(items.at(1)->findChild<QLabel*>("previewQty")->width(), 31);

        // Each summary row carries its caption in the "label" property and its amount in a child
        // label; the two are joined here to compare all rows at once.
        QStringList summary;
        for (QWidget* r : preview->findChildren<QWidget*>("summaryRow"))
            summary << r->property("label").toString() + " " + labelText(r, "summaryValue");
        QCOMPARE(summary, QStringList({ "Total Price: 25.0", "Payable: 25.0", "Paid: 20.0", "Due: 5.0" }));
    }

    void reprintHandsTheMemoToThePrintAction()
    {
        FinalMemoDB::saveFinalMemo(saved("OWNER-00002", "2026-03-02", "Counter 2"));
        open();
        QTRY_COMPARE(rowIds(m_view.get()).size(), 1);
        shownMemoRows(m_view.get()).first().tap();
        QTRY_VERIFY(m_view->findChild<QPushButton*>("previewPrintButton"));
        QTest::mouseClick(m_view->findChild<QPushButton*>("previewPrintButton"), Qt::LeftButton);
        QTRY_COMPARE(m_printed.size(), 1);
        // The print action gets the memo id, not the display id, and both items, recorded as
        // "memoId|itemCount".
        QCOMPARE(m_printed.first(), QString("OWNER-00002|2"));
    }

    // Sold Napa and Seclo with 5 left due; Seclo came back whole and the return settled the due. The preview and
    // the reprint show the memo as the server holds it after the return.
    void aMemoWithReturnsShowsAndReprintsAsItStands()
    {
        FinalMemo memo = saved("OWNER-00003", "2026-03-03");
        QVariantMap napa = memo.items.at(0).toMap();
        QVariantMap seclo = memo.items.at(1).toMap();
        // History ids on the items let the server's return row point at an item; "h2/r1" begins
        // with Seclo's "h2".
        napa.insert("history_id", "h1");
        seclo.insert("history_id", "h2");
        memo.items = { napa, seclo };
        FinalMemoDB::saveFinalMemo(memo);
        // The fake backend answers the return query for OWNER-00003 with one row that has 2
        // returned, 0 due and 5 paid.
        m_backend->returnRows.insert("OWNER-00003",
                                     QJsonArray { QJsonObject { { "id", 9 },
                                                                { "history_id", "h2/r1" },
                                                                { "aqn", 2 },
                                                                { "due", 0 },
                                                                { "sub_total", 5 },
                                                                { "disc", 0 },
                                                                { "payable", 5 },
                                                                { "paid", 5 } } });
        open();
        QTRY_COMPARE(rowIds(m_view.get()).size(), 1);
        shownMemoRows(m_view.get()).first().tap();
        const auto summary = [&] {
            QStringList rows;
            if (QWidget* preview = m_view->findChild<QWidget*>("memoPreview"))
                for (QWidget* r : preview->findChildren<QWidget*>("summaryRow"))
                    rows << r->property("label").toString() + " " + labelText(r, "summaryValue");
            return rows;
        };
        // QTRY because the return rows arrive after the tap; the memo as it stands totals 5.0,
        // Napa's tp, with 5.0 paid and no Due row, since its due is 0.
        QTRY_COMPARE(summary(), QStringList({ "Total Price: 5.0", "Payable: 5.0", "Paid: 5.0" }));
        QCOMPARE(m_view->findChild<QWidget*>("memoPreview")->findChildren<QWidget*>("previewItemRow").size(), 1);
        QTest::mouseClick(m_view->findChild<QPushButton*>("previewPrintButton"), Qt::LeftButton);
        // The reprint sends the one item left, not the two that were sold.
        QTRY_COMPARE(m_printed, QStringList { "OWNER-00003|1" });
    }

    void failingReprintShowsItsErrorAndThePageStaysUsable()
    {
        FinalMemoDB::saveFinalMemo(saved("OWNER-00001", "2026-03-01"));
        // With this set, the print action records the attempt and then throws PrintError with this
        // text.
        m_printError = "Printer is out of paper";
        open();
        QTRY_COMPARE(rowIds(m_view.get()).size(), 1);
        shownMemoRows(m_view.get()).first().tap();
        QTRY_VERIFY(m_view->findChild<QPushButton*>("previewPrintButton"));
        QTest::mouseClick(m_view->findChild<QPushButton*>("previewPrintButton"), Qt::LeftButton);
        QTRY_VERIFY(m_view->findChild<MessageDialog*>());
        QCOMPARE(m_view->findChild<MessageDialog*>()->message(), QString("Printer is out of paper"));
        // The failure also ends the printing state, so the button can be used again.
        QVERIFY(!m_view->isPrinting());
        QTest::mouseClick(m_view->findChild<MessageDialog*>()->findChild<QPushButton*>("dialogOkButton"),
                          Qt::LeftButton);
        m_printError.clear();
        QTest::mouseClick(m_view->findChild<QPushButton*>("previewPrintButton"), Qt::LeftButton);
        // Two entries because the failed attempt was recorded before it threw.
        QTRY_COMPARE(m_printed.size(), 2);
    }

    void printingServiceRoutesBySavedPrinter()
    {
        // paid is given as the string "20", and display_memo_id differs from memo_id so the job's
        // bytes can show which of the two is printed.
        const QVariantMap memo { { "memo_id", "OWNER-00042" }, { "display_memo_id", "Shown 42" },
                                 { "total_price", 25.0 },      { "paid", "20" },
                                 { "shop_info", "Demo" },      { "condition_text", "Thanks" } };
        const QList<QVariantMap> items { { { "name", "Napa" }, { "qty", 2 }, { "up", 2.5 }, { "tp", 5.0 } } };

        Preferences prefs(m_env->path() + "/print-prefs.json");
        // No printer saved: the printer choice is offered (and dismissed here), nothing printed.
        auto ui = std::make_shared<NoPrinterChosen>();
        CorvantaPrintService::setUi(ui);
        auto system = std::make_shared<RecordingPrinterSystem>();
        PrinterSystem::setCurrent(system);
        // QCoro::waitFor runs the coroutine to completion before the counters are read.
        QCoro::waitFor(CorvantaPrintService::printSavedMemo(nullptr, prefs, Clock::real(), memo, items));
        QCOMPARE(ui->selections, 1);
        QCOMPARE(ui->previews, 0);
        QVERIFY(system->jobs.isEmpty());

        // A saved printer: straight to it, numbered with memo_id.
        CorvantaPrintService::saveSelectedPrinter(prefs, { "Counter", "windows", "Counter" });
        QCoro::waitFor(CorvantaPrintService::printSavedMemo(nullptr, prefs, Clock::real(), memo, items));
        // The selection count stays at 1: with a printer saved, no choice is asked for again.
        QCOMPARE(ui->selections, 1);
        QCOMPARE(system->jobs.size(), 1);
        QCOMPARE(system->jobs.first().printer, QString("Counter"));
        QVERIFY(system->jobs.first().bytes.contains("OWNER-00042"));
        QVERIFY(!system->jobs.first().bytes.contains("Shown 42"));

        // A spooler failure reaches the caller.
        system->failing.insert("Counter", "Printer offline");
        QString error;
        // The call is wrapped in a coroutine lambda so that the PrintError it throws can be caught
        // inside the coroutine.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await CorvantaPrintService::printSavedMemo(nullptr, prefs, Clock::real(), memo, items);
            } catch (const PrintError& e) {
                error = e.message();
            }
        }());
        QVERIFY2(error.contains("Printer offline"), qPrintable(error));
    }

    void deleteRemovesTheLocalCopyAndTheServerBringsItBack()
    {
        const QString at = "2026-03-05T10:00:00";
        // The server holds one memo, S-1, dated 5 March, newer than the local OWNER-00001, so it
        // comes first; memoCalls records each full-memo download.
        m_backend->headers = QJsonArray { FakeSalesRecordsBackend::header("S-1", at) };
        m_backend->memos.insert("S-1", FakeSalesRecordsBackend::memo(at));
        FinalMemoDB::saveFinalMemo(saved("OWNER-00001", "2026-03-01"));
        open();
        QTRY_COMPARE(rowIds(m_view.get()), QStringList({ "S-1", "OWNER-00001" }));
        QCOMPARE(m_backend->memoCalls, QStringList({ "S-1" }));

        // The delete action is tapped on the row of S-1, the memo from the server.
        shownMemoRows(m_view.get()).first().tapDelete();
        QTRY_VERIFY(m_view->findChild<MessageDialog*>());
        auto* dialog = m_view->findChild<MessageDialog*>();
        QCOMPARE(dialog->title(), QString("Delete Memo"));
        QCOMPARE(dialog->message(), QString("Are you sure you want to delete this memo?"));
        QCOMPARE(dialog->findChild<QPushButton*>("dialogConfirmButton")->text(), QString("Yes"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
        QTRY_VERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QString("Memo deleted successfully"));
        // Downloaded again when its page came in.
        QTRY_COMPARE(rowIds(m_view.get()), QStringList({ "S-1", "OWNER-00001" }));
        QCOMPARE(m_backend->memoCalls, QStringList({ "S-1", "S-1" }));
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(kOwner, "S-1"));
    }

    void failedOpenShowsTheError()
    {
        m_backend->headers = QJsonArray { FakeSalesRecordsBackend::header("S-1", "2026-03-05T10:00:00") };
        // The download of S-1 fails with "timeout", so it is never stored and the list reports no
        // saved memo.
        m_backend->memoErrors.insert("S-1", "timeout");
        open();
        QTRY_COMPARE(labelText(m_view.get(), "memoListMessage"), QString("No saved memo found"));
        // The header is still in the archive's master list, so selecting it directly retries the
        // download and shows the failure in a snack bar.
        QCoro::waitFor(m_view->archive().selectMemo(m_view->archive().masterList().first()));
        QTRY_VERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QString("Failed to open memo: timeout"));
    }

private:
    void open()
    {
        m_view = std::make_unique<AllSavedMemoView>(
            m_backend,
            [this](QObject*, SavedMemo memo, QList<SavedMemoItem> items) -> QCoro::Task<> {
                m_printed << memo.memoId + "|" + QString::number(items.size());
                if (!m_printError.isEmpty())
                    throw PrintError(m_printError);
                co_return;
            },
            nullptr, [](const QString& t) { return int(t.size()) * 7; });
        m_view->resize(1000, 800);
        m_view->show();
        // The view is shown and exposed before any test reads its widgets, since widths and
        // visibility depend on it.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    std::unique_ptr<TestEnv> m_env;
    std::shared_ptr<FakeSalesRecordsBackend> m_backend;
    std::unique_ptr<AllSavedMemoView> m_view;
    // One "memoId|itemCount" entry per call of the print action.
    QStringList m_printed;
    // Non-empty makes the print action throw PrintError with this text.
    QString m_printError;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAllSavedMemoView)
#include "tst_all_saved_memo_view.moc"
