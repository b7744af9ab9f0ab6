#include "common/sqlite_db.h"
#include "counter/counter_search_runner.h"
#include "counter_test_services.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "fake_counter_backend.h"
#include "platform/preferences.h"
#include "shared/item_record.h"
#include "shared/operation_step_log.h"
#include "test_env.h"
#include "ui/app_theme.h"
#include "ui/common/button_keys.h"
#include "views/counter/home_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QJsonObject itemRow(const QString& id, const QString& isr, const QString& barcode = {}, const QString& dpr = "2.5",
                    const QString& minSell = "1")
{
    return QJsonObject { { "item_id", id },
                         { "htl", 40 },
                         { "jfx", QJsonValue() },
                         { "updated_at", "2025-01-01T00:00:00+00:00" },
                         { "data",
                           QJsonObject { { "isr", isr },
                                         { "barcode", barcode },
                                         { "ans", "Napa " + id },
                                         { "dpr", dpr },
                                         { "sfx", "2" },
                                         { "min_sell", minSell },
                                         { "cdt", "2099-12" },
                                         { "hal", 5 } } } };
}

} // namespace

class TstHomeView : public QObject
{
    Q_OBJECT
private slots:
    // The cards are measured in the program's own look: their sizes come from the theme.
    // The program's Enter on a focused button is in place too: the counter's own keys work beside it.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        ButtonKeys::install(*qApp);
    }

    void init()
    {
        MemoDB::close();
        AllItemDB::close();
        m_env = std::make_unique<TestEnv>();
        m_counter = std::make_unique<CounterTestServices>();
        m_counter->preferences().setString("username", "admin");
        m_backend = std::make_unique<FakeCounterBackend>();
        const QJsonArray rows { itemRow("a", "napa", "123456789012"), itemRow("b", "napaextra"),
                                itemRow("c", "napasyrup") };
        m_backend->searchRows["napa"] = rows;
        m_backend->searchRows["123456789012"] = QJsonArray { rows.at(0), rows.at(1) };
        for (const auto& r : rows)
            m_backend->items[r.toObject().value("item_id").toString()] = r.toObject();
        m_view = std::make_unique<HomeView>(true, m_counter->services(), m_backend.get());
        m_view->resize(1000, 800);
        m_view->show();
        QApplication::setActiveWindow(m_view.get());
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_search = m_view->findChild<QLineEdit*>("searchBox");
    }
    void cleanup()
    {
        m_view.reset();
        MemoDB::close();
        AllItemDB::close();
        OperationStepLog::close();
        m_counter.reset();
        m_env.reset();
    }

    void typedNameShowsCardsAndTapOpensTheDialog()
    {
        QTest::keyClicks(m_search, "na");
        QTest::qWait(CounterSearchRunner::kDelayMs + 50); // past the search delay: nothing is searched
        QVERIFY(m_backend->searches.isEmpty());
        QCOMPARE(m_view->findChild<QLabel*>("resultsMessage")->text(), QString("Type minimum 3 character"));
        QTest::keyClicks(m_search, "pa");
        QTRY_COMPARE(cards().size(), 3);
        QCOMPARE(m_view->selectedIndex(), -1); // four characters: no auto-select
        QTest::mouseClick(cards().at(1), Qt::LeftButton);
        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("b"));
        QCOMPARE(m_view->selectedIndex(), 1);
        QVERIFY(cards().at(1)->isSelected());
    }

    void scannedBarcodeSelectsFirstItemNotOnMemo()
    {
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('a')");
        m_counter->notifier().notify();
        QTest::keyClicks(m_search, "123456789012");
        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("b"));
        QVERIFY(cards().at(0)->isOnMemo());
    }

    // A scan whose item is cached: its price check goes out with the search, and the selection that follows
    // takes it; the row the search read stands in for the freshness check's when it is as of the price check.
    void scanChecksTheCachedItemsPriceBesideTheSearch()
    {
        AllItemDB::upsertItem({ { "isr", "napa" }, { "barcode", "123456789012" }, { "ans", "Old" } }, "a", "owner-1",
                              "2024-06-01T00:00:00+00:00");
        m_backend->searchDelayMs["123456789012"] = 40;
        m_search->setText("123456789012");
        QTest::keyClick(m_search, Qt::Key_Return);
        QCOMPARE(m_backend->searchesAnswered, 0);
        QCOMPARE(m_backend->reads, QStringList { kPriceRead.arg("a") }); // out before the search's answer

        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("a"));
        QTRY_COMPARE(AllItemDB::getItemById("a", "owner-1")->value("updated_at").toString(),
                     QString("2025-01-01T00:00:00+00:00"));
        QCOMPARE(cachedName("a"), QString("Napa a"));
        QCOMPARE(m_backend->reads, QStringList { kPriceRead.arg("a") }); // no second check, no full read

        // A later selection reads the prices as they are then.
        QTest::keyClick(m_view->saleDialog()->findChild<QLineEdit*>("qtyInput"), Qt::Key_Escape);
        QTRY_VERIFY(!m_view->saleDialog());
        QVERIFY(QCoro::waitFor(m_view->selectAt(0, true)));
        QCOMPARE(m_backend->reads.count(kPriceRead.arg("a")), 2);
    }

    void scanSelectingAnotherItemThanTheCachedOneChecksThatItem()
    {
        // The code has moved to item b on the server; the cache still gives it to a.
        AllItemDB::upsertItem({ { "isr", "napa" }, { "barcode", "123456789012" } }, "a", "owner-1",
                              "2024-06-01T00:00:00+00:00");
        m_backend->searchRows["123456789012"] = QJsonArray { itemRow("b", "napaextra", "123456789012") };
        m_search->setText("123456789012");
        QTest::keyClick(m_search, Qt::Key_Return);
        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("b"));
        QVERIFY(m_backend->reads.contains(kPriceRead.arg("b")));
    }

    void itemChangedAfterTheSearchIsReadAgainInFull()
    {
        AllItemDB::upsertItem({ { "isr", "napa" }, { "barcode", "123456789012" } }, "a", "owner-1",
                              "2024-06-01T00:00:00+00:00");
        QJsonObject edited = itemRow("a", "napa", "123456789012");
        edited["updated_at"] = "2025-02-01T00:00:00+00:00";
        QJsonObject data = edited["data"].toObject();
        data["ans"] = "Napa Edited";
        edited["data"] = data;
        m_backend->items["a"] = edited; // the search still answers the row of 2025-01-01
        m_search->setText("123456789012");
        QTest::keyClick(m_search, Qt::Key_Return);
        QTRY_VERIFY(m_view->saleDialog());
        QTRY_COMPARE(cachedName("a"), QString("Napa Edited"));
        QVERIFY(m_backend->reads.contains("a|item_id,htl,jfx,data,updated_at"));
    }

    void scannedBarcodeWithEveryItemOnMemoSelectsNothingQuietly()
    {
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('a'), ('b')");
        QTest::keyClicks(m_search, "123456789012");
        QTRY_COMPARE(cards().size(), 2);
        QTRY_COMPARE(m_backend->searchesAnswered, int(m_backend->searches.size())); // every search has ended
        QVERIFY(!m_view->saleDialog());
        QVERIFY(!visibleMessage());
    }

    void tapOnMemoItemWarns()
    {
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('a')");
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        QTest::mouseClick(cards().at(0), Qt::LeftButton);
        QTRY_VERIFY(visibleMessage());
        QCOMPARE(visibleMessage()->windowTitle(), QString("Item Already in Memo"));
        QVERIFY(!m_view->saleDialog());
    }

    void failedPriceCheckRefusesWithSnack()
    {
        QJsonObject bad = itemRow("b", "napaextra", {}, "abc");
        m_backend->items["b"] = bad;
        m_backend->items.remove("c");
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        QVERIFY(!QCoro::waitFor(m_view->selectAt(1, true)));
        QCOMPARE(m_view->findChild<QLabel*>("snackBar")->text(),
                 QString("Database-এ DPR/SFX পাওয়া যায়নি বা invalid। Item select করা হয়নি।"));
        QVERIFY(!QCoro::waitFor(m_view->selectAt(2, true)));
        QCOMPARE(m_view->findChild<QLabel*>("snackBar")->text(),
                 QString("Item database-এ পাওয়া যায়নি। Item select করা হয়নি।"));
        m_backend->readError = "offline";
        QVERIFY(!QCoro::waitFor(m_view->selectAt(0, true)));
        QVERIFY(m_view->findChild<QLabel*>("snackBar")->text().startsWith("Database থেকে DPR/SFX"));
        QVERIFY(!m_view->saleDialog());
    }

    void numpadFeedsQuantityAndTopRowDigitSearches()
    {
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        QVERIFY(QCoro::waitFor(m_view->selectAt(0, false)));
        auto* qty = m_view->saleDialog()->findChild<QLineEdit*>("qtyInput");
        QCOMPARE(qty->text(), QString("1.0"));
        QTest::keyClick(qty, Qt::Key_2, Qt::KeypadModifier);
        QTest::keyClick(qty, Qt::Key_5, Qt::KeypadModifier);
        QCOMPARE(qty->text(), QString("25"));
        QTest::keyClick(qty, Qt::Key_7);
        QTRY_VERIFY(!m_view->saleDialog());
        QCOMPARE(m_search->text(), QString("napa7"));
        QCOMPARE(qty->text(), QString("25"));
    }

    /// Enter on the sale dialog's focused SALE or MEMO ONLY does what the button says, once, and the counter is
    /// ready for the next scan.
    void enterOnTheSaleDialogsButtonPressesItOnce_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("sales");
        QTest::newRow("SALE") << "saleButton" << 1;
        QTest::newRow("MEMO ONLY") << "memoOnlyButton" << 0;
    }
    void enterOnTheSaleDialogsButtonPressesItOnce()
    {
        QFETCH(QString, button);
        QFETCH(int, sales);
        QLineEdit* qty = saleDialogOfFirstResult();
        QVERIFY(qty);
        QTest::keyClick(qty, Qt::Key_2, Qt::KeypadModifier);
        auto* pressed = m_view->saleDialog()->findChild<QPushButton*>(button);
        pressed->setFocus();
        QTest::keyClick(pressed, Qt::Key_Return);
        QTRY_VERIFY(!m_view->saleDialog());
        QTRY_COMPARE(memoLines(), 1);
        QTRY_VERIFY(m_search->hasFocus());
        int sold = 0;
        for (const auto& call : m_backend->rpcCalls)
            sold += call.first == "process_sell_transaction" ? 1 : 0;
        QCOMPARE(sold, sales);
        QCOMPARE(memoLines(), 1);
    }

    /// A scanner's code that reaches a memo button left focused by a click (Print Settings here, Print alike) does not
    /// press it with its Enter.
    void aScanTypedAtAFocusedMemoButtonPressesNothing()
    {
        auto* printSettings = m_view->findChild<QPushButton*>("printSettingsButton");
        QSignalSpy pressed(printSettings, &QPushButton::clicked);
        printSettings->setFocus();
        QTest::keyClicks(printSettings, "123456789012");
        QTest::keyClick(printSettings, Qt::Key_Return);
        QCOMPARE(pressed.size(), 0);
        QCOMPARE(memoLines(), 0);
    }

    void scanAfterSaleByEnterStartsTheNextLine()
    {
        QLineEdit* qty = saleDialogOfFirstResult();
        QVERIFY(qty);
        QTest::keyClick(qty, Qt::Key_Return); // SALE by Enter
        QTRY_VERIFY(!m_view->saleDialog());
        QTRY_COMPARE(memoLines(), 1);
        // The counter is ready for the next scan: the search box has the focus with its text selected.
        QVERIFY(m_search->hasFocus());
        QCOMPARE(m_search->selectedText(), QString("napa"));

        // A scanner types its code at once, into whatever has the focus.
        QTest::keyClicks(QApplication::focusWidget(), "123456789012");
        QCOMPARE(m_search->text(), QString("123456789012"));
        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("b")); // "a" is on the memo now
        qty = m_view->saleDialog()->findChild<QLineEdit*>("qtyInput");
        QTRY_VERIFY(qty->hasFocus());
        QTest::keyClick(qty, Qt::Key_Return);
        QTRY_COMPARE(memoLines(), 2);
        QVERIFY(m_search->hasFocus());

        // Esc closes the dialog the same way.
        QTest::keyClicks(m_search, "napa");
        QCOMPARE(m_search->text(), QString("napa"));
        QTRY_COMPARE(cards().size(), 3);
        QTest::keyClick(m_search, Qt::Key_Down);
        QTRY_VERIFY(m_view->saleDialog());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!m_view->saleDialog());
        QVERIFY(m_search->hasFocus());
        QCOMPARE(m_search->selectedText(), m_search->text());
    }

    // Keys as the window system delivers them: press and release each go to whatever has the focus at that
    // moment, and a scanner's code and Enter arrive before the search has answered.
    void fastScanAndKeypadQuantitySellLineAfterLine()
    {
        m_backend->searchDelayMs["123456789012"] = 40;
        m_backend->searchDelayMs["napa"] = 40;
        m_search->setFocus();

        xType("123456789012");
        xKey(Qt::Key_Return, Qt::NoModifier, "\r");
        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("a"));
        auto* qty = m_view->saleDialog()->findChild<QLineEdit*>("qtyInput");
        QTRY_VERIFY(qty->hasFocus());
        xKey(Qt::Key_2, Qt::KeypadModifier, "2");
        xKey(Qt::Key_Return, Qt::NoModifier, "\r");
        QTRY_COMPARE(memoLines(), 1);
        QVERIFY(m_search->hasFocus());

        // The next scan at once: it replaces the searched code; "a" is on the memo, so "b" is chosen.
        xType("123456789012");
        xKey(Qt::Key_Return, Qt::NoModifier, "\r");
        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("b"));
        QTRY_VERIFY(m_view->saleDialog()->findChild<QLineEdit*>("qtyInput")->hasFocus());
        xKey(Qt::Key_3, Qt::KeypadModifier, "3");
        xKey(Qt::Key_Return, Qt::NoModifier, "\r");
        QTRY_COMPARE(memoLines(), 2);

        // Typed name, Down past the two items on the memo, quantity, Enter.
        xType("napa");
        QTRY_COMPARE(cards().size(), 3);
        xKey(Qt::Key_Down);
        QTRY_VERIFY(m_view->saleDialog());
        QCOMPARE(m_view->saleDialog()->itemId(), QString("c"));
        QTRY_VERIFY(m_view->saleDialog()->findChild<QLineEdit*>("qtyInput")->hasFocus());
        xKey(Qt::Key_4, Qt::KeypadModifier, "4");
        xKey(Qt::Key_Return, Qt::NoModifier, "\r");
        QTRY_COMPARE(memoLines(), 3);

        QStringList lines;
        for (const auto& row : MemoDB::database().query("SELECT item_id, qty FROM memo_draft ORDER BY id"))
            lines << row.value("item_id").toString() + u'=' + row.value("qty").toString();
        QCOMPARE(lines, QStringList({ "a=2", "b=3", "c=4" }));
        QVERIFY(m_search->hasFocus());
    }

    // Esc closes the dialog and readies the search box for the next scan, also when the key comes before the
    // dialog took the focus (the search box still has it, with its caret at the end).
    void escapeReadiesTheSearchForTheNextScan_data()
    {
        QTest::addColumn<bool>("focusStillInSearch");
        QTest::newRow("focus in quantity") << false;
        QTest::newRow("focus still in search") << true;
    }
    void escapeReadiesTheSearchForTheNextScan()
    {
        QFETCH(bool, focusStillInSearch);
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        QVERIFY(QCoro::waitFor(m_view->selectAt(0, false)));
        auto* qty = m_view->saleDialog()->findChild<QLineEdit*>("qtyInput");
        if (focusStillInSearch) {
            m_search->setFocus();
            m_search->deselect();
            m_search->end(false);
        } else {
            QTRY_VERIFY(qty->hasFocus());
        }
        xKey(Qt::Key_Escape);
        QVERIFY(!m_view->saleDialog());
        QVERIFY(m_search->hasFocus());
        QCOMPARE(m_search->selectedText(), QString("napa"));
        // The scanner's code replaces the old search.
        xType("123456789012");
        QCOMPARE(m_search->text(), QString("123456789012"));
    }

    // Cards take the result pane's width: long titles elide, the badges on the right stay whole, and the pane
    // never scrolls sideways, also in the narrowest window, where the page is no wider than the window.
    void cardsFitThePane_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("default 1000") << 1000;
        QTest::newRow("minimum 420") << 420;
    }
    void cardsFitThePane()
    {
        QFETCH(int, windowWidth);
        QJsonArray rows;
        for (int i = 0; i < 10; ++i) { // a full list: the pane's vertical scroll bar takes room too
            const QString id = i == 0 ? QString("x") : QString("y%1").arg(i);
            QJsonObject row = itemRow(id, "napa");
            QJsonObject data = row.value("data").toObject();
            data.insert("ans", "Napa Extend Paracetamol Sustained Release " + id);
            data.insert("str", "665 mg");
            data.insert("bfs", "Film Coated Tablet");
            data.insert("bbg", "Beximco Pharmaceuticals Limited Dhaka Bangladesh");
            data.insert("bgn", "Paracetamol and Caffeine in a very long generic name");
            row.insert("data", data);
            rows.append(row);
        }
        m_backend->searchRows["napa"] = rows;
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('x')");
        m_counter->notifier().notify();
        m_view->resize(windowWidth, 800);
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 10);
        QTRY_VERIFY(cards().first()->isOnMemo());
        QCoreApplication::processEvents();

        auto* pane = m_view->findChild<QScrollArea*>("resultList");
        QVERIFY(pane->verticalScrollBar()->isVisible());
        QVERIFY(!pane->horizontalScrollBar()->isVisible());
        const int viewport = pane->viewport()->width();
        for (auto* card : cards()) {
            QVERIFY2(card->mapTo(pane->viewport(), QPoint(card->width(), 0)).x() <= viewport,
                     qPrintable(QString("card %1 wide (at least %2), pane %3")
                                    .arg(card->width())
                                    .arg(card->minimumSizeHint().width())
                                    .arg(viewport)));
            for (auto* label : card->findChildren<QLabel*>()) {
                if (label->isHidden())
                    continue;
                const QRect r(label->mapTo(card, QPoint(0, 0)), label->size());
                QVERIFY2(card->rect().contains(r), qPrintable(label->objectName() + " is cut"));
                QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->objectName()));
            }
        }
        auto* name = cards().first()->findChild<QLabel*>("cardName");
        QCOMPARE(name->text(), QString("Napa Extend Paracetamol Sustained Release x 665 mg"));
        QVERIFY(name->width() < name->sizeHint().width()); // elided, the whole name in the tooltip
        QCOMPARE(name->toolTip(), name->text());
        QVERIFY(cards().first()->findChild<QLabel*>("cardMemoBadge")->isVisible());
        QVERIFY(m_view->minimumSizeHint().width() <= windowWidth);
    }

    // Too narrow for both columns side by side, the memo stands under the results. At every width the cashier has
    // the search, the cards, the sale dialog and the memo's buttons whole inside the page, none over another.
    void everyPartOfTheCounterIsInThePage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("default 1000") << 1000 << false;
        QTest::newRow("navigation beside a 926 window") << 720 << true;
        QTest::newRow("minimum 420") << 420 << true;
    }
    void everyPartOfTheCounterIsInThePage()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        m_view->resize(width, 800);
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        QTest::mouseClick(cards().at(1), Qt::LeftButton);
        QTRY_VERIFY(m_view->saleDialog());
        QCoreApplication::processEvents();
        QCOMPARE(m_view->isStacked(), stacked);
        QCOMPARE(m_view->width(), width);

        const auto onPage = [this](QWidget* w) { return QRect(w->mapTo(m_view.get(), QPoint()), w->size()); };
        auto* results = m_view->findChild<QScrollArea*>("resultList");
        const QList<QWidget*> parts { m_search,
                                      results,
                                      m_view->saleDialog(),
                                      m_view->findChild<QAbstractButton*>("saveNewButton"),
                                      m_view->findChild<QAbstractButton*>("printButton"),
                                      m_view->findChild<QAbstractButton*>("printSettingsButton") };
        for (QWidget* part : parts) {
            QVERIFY(part && part->isVisible());
            QVERIFY2(m_view->rect().contains(onPage(part)), qPrintable(part->objectName()));
            QVERIFY2(part->width() >= part->minimumSizeHint().width(), qPrintable(part->objectName()));
        }
        for (int i = 0; i < parts.size(); ++i)
            for (int j = i + 1; j < parts.size(); ++j)
                QVERIFY2(!onPage(parts[i]).intersects(onPage(parts[j])),
                         qPrintable(parts[i]->objectName() + " over " + parts[j]->objectName()));
        // The dialog lies over the memo column, as at full width.
        auto* memo = m_view->findChild<QWidget*>("memoColumn");
        QVERIFY(onPage(memo).contains(onPage(m_view->saleDialog())));
        if (stacked)
            QVERIFY(onPage(results).bottom() < onPage(memo).top());
    }

    void cardTitleKeepsNameAndFormApart()
    {
        QJsonObject row = itemRow("t", "napatab");
        QJsonObject data = row.value("data").toObject();
        data.insert("ans", "Napa");
        data.insert("str", "500 mg");
        data.insert("bfs", "Tablet");
        row.insert("data", data);
        ItemCard card(StockItem::fromRow(row), QDate(2025, 1, 1));
        const QString shown = card.findChild<QLabel*>("cardName")->text() + card.findChild<QLabel*>("cardForm")->text();
        QCOMPARE(shown, QString("Napa 500 mg Tablet"));
    }

    // A price the backend holds as "12.50" is shown so on the card, also once the selection's price check and
    // freshness check have rewritten it. The row changes on the backend after the search, so the freshness check
    // has something to re-read (a row cached as the backend holds it is not asked for again).
    void cardShowsThePriceAsTheBackendHoldsIt()
    {
        QJsonObject row = itemRow("x", "napx", {}, "12.50");
        m_backend->searchRows["napx"] = QJsonArray { row };
        row.insert("updated_at", "2025-01-02T00:00:00+00:00");
        m_backend->items["x"] = row;
        const auto priceOfFirstCard = [this] {
            const auto shown = cards();
            return shown.isEmpty() ? QString() : shown.first()->findChild<QLabel*>("cardPrice")->text();
        };
        QTest::keyClicks(m_search, "napx");
        QTRY_COMPARE(cards().size(), 1);
        QCOMPARE(priceOfFirstCard(), QString("12.50 Tk <b></b> "));
        const ItemCard* searched = cards().first();
        QVERIFY(QCoro::waitFor(m_view->selectAt(0, false)));
        QCOMPARE(m_view->selectedItem()->salePriceText, QString("12.50"));
        QCOMPARE(m_view->selectedItem()->salePrice, std::optional<double>(12.5));
        // The freshness check redraws the card with what it read.
        QTRY_VERIFY(!cards().isEmpty() && cards().first() != searched);
        QCOMPARE(priceOfFirstCard(), QString("12.50 Tk <b></b> "));
    }

    void deleteClearsOnlyFromTheCounter()
    {
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        auto* memoList = m_view->findChild<QLineEdit*>("customerNameInput");
        memoList->setFocus();
        QTest::keyClick(memoList, Qt::Key_Delete);
        QCOMPARE(m_search->text(), QString("napa"));
        m_search->setFocus();
        QTest::keyClick(m_search, Qt::Key_Delete);
        QCOMPARE(m_search->text(), QString());
        QCOMPARE(m_view->findChild<QLabel*>("resultsMessage")->text(), QString("Type minimum 3 character"));
    }

    void arrowsSkipUnselectableItems()
    {
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('a')");
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        QTest::keyClick(m_search, Qt::Key_Down);
        QTRY_COMPARE(m_view->selectedIndex(), 1);
        QTest::keyClick(m_search, Qt::Key_Up); // the only item above is on the memo
        QTest::qWait(50); // a move would show as soon as the key is handled: none comes
        QCOMPARE(m_view->selectedIndex(), 1);
    }

    void backClosesTheDialogThenAsksToExit()
    {
        QTest::keyClicks(m_search, "napa");
        QTRY_COMPARE(cards().size(), 3);
        QVERIFY(QCoro::waitFor(m_view->selectAt(0, false)));
        m_view->backRequest();
        QTRY_VERIFY(!m_view->saleDialog());
        QVERIFY(!visibleMessage());
        QSignalSpy exit(m_view.get(), &HomeView::exitRequested);
        m_view->backRequest();
        QTRY_VERIFY(visibleMessage());
        QCOMPARE(visibleMessage()->windowTitle(), QString("Exit App"));
        visibleMessage()->findChild<QAbstractButton*>("exitNoButton")->click();
        QCOMPARE(exit.count(), 0);
    }

    void noSessionAsksForSignIn()
    {
        m_backend->session = false;
        HomeView view(false, m_counter->services(), m_backend.get());
        QSignalSpy login(&view, &HomeView::loginRequired);
        QTest::qWait(300); // well inside the page's grace before it hands over
        QCOMPARE(login.count(), 0);
        QTRY_COMPARE(login.count(), 1);
    }

