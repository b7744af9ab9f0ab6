/*
 * Widget tests for the barcode view, each running against a fresh client-backend fixture with a
 * signed-in user, a recording printer system and a fake print UI installed as process-wide
 * defaults. Each test seeds rows into the fixture server's all_client_data table, builds a
 * BarcodeView, waits for its load to finish and then drives it through named child widgets (cards,
 * buttons, the search field and the select-all box). Results are read back through the view's
 * accessors, label texts, the server's stored rows and call log, and the print jobs the recording
 * system captured. The private helpers locate widgets by object name and return placeholder text
 * instead of crashing when a widget is absent.
 */
#include "client_backend_fixture.h"
#include "recording_printer_system.h"

#include "printing/print_ui.h"
#include "services/corvanta_barcode_print_service.h"
#include "services/corvanta_print_service.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "views/items/barcode_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

class FakePrintUi : public PrintUi
{
public:
    std::optional<CorvantaPrinterDevice> choice;
    QCoro::Task<std::optional<CorvantaPrinterDevice>> selectPrinter(QObject*) override
    {
        std::optional<CorvantaPrinterDevice> answer = choice;
        co_return answer;
    }
    void showPreview(QObject*, const ReceiptPreviewRequest&, Preferences&) override { }
};

// Returns the items' ids in list order, so order-sensitive comparisons can be written as plain
// string lists.
QStringList ids(const QList<StockItem>& items)
{
    QStringList out;
    for (const StockItem& item : items)
        out << item.id;
    return out;
}

} // namespace

