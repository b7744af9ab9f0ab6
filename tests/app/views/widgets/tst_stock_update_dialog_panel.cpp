/*
 * Builds a StockUpdateDialogPanel inside a host widget with stub callbacks, then checks its input
 * checks, the total-buy mode and its lock, the reset on new params, busy handling and the
 * buy-price info dialog. params fills a StockUpdatePanelParams whose onPerform records each call
 * into m_calls, waits m_performDelayMs and throws when m_performFails is set; its onClose counts
 * into m_closes. init resets these settings before each test, and build makes a new host and panel
 * from the params. Widgets are found by object name, and takeDialogs reads and accepts the visible
 * MessageDialogs under the host so a test can compare their text.
 */
#include "ui/common/message_dialog.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <qcorotimer.h>

#include <memory>

namespace {

// One recorded onPerform call, holding the strings exactly as the panel passed them.
struct Performed
{
    QString qty, mrp, totalBuy;
    bool mode = false;
};

} // namespace

class TestStockUpdateDialogPanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_host;
    StockUpdateDialogPanel* m_panel = nullptr;
    QList<Performed> m_calls;
    // Keeps onPerform suspended this long, so a test can act while the panel is busy.
    int m_performDelayMs = 0;
    // Makes onPerform throw after its delay, to see how the panel recovers from a failed hand-on.
    bool m_performFails = false;
    int m_closes = 0;

    // fixed nullopt with no items leaves the mode off and free; false or true fixes it off or on
    // and locks it. dpr becomes the MRP field's first text and the lowest MRP accepted (9.99 fails
    // against 10, while 10 passes).
    StockUpdatePanelParams params(const QString& itemId, bool hasItems, std::optional<bool> fixed,
                                  const QString& dpr = QStringLiteral("10"))
    {
        StockUpdatePanelParams p;
        p.itemId = itemId;
        p.fullName = itemId + QStringLiteral(" 500mg Tablet (pcs)");
        p.currentHtl = QStringLiteral("12");
        p.currentDpr = dpr;
        p.currentSfx = QStringLiteral("8");
        // The call is recorded before the await, so m_calls shows it even when the stub then
        // throws.
        p.onPerform = [this](QString qty, QString mrp, QString total, bool mode) -> QCoro::Task<> {
            m_calls.append({ qty, mrp, total, mode });
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_performDelayMs));
            if (m_performFails)
                throw std::runtime_error("disk full");
        };
        p.onClose = [this] { ++m_closes; };
        p.hasItems = hasItems;
        p.fixedHasTotalBuyMode = fixed;
        p.buttonText = QStringLiteral("Add to Purchase List");
        p.noteText = QStringLiteral("Use the latest MRP before adding the item to the purchase list.");
        return p;
    }

    void build(StockUpdatePanelParams p)
    {
        // Replacing the host destroys any earlier host and the panel built into it.
        m_host = std::make_unique<QWidget>();
        m_host->resize(600, 700);
        m_panel = new StockUpdateDialogPanel(std::move(p), m_host.get());
        m_host->show();
    }

    QLineEdit* edit(const char* name) { return m_panel->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) { return m_panel->findChild<QPushButton*>(QLatin1String(name)); }

    /// The open message dialogs' titles and texts, closed as they are read.
    QStringList takeDialogs()
    {
        QStringList out;
        // Only visible dialogs are read, so ones already accepted by an earlier call are not
        // counted twice.
        for (auto* d : m_host->findChildren<MessageDialog*>()) {
            if (!d->isVisible())
                continue;
            out << d->title() + QStringLiteral(": ") + d->message();
            // Accepting closes each dialog; the processEvents below lets the panel react to that,
            // such as putting the focus back in Qty.
            d->accept();
        }
        QCoreApplication::processEvents();
        return out;
    }

    void add()
    {
        QTest::mouseClick(button("panelAddButton"), Qt::LeftButton);
        // Runs queued events so that a zero-delay onPerform, and any dialog the click opened, have
        // settled before the test looks.
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        m_calls.clear();
        m_performDelayMs = 0;
        m_performFails = false;
        m_closes = 0;
    }

    void cleanup() { m_host.reset(); }

    void showsTheItemAndTheNote()
    {
        build(params("napa", false, std::nullopt));
        QCOMPARE(m_panel->findChild<QLabel*>("panelStock")->text(), QStringLiteral("12"));
        QCOMPARE(edit("panelMrpInput")->text(), QStringLiteral("10"));
        QCOMPARE(m_panel->findChild<QLabel*>("panelByp")->text(), QStringLiteral("8"));
        QCOMPARE(m_panel->findChild<QLabel*>("panelNote")->text(),
                 QStringLiteral("Use the latest MRP before adding the item to the purchase list."));
        QCOMPARE(button("panelAddButton")->text(), QStringLiteral("Add to Purchase List"));
        // The panel sets focus to Qty after it is shown, so the test polls for it.
        QTRY_COMPARE(QApplication::focusWidget(), edit("panelQtyInput"));
        QTest::mouseClick(button("panelCloseButton"), Qt::LeftButton);
        QCOMPARE(m_closes, 1);
    }

    // Each failing row breaks one field while the fields checked before it pass, so the messages
    // fix the order: Qty, then MRP, then total. "qty empty" also has an empty MRP and still
    // reports Qty. 0.0004 rounds to 0 at three decimals, while 0.001 passes.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("mrp");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("message");
        QTest::newRow("qty empty") << ""
                                   << "" << true << ""
                                   << "Please enter qty.";
        QTest::newRow("qty 0") << "0"
                               << "" << false << ""
                               << "Qty must be greater than 0.";
        QTest::newRow("qty 0.0") << "0.0"
                                 << "10" << false << ""
                                 << "Qty must be greater than 0.";
        QTest::newRow("qty point") << "."
                                   << "10" << false << ""
                                   << "Qty must be greater than 0.";
        QTest::newRow("qty that rounds to 0 at three decimals") << "0.0004"
                                                                << "10" << false << ""
                                                                << "Qty rounds to 0 at 3 decimals.";
        QTest::newRow("qty 0.0001") << "0.0001"
                                    << "10" << false << ""
                                    << "Qty rounds to 0 at 3 decimals.";
        QTest::newRow("mrp empty") << "0.5"
                                   << "" << true << ""
                                   << "Please enter MRP.";
        QTest::newRow("mrp 0") << "2"
                               << "0" << false << ""
                               << "MRP must be greater than 0.";
        QTest::newRow("mrp a cent below") << "2"
                                          << "9.99" << false << ""
                                          << "MRP cannot be lower than current DPR/MRP.";
        QTest::newRow("total empty") << "2"
                                     << "10" << true << ""
                                     << "Please enter total buy price.";
        QTest::newRow("total point") << "2"
                                     << "10" << true << "."
                                     << "Total buy price must be greater than 0.";
        QTest::newRow("total 0") << "2"
                                 << "10" << true << "0"
                                 << "Total buy price must be greater than 0.";
        QTest::newRow("qty 0.001 passes") << "0.001"
                                          << "10" << false << ""
                                          << "";
        QTest::newRow("qty 0.5, equal MRP passes") << "0.5"
                                                   << "10" << false << ""
                                                   << "";
        QTest::newRow("total mode passes") << "2"
                                           << "10.5" << true << "18"
                                           << "";
    }

    void checksInOrder()
    {
        QFETCH(QString, qty);
        QFETCH(QString, mrp);
        QFETCH(bool, mode);
        QFETCH(QString, total);
        QFETCH(QString, message);
        build(params("napa", false, std::nullopt));
        // The mode is set before the fields are filled, because switching it off empties the total
        // field.
        if (mode)
            m_panel->toggleMode();
        QCOMPARE(m_panel->totalBuyMode(), mode);
        edit("panelQtyInput")->setText(qty);
        edit("panelMrpInput")->setText(mrp);
        edit("panelTotalBuyInput")->setText(total);
        // Focus is put on MRP first so that the later check proves the OK button moved it back to
        // Qty.
        edit("panelMrpInput")->setFocus();
        add();
        const QStringList dialogs = takeDialogs();
        if (message.isEmpty()) {
            QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs.join('|')));
            QCOMPARE(m_calls.size(), 1);
            QCOMPARE(m_calls.first().qty, qty);
            QCOMPARE(m_calls.first().mrp, mrp);
            // With the mode off the panel hands on "0" for the total, whatever the field holds.
            QCOMPARE(m_calls.first().totalBuy, mode ? total : QStringLiteral("0"));
            QCOMPARE(m_calls.first().mode, mode);
        } else {
            QCOMPARE(dialogs, QStringList { QStringLiteral("Invalid Input: ") + message });
            QVERIFY(m_calls.isEmpty());
            // "OK" puts the focus back into Qty (the host window's focus: offscreen windows are never active).
            QTRY_COMPARE(m_host->focusWidget(), edit("panelQtyInput"));
        }
    }

    void modeOffAlwaysHandsOnZero()
    {
        build(params("napa", false, std::nullopt));
        m_panel->toggleMode();
        edit("panelTotalBuyInput")->setText("55");
        m_panel->toggleMode(); // off again: the field is emptied
        QCOMPARE(edit("panelTotalBuyInput")->text(), QString());
        edit("panelQtyInput")->setText("3");
        add();
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.first().totalBuy, QStringLiteral("0"));
        QCOMPARE(m_calls.first().mode, false);
    }

    void modeLocks_data()
    {
        QTest::addColumn<bool>("hasItems");
        QTest::addColumn<int>("fixed"); // -1 none, 0 off, 1 on
        QTest::addColumn<bool>("mode");
        QTest::addColumn<bool>("locked");
        QTest::newRow("empty list: off and free") << false << -1 << false << false;
        QTest::newRow("newest tbuy 0: off and locked") << true << 0 << false << true;
        QTest::newRow("newest tbuy above 0: on and locked") << true << 1 << true << true;
    }

    void modeLocks()
    {
        QFETCH(bool, hasItems);
        QFETCH(int, fixed);
        QFETCH(bool, mode);
        QFETCH(bool, locked);
        // Turns the -1, 0, 1 column into no fixed mode, fixed off, or fixed on.
        build(params("napa", hasItems, fixed < 0 ? std::nullopt : std::optional<bool>(fixed == 1)));
        QCOMPARE(m_panel->totalBuyMode(), mode);
        QCOMPARE(m_panel->isModeLocked(), locked);
        QCOMPARE(m_panel->findChild<QCheckBox*>("panelModeCheck")->isChecked(), mode);
        QCOMPARE(edit("panelTotalBuyInput")->isVisible(), mode);
        // A click on a locked mode is refused with a dialog, while a free mode simply toggles.
        QTest::mouseClick(m_panel->findChild<QCheckBox*>("panelModeCheck"), Qt::LeftButton);
        const QStringList dialogs = takeDialogs();
        if (locked) {
            QCOMPARE(m_panel->totalBuyMode(), mode);
            QCOMPARE(dialogs,
                     QStringList { QStringLiteral("Mode Locked: This can be decided for first time only.\n\n"
                                                  "If you need to change it, delete all SQL items and start "
                                                  "new.") });
        } else {
            QVERIFY(dialogs.isEmpty());
            QCOMPARE(m_panel->totalBuyMode(), !mode);
        }
        // The checkbox stays in step with the mode even after a refused click.
        QCOMPARE(m_panel->findChild<QCheckBox*>("panelModeCheck")->isChecked(), m_panel->totalBuyMode());
    }

    void aNewItemResetsWhatWasTyped()
    {
        build(params("napa", false, std::nullopt));
        m_panel->toggleMode();
        edit("panelQtyInput")->setText("4");
        edit("panelMrpInput")->setText("11");
        edit("panelTotalBuyInput")->setText("40");
        m_panel->setParams(params("napa", false, std::nullopt)); // nothing differs: everything stays
        QCOMPARE(edit("panelQtyInput")->text(), QStringLiteral("4"));
        QCOMPARE(edit("panelTotalBuyInput")->text(), QStringLiteral("40"));
        QVERIFY(m_panel->totalBuyMode());

        // A new item id and DPR clear Qty and total, set MRP to the new DPR of 3, and drop the
        // mode back to off because nothing fixes it.
        m_panel->setParams(params("ace", false, std::nullopt, "3"));
        QCOMPARE(edit("panelQtyInput")->text(), QString());
        QCOMPARE(edit("panelTotalBuyInput")->text(), QString());
        QCOMPARE(edit("panelMrpInput")->text(), QStringLiteral("3"));
        QCOMPARE(m_panel->findChild<QLabel*>("panelItemName")->text(), QStringLiteral("ace 500mg Tablet (pcs)"));
        QVERIFY(!m_panel->totalBuyMode());

        edit("panelQtyInput")->setText("2");
        m_panel->setParams(params("ace", true, true, "3")); // the list now fixes the mode
        QCOMPARE(edit("panelQtyInput")->text(), QString());
        QVERIFY(m_panel->totalBuyMode());
    }

    void aNewShowingStartsEmpty()
    {
        // With items listed and the mode fixed off, the panel starts locked and off.
        build(params("napa", true, false));
        // Typed with real key events, so the text goes through the field's input filter.
        QTest::keyClicks(edit("panelQtyInput"), "5000");
        edit("panelMrpInput")->setText("12");
        m_panel->hide(); // the line went in, or the page closed the panel
        // setParams with the same item id while hidden, then showing again, still gives empty
        // fields; a reset comes on showing, not only on an id change.
        m_panel->setParams(params("napa", true, false)); // the same item picked again
        m_panel->show();
        QCOMPARE(edit("panelQtyInput")->text(), QString());
        QCOMPARE(edit("panelMrpInput")->text(), QStringLiteral("10"));
        QTRY_COMPARE(m_host->focusWidget(), edit("panelQtyInput"));
        QTest::keyClicks(edit("panelQtyInput"), "20");
        add();
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.first().qty, QStringLiteral("20"));
        QCOMPARE(m_calls.first().mrp, QStringLiteral("10"));
    }

    void doubleClickHandsOnOnce()
    {
        // 100 ms keeps the first hand-on running through the checks below.
        m_performDelayMs = 100;
        build(params("napa", false, std::nullopt));
        edit("panelQtyInput")->setText("2");
        QTest::mouseClick(button("panelAddButton"), Qt::LeftButton);
        QVERIFY(m_panel->isBusy());
        QVERIFY(!button("panelAddButton")->isEnabled());
        QVERIFY(button("panelAddButton")->text().isEmpty()); // the progress circle instead
        // A double click on the disabled button while busy adds no second call.
        QTest::mouseDClick(button("panelAddButton"), Qt::LeftButton);
        QCoro::waitFor(m_panel->handlePerform()); // a direct call while busy is refused too
        QTRY_VERIFY(!m_panel->isBusy());
        QCOMPARE(m_calls.size(), 1);
        QVERIFY(button("panelAddButton")->isEnabled());
        QCOMPARE(button("panelAddButton")->text(), QStringLiteral("Add to Purchase List"));
    }

    void aFailedHandOnReenablesTheButton()
    {
        m_performFails = true;
        build(params("napa", false, std::nullopt));
        edit("panelQtyInput")->setText("2");
        add();
        QTRY_VERIFY(!m_panel->isBusy());
        QVERIFY(button("panelAddButton")->isEnabled());
        QVERIFY(takeDialogs().isEmpty()); // the panel shows nothing of its own
    }

    // Each field keeps the longest leading run of digits with at most one point: "12.5.1" keeps
    // 12.5, "7kg" keeps 7, and text starting with a letter or a minus keeps nothing.
    void fieldsKeepOnlyALeadingNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("second point") << "12.5.1"
                                      << "12.5";
        QTest::newRow("letter first") << "a5"
                                      << "";
        QTest::newRow("minus") << "-3"
                               << "";
        QTest::newRow("plain") << "0.25"
                               << "0.25";
        QTest::newRow("trailing letters") << "7kg"
                                          << "7";
    }

    void fieldsKeepOnlyALeadingNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        build(params("napa", false, std::nullopt));
        // The mode is turned on so that the total field is in use along with the other two.
        m_panel->toggleMode();
        for (const char* name : { "panelQtyInput", "panelMrpInput", "panelTotalBuyInput" }) {
            edit(name)->clear();
            edit(name)->insert(typed); // a paste: the whole text is filtered at once
            QCOMPARE(edit(name)->text(), kept);
        }
    }

    void enterMovesOn()
    {
        build(params("napa", false, std::nullopt));
        m_panel->toggleMode();
        edit("panelQtyInput")->setFocus();
        edit("panelQtyInput")->setText("2");
        // Return in Qty skips MRP and goes to the total field, since the mode is on.
        QTest::keyClick(edit("panelQtyInput"), Qt::Key_Return);
        QCOMPARE(m_host->focusWidget(), edit("panelTotalBuyInput"));
        QTest::keyClick(edit("panelTotalBuyInput"), Qt::Key_Return);
        // Return in the last field only moves focus to the add button; it does not press it.
        QCOMPARE(m_host->focusWidget(), button("panelAddButton"));
        QVERIFY(m_calls.isEmpty()); // only the add button adds
    }

    void transferHidesTheOption()
    {
        auto p = params("napa", true, std::nullopt);
        // Hides the mode row, makes MRP read-only and drops the note.
        p.hideTotalBuyOption = true;
        p.mrpEditable = false;
        p.noteText.clear();
        build(p);
        QVERIFY(!m_panel->findChild<QWidget*>("panelModeRow")->isVisible());
        QVERIFY(!edit("panelMrpInput")->isVisible());
        QVERIFY(!m_panel->findChild<QLabel*>("panelNote")->isVisible());
        edit("panelQtyInput")->setText("2");
        add();
        QCOMPARE(m_calls.size(), 1);
        // With MRP not editable the current DPR is handed on, and the hidden mode gives a total of
        // 0.
        QCOMPARE(m_calls.first().mrp, QStringLiteral("10"));
        QCOMPARE(m_calls.first().totalBuy, QStringLiteral("0"));
    }

    void infoDialogSpeaksBothLanguages()
    {
        build(params("napa", false, std::nullopt));
        auto* label = m_panel->findChild<QLabel*>("panelModeLabel");
        QCOMPARE(label->text(), QStringLiteral("Have total buy price for each items"));
        // Clicking the label opens BuyPriceInfoDialog as a child of the host.
        QTest::mouseClick(label, Qt::LeftButton);
        auto* dialog = m_host->findChild<BuyPriceInfoDialog*>();
        QVERIFY(dialog);
        QVERIFY(!m_panel->totalBuyMode()); // the label explains, it does not toggle
        auto* text = dialog->findChild<QTextEdit*>("buyPriceInfoText");
        // The dialog opens in English.
        QVERIFY(text->toPlainText().startsWith("Have a buy price for each item means:\n\nIf this option is enabled"));
        QCOMPARE(dialog->findChild<QLabel*>("buyPriceInfoTitle")->text(), QStringLiteral("What does this mean?"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("buyPriceInfoBangla"), Qt::LeftButton);
        QCOMPARE(dialog->findChild<QLabel*>("buyPriceInfoTitle")->text(), QStringLiteral("এর অর্থ কী?"));
        QVERIFY(text->toPlainText().startsWith(QStringLiteral("“Have a buy price for each item”")));
        // These worked figures must appear in the Bangla text.
        for (const char* figure : { "28.57%", "33.33%", "31.71%", "Total MRP: 205" })
            QVERIFY(text->toPlainText().contains(QLatin1String(figure)));
        QTest::mouseClick(dialog->findChild<QPushButton*>("buyPriceInfoEnglish"), Qt::LeftButton);
        // Switching back gives exactly the English text it opened with.
        QCOMPARE(text->toPlainText(), BuyPriceInfoDialog::englishText());
        // The guard turns null once the dialog object is destroyed, so QTRY waits for deletion,
        // not just for hiding.
        QPointer<QDialog> guard(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("buyPriceInfoClose"), Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TestStockUpdateDialogPanel)
#include "tst_stock_update_dialog_panel.moc"
