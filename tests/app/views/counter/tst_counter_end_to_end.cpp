// The counter against the in-process local backend and its demo shop: search, select, SALE.
// scripts/e2e-counter.sh runs this same test on a real X display (Xvfb).
#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "common/sqlite_db.h"
#include "counter_test_services.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "local_backend/local_backend.h"
#include "local_backend/sale_procedures.h"
#include "platform/preferences.h"
#include "scanner_phone_client.h"
#include "services/mobile_scanner_service.h"
#include "shared/operation_step_log.h"
#include "test_env.h"
#include "ui/focus_widget_key_injector.h"
#include "views/counter/home_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace localbackend;

// Drives a real HomeView against the local backend's demo shop: each test builds its own view, and
// the shop's data is started afresh by init for every test.
class TstCounterEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    // The memo and item stores from an earlier test are closed before the new fixture starts; the
    // counter services are built on the client signed in to the demo shop, with username "owner".
    void init()
    {
        MemoDB::close();
        AllItemDB::close();
        m_fx = std::make_unique<ClientBackendFixture>(ClientBackendFixture::Start::DemoShop);
        QVERIFY(m_fx->started);
        // Borrowed from the fixture: valid only while m_fx lives.
        m_backend = m_fx->server.get();
        m_client = m_fx->signInDemoShop();
        m_shop = m_fx->demoShop;
        m_counter = std::make_unique<CounterTestServices>(m_client);
        m_counter->preferences().setString("username", "owner");
    }
    // Stores close first, then the services; the borrowed pointers are cleared before the fixture
    // that backs them is released last.
    void cleanup()
    {
        MemoDB::close();
        AllItemDB::close();
        OperationStepLog::close();
        m_counter.reset();
        m_client = nullptr;
        m_backend = nullptr;
        m_fx.reset();
    }

    // A paired phone scans a demo item's barcode: the code is typed into the counter, which finds the item.
    void phoneScanShowsTheItemsCard()
    {
        // The bridge is pointed at the loopback address before it starts, so the phone client
        // below connects on this machine.
        qputenv("CORVANTA_SCANNER_ADDRESS", "127.0.0.1");
        FocusWidgetKeyInjector::installIfNeeded();
        Preferences bridgePrefs(m_fx->env.path() + "/bridge-prefs.json");
        MobileScannerService bridge(bridgePrefs, 0);
        // start() answers an empty string when the bridge is up; waitFor runs the event loop until
        // it has answered.
        QCOMPARE(QCoro::waitFor(bridge.start()), QString());

        HomeView view(true, m_counter->services());
        view.resize(1100, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The scanned code goes to the active window's focused field; without a window manager (Xvfb) nothing
        // activates the window by itself.
        view.activateWindow();
        // Without an active window the scanned code would reach no focused field, and the text
        // check below would fail.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* search = view.findChild<QLineEdit*>("searchBox");
        QTRY_VERIFY(search->hasFocus());

        ScannerPhoneClient phone;
        QVERIFY(phone.open(QUrl(bridge.pairingUrl())));
        phone.sendBarcode("8941100500040");
        // Waits for the bridge's answer to the one barcode before reading the search box, so the
        // typed code has arrived.
        QVERIFY(phone.waitForAnswers(1));
        QCOMPARE(search->text(), QStringLiteral("8941100500040"));
        QTRY_COMPARE_WITH_TIMEOUT(view.findChildren<ItemCard*>().size(), 1, 5000);
        QStringList texts;
        for (auto* label : view.findChildren<ItemCard*>().first()->findChildren<QLabel*>())
            texts << label->text();
        // The card's label texts are joined, so a failure shows what the card did show.
        QVERIFY2(texts.join('|').contains("Seclo"), qPrintable(texts.join('|')));
        bridge.stop();
    }

    void typeSelectSellAndTheStockFalls()
    {
        const QString itemId = "seclo20mgcapsule10x6pcs";
        // Stock as the backend holds it before the sale, so the check below is relative and holds
        // on any starting stock.
        const double before = stockOf(itemId);

        HomeView view(true, m_counter->services());
        view.resize(1100, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* search = view.findChild<QLineEdit*>("searchBox");
        QTest::keyClicks(search, "Seclo");
        QTRY_COMPARE_WITH_TIMEOUT(view.findChildren<ItemCard*>().size(), 1, 5000);
        auto* card = view.findChildren<ItemCard*>().first();
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.saleDialog(), 5000);
        auto* qty = view.saleDialog()->findChild<QLineEdit*>("qtyInput");
        // The quantity starts as "1.0"; the first keypad digit replaces it instead of appending,
        // so "2" follows, not "1.02".
        QCOMPARE(qty->text(), QString("1.0"));
        QTest::keyClick(qty, Qt::Key_2, Qt::KeypadModifier);
        QCOMPARE(qty->text(), QString("2"));
        QTest::mouseClick(view.saleDialog()->findChild<QPushButton*>("saleButton"), Qt::LeftButton);

        auto* panel = view.memoPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChildren<QFrame*>("memoLine").size(), 1, 5000);
        QCOMPARE(panel->findChild<QLabel*>("lineName")->text(), QString("Seclo 20 mg Capsule 10x6 (pcs)"));
        QTRY_VERIFY(!view.saleDialog());
        // The backend's htl falls by the quantity sold: before 60 gives 58 after.
        QCOMPARE(stockOf(itemId), before - 2);
        // The item now carries the memo mark, and the cache holds it for the next search.
        QTRY_VERIFY(view.findChildren<ItemCard*>().first()->isOnMemo());
        // The sold item has been written to the local item cache for this shop.
        QVERIFY(AllItemDB::getItemById(itemId, m_shop.uid));
    }

    // Three items sold by keyboard alone, with a scanner's code typed at full speed right after a SALE by Enter.
    void keyboardOnlySalesWithAFastScanBetween()
    {
        HomeView view(true, m_counter->services());
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* search = view.findChild<QLineEdit*>("searchBox");
        QTRY_VERIFY(search->hasFocus());
        auto* panel = view.memoPanel();
        const auto lines = [panel] { return panel->findChildren<QFrame*>("memoLine").size(); };
        // Each key goes to the focus widget at the moment it is sent, so keys follow the focus as
        // dialogs open and close.
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
        };

        // 1. Type, Down, quantity on the numpad, Enter.
        QTest::keyClicks(QApplication::focusWidget(), "serge");
        // Exactly one result before Down, so Down selects that item.
        QTRY_COMPARE_WITH_TIMEOUT(view.results().size(), 1, 5000);
        key(Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(view.saleDialog(), 5000);
        QTRY_VERIFY(view.saleDialog()->findChild<QLineEdit*>("qtyInput")->hasFocus());
        key(Qt::Key_3, Qt::KeypadModifier);
        // Keypad Enter sells, as plain Return does.
        key(Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE_WITH_TIMEOUT(lines(), 1, 5000);
        QTRY_VERIFY(!view.saleDialog());
        // After the sale the focus is back in the search box, ready for the scan that follows.
        QVERIFY(search->hasFocus());

        // 2. A scanner types the next code and its Enter at once, as the window system delivers them: press and
        //    release each to whatever has the focus at that moment, all before the search has answered. The
        //    code replaces the search and selects the item; the numpad quantity and Enter then sell it.
        const auto deliver = [](int k, Qt::KeyboardModifiers m, const QString& text) {
            // Press and release are each sent at once with sendEvent, with no event-loop turn
            // between keys, as a scanner delivers them.
            for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
                QKeyEvent event(type, k, m, text);
                QApplication::sendEvent(QApplication::focusWidget(), &event);
            }
        };
        for (const QChar c : QStringLiteral("8941100500040"))
            deliver(Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
        deliver(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        // The code replaced the old search rather than appending to "serge", because the sale left
        // the search text selected.
        QCOMPARE(search->text(), QString("8941100500040"));
        QTRY_VERIFY_WITH_TIMEOUT(view.saleDialog(), 5000);
        QTRY_VERIFY(view.saleDialog()->findChild<QLineEdit*>("qtyInput")->hasFocus());
        deliver(Qt::Key_4, Qt::KeypadModifier, QStringLiteral("4"));
        deliver(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QTRY_COMPARE_WITH_TIMEOUT(lines(), 2, 5000);
        QTRY_VERIFY(!view.saleDialog());
        QVERIFY(search->hasFocus());
        // The whole text is selected again, so the next scan replaces it.
        QCOMPARE(search->selectedText(), search->text());

        // 3. A long-named item, by keyboard again.
        QTest::keyClicks(QApplication::focusWidget(), "entac");
        QCOMPARE(search->text(), QString("entac"));
        // A count of one alone would also pass on the earlier results; the name proves the new
        // search has answered.
        const auto found = [&view](const QString& name) {
            const auto results = view.results();
            return results.size() == 1 && results.first().name == name;
        };
        QTRY_VERIFY_WITH_TIMEOUT(found("Entacyd Plus"), 5000);
        key(Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(view.saleDialog(), 5000);
        QTRY_VERIFY(view.saleDialog()->findChild<QLineEdit*>("qtyInput")->hasFocus());
        key(Qt::Key_2, Qt::KeypadModifier);
        // Plain Return, without the keypad modifier, sells too.
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(lines(), 3, 5000);

        QStringList names;
        for (auto* label : panel->findChildren<QLabel*>("lineName"))
            names << label->text();
        QCOMPARE(names.size(), 3);
        // Memo lines keep the order the items were sold in.
        QVERIFY2(names.at(0).startsWith("Sergel 20 mg Capsule"), qPrintable(names.join('|')));
        QVERIFY2(names.at(1).startsWith("Seclo 20 mg Capsule"), qPrintable(names.join('|')));
        QVERIFY2(names.at(2).startsWith("Entacyd Plus 200 ml Suspension"), qPrintable(names.join('|')));
        const auto qty = panel->findChildren<QLabel*>("lineQty");
        QCOMPARE(qty.at(0)->text(), QString("3"));
        QCOMPARE(qty.at(1)->text(), QString("4"));
        QCOMPARE(qty.at(2)->text(), QString("2"));
        // Each of the three sales left one draft row in the memo store.
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 3);

        // Screenshots are saved only when a directory is given; the short wait lets pending paints
        // finish before the grab.
        const QString shots = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QTest::qWait(200);
            QVERIFY(view.grab().save(shots + "/counter-keyboard-sale.png"));
            QVERIFY(panel->grab().save(shots + "/memo-panel-long-name.png"));
        }
    }

private:
    // Reads htl from the backend's row for this shop and item; first() expects such a row to
    // exist.
    double stockOf(const QString& itemId)
    {
        return m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", itemId } })
            .first()
            .toObject()
            .value("htl")
            .toDouble();
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    // Copied from the fixture in init, so tests can use its uid directly.
    DemoShop m_shop;
    backend::SupabaseClient* m_client = nullptr;
    // Declared last, so it is destroyed before the client pointer it was built on is cleared.
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
// Supplies main() for this test class.
CORVANTA_TEST_MAIN(TstCounterEndToEnd)
#include "tst_counter_end_to_end.moc"