class TstBarcodeView : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test: a new fixture and a preferences file under its environment
    // directory, so no test sees another's rows, saved printer or sign-in.
    void init()
    {
        m_fx = std::make_unique<ClientBackendFixture>();
        m_prefs = std::make_unique<Preferences>(m_fx->env.path() + "/label-prefs.json");
        m_client = m_fx->client();
        m_uid = m_fx->signedIn(m_client);
        m_system = std::make_shared<RecordingPrinterSystem>();
        // The printer system and print UI are process-wide settings; cleanup sets both back to
        // null so a later test cannot print through this test's recorder.
        PrinterSystem::setCurrent(m_system);
        m_ui = std::make_shared<FakePrintUi>();
        CorvantaPrintService::setUi(m_ui);
    }
    void cleanup()
    {
        PrinterSystem::setCurrent(nullptr);
        CorvantaPrintService::setUi(nullptr);
        // Preferences go before the fixture because their file lives in the fixture's environment
        // directory.
        m_prefs.reset();
        m_fx.reset();
    }

    // mapRows trims the id (" x " becomes "x"), leaves stock empty when htl is missing, and gives
    // an empty price note for a null jfx. nameLine joins the trimmed ans, str and unt as "Napa
    // 500mg (pcs)", and falls back to "No Name" when there is no name.
    void mapsRowsAndNamesItems()
    {
        const QJsonArray rows {
            QJsonObject { { "item_id", "napa" },
                          { "htl", 12.5 },
                          { "jfx", QJsonValue() },
                          { "data", QJsonObject { { "ans", " Napa " }, { "str", "500mg" }, { "unt", "pcs" } } } },
            QJsonObject { { "item_id", " x " } }
        };
        const QList<StockItem> items = BarcodeView::mapRows(rows);
        QCOMPARE(items[0].id, QString("napa"));
        QCOMPARE(items[0].stock, std::optional<double>(12.5));
        QCOMPARE(items[0].priceNote, QString(""));
        QCOMPARE(items[1].id, QString("x"));
        QVERIFY(!items[1].stock);
        QCOMPARE(BarcodeView::nameLine(items[0]), QString("Napa 500mg (pcs)"));
        QCOMPARE(BarcodeView::nameLine(items[1]), QString("No Name"));
    }

    // With 12 items the first page holds item-11 down to item-02 (ten items, newest first by
    // updated_at) and the second holds item-01 and item-00. Changing page clears the picks and
    // their entries.
    void pagesOfTenNewestFirstAndAPageChangeDropsTheSelection()
    {
        seed(12);
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(ids(view.pageItems()).first(), QString("item-11"));
        QCOMPARE(view.pageItems().size(), 10);
        QVERIFY(view.hasNextPage());
        QVERIFY(button(view, "barcodePreviousButton")->isEnabled() == false);
        QVERIFY(button(view, "barcodeNextButton")->isEnabled());
        QCOMPARE(text(view, "barcodePageLabel"), QString("Page 1"));
        QCOMPARE(text(view, "barcodeItemCount"), QString("10 items"));

        // seed gives odd items a barcode: "20000000000" plus the index padded to two digits, so
        // item-11 carries "2000000000011".
        clickCard(view, "item-11"); // has a barcode already
        QTRY_COMPARE(view.selection().size(), 1);
        QCOMPARE(view.knownBarcode("item-11"), QString("2000000000011"));

        QTest::mouseClick(button(view, "barcodeNextButton"), Qt::LeftButton);
        QTRY_COMPARE(view.pageIndex(), 1);
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(ids(view.pageItems()), QStringList({ "item-01", "item-00" }));
        QVERIFY(view.selection().isEmpty());
        QVERIFY(!view.hasEntryFor("item-11"));
        // The second page is short (2 of 10), so the view reports no further page and Next is
        // disabled.
        QVERIFY(!button(view, "barcodeNextButton")->isEnabled());
        QCOMPARE(text(view, "barcodePageLabel"), QString("Page 2"));
    }

    void itemsOfOneTimeStampPageThroughOnce_data()
    {
        QTest::addColumn<QString>("search");
        QTest::newRow("newest first") << QString();
        QTest::newRow("search") << QString("bulk");
    }

    // All 25 rows share one updated_at, so the view's paging has to break ties the same way on
    // every request. Otherwise a row could repeat or be skipped across pages, which the
    // duplicate-free count of 25 catches.
    void itemsOfOneTimeStampPageThroughOnce()
    {
        QFETCH(QString, search);
        // A bulk import: 25 items changed at one instant, inserted in no particular id order.
        const QString stamp = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).toString(Qt::ISODate);
        for (int i = 0; i < 25; ++i) {
            // Because 7 and 25 share no factor, n = (i * 7) % 25 visits each of 0..24 exactly once
            // (0, 7, 14, 21, 3, ...), so every id is inserted once but out of order.
            const int n = (i * 7) % 25;
            m_fx->server->insertRow("all_client_data",
                                    { { "owner_uid", m_uid },
                                      { "item_id", QString("bulk-%1").arg(n, 2, 10, QChar('0')) },
                                      { "htl", n },
                                      { "data", QJsonObject { { "isr", QString("bulk%1").arg(n) } } },
                                      { "updated_at", stamp } });
        }
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        if (!search.isEmpty()) {
            QTest::keyClicks(view.findChild<QLineEdit*>("barcodeSearchField"), search);
            QTRY_VERIFY(!view.isLoading());
        }
        QStringList seen = ids(view.pageItems());
        // Follows Next until a page comes back short, no next page is offered, or the index stops
        // moving. The last case stops the loop instead of re-reading the same page forever.
        while (view.hasNextPage() && view.pageItems().size() == BarcodeView::pageSize) {
            const int page = view.pageIndex();
            QTest::mouseClick(button(view, "barcodeNextButton"), Qt::LeftButton);
            QTRY_VERIFY(!view.isLoading());
            if (view.pageIndex() == page)
                break;
            seen += ids(view.pageItems());
        }
        QCOMPARE(seen.size(), 25);
        seen.removeDuplicates();
        QCOMPARE(seen.size(), 25);
    }

    // Queries under three letters show a hint and send no request. The picked item stays picked
    // while the list is filtered.
    void searchNeedsThreeLettersAndKeepsTheSelection()
    {
        seed(12);
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "item-10");
        QTRY_COMPARE(view.selection().size(), 1);

        m_fx->server->clearCallLog();
        auto* search = view.findChild<QLineEdit*>("barcodeSearchField");
        // Two letters: no loading starts and the REST call count stays at zero, because the view
        // answers with the hint itself.
        QTest::keyClicks(search, "Pa");
        QVERIFY(!view.isLoading());
        QCOMPARE(text(view, "barcodeListMessage"), QString("Type minimum 3 character"));
        QVERIFY(view.pageItems().isEmpty());
        QCOMPARE(restCalls(), 0);

        QTest::keyClicks(search, "R");
        // The view keeps the query lowercased ("Pa" plus "R" gives "par"), and one REST request
        // serves it.
        QCOMPARE(view.query(), QString("par"));
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(restCalls(), 1);
        // Odd items have search keys starting "par", even ones "ace".
        QCOMPARE(view.pageItems().size(), 6);
        // seed gives odd indices the search key "para<i>", so of item-00..item-11 only the six odd
        // ones match.
        for (const StockItem& item : view.pageItems())
            QVERIFY2(item.id.right(2).toInt() % 2 == 1, qPrintable(item.id));
        QCOMPARE(view.selection().size(), 1);

        search->clear();
        QTest::keyClicks(search, "zzz");
        QTRY_COMPARE(text(view, "barcodeListMessage"), QString("No item found"));
    }

    // Ten items fill the first page exactly, so a next page is offered. Fetching it returns
    // nothing, and the list shows its empty message with the page bar hidden.
    void anEmptyNextPageShowsNoItemsAndReloadReturns()
    {
        seed(10);
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        QVERIFY(view.hasNextPage());
        QTest::mouseClick(button(view, "barcodeNextButton"), Qt::LeftButton);
        QTRY_COMPARE(text(view, "barcodeListMessage"), QString("No items found"));
        QCOMPARE(view.findChild<QStackedWidget*>("barcodeListStack")->currentIndex(), 2); // message, no page bar
        // Refresh goes back to the first page rather than reloading the empty one.
        QTest::mouseClick(view.findChild<QToolButton*>("barcodeRefreshButton"), Qt::LeftButton);
        QTRY_COMPARE(view.pageItems().size(), 10);
        QCOMPARE(view.pageIndex(), 0);
    }

    // Picking an item without a barcode calls ensure_item_barcode. While that runs, the card and
    // the selection show a generating state; afterwards the value stored by the server is what the
    // view and the selection hold.
    void pickingAnItemWithoutBarcodeAsksTheBackend()
    {
        seed(2);
        // The 300 ms delay keeps the request pending long enough to observe the generating state.
        m_fx->server->injectDelay("ensure_item_barcode", 300);
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "item-00"); // no barcode yet
        QTRY_VERIFY(view.isGenerating("item-00"));
        QVERIFY(view.findChild<QWidget*>("barcodeGenerating"));
        QCOMPARE(text(view, "barcodeSelectedLine"), QString("Generating barcode..."));
        QTRY_VERIFY(!view.isGenerating("item-00"));
        const QString stored = storedBarcode("item-00");
        QVERIFY(!stored.isEmpty());
        QCOMPARE(view.knownBarcode("item-00"), stored);
        QCOMPARE(view.selection().first().barcode, stored);
        QVERIFY(view.findChild<QLabel*>("barcodeDrawing"));
        QCOMPARE(text(view, "barcodeSelectedLine"), stored);
        // The item's card in the list shows the barcode it got, and keeps it after the item is unpicked.
        QTRY_COMPARE(cardText(view, "item-00", "barcodeItemCode"), stored);
        // A second click on the same card unpicks it.
        clickCard(view, "item-00");
        QTRY_VERIFY(view.selection().isEmpty());
        QCOMPARE(cardText(view, "item-00", "barcodeItemCode"), stored);
    }

    // A name of 300 characters, in words or unbroken and with a tab pasted in, stays on its card: the list never
    // scrolls sideways, the picked barcode stays beside the list, and the name shows no control character.
    void longNamesStayOnTheirCards_data()
    {
        // Both rows are cut to 300 characters. The "words" phrase is 40 characters with a tab,
        // repeated 8 times (320); the unbroken one is 36 characters, repeated 9 times (324).
        QTest::addColumn<QString>("name");
        QTest::newRow("words") << QString("Paracetamol\tExtended Release Suspension ").repeated(8).left(300);
        QTest::newRow("unbroken") << QString("ParacetamolExtendedReleaseSuspension").repeated(9).left(300);
    }
    void longNamesStayOnTheirCards()
    {
        QFETCH(QString, name);
        m_fx->server->insertRow(
            "all_client_data",
            { { "owner_uid", m_uid },
              { "item_id", "long" },
              { "htl", 1 },
              { "data",
                QJsonObject {
                    { "isr", "long" }, { "ans", name }, { "bbg", name }, { "barcode", "2000000000099" } } } });
        BarcodeView view(m_client, *m_prefs);
        // 762 is the same width as the "default window" row of pickedBarcodesFitThePage.
        view.resize(1000 - 238, 800);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "long");
        QTRY_VERIFY(view.findChild<QLabel*>("barcodeDrawing"));
        // Lets pending layout and resize events run before geometry and scroll ranges are read.
        QCoreApplication::processEvents();
        // A horizontal scroll bar maximum of 0 means the content is no wider than the scroll area.
        for (const char* scroll : { "barcodeItemList", "barcodeSelectionList" })
            QVERIFY2(view.findChild<QScrollArea*>(scroll)->horizontalScrollBar()->maximum() == 0, scroll);
        const auto onPage = [&view](const QWidget* w) { return QRect(w->mapTo(&view, QPoint()), w->size()); };
        for (const char* name : { "barcodeDrawing", "barcodePrintAllButton", "barcodeSelectedName" }) {
            auto* w = view.findChild<QWidget*>(name);
            QVERIFY2(w && w->isVisible() && view.rect().contains(onPage(w)), name);
        }
        // The list column keeps a width of 400 even with 300-character names.
        QCOMPARE(view.findChild<QWidget*>("barcodeListColumn")->width(), 400);
        for (const char* label : { "barcodeItemName", "barcodeSelectedName" }) {
            auto* w = view.findChild<WrapLabel*>(label);
            QVERIFY(w);
            // isCut means the label shortened its text. The lines it shows at its current width
            // must hold no tab character.
            QVERIFY(w->isCut());
            for (const QString& line : w->shownLines(w->width()))
                QVERIFY2(!line.contains(u'\t'), label);
        }
    }

    // The picked barcodes stand beside the list while both fit (as in the default window), else under it; either
    // way nothing scrolls sideways and the drawing and "Print All" are whole inside the page.
    void pickedBarcodesFitThePage_data()
    {
        // `stacked` is the expected layout: true when the selection panel must sit below the list
        // column rather than beside it.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("default window, navigation shown") << 762 << false;
        QTest::newRow("smallest window") << 420 << true;
    }
    void pickedBarcodesFitThePage()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        seed(2);
        BarcodeView view(m_client, *m_prefs);
        view.resize(width, 800);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "item-01"); // has its barcode
        QTRY_VERIFY(view.findChild<QLabel*>("barcodeDrawing"));
        QCoreApplication::processEvents();
        // Confirms the window manager kept the requested width, so the layout tested is the one
        // the row names.
        QCOMPARE(view.width(), width);

        const auto onPage = [&view](const QWidget* w) { return QRect(w->mapTo(&view, QPoint()), w->size()); };
        for (const char* name : { "barcodeItemList", "barcodeSelectionList" })
            QVERIFY2(view.findChild<QScrollArea*>(name)->horizontalScrollBar()->maximum() == 0, name);
        for (const char* name : { "barcodeDrawing", "barcodePrintAllButton", "barcodeNextButton" }) {
            auto* w = view.findChild<QWidget*>(name);
            QVERIFY2(w && w->isVisible() && view.rect().contains(onPage(w)), name);
        }
        const QRect list = onPage(view.findChild<QWidget*>("barcodeListColumn"));
        const QRect picked = onPage(view.findChild<QWidget*>("barcodeSelectionPanel"));
        QVERIFY(!list.intersects(picked));
        // The panel counts as stacked only when its top lies below the list column's bottom edge.
        // Beside the list it starts level with it.
        QCOMPARE(picked.top() > list.bottom(), stacked);
    }

    // A backend error on barcode creation is kept per item: errorOf returns the message, the card
    // shows it and generating ends.
    void aFailedBarcodeRequestShowsOnTheCard()
    {
        seed(2);
        m_fx->server->injectError("ensure_item_barcode", "boom");
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "item-00");
        QTRY_COMPARE(view.errorOf("item-00").value_or(QString()), QString("Failed to create barcode"));
        QCOMPARE(text(view, "barcodeError"), QString("Failed to create barcode"));
        QVERIFY(!view.isGenerating("item-00"));
    }

    // Select-all picks the whole page in page order (newest first). item-00 and item-02 have no
    // barcode, so they get one generated; a second click drops every pick and its entry.
    void pickAllPicksThePageAndAgainForgetsIt()
    {
        seed(4);
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        auto* all = view.findChild<QCheckBox*>("barcodeSelectAll");
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(ids(view.selection()), QStringList({ "item-03", "item-02", "item-01", "item-00" }));
        QTRY_VERIFY(!view.isGenerating("item-02") && !view.isGenerating("item-00"));
        QCOMPARE(view.knownBarcode("item-00"), storedBarcode("item-00"));
        QCOMPARE(view.knownBarcode("item-03"), QString("2000000000003"));
        // The box is re-read because the view may rebuild it after the generations finish.
        QTRY_VERIFY(view.findChild<QCheckBox*>("barcodeSelectAll")->isChecked());
        QTest::mouseClick(view.findChild<QCheckBox*>("barcodeSelectAll"), Qt::LeftButton);
        QVERIFY(view.selection().isEmpty());
        QVERIFY(!view.hasEntryFor("item-00"));
        QVERIFY(!view.hasEntryFor("item-03"));
        QCOMPARE(text(view, "barcodeSelectionEmpty"), QString("Select item(s) to view barcode"));
    }

    // One printer is saved and barcode creation is made to fail, so of the two picks only item-01
    // has a code to print.
    void printAllPrintsWhatHasABarcode()
    {
        seed(2);
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "Label", "windows", "Label" });
        m_fx->server->injectError("ensure_item_barcode", "boom");
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "item-01"); // has a barcode
        clickCard(view, "item-00"); // has none, and the backend fails to make one
        QTRY_COMPARE(view.errorOf("item-00").value_or(QString()), QString("Failed to create barcode"));
        QCOMPARE(text(view, "barcodeSelectedCount"), QString("2 Selected"));
        QSignalSpy settled(&view, &BarcodeView::printSettled);
        QTest::mouseClick(button(view, "barcodePrintAllButton"), Qt::LeftButton);
        // printSettled fires once per Print All run, whether it printed or was refused.
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(SnackBar::shown(&view)->text(), QString("1 barcode(s) printed successfully."));
        // After a print run the failed item's message changes from the creation error to "Barcode
        // generation failed".
        QCOMPARE(view.errorOf("item-00").value_or(QString()), QString("Barcode generation failed"));
        QCOMPARE(m_system->jobs.size(), 1);
        // The single job holds exactly the bytes that buildLabels produces for item-01's code at a
        // width of 58, the millimetre size that the refusal message in
        // labelsThatWouldNotScanAreRefused names.
        QCOMPARE(m_system->jobs[0].bytes, CorvantaBarcodePrintService::buildLabels({ "2000000000001" }, 58));
        // The run keeps the selection, so the same labels can go again.
        QCOMPARE(view.selection().size(), 2);
        QVERIFY(button(view, "barcodePrintAllButton")->isEnabled());
    }

    // No printer saved in preferences and the fake UI's choice left empty, so preparing the print
    // fails and nothing reaches the recorder.
    void printAllWithoutPrinterSaysSo()
    {
        seed(2);
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "item-01");
        QTRY_COMPARE(view.selection().size(), 1);
        QSignalSpy settled(&view, &BarcodeView::printSettled);
        QTest::mouseClick(button(view, "barcodePrintAllButton"), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(SnackBar::shown(&view)->text(), QString("Could not prepare barcode print: No printer selected."));
        QVERIFY(m_system->jobs.isEmpty());
    }

    // A code too long to scan on the paper is refused with what fits, before anything prints; a code
    // Code 128 can't hold says so on its card.
    void labelsThatWouldNotScanAreRefused()
    {
        // Inserts one row carrying a fixed barcode; search key and name both equal the id.
        const auto insert = [this](const QString& id, const QString& barcode) {
            m_fx->server->insertRow("all_client_data",
                                    { { "owner_uid", m_uid },
                                      { "item_id", id },
                                      { "htl", 1 },
                                      { "data", QJsonObject { { "isr", id }, { "ans", id }, { "barcode", barcode } } },
                                      { "updated_at", "2026-01-01T08:00:00Z" } });
        };
        // 21 characters, over the 14-character limit the refusal message gives for a 58 mm label.
        insert("long-item", "ABCDEFGHIJKLMNOPQRSTU");
        // A value that, per the check below, Code 128 cannot encode; it is refused on the card,
        // not at print time.
        insert("bangla-item", QString::fromUtf8("\u09A8\u09BE\u09AA\u09BE"));
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "Label", "windows", "Label" });
        BarcodeView view(m_client, *m_prefs);
        show(view);
        QTRY_VERIFY(!view.isLoading());
        clickCard(view, "long-item");
        QTRY_COMPARE(view.selection().size(), 1);
        QSignalSpy settled(&view, &BarcodeView::printSettled);
        QTest::mouseClick(button(view, "barcodePrintAllButton"), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 1);
        // The refusal reports the offending code and the capacity, and no job is recorded.
        QCOMPARE(SnackBar::shown(&view)->text(),
                 QString("Could not prepare barcode print: Barcode ABCDEFGHIJKLMNOPQRSTU is too long to scan on a 58 "
                         "mm label: it can hold at most 14 characters, or 28 digits"));
        QVERIFY(m_system->jobs.isEmpty());

        clickCard(view, "bangla-item");
        QTRY_COMPARE(text(view, "barcodeUnavailable"),
                     QString("Barcode value can only hold Latin letters, digits and symbols"));
    }

    // After sign-out the view reports the missing user and makes no all_client_data request. The
    // view is never shown, so this holds without a paint.
    void withoutASignedInUserNothingIsAsked()
    {
        awaitOk(m_client->auth().signOut());
        m_fx->server->clearCallLog();
        BarcodeView view(m_client, *m_prefs);
        QTRY_COMPARE(text(view, "barcodeListMessage"), QString("User not found"));
        QCOMPARE(restCalls(), 0);
    }

