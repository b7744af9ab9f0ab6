/*
 * Tests the printer selection dialog, the receipt print preview and the print service's receipt
 * flows. A recording printer system is installed as the current one, so tests can read the
 * enumerations and jobs it records. init installs it together with the widget-based print UI
 * before each test, and cleanup removes both, so each test sees only the printers and failures it
 * sets itself. Tests build requests with request, read labels by object name with text, and find
 * the selection dialog among top-level widgets with openSelection, since the service opens it
 * without returning it. Coroutine flows run as tasks and are driven by QTRY waits.
 */
#include "mock_clock.h"
#include "recording_printer_system.h"
#include "test_env.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "services/corvanta_print_service.h"
#include "views/widgets/printing/print_preview_dialog.h"
#include "views/widgets/printing/printer_selection_dialog.h"
#include "views/widgets/printing/widget_print_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Two lines totalling 73, with 70 paid, so payable is 73 and due is 3. Paper size, printer type
// and address vary per test.
ReceiptPreviewRequest request(int paperSize, const QString& type = "usb", const QString& address = "POS-58")
{
    ReceiptPreviewRequest r;
    r.content.shopInfo = "Corvanta Pharmacy\nDhaka";
    r.content.memoId = "ADMIN-00007";
    r.content.lines = { { { "name", "Napa" }, { "qty", 2 }, { "up", 1.5 }, { "tp", 3.0 } },
                        { { "name", "Seclo 20" }, { "qty", 10 }, { "up", 7.0 }, { "tp", 70.0 } } };
    r.content.totalPrice = 73;
    r.content.paid = 70;
    r.payable = 73;
    r.due = 3;
    r.paperSize = paperSize;
    r.printerType = type;
    r.printerAddress = address;
    return r;
}

// Returns a "<missing name>" marker when no label has that object name, so a failed compare shows
// which label was absent instead of dereferencing null.
QString text(QWidget* root, const char* name)
{
    auto* l = root->findChild<QLabel*>(name);
    return l ? l->text() : QString("<missing %1>").arg(name);
}

// Returns the first visible selection dialog among top-level windows, or null when none is open;
// tests poll it with QTRY while the dialog is still opening or closing.
PrinterSelectionDialog* openSelection()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<PrinterSelectionDialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

class TestPrintDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_prefs = std::make_unique<Preferences>(m_env->path() + "/prefs.json");
        m_system = std::make_shared<RecordingPrinterSystem>();
        PrinterSystem::setCurrent(m_system);
        WidgetPrintUi::install(Clock::real());
    }
    void cleanup()
    {
        // Both are reset so no dialog or service call in the next test reaches this test's
        // recording system or UI.
        PrinterSystem::setCurrent(nullptr);
        CorvantaPrintService::setUi(nullptr);
    }

    void selectionListsPrintersAfterChecking()
    {
        m_system->printers = { { "POS-80 Counter", "usb" }, { "Shop BT", "bluetooth" } };
        PrinterSelectionDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Select Printer"));
        QCOMPARE(text(&dialog, "printerScanStatus"), QString("Checking printers..."));
        // Enumeration starts on show, not on construction: no scans before, exactly one once
        // scanning ends.
        QCOMPARE(m_system->enumerations, 0);
        dialog.show();
        QTRY_VERIFY(!dialog.isScanning());
        QCOMPARE(m_system->enumerations, 1);
        QCOMPARE(text(&dialog, "printerScanStatus"), QString("2 printer(s) found"));
        auto* list = dialog.findChild<QListWidget*>("printerList");
        QCOMPARE(list->count(), 2);
        QCOMPARE(text(list->itemWidget(list->item(1)), "printerRowType"), QString("Bluetooth Printer"));
        QCOMPARE(text(list->itemWidget(list->item(0)), "printerRowType"), QString("USB"));
        // A click on a row accepts the dialog at once. For a USB printer the selected device uses
        // the printer name as its address.
        emit list->itemClicked(list->item(0));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(*dialog.selectedPrinter(), CorvantaPrinterDevice("POS-80 Counter", "usb", "POS-80 Counter"));
    }

    void selectionWithNoPrinters()
    {
        // No printers are set, so the scan finds none; the empty label shows and the list stays
        // hidden.
        PrinterSelectionDialog dialog;
        dialog.show();
        QTRY_VERIFY(!dialog.isScanning());
        QCOMPARE(text(&dialog, "printerScanStatus"), QString("No printer found"));
        QVERIFY(dialog.findChild<QLabel*>("noPrinterLabel")->isVisible());
        QVERIFY(!dialog.findChild<QListWidget*>("printerList")->isVisible());
    }

    void previewLayoutFollowsPaperSize_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("font");
        QTest::addColumn<double>("extra");
        // Per paper size: the preview panel's width, the font pixel size, and the padding added to
        // each column's width.
        QTest::newRow("58") << 58 << 300 << 10 << 6.0;
        QTest::newRow("80") << 80 << 380 << 13 << 10.0;
    }
    void previewLayoutFollowsPaperSize()
    {
        QFETCH(int, paper);
        QFETCH(int, width);
        QFETCH(int, font);
        QFETCH(double, extra);
        PrintPreviewDialog dialog(nullptr, request(paper), *m_prefs, Clock::real());
        QCOMPARE(dialog.windowTitle(), QString("Print Preview"));
        QCOMPARE(dialog.findChild<QWidget*>("previewPanel")->width(), width);
        QCOMPARE(PrintPreviewDialog::fontSizeFor(paper), font);
        QFont f;
        f.setPixelSize(font);
        const QFontMetricsF m(f);
        const auto w = PrintPreviewDialog::calculatePreviewColumnWidths(request(paper).content.lines, paper, font);
        // A column is as wide as its header or its widest cell, whichever is wider, plus the
        // padding; for T.P the widest cell is "70.00" from the second line.
        QCOMPARE(w.tp, std::max(m.horizontalAdvance("T.P"), m.horizontalAdvance("70.00")) + extra);
        QCOMPARE(w.qty, std::max(m.horizontalAdvance("Qty"), m.horizontalAdvance("10")) + extra);
    }

    void previewShowsReceiptAndPrinterState()
    {
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "POS-58", "usb", "POS-58" });
        const MockClock clock(QDateTime(QDate(2026, 3, 5), QTime(21, 7)));
        PrintPreviewDialog dialog(nullptr, request(58), *m_prefs, clock);
        QCOMPARE(text(&dialog, "previewMemoId"), QString("Cash Memo ID: ADMIN-00007"));
        // The mock clock's time is shown as day-month-year and 24-hour time, with two spaces
        // between them.
        QCOMPARE(text(&dialog, "previewDateTime"), QString("Date & Time: 05-03-2026  21:07"));
        // The two lines of the shop info give two separate labels.
        QCOMPARE(dialog.findChildren<QLabel*>("previewShopLine").size(), 2);
        QCOMPARE(text(dialog.findChild<QWidget*>("previewFigure_PayableTk"), "figure"), QString("73.00"));
        QCOMPARE(text(dialog.findChild<QWidget*>("previewFigure_DueTk"), "figure"), QString("3.00"));
        // With no customer name in the request, no name label is created at all.
        QVERIFY(!dialog.findChild<QLabel*>("previewCustomerName"));
        QCOMPARE(text(&dialog, "printerNameLabel"), QString("POS-58"));
        QCOMPARE(text(&dialog, "printerTypeLabel"), QString("Type: USB Printer"));
        QCOMPARE(dialog.findChild<QPushButton*>("printerButton")->text(), QString("Change Printer Device"));
        // The printer check is asynchronous; the label must end in " Connected" and must not be
        // the "Not" form.
        QTRY_VERIFY(text(&dialog, "printerStatusLabel").endsWith(" Connected")
                    && !text(&dialog, "printerStatusLabel").contains("Not"));
    }

    /// The preview shows every text as the printer gets it: control characters left out, the shop text's lines kept.
    void previewShowsTextsAsPrinted()
    {
        ReceiptPreviewRequest r = request(58);
        // The escape and zero-width characters are dropped, the tab becomes a space and "\r\n"
        // splits lines, giving "Corvanta Pharmacy" and "Dhaka 1209".
        r.content.shopInfo = QString::fromUtf8("Corvanta\x1b Pharmacy\r\nDha\u200bka\t1209");
        // A newline in an item name turns into a space, giving "Napa 500", while the condition
        // text below keeps its newline.
        r.content.lines[0]["name"] = QString::fromUtf8("Na\x1dpa\n500");
        r.content.customerName = QString::fromUtf8("Rahim\x07 Uddin");
        r.content.conditionText = QString::fromUtf8("No\x7f return\nafter\x1b 7 days");
        PrintPreviewDialog dialog(nullptr, r, *m_prefs, Clock::real());
        QStringList shopLines;
        for (const QLabel* l : dialog.findChildren<QLabel*>("previewShopLine"))
            shopLines << l->text();
        QCOMPARE(shopLines, QStringList({ "Corvanta Pharmacy", "Dhaka 1209" }));
        QCOMPARE(dialog.findChildren<QLabel*>("previewItemName").value(0)->text(), QString("Napa 500"));
        QCOMPARE(text(&dialog, "previewCustomerName"), QString("Name: Rahim Uddin"));
        QCOMPARE(text(&dialog, "previewCondition"), QString("No return\nafter 7 days"));
    }

    void previewWithoutPrinterSaysSo()
    {
        PrintPreviewDialog dialog(nullptr, request(58), *m_prefs, Clock::real());
        // With no saved printer, the preview says so and the button offers to select one instead
        // of changing it.
        QCOMPARE(text(&dialog, "printerNotSelectedLabel"), QString("Printer: Not Selected"));
        QCOMPARE(dialog.findChild<QPushButton*>("printerButton")->text(), QString("Select Printer Device"));
    }

    void paperChoiceIsSavedAndPrintsOnThatProfile()
    {
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "POS-58", "usb", "POS-58" });
        auto* dialog = new PrintPreviewDialog(nullptr, request(58), *m_prefs, Clock::real());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QSignalSpy printed(dialog, &PrintPreviewDialog::printFinished);
        auto* combo = dialog->findChild<QComboBox*>("paperSizeCombo");
        QCOMPARE(combo->currentText(), QString("58 mm"));
        // setCurrentIndex alone does not emit activated, so the test emits it to stand for a
        // user's pick; the choice is saved as soon as it is made.
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        QCOMPARE(CorvantaPrintService::loadPaperSize(*m_prefs), 80);
        QTest::mouseClick(dialog->findChild<QPushButton*>("printButton"), Qt::LeftButton);
        QTRY_COMPARE(printed.size(), 1);
        QCOMPARE(printed[0][0].toBool(), true);
        QCOMPARE(m_system->jobs.size(), 1);
        QCOMPARE(m_system->jobs[0].printer, QString("POS-58"));
        // A run of 48 dashes in the job shows the print used the 80 mm layout, even though the
        // request was built for 58.
        QVERIFY(m_system->jobs[0].bytes.contains(QByteArray(48, '-')));
        QCOMPARE(CorvantaPrintService::loadPaperSize(*m_prefs), 80);
    }

    void changedPrinterIsSavedAndReceivesThePrint()
    {
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "POS-58", "usb", "POS-58" });
        // The only printer found is of type "windows", whose address is its name, as the
        // printerAddress check confirms.
        m_system->printers = { { "Back Office", "windows" } };
        auto* dialog = new PrintPreviewDialog(nullptr, request(58, "usb", "POS-58"), *m_prefs, Clock::real());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QSignalSpy printed(dialog, &PrintPreviewDialog::printFinished);
        QTest::mouseClick(dialog->findChild<QPushButton*>("printerButton"), Qt::LeftButton);
        QTRY_VERIFY(openSelection() && !openSelection()->isScanning());
        auto* list = openSelection()->findChild<QListWidget*>("printerList");
        emit list->itemClicked(list->item(0));
        // Picking a printer from the preview saves it, updates the labels and redirects the next
        // print to it.
        QTRY_COMPARE(text(dialog, "snackBar"), QString("Printer Selected: Back Office"));
        QCOMPARE(text(dialog, "printerNameLabel"), QString("Back Office"));
        QCOMPARE(CorvantaPrintService::loadSelectedPrinter(*m_prefs)->name, QString("Back Office"));
        QCOMPARE(dialog->printerAddress(), QString("Back Office"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("printButton"), Qt::LeftButton);
        QTRY_COMPARE(printed.size(), 1);
        QCOMPARE(m_system->jobs.size(), 1);
        QCOMPARE(m_system->jobs[0].printer, QString("Back Office"));
    }

    void failedPrintIsReported()
    {
        // Any print sent to the POS-58 address fails with this message.
        m_system->failing.insert("POS-58", "Failed to open printer");
        QWidget owner;
        owner.show();
        auto* dialog = new PrintPreviewDialog(&owner, request(58), *m_prefs, Clock::real());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QSignalSpy printed(dialog, &PrintPreviewDialog::printFinished);
        QTest::mouseClick(dialog->findChild<QPushButton*>("printButton"), Qt::LeftButton);
        QTRY_COMPARE(printed.size(), 1);
        // printFinished carries the success flag first and the error text second.
        QCOMPARE(printed[0][1].toString(), QString("Failed to open printer"));
        // The error box is parented to the owner, so it is still found after the preview closes
        // itself.
        QTRY_VERIFY(owner.findChild<QWidget*>("printErrorBox"));
    }

    void printReceiptWithoutPrinterSelectsSavesAndPreviews()
    {
        // No printer is saved, so printReceipt must open the selection first, save the pick and
        // only then show the preview.
        m_system->printers = { { "POS-80", "usb" } };
        QWidget owner;
        owner.show();
        ReceiptContent c = request(80).content;
        // With these figures the preview shows 105.00 payable, and 5.00 due once 100 is paid.
        c.totalPrice = 105.75;
        c.discount = 0.5;
        c.paid = 100;
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await CorvantaPrintService::printReceipt(&owner, *m_prefs, c, 80, {});
            done = true;
        };
        auto task = body(); // the closure outlives the coroutine that reads its captures
        QTRY_VERIFY(openSelection() && !openSelection()->isScanning());
        auto* list = openSelection()->findChild<QListWidget*>("printerList");
        emit list->itemClicked(list->item(0));
        QTRY_VERIFY(done);
        QCOMPARE(CorvantaPrintService::loadSelectedPrinter(*m_prefs)->address, QString("POS-80"));
        auto* preview = owner.findChild<PrintPreviewDialog*>();
        QVERIFY(preview);
        QCOMPARE(text(preview->findChild<QWidget*>("previewFigure_PayableTk"), "figure"), QString("105.00"));
        QCOMPARE(text(preview->findChild<QWidget*>("previewFigure_DueTk"), "figure"), QString("5.00"));
        preview->close();
    }

    void dismissedSelectionPrintsNothing()
    {
        QWidget owner;
        owner.show();
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await CorvantaPrintService::printReceipt(&owner, *m_prefs, request(58).content, 58, {});
            done = true;
        };
        auto task = body(); // the closure outlives the coroutine that reads its captures
        QTRY_VERIFY(openSelection());
        // Rejecting the selection still lets the coroutine finish, but nothing is saved and no
        // preview is created.
        openSelection()->reject();
        QTRY_VERIFY(done);
        QVERIFY(!CorvantaPrintService::loadSelectedPrinter(*m_prefs));
        QVERIFY(!owner.findChild<PrintPreviewDialog*>());
    }

    // A click outside the frame closes the preview without printing, and does nothing else.
    void clickOutsideClosesThePreview()
    {
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "POS-58", "usb", "POS-58" });
        QWidget owner;
        auto* behind = new QPushButton("Behind", &owner);
        behind->setObjectName("behindButton");
        auto* field = new QLineEdit(&owner);
        field->move(0, 60);
        owner.resize(600, 400);
        owner.show();
        bool clicked = false;
        connect(behind, &QPushButton::clicked, this, [&clicked] { clicked = true; });
        auto* dialog = new PrintPreviewDialog(&owner, request(58), *m_prefs, Clock::real());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QSignalSpy finished(dialog, &QDialog::finished);
        QVERIFY(!dialog->isModal()); // modal through the closer: Qt's modality would drop the outside click

        // A click inside the panel must not close the preview, and keys meant for the field behind
        // must not reach it.
        QTest::mouseClick(dialog->findChild<QWidget*>("previewPanel"), Qt::LeftButton);
        QTest::keyClicks(field, "abc"); // the counter behind takes no keys meanwhile
        QVERIFY(dialog->isVisible());
        QCOMPARE(field->text(), QString());

        // The first outside click only closes the preview, as a rejection; it must not reach the
        // button or print anything.
        QTest::mouseClick(behind, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
        QVERIFY(!clicked);
        QVERIFY(m_system->jobs.isEmpty());
        // Closed, the window behind takes input again.
        QTest::mouseClick(behind, Qt::LeftButton);
        QVERIFY(clicked);
    }

    // The selection opened from the preview closes alone on a click in the preview; a click outside
    // both closes the selection first.
    void clickOutsideClosesTheSelection()
    {
        QWidget owner;
        owner.resize(600, 400);
        owner.show();
        bool done = false;
        bool chosen = true;
        auto body = [&]() -> QCoro::Task<void> {
            chosen = (co_await CorvantaPrintService::showPrinterSelectionDialog(&owner)).has_value();
            done = true;
        };
        auto task = body(); // the closure outlives the coroutine that reads its captures
        QTRY_VERIFY(openSelection() && !openSelection()->isScanning());
        // A click inside the selection content keeps it open, so the coroutine has not finished.
        QTest::mouseClick(openSelection()->findChild<QWidget*>("printerSelectionContent"), Qt::LeftButton);
        QVERIFY(!done);
        // A click on the owner outside the selection closes it without a choice, so the awaited
        // value is empty.
        QTest::mouseClick(&owner, Qt::LeftButton);
        QTRY_VERIFY(done);
        QVERIFY(!chosen);

        auto* preview = new PrintPreviewDialog(&owner, request(58), *m_prefs, Clock::real());
        preview->setAttribute(Qt::WA_DeleteOnClose);
        preview->show();
        // The preview deletes itself on close, so a QPointer is used to observe its deletion
        // safely.
        QPointer<PrintPreviewDialog> alive(preview);
        QTest::mouseClick(preview->findChild<QPushButton*>("printerButton"), Qt::LeftButton);
        QTRY_VERIFY(openSelection());
        // A click in the preview closes only the selection opened from it; the preview stays.
        QTest::mouseClick(preview->findChild<QWidget*>("previewPanel"), Qt::LeftButton);
        QTRY_VERIFY(!openSelection());
        QVERIFY(alive && alive->isVisible());
        // The next click outside closes the preview, which then deletes itself and clears the
        // pointer.
        QTest::mouseClick(&owner, Qt::LeftButton);
        QTRY_VERIFY(!alive);
    }

    // A receipt with a total of 2,500,000 and a long name: every figure whole and on screen. Set
    // CORVANTA_SCREENSHOTS to a folder to keep the pictures and look at them.
    void previewOfALargeReceipt_data()
    {
        QTest::addColumn<int>("paper");
        QTest::newRow("58") << 58;
        QTest::newRow("80") << 80;
    }
    void previewOfALargeReceipt()
    {
        QFETCH(int, paper);
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "POS-58 Counter", "usb", "POS-58 Counter" });
        const MockClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
        ReceiptPreviewRequest r = request(paper);
        r.content.shopInfo = "Corvanta Demo Pharmacy\nHouse 12, Road 5, Dhanmondi\nDhaka 1209";
        r.content.lines = {
            { { "name", "Amoxicillin and Clavulanic Acid 625 mg Film Coated Tab Strip" },
              { "qty", 100 },
              { "up", 25000.0 },
              { "tp", 2500000.0 } },
            { { "name", "Napa 500 mg Tablet" }, { "qty", 10 }, { "up", 1.2 }, { "tp", 12.0 } },
        };
        r.content.totalPrice = 2500012;
        r.content.paid = 2500000;
        r.content.customerName = "Rahim Uddin";
        r.content.conditionText = "Sold medicines are not returnable after 7 days.";
        r.payable = 2500012;
        r.due = 12;
        PrintPreviewDialog dialog(nullptr, r, *m_prefs, clock);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Waiting for the printer status lets the layout settle before any cell is measured.
        QTRY_VERIFY(dialog.findChild<QLabel*>("printerStatusLabel")->text().contains("Connected"));

        const auto* table = dialog.findChild<QWidget*>("previewTable");
        // Name cells are skipped here because they may wrap or be cut with an ellipsis; they get
        // their own check below.
        for (const QLabel* cell : table->findChildren<QLabel*>()) {
            if (cell->objectName() == "previewItemName")
                continue;
            // A figure is never wrapped or cut.
            QVERIFY2(cell->fontMetrics().horizontalAdvance(cell->text()) <= cell->contentsRect().width(),
                     qPrintable(cell->text()));
        }
        QVERIFY(table->width() <= dialog.findChild<QWidget*>("previewPanel")->width());
        // A name takes at most two lines, cut with an ellipsis; the whole name is its tool tip.
        const QLabel* name = table->findChildren<QLabel*>("previewItemName").value(0);
        QVERIFY(name);
        // Two line spacings plus 2 pixels of slack for the label's margins.
        QVERIFY(name->heightForWidth(name->contentsRect().width()) <= 2 * name->fontMetrics().lineSpacing() + 2);
        const QString full = r.content.lines[0].value("name").toString();
        // The name either fits whole, or ends with an ellipsis and carries the full name as its
        // tool tip.
        QVERIFY(name->text() == full || (name->text().endsWith(QChar(0x2026)) && name->toolTip() == full));
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOTS");
        if (!dir.isEmpty())
            QVERIFY(dialog.grab().save(QString("%1/print-preview-%2.png").arg(dir).arg(paper)));
    }

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Preferences> m_prefs;
    // Shared because PrinterSystem::setCurrent takes a shared pointer, while the test keeps its
    // own handle to read the recorded enumerations and jobs.
    std::shared_ptr<RecordingPrinterSystem> m_system;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TestPrintDialogs)
#include "tst_print_dialogs.moc"