private:
    static void xKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            QKeyEvent event(type, key, modifiers, text);
            QApplication::sendEvent(target, &event);
        }
    }
    static void xType(const QString& text)
    {
        for (const QChar c : text) {
            const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A');
            xKey(key, Qt::NoModifier, QString(c));
        }
    }

    QList<ItemCard*> cards() const
    {
        // The cards in their list's order: a card redrawn in place has left the list, and a rebuilt list's cards
        // follow the old ones, which are deleted later; so the last ones are those of the current results. (Sorting
        // by position could put a redrawn card's old one in its place before the layout has run.)
        QList<ItemCard*> out;
        const QList<ItemCard*> all = m_view->findChildren<ItemCard*>();
        QLayout* list = all.isEmpty() || !all.first()->parentWidget() ? nullptr : all.first()->parentWidget()->layout();
        for (int i = 0; list && i < list->count(); ++i) {
            // A card put in a shown list is shown on the next event-loop turn, so a card just redrawn in place
            // still counts as hidden: leave out only cards hidden on purpose.
            auto* card = qobject_cast<ItemCard*>(list->itemAt(i)->widget());
            if (card && !(card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                out << card;
        }
        return out.mid(qMax(0, out.size() - m_view->results().size()));
    }
    static QString cachedName(const QString& itemId)
    {
        const auto row = AllItemDB::getItemById(itemId, "owner-1");
        const QByteArray data = row ? row->value("data").toByteArray() : QByteArray();
        return QJsonDocument::fromJson(data).object().value("ans").toString();
    }
    static int memoLines() { return MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(); }

    /// Types "napa" and steps down to its first result: the sale dialog's quantity box once it has the focus, or null.
    QLineEdit* saleDialogOfFirstResult()
    {
        QTest::keyClicks(m_search, "napa");
        if (!QTest::qWaitFor([&] { return cards().size() == 3; }))
            return nullptr;
        QTest::keyClick(m_search, Qt::Key_Down);
        if (!QTest::qWaitFor([&] { return m_view->saleDialog() != nullptr; }))
            return nullptr;
        auto* qty = m_view->saleDialog()->findChild<QLineEdit*>("qtyInput");
        return QTest::qWaitFor([&] { return qty->hasFocus(); }) ? qty : nullptr;
    }

    QMessageBox* visibleMessage() const
    {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return box;
        return nullptr;
    }

    static inline const QString kPriceRead = QStringLiteral("%1|item_id,updated_at,data->>dpr,data->>sfx");

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CounterTestServices> m_counter;
    std::unique_ptr<FakeCounterBackend> m_backend;
    std::unique_ptr<HomeView> m_view;
    QLineEdit* m_search = nullptr;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstHomeView)
#include "tst_home_view.moc"