private:
    // Items item-00 .. item-NN, the higher the newer; odd ones carry a barcode and search key "par..".
    void seed(int count)
    {
        // Item i gets updated_at i minutes after a fixed start, so the highest index is the
        // newest. htl is i, odd items get "para<i>" and a barcode, even ones "ace<i>".
        for (int i = 0; i < count; ++i) {
            const QString id = QString("item-%1").arg(i, 2, 10, QChar('0'));
            QJsonObject data { { "isr", QString(i % 2 ? "para%1" : "ace%1").arg(i) },
                               { "ans", id },
                               { "bbg", "ACME" } };
            if (i % 2)
                data.insert("barcode", QString("20000000000%1").arg(i, 2, 10, QChar('0')));
            m_fx->server->insertRow(
                "all_client_data",
                { { "owner_uid", m_uid },
                  { "item_id", id },
                  { "htl", i },
                  { "data", data },
                  { "updated_at",
                    QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate) } });
        }
    }
    // Reads the barcode stored in the server row for the id. It calls first() unchecked, so the
    // row has to exist.
    QString storedBarcode(const QString& id)
    {
        return m_fx->server->rows("all_client_data", { { "owner_uid", m_uid }, { "item_id", id } })
            .first()
            .toObject()
            .value("data")
            .toObject()
            .value("barcode")
            .toString();
    }
    // Counts REST requests to all_client_data since the call log was last cleared, which is how
    // the tests check whether a query went to the backend.
    int restCalls()
    {
        int n = 0;
        for (const auto& r : m_fx->server->callLog())
            if (r.kind == "rest" && r.name == "all_client_data")
                ++n;
        return n;
    }
    // 1100 by 800 gives room for the list and the selection panel side by side.
    static void show(BarcodeView& view)
    {
        view.resize(1100, 800);
        view.show();
    }
    static QPushButton* button(BarcodeView& view, const char* name) { return view.findChild<QPushButton*>(name); }
    static QString text(BarcodeView& view, const char* name)
    {
        auto* label = view.findChild<QLabel*>(name);
        return label ? label->text() : QString("<none>");
    }
    static QString cardText(BarcodeView& view, const QString& id, const char* name)
    {
        for (QWidget* card : view.findChildren<QWidget*>("barcodeItemCard")) {
            if (card->property("itemId").toString() == id) {
                auto* label = card->findChild<QLabel*>(name);
                return label ? label->text() : QString("<none>");
            }
        }
        return QString("<no card>");
    }
    // Clicks the first card whose itemId property matches.
    static void clickCard(BarcodeView& view, const QString& id)
    {
        for (QWidget* card : view.findChildren<QWidget*>("barcodeItemCard")) {
            if (card->property("itemId").toString() == id) {
                QTest::mouseClick(card, Qt::LeftButton);
                return;
            }
        }
        // QFAIL records the failure and returns from this helper only; the calling test carries
        // on.
        QFAIL(qPrintable("no card for " + id));
    }

    // All members are rebuilt in init and released in cleanup, once per test.
    std::unique_ptr<ClientBackendFixture> m_fx;
    std::unique_ptr<Preferences> m_prefs;
    SupabaseClient* m_client = nullptr;
    QString m_uid;
    std::shared_ptr<RecordingPrinterSystem> m_system;
    std::shared_ptr<FakePrintUi> m_ui;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstBarcodeView)
#include "tst_barcode_view.moc"
