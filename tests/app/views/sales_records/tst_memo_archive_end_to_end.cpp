// The saved memo archive on the demo shop, against the in-process local backend: the shop's past sales are on
// the server only, so "All Saved Memo" downloads each page of them into final_memo.db as it comes into view. A
// memo opens into the preview, "Print" sends it to a saved network printer (a local TCP server standing in for
// it), and deleting the local copy of a server memo brings it back on the reload. CTest runs it offscreen and,
// where xvfb-run exists, on a real X display; scripts/e2e-memo-archive.sh does the latter and keeps screenshots.
#include "client_backend_fixture.h"
#include "db/final_memo_db.h"
#include "memo_list_rows.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "sales_records/memo_archive.h"
#include "sales_records/sales_records_backend.h"
#include "services/corvanta_print_service.h"
#include "stand_in_tcp_printer.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/sales_records/all_saved_memo_view.h"
#include "views/widgets/memo_list_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

class TstMemoArchiveEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        FinalMemoDB::close();
        m_fx = std::make_unique<ClientBackendFixture>(ClientBackendFixture::Start::LivedInDemoShop);
        QVERIFY(m_fx->started);
        m_client = m_fx->signInDemoShop();
    }
    void cleanup()
    {
        FinalMemoDB::close();
        m_fx.reset();
    }

    void browsePreviewPrintAndDelete()
    {
        const QString uid = m_fx->demoShop.uid;
        QVERIFY(FinalMemoDB::getAllFinalMemos(uid).isEmpty());
        const int serverMemos
            = m_fx->server->rows("total_other_record", { { "owner_uid", uid }, { "chart", "memo_count" } })
                  .first()
                  .toObject()
                  .value("cnta")
                  .toInt();
        QVERIFY(serverMemos > 20);

        Preferences prefs(m_fx->env.path() + "/print-prefs.json");
        AllSavedMemoView view(std::make_shared<SupabaseSalesRecordsBackend>(m_client),
                              MemoListParts::programPrint(prefs, Clock::real()));
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(rows(view).size(), 10, 10000);
        QCOMPARE(FinalMemoDB::getAllFinalMemos(uid).size(), 10);
        QVERIFY(view.findChild<QPushButton*>("loadMoreButton"));
        saveScreenshot(view, "list");

        QTest::mouseClick(view.findChild<QPushButton*>("loadMoreButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(rows(view).size(), 20, 10000);
        QCOMPARE(FinalMemoDB::getAllFinalMemos(uid).size(), 20);
        // Newest first: the first row is the last memo the shop sold.
        const QString newest = rows(view).first().memo.memoId;
        const auto stored = FinalMemoDB::getFinalMemoByMemoId(uid, newest);
        QVERIFY(stored);
        QVERIFY(!stored->value("memo_date").toString().isEmpty());

        // Open a memo into the preview.
        rows(view).at(1).tap();
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QWidget*>("memoPreview"), 5000);
        const QString opened = rows(view).at(1).memo.memoId;
        QTRY_COMPARE(text(view, "previewMemoNumber"), "Cash Memo ID: " + opened);
        QTRY_VERIFY(text(view, "previewShopInfo").startsWith("Corvanta Demo Pharmacy"));
        QVERIFY(!view.findChildren<QWidget*>("previewItemRow").isEmpty());
        saveScreenshot(view, "preview");

        // Print to a stand-in network printer.
        StandInTcpPrinter printer;
        QVERIFY(printer.isListening());
        CorvantaPrintService::saveSelectedPrinter(prefs, { "Counter Printer", "wifi", printer.address() });
        QTest::mouseClick(view.findChild<QPushButton*>("previewPrintButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(printer.closed, 10000);
        QVERIFY2(printer.printed.contains(opened.toUtf8()), printer.printed.constData());
        QTRY_VERIFY(!view.isPrinting());
        QVERIFY(!view.findChild<MessageDialog*>());

        // Delete the local copy of a server memo: the reload lists it again and downloads it again.
        const int callsBefore = byIdCalls(opened);
        rows(view).at(1).tapDelete();
        QTRY_VERIFY(view.findChild<MessageDialog*>());
        QTest::mouseClick(view.findChild<MessageDialog*>()->findChild<QPushButton*>("dialogConfirmButton"),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::shown(&view), 10000);
        QCOMPARE(SnackBar::shown(&view)->text(), QString("Memo deleted successfully"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(view).size(), 10, 10000);
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(uid, opened));
        QCOMPARE(byIdCalls(opened), callsBefore + 1);
        QVERIFY(view.archive().masterList().size() == serverMemos);

        rows(view).first().tap();
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QWidget*>("memoPreview"), 5000);
        view.resize(420, 800);
        saveScreenshot(view, "narrow");
    }

    /// A server that answers 500 (a damaged data file) leaves the list with the failure in its place, not with "No
    /// saved memo found", even where this computer holds memos of its own; the refresh button loads it again.
    void aServerFailureIsShownInPlaceOfTheList()
    {
        const QString uid = m_fx->demoShop.uid;
        FinalMemo own;
        own.uid = uid;
        own.memoId = own.displayMemoId = "OWNER-90001";
        own.items = { QVariantMap { { "name", "Napa" }, { "qty", 1 }, { "up", 2.5 }, { "tp", 2.5 } } };
        own.memoDate = QDate::currentDate().toString("yyyy-MM-dd");
        QVERIFY(FinalMemoDB::saveFinalMemo(own) > 0);
        m_fx->server->injectError("get_sell_history_memos", "database disk image is malformed", 500);

        Preferences prefs(m_fx->env.path() + "/print-prefs.json");
        AllSavedMemoView view(std::make_shared<SupabaseSalesRecordsBackend>(m_client),
                              MemoListParts::programPrint(prefs, Clock::real()));
        view.resize(1000, 800);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.archive().isLoading() && !view.archive().loadFailure().isEmpty(), 10000);
        QTRY_VERIFY(view.findChild<QLabel*>("memoListError"));
        const QString failure = text(view, "memoListError");
        QVERIFY2(failure.startsWith("Failed to load saved memos: "), qPrintable(failure));
        QVERIFY2(failure.contains("database disk image is malformed"), qPrintable(failure));
        QVERIFY(view.findChild<QLabel*>("memoListError")->isVisible());
        QVERIFY(!view.findChild<QLabel*>("memoListMessage"));
        QVERIFY(rows(view).isEmpty());

        m_fx->server->clearInjections();
        auto* refresh = view.findChild<QPushButton*>("memoRefreshButton");
        QVERIFY(refresh->isEnabled());
        QTest::mouseClick(refresh, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(rows(view).size(), 10, 10000);
        QVERIFY(view.archive().loadFailure().isEmpty());
        QVERIFY(!view.findChild<QLabel*>("memoListError"));
    }

private:
    static QList<ShownMemoRow> rows(QWidget& view) { return shownMemoRows(&view); }

    static QString text(QWidget& view, const char* name)
    {
        auto* l = view.findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }

    int byIdCalls(const QString& memoId) const
    {
        int n = 0;
        for (const auto& call : m_fx->server->callLog())
            if (call.name == "get_sell_history_memo_by_id"
                && call.args.toObject().value("p_memo_id").toString() == memoId)
                ++n;
        return n;
    }

    static void saveScreenshot(QWidget& view, const QString& stage)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_MEMO_ARCHIVE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        // Rows built by the last change are shown by the event loop's next pass.
        QTest::qWait(100);
        QVERIFY(view.grab().save(folder + "/memo-archive-" + stage + ".png"));
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    SupabaseClient* m_client = nullptr;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstMemoArchiveEndToEnd)
#include "tst_memo_archive_end_to_end.moc"
