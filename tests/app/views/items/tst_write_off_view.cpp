/*
 * Tests the expired and damaged write-off pages and their rules against a local backend that each
 * test starts with the demo shop. init starts the shop, saves an owner session into temporary
 * preferences and clears the backend's call log, so that calls() sees only what the page itself
 * sent. Tests open a page through openExpired or openDamaged, which wait for the performer and the
 * first load, and then drive it with clicks and keys. They check the procedure arguments the
 * server recorded, the rows left in its tables, and the labels and snack bars shown. Many tests
 * swap a procedure's handler, or inject errors, delays, held answers or offline mode, to script
 * how the backend answers.
 */
#include "answer_watch.h"
#include "client_backend_fixture.h"
#include "mock_clock.h"
#include "temp_preferences.h"

#include "items/write_off_rules.h"
#include "local_backend/local_store.h"
#include "shared/operation_step_log.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "utils/local_session.h"
#include "views/items/damage_entry_view.h"
#include "views/items/expired_entry_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/month_picker_dialog.h"
#include "views/widgets/write_off_dialog.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolTip>
#include <QtTest>

using localbackend::CallContext;
using localbackend::Fault;

class TstWriteOffView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;
    // The in-process backend: its call log feeds calls(), and its rows show what a write-off
    // changed.
    LocalBackend* m_server = nullptr;
    SupabaseClient* m_client = nullptr;
    // Temporary preferences that hold the saved session and are passed to each page.
    TempPreferences m_store;
    // Filled by startDemoShop; its uid and email are used for the session and for the rows the
    // tests insert.
    localbackend::DemoShop m_shop;
    // Stays null unless a test sets it. A test must create it before opening a page, because
    // clock() is read when the page is built.
    std::unique_ptr<MockClock> m_clock;
    // cleanup resets it before m_clock, so a page that was given the mock clock is gone before
    // that clock is.
    std::unique_ptr<WriteOffView> m_view;

    // Returns the mock clock when a test made one, and the real clock otherwise.
    const Clock& clock() const { return m_clock ? static_cast<const Clock&>(*m_clock) : Clock::real(); }

    // Keeps only the log entries that are procedure calls with this name, in the order they were
    // made, and returns their arguments as objects. Right after init, for example, openExpired
    // leaves exactly one get_expired_stock entry.
    QList<QJsonObject> calls(const QString& name) const
    {
        QList<QJsonObject> out;
        for (const auto& r : m_server->callLog())
            if (r.kind == "rpc" && r.name == name)
                out << r.args.toObject();
        return out;
    }

    // The height can be lowered so that paging and scrolling tests get a shorter window.
    void openExpired(int height = 800)
    {
        m_view = std::make_unique<ExpiredEntryView>(m_client, m_store.prefs, clock());
        settle(height);
    }
    void openDamaged()
    {
        m_view = std::make_unique<DamageEntryView>(m_client, m_store.prefs, clock());
        settle();
    }
    // The width is fixed at 1000. The page must have a performer and have finished its first load
    // before any test interacts with it; both arrive asynchronously, so they are polled.
    void settle(int height = 800)
    {
        m_view->resize(1000, height);
        m_view->show();
        QTRY_VERIFY(!m_view->performer().isEmpty());
        QTRY_VERIFY(!m_view->isLoading());
    }

    QLineEdit* search() const { return m_view->findChild<QLineEdit*>("writeOffSearch"); }
    QPushButton* button(const char* name) const { return m_view->findChild<QPushButton*>(name); }
    QString message() const { return m_view->findChild<QLabel*>("writeOffMessage")->text(); }
    // Looks only inside the body stack's current page, so an error card sitting on a hidden page
    // does not count as shown.
    bool errorCardShown() const
    {
        return m_view->findChild<QStackedWidget*>("writeOffBody")
                   ->currentWidget()
                   ->findChild<QFrame*>("writeOffErrorCard")
            != nullptr;
    }

    /// Answers a records procedure with pages of these sizes, each row named after the search and its number.
    void scriptRecords(const QString& name, const QList<int>& sizes)
    {
        // The counter lives in a shared_ptr so that the copied handler keeps counting across
        // calls. Call k answers with sizes[k] rows, and any call past the list gets an empty page;
        // with sizes {10, 10, 9}, the fourth call returns nothing.
        auto n = std::make_shared<int>(0);
        m_server->registerRpc(name, [sizes, n](CallContext&, const QJsonObject& args) {
            const int page = (*n)++;
            QJsonArray rows;
            // An empty search gives rows named "0" to "9", and a search of "ab" gives "ab0" and
            // onward.
            for (int i = 0; i < (page < sizes.size() ? sizes.at(page) : 0); ++i)
                rows.append(QJsonObject { { "item_name", args.value("p_search").toString() + QString::number(i) },
                                          { "company", "Acme" },
                                          { "qty", 2 },
                                          { "byp", 10.5 },
                                          { "mrp", 12 } });
            return QJsonValue(rows);
        });
    }

    /// An item that expired long ago, for the entry tests.
    void addParacetamol()
    {
        // Stock (htl) starts at 40. Later tests read sfx 10 and dpr 12 back as per-unit values:
        // writing off 2.5 sends byp 25 and mrp 30 and leaves a stock of 37.5, while a quantity of
        // 41 is refused.
        m_server->insertRow("all_client_data",
                            { { "owner_uid", m_shop.uid },
                              { "item_id", "paracetamol500mgtabletstrip" },
                              { "htl", 40 },
                              { "jfx", "" },
                              { "data",
                                QJsonObject { { "isr", "paracetamol500mgtabletstrip" },
                                              { "ans", "Paracetamol" },
                                              { "str", "500mg" },
                                              { "bfs", "Tablet" },
                                              { "unt", "Strip" },
                                              { "bbg", "Acme Labs" },
                                              { "sfx", 10 },
                                              { "dpr", 12 },
                                              { "hal", 5 },
                                              { "cdt", "2020-01" } } } });
    }

    /// Shows the paracetamol card in the entry mode and opens its dialog.
    WriteOffDialog* openParacetamolDialog()
    {
        // Each QTRY macro is wrapped in a lambda because the macro returns without a value on
        // failure, which a function returning a pointer cannot do. The failure is still recorded,
        // and the function goes on to return nullptr or the dialog.
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        [&] { QTRY_VERIFY(!m_view->isLoading()); }();
        search()->setText("paracetamol");
        [&] { QTRY_COMPARE(m_view->items().size(), 1); }();
        auto* card = m_view->findChild<ItemCard*>();
        // With no card there is nothing to click; every caller checks the returned pointer with
        // QVERIFY.
        if (!card)
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        [&] { QTRY_VERIFY(m_view->dialog()); }();
        return m_view->dialog();
    }

private slots:
    void init()
    {
        // startDemoShop fills m_fx, m_server, m_client and m_shop.
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        // The user is saved as "OWNER". A test that needs another user name saves a new session
        // before it opens a page.
        QVERIFY(LocalSession::saveNow(m_store.prefs, m_shop.uid, "key", "OWNER", m_shop.email, "session"));
        // Clearing the log here means the calls made during setup are never counted by any test.
        m_server->clearCallLog();
    }
    void cleanup()
    {
        // The page goes first, then the clock, then the operation step log. Tests also close that
        // log by hand to act out a program that ends.
        m_view.reset();
        m_clock.reset();
        OperationStepLog::close();
        ClientBackendFixture::stopDemoShop(m_fx, m_server, m_client);
    }

    // --- rules ---

    void userNameKeyAndHistoryId()
    {
        // Here "Shop Admin_2" becomes "shopadmin2": lower case, with the space and the underscore
        // gone.
        QCOMPARE(WriteOffRules::userNameKey("Shop Admin_2"), QStringLiteral("shopadmin2"));
        // The history id is the name key followed by the millisecond number, with no separator
        // between them.
        QCOMPARE(WriteOffRules::histId("shopadmin2", 1765000000123), QStringLiteral("shopadmin21765000000123"));
        // A date becomes midnight UTC written in ISO form.
        QCOMPARE(WriteOffRules::createdAt(QDate(2026, 3, 1)), QStringLiteral("2026-03-01T00:00:00+00:00"));
    }

    void writeOffNameAndCompany()
    {
        StockItem item;
        item.name = "Paracetamol";
        item.strength = "500mg";
        item.form = "Tablet";
        item.unit = "Strip";
        // The unit is put in parentheses after the name, strength and form.
        QCOMPARE(WriteOffRules::itemName(item), QStringLiteral("Paracetamol 500mg Tablet (Strip)"));
        item.unit = "";
        item.size = "  10  x 10 ";
        // Without a unit, the size is used instead, trimmed, with its inner runs of spaces
        // collapsed to one and no parentheses.
        QCOMPARE(WriteOffRules::itemName(item), QStringLiteral("Paracetamol 500mg Tablet 10 x 10"));
        item.company = " Square ";
        // The company is trimmed, and a non-empty writeOffCompany takes its place.
        QCOMPARE(WriteOffRules::company(item), QStringLiteral("Square"));
        item.writeOffCompany = "Own";
        QCOMPARE(WriteOffRules::company(item), QStringLiteral("Own"));
    }

    void tolerantRows_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("iid");
        // The stock is compared as text, so an empty string (no stock value) differs from "0".
        QTest::addColumn<QString>("htl");
        // Row-level item_id and htl take precedence over the ones inside data.
        QTest::newRow("row id over data") << QJsonObject { { "item_id", "r1" },
                                                           { "htl", 4 },
                                                           { "data", QJsonObject { { "iid", "d1" }, { "htl", 9 } } } }
                                          << "r1"
                                          << "4";
        QTest::newRow("data's iid") << QJsonObject { { "data", QJsonObject { { "iid", "d2" }, { "htl", 9 } } } } << "d2"
                                    << "9";
        // A data object without htl gives no stock value at all, while a row with no data object,
        // as in the next two cases, gets a stock of 0.
        QTest::newRow("data's item_id") << QJsonObject { { "data", QJsonObject { { "item_id", "d3" } } } } << "d3"
                                        << "";
        QTest::newRow("row without data") << QJsonObject { { "item_id", "r4" }, { "ans", "Loose" } } << "r4"
                                          << "0";
        QTest::newRow("row's iid") << QJsonObject { { "iid", "r5" } } << "r5"
                                   << "0";
        // A row with no id anywhere, or with only a blank one, yields no item.
        QTest::newRow("no id dropped") << QJsonObject { { "ans", "nameless" } } << ""
                                       << "";
        QTest::newRow("blank id dropped") << QJsonObject { { "item_id", "  " }, { "data", QJsonObject {} } } << ""
                                          << "";
    }

    void tolerantRows()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, iid);
        QFETCH(QString, htl);
        const auto item = WriteOffRules::tolerantEntryItem(row);
        QCOMPARE(item.has_value(), !iid.isEmpty());
        if (item) {
            QCOMPARE(item->id, iid);
            QCOMPARE(item->stock ? QString::number(*item->stock) : QString(), htl);
        }
        // The strict reading wants a data object.
        QCOMPARE(WriteOffRules::entryItem(row).has_value(), row.value("data").isObject());
    }

    // --- entry mode and search ---

    void entryModeSearchesFromThreeCharacters()
    {
        openExpired();
        QCOMPARE(calls("get_expired_stock").size(), 1);
        QCOMPARE(search()->placeholderText(), QStringLiteral("Search expired stock..."));
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        // Switching to entry mode on the expired page sends one entry search with an empty search
        // text at once.
        QTRY_VERIFY(!calls("get_expired_entry").isEmpty());
        QCOMPARE(calls("get_expired_entry").first().value("p_search").toString(), QString());
        QTRY_VERIFY(!m_view->items().isEmpty());
        QCOMPARE(search()->placeholderText(), QStringLiteral("Search expired entry..."));

        // A full first page may ask for its next one by itself: the searches are told apart by their text.
        const auto searched = [this](const QString& text) {
            QList<QJsonObject> out;
            for (const QJsonObject& call : calls("get_expired_entry"))
                if (call.value("p_search").toString() == text)
                    out << call;
            return out;
        };
        // Two letters empty the item list and send no search at all.
        QTest::keyClicks(search(), "to");
        QVERIFY(m_view->items().isEmpty());
        QVERIFY(searched("t").isEmpty());
        QVERIFY(searched("to").isEmpty());
        QTest::keyClicks(search(), "f");
        // The third letter sends one search, with page size 10 and offset 0.
        QTRY_COMPARE(searched("tof").size(), 1);
        const QJsonObject args = searched("tof").first();
        QCOMPARE(args.value("p_search").toString(), QStringLiteral("tof"));
        QCOMPARE(args.value("p_limit").toInt(), 10);
        QCOMPARE(args.value("p_offset").toInt(), 0);
        QTRY_COMPARE(m_view->items().size(), 1);
        // In the demo shop, "tof" matches one item only.
        QCOMPARE(m_view->items().first().name, QStringLiteral("Tofen"));
    }

    // Unlike the expired page, the damage page's entry button asks for nothing until a search of
    // three or more letters.
    void damageEntryButtonOnlySwitches()
    {
        openDamaged();
        QCOMPARE(calls("get_damage_stock").size(), 1);
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        QCOMPARE(m_view->mode(), int(WriteOffView::Entry));
        QTest::qWait(50); // a request sent would have reached the in-process backend: none came
        QCOMPARE(calls("get_damage_entry").size(), 0);
        QCOMPARE(message(), QStringLiteral("Type at least 3 letters to search"));
        QCOMPARE(search()->placeholderText(), QStringLiteral("Search damage entry..."));
    }

    // In records mode, every change to the text reloads, including a backspace and a clear. The
    // opening load plus "a", "ab", "a" and "" makes five calls.
    void recordsModeReloadsOnEveryChange()
    {
        openExpired();
        QTest::keyClicks(search(), "ab");
        QTest::keyClick(search(), Qt::Key_Backspace);
        search()->clear();
        QTRY_COMPARE(calls("get_expired_stock").size(), 5);
        QStringList sent;
        for (const QJsonObject& c : calls("get_expired_stock"))
            sent << c.value("p_search").toString();
        QCOMPARE(sent, QStringList({ "", "a", "ab", "a", "" }));
    }

    // --- paging ---

    void pagesAdvanceByTenUntilAShortPage()
    {
        // Three scripted pages: two full pages and a short one of 9.
        scriptRecords("get_expired_stock", { 10, 10, 9 });
        openExpired(420);
        // A full first page of 10 means there may be more.
        QCOMPARE(m_view->records().size(), 10);
        QVERIFY(m_view->hasMore());
        // loadRecords(true) asks for the next page and appends it to the records already held.
        m_view->loadRecords(true);
        QTRY_COMPARE(m_view->records().size(), 20);
        m_view->loadRecords(true);
        QTRY_COMPARE(m_view->records().size(), 29);
        QList<int> offsets;
        for (const QJsonObject& c : calls("get_expired_stock"))
            offsets << c.value("p_offset").toInt();
        // The offsets step by the page size of 10.
        QCOMPARE(offsets, QList<int>({ 0, 10, 20 }));
        QCOMPARE(m_view->records().size(), 29);
        // The short page of 9 is what ends the paging.
        QVERIFY(!m_view->hasMore());
        QCOMPARE(m_view->findChildren<QFrame*>("writeOffRecordCard").size(), 29);
        const QFrame* card = m_view->findChildren<QFrame*>("writeOffRecordCard").first();
        // A byp of 10.5 shows as "10.5", and a qty of 2 shows as "2", without a trailing ".0".
        QCOMPARE(card->findChild<QLabel*>("recordByp")->text(), QStringLiteral("10.5"));
        QCOMPARE(card->findChild<QLabel*>("recordQty")->text(), QStringLiteral("2"));
    }

    // A scroll to the end asks for one page: the end of the list before that page's cards is no reason for another.
    void aScrollToTheEndAsksForOnePage()
    {
        // Four pages are scripted, so more remain after the page the scroll fetches.
        scriptRecords("get_expired_stock", { 10, 10, 10, 9 });
        openExpired(420);
        QScrollBar* bar = m_view->findChild<QScrollArea*>("writeOffList")->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Scrolling to the very bottom is what asks for the next page.
        bar->setValue(bar->maximum());
        const int end = bar->value();
        // Exactly one more page arrives; the end reached before its cards appeared does not
        // trigger a third call.
        QTRY_VERIFY(m_view->records().size() == 20 && !m_view->isLoadingMore());
        QCOMPARE(calls("get_expired_stock").size(), 2);
        QCOMPARE(m_view->findChildren<QFrame*>("writeOffRecordCard").size(), 20);
        // The scroll position stays where the user left it.
        QCOMPARE(bar->value(), end);
        // The ten new cards extend the list well below the old end.
        QVERIFY(bar->maximum() > end + 200);
    }

    void failedNextPageIsAskedAgainAtTheSameOffset()
    {
        scriptRecords("get_expired_stock", { 10, 10 });
        openExpired(420);
        QCOMPARE(calls("get_expired_stock").size(), 1);
        // The next-page call fails because the backend is offline.
        m_server->setOffline(true);
        QSignalSpy settled(m_view.get(), &WriteOffView::listSettled);
        m_view->loadRecords(true);
        QTRY_COMPARE(settled.size(), 1);
        // After the failure, the offset and the records are unchanged, and both loading flags are
        // off.
        QCOMPARE(m_view->offset(), 0);
        QVERIFY(!m_view->isLoadingMore());
        QVERIFY(!m_view->isLoading());
        QCOMPARE(m_view->records().size(), 10);
        m_server->setOffline(false);
        // Back online, the retry asks for offset 10 again rather than skipping a page.
        m_view->loadRecords(true);
        QTRY_COMPARE(settled.size(), 2);
        QCOMPARE(calls("get_expired_stock").last().value("p_offset").toInt(), 10);
        QCOMPARE(m_view->records().size(), 20);
        // Only now does the offset move to the page that arrived.
        QCOMPARE(m_view->offset(), 10);
    }

    void newestSearchDecidesTheList()
    {
        // Each answer names the search it answers, so the list shows which answer won.
        m_server->registerRpc("get_expired_stock", [](CallContext&, const QJsonObject& args) {
            return QJsonValue(QJsonArray { QJsonObject { { "item_name", args.value("p_search").toString() } } });
        });
        openExpired();
        // Counts the answers the client receives, so the test can wait for the late one.
        AnswerWatch answers(m_client);
        // Answers to this procedure are held back by the delay, so the "a" search answers after
        // "ab".
        m_server->injectDelay("get_expired_stock", 800);
        QTest::keyClicks(search(), "a");
        // The two calls are the opening load and the delayed "a".
        QTRY_COMPARE(calls("get_expired_stock").size(), 2);
        // With the injection cleared, "ab" answers at once.
        m_server->clearInjections();
        QTest::keyClicks(search(), "b");
        QTRY_COMPARE(m_view->records().size(), 1);
        QTRY_COMPARE(m_view->records().first().itemName, QStringLiteral("ab"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.count("get_expired_stock"), 2, 10000); // "a" answers late and is dropped
        // The late "a" answer has arrived by now, yet the list still shows "ab".
        QCOMPARE(m_view->records().first().itemName, QStringLiteral("ab"));
    }

    // --- the entry dialog ---

    void unusableQuantitiesAreRefused_data()
    {
        // None of these quantities is accepted: zero, negative, non-numeric, a comma decimal, or
        // empty.
        QTest::addColumn<QString>("qty");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-2";
        QTest::newRow("letters") << "abc";
        QTest::newRow("comma") << "1,5";
        QTest::newRow("empty") << "";
    }

    void unusableQuantitiesAreRefused()
    {
        QFETCH(QString, qty);
        addParacetamol();
        openExpired();
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>("writeOffQty")->setText(qty);
        QSignalSpy saved(dialog, &WriteOffDialog::saveSettled);
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        // saveSettled is emitted even for a refused quantity, so the test waits on it before
        // checking.
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(SnackBar::shown(dialog));
        QCOMPARE(SnackBar::shown(dialog)->text(), QStringLiteral("Enter valid Qty"));
        QVERIFY(dialog->isVisible());
        // A refused quantity never reaches the backend.
        QCOMPARE(calls("add_item_expire_damage_stock").size(), 0);
    }

    void expiredWriteOffSendsItsElevenParameters()
    {
        // The mocked time is 16:30, but p_created_at carries only the date, at midnight UTC.
        const QDateTime now(QDate(2026, 4, 15), QTime(16, 30));
        m_clock = std::make_unique<MockClock>(now);
        // Replaces the owner session so the name key and p_user_name come from "Shop Admin_2".
        QVERIFY(LocalSession::saveNow(m_store.prefs, m_shop.uid, "key", "Shop Admin_2", m_shop.email, "session"));
        addParacetamol();
        openExpired();
        QCOMPARE(m_view->userNameKey(), QStringLiteral("shopadmin2"));
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>("writeOffItemName")->text(),
                 QStringLiteral("Paracetamol 500mg Tablet (Strip)"));
        // The month button's text ends in the current month of the mock clock.
        QCOMPARE(dialog->findChild<QPushButton*>("writeOffMonth")->text().right(7), QStringLiteral("2026-04"));
        // The spaces around " 2.5 " are accepted, and the value is sent as 2.5.
        dialog->findChild<QLineEdit*>("writeOffQty")->setText(" 2.5 ");
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(calls("add_item_expire_damage_stock").size(), 1);
        const QJsonObject p = calls("add_item_expire_damage_stock").first();
        QCOMPARE(p.value("p_uid").toString(), m_shop.uid);
        QCOMPARE(p.value("p_item_type").toString(), QStringLiteral("expire"));
        // The history id is the name key followed by the mocked now in milliseconds.
        QCOMPARE(p.value("p_hist_id").toString(),
                 QStringLiteral("shopadmin2") + QString::number(now.toMSecsSinceEpoch()));
        QCOMPARE(p.value("p_item_id").toString(), QStringLiteral("paracetamol500mgtabletstrip"));
        QCOMPARE(p.value("p_qty").toDouble(), 2.5);
        // 2.5 × 10 = 25 and 2.5 × 12 = 30.
        QCOMPARE(p.value("p_byp").toDouble(), 25.0);
        QCOMPARE(p.value("p_mrp").toDouble(), 30.0);
        QCOMPARE(p.value("p_item_name").toString(), QStringLiteral("Paracetamol 500mg Tablet (Strip)"));
        QCOMPARE(p.value("p_company").toString(), QStringLiteral("Acme Labs"));
        QCOMPARE(p.value("p_user_name").toString(), QStringLiteral("Shop Admin_2"));
        QCOMPARE(p.value("p_created_at").toString(), QStringLiteral("2026-04-15T00:00:00+00:00"));
        QTRY_VERIFY(!m_view->dialog());
        QVERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QStringLiteral("Expire Entry completed successfully"));
        // 40 − 2.5 = 37.5 on the backend.
        QCOMPARE(m_server->rows("all_client_data", { { "item_id", "paracetamol500mgtabletstrip" } })
                     .first()
                     .toObject()
                     .value("htl")
                     .toDouble(),
                 37.5);
    }

    void pickedMonthDatesTheWriteOff()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 4, 15), QTime(9, 0)));
        addParacetamol();
        openExpired();
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffMonth"), Qt::LeftButton);
        auto* picker = dialog->findChild<MonthPickerDialog*>();
        QVERIFY(picker);
        // The year box has 101 entries, and both boxes start at the mock clock's year and month.
        QCOMPARE(picker->findChild<QComboBox*>("monthPickerYear")->count(), 101);
        QCOMPARE(picker->findChild<QComboBox*>("monthPickerYear")->currentText(), QStringLiteral("2026"));
        QCOMPARE(picker->findChild<QComboBox*>("monthPickerMonth")->currentText(), QStringLiteral("04"));
        // Index 2 is month "03", so the write-off is dated the first of March.
        picker->findChild<QComboBox*>("monthPickerMonth")->setCurrentIndex(2);
        QTest::mouseClick(picker->findChild<QPushButton*>("monthPickerOk"), Qt::LeftButton);
        QCOMPARE(dialog->chosenDate(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        dialog->findChild<QLineEdit*>("writeOffQty")->setText("3");
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(calls("add_item_expire_damage_stock").size(), 1);
        QCOMPARE(calls("add_item_expire_damage_stock").first().value("p_created_at").toString(),
                 QStringLiteral("2026-03-01T00:00:00+00:00"));
    }

    /// Enter on the focused month button opens the picker and Enter there keeps the month shown; Enter in the
    /// quantity sends the entry, and a second one sends nothing more: "1 Enter Enter" writes one off.
    void enterDoesWhatTheFocusedButtonOrTheEntrySays()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 4, 15), QTime(9, 0)));
        addParacetamol();
        openExpired();
        QPointer<WriteOffDialog> dialog = openParacetamolDialog();
        QVERIFY(dialog);
        auto* month = dialog->findChild<QPushButton*>("writeOffMonth");
        month->setFocus();
        // Enter on the focused month button opens the picker at once; it is found right after the
        // key press.
        QTest::keyClick(month, Qt::Key_Return);
        auto* picker = dialog->findChild<MonthPickerDialog*>();
        QVERIFY(picker);
        auto* months = picker->findChild<QComboBox*>("monthPickerMonth");
        months->setCurrentIndex(2);
        months->setFocus();
        // Enter in the month box accepts the shown month and closes the picker.
        QTest::keyClick(months, Qt::Key_Return);
        QCOMPARE(dialog->chosenDate(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        QTRY_VERIFY(!dialog->findChild<MonthPickerDialog*>());

        // QPointer, because the dialog and its field may be deleted once the first Enter sends the
        // write-off.
        QPointer<QLineEdit> qty = dialog->findChild<QLineEdit*>("writeOffQty");
        qty->setFocus();
        QTest::keyClicks(qty, "1");
        QTest::keyClick(qty, Qt::Key_Return);
        QVERIFY(!dialog->findChild<MonthPickerDialog*>());
        // The second Enter is pressed only if the field still exists.
        if (qty)
            QTest::keyClick(qty, Qt::Key_Return);
        QVERIFY(!dialog || !dialog->findChild<MonthPickerDialog*>());
        QTRY_VERIFY(!m_view->dialog());
        const auto sent = calls("add_item_expire_damage_stock");
        // Two Enter presses, one write-off sent.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("p_qty").toDouble(), 1.0);
        QCOMPARE(sent.first().value("p_created_at").toString(), QStringLiteral("2026-03-01T00:00:00+00:00"));
    }

    void refusedWriteOffKeepsTheDialogOpen()
    {
        addParacetamol();
        openExpired();
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        // 41 is more than the stock of 40, so the backend refuses it, and its message appears in
        // the snack bar.
        dialog->findChild<QLineEdit*>("writeOffQty")->setText("41");
        QSignalSpy saved(dialog, &WriteOffDialog::saveSettled);
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(SnackBar::shown(dialog)->text(), QStringLiteral("Entry failed: Quantity exceeds stock"));
        // The dialog is neither busy nor closed, so the user can change the quantity and try
        // again.
        QVERIFY(!dialog->isBusy());
        QVERIFY(dialog->isVisible());
    }

    void saveSentAgainAfterAFailureKeepsItsHistoryId()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 4, 15), QTime(9, 0)));
        addParacetamol();
        openExpired();
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        QSignalSpy saved(dialog, &WriteOffDialog::saveSettled);
        auto* qty = dialog->findChild<QLineEdit*>("writeOffQty");
        auto* save = dialog->findChild<QPushButton*>("writeOffSave");
        // The first answer is lost: the shop cannot tell whether the write-off was made.
        m_server->injectError("add_item_expire_damage_stock", "connection reset", 503);
        qty->setText("3");
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(saved.size(), 1);
        m_server->clearInjections();
        // The clock moves a minute, so recomputing the id would give a different one.
        m_clock->set(QDateTime(QDate(2026, 4, 15), QTime(9, 1)));
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(calls("add_item_expire_damage_stock").size(), 2);
        const QList<QJsonObject> sent = calls("add_item_expire_damage_stock");
        // The resend of the unchanged quantity keeps the first history id.
        QCOMPARE(sent.at(1).value("p_hist_id").toString(), sent.at(0).value("p_hist_id").toString());
        QTRY_VERIFY(!m_view->dialog());
    }

    // The call went out and the write-off was made, but its answer was lost. The dialog does not call that a failure:
    // it says the write-off may have been applied and holds its quantity, and the page says so too. The next press,
    // or the page opened after a restart, finishes that write-off as it was captured instead of making a second one.
    void aLostWriteOffIsFinishedFromItsPage_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::newRow("pressed again") << false;
        QTest::newRow("page opened after a restart") << true;
    }
    void aLostWriteOffIsFinishedFromItsPage()
    {
        QFETCH(bool, reopened);
        const auto stock = [this] {
            return m_server->rows("all_client_data", { { "item_id", "paracetamol500mgtabletstrip" } })
                .first()
                .toObject()
                .value("htl")
                .toDouble();
        };
        const auto pageNote = [this] { return m_view->findChild<QLabel*>("writeOffUnfinishedNote"); };
        addParacetamol();
        openExpired();
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        // The backend applies the write-off but holds its answer for 1000 ms, while the client
        // gives up after 300 ms.
        m_server->injectAnswerHold("add_item_expire_damage_stock", 1000);
        m_client->setDefaultTimeoutMs(300);
        auto* qty = dialog->findChild<QLineEdit*>("writeOffQty");
        qty->setText("3");
        QSignalSpy saved(dialog, &WriteOffDialog::saveSettled);
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(saved.size(), 1);
        const QString told = SnackBar::shown(dialog)->text();
        QVERIFY2(!told.startsWith("Entry failed") && told.contains("may have been applied"), qPrintable(told));
        // The captured quantity is locked, so the next press cannot turn it into another
        // write-off.
        QVERIFY(qty->isReadOnly());
        QCOMPARE(qty->text(), QString("3"));
        QVERIFY(dialog->findChild<QLabel*>("writeOffUnfinishedNote")->isVisible());
        QVERIFY(pageNote()->isVisible());
        QVERIFY(pageNote()->text().contains("may have been applied"));
        QCOMPARE(stock(), 37.0); // made all the same
        // Restores the client's default timeout and clears the hold before the write-off is
        // finished.
        m_client->setDefaultTimeoutMs(SupabaseClient::kDefaultTimeoutMs);
        m_server->clearInjections();

        if (reopened) {
            m_view.reset();
            OperationStepLog::close(); // as a program that ends
            // Opening the page again after the log was closed acts out a restart.
            openExpired();
            // The page says what it is finishing, finishes it and says so.
            QTRY_VERIFY(!m_view->isFinishingUnfinished() && calls("add_item_expire_damage_stock").size() == 2);
            QTRY_VERIFY(SnackBar::shown(m_view.get()));
            QCOMPARE(SnackBar::shown(m_view.get())->text(), QString("Expire Entry completed successfully"));
            // Once the write-off is finished, the item's dialog is unlocked again.
            dialog = openParacetamolDialog();
            QVERIFY(dialog);
            QVERIFY(!dialog->findChild<QLineEdit*>("writeOffQty")->isReadOnly());
            QVERIFY(!dialog->isUnfinished());
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
            QTRY_VERIFY(!m_view->dialog());
        }
        const QList<QJsonObject> sent = calls("add_item_expire_damage_stock");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1), sent.at(0)); // the first write-off, as it was captured
        // Two identical calls still leave a stock of 37; the repeat with the same history id did
        // not write off a second time.
        QCOMPARE(stock(), 37.0);
        QVERIFY(m_view->unfinishedText().isEmpty());
        QVERIFY(pageNote()->isHidden());
    }

    // Killed before any answer came: the page, opened while the server is away, says which write-off it is finishing.
    void aWriteOffThatCannotBeFinishedYetStaysOnThePage()
    {
        addParacetamol();
        openExpired();
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        // The save fails with 503; resetting the page and closing the log below acts out a program
        // that is killed.
        m_server->injectError("add_item_expire_damage_stock", "upstream gone", 503);
        dialog->findChild<QLineEdit*>("writeOffQty")->setText("2");
        QSignalSpy saved(dialog, &WriteOffDialog::saveSettled);
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(saved.size(), 1);
        m_view.reset();
        OperationStepLog::close();
        openExpired();
        // On opening, the page tries the captured write-off once (the second call), which fails
        // while the error is still injected.
        QTRY_VERIFY(!m_view->isFinishingUnfinished() && calls("add_item_expire_damage_stock").size() == 2);
        const QString note = m_view->findChild<QLabel*>("writeOffUnfinishedNote")->text();
        // The note names the captured quantity.
        QVERIFY2(note.contains(" x 2 may have been applied"), qPrintable(note));
        QVERIFY(m_view->findChild<QLabel*>("writeOffUnfinishedNote")->isVisible());
        // From the item's dialog: the captured quantity, locked, finished once the server takes it.
        m_server->clearInjections();
        dialog = openParacetamolDialog();
        // The dialog opens locked, showing the captured quantity.
        QVERIFY(dialog && dialog->isUnfinished());
        QCOMPARE(dialog->findChild<QLineEdit*>("writeOffQty")->text(), QString("2"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_VERIFY(!m_view->dialog());
        // The third call is the one the server takes.
        QCOMPARE(calls("add_item_expire_damage_stock").size(), 3);
        QVERIFY(m_view->findChild<QLabel*>("writeOffUnfinishedNote")->isHidden());
        // 40 − 2 = 38: one write-off applied.
        QCOMPARE(m_server->rows("all_client_data", { { "item_id", "paracetamol500mgtabletstrip" } })
                     .first()
                     .toObject()
                     .value("htl")
                     .toDouble(),
                 38.0);
    }

    void changedQuantityAfterAFailureIsANewWriteOff()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 4, 15), QTime(9, 0)));
        addParacetamol();
        openExpired();
        WriteOffDialog* dialog = openParacetamolDialog();
        QVERIFY(dialog);
        QSignalSpy saved(dialog, &WriteOffDialog::saveSettled);
        // 41 is refused outright; this is a definite failure, not a lost answer.
        dialog->findChild<QLineEdit*>("writeOffQty")->setText("41");
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(saved.size(), 1);
        m_clock->set(QDateTime(QDate(2026, 4, 15), QTime(9, 1)));
        // A new quantity a minute later gets a new history id.
        dialog->findChild<QLineEdit*>("writeOffQty")->setText("4");
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(calls("add_item_expire_damage_stock").size(), 2);
        const QList<QJsonObject> sent = calls("add_item_expire_damage_stock");
        QVERIFY(sent.at(1).value("p_hist_id").toString() != sent.at(0).value("p_hist_id").toString());
        QTRY_VERIFY(!m_view->dialog());
        QCOMPARE(m_server->rows("all_client_data", { { "item_id", "paracetamol500mgtabletstrip" } })
                     .first()
                     .toObject()
                     .value("htl")
                     .toDouble(),
                 36.0);
    }

    void damageWriteOffIsDatedTheDayOfSaving()
    {
        // The damage page has no month button, so the date comes from the clock at the moment of
        // saving.
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 4, 15), QTime(9, 0)));
        openDamaged();
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        QTest::keyClicks(search(), "napa");
        // In the demo shop, "napa" matches three items.
        QTRY_COMPARE(m_view->items().size(), 3);
        QTest::mouseClick(m_view->findChild<ItemCard*>(), Qt::LeftButton);
        QTRY_VERIFY(m_view->dialog());
        QVERIFY(!m_view->dialog()->findChild<QPushButton*>("writeOffMonth"));
        // The clock moves to the next day after the dialog is open; p_created_at follows the save
        // day.
        m_clock->set(QDateTime(QDate(2026, 4, 16), QTime(8, 0)));
        m_view->dialog()->findChild<QLineEdit*>("writeOffQty")->setText("1");
        QTest::mouseClick(m_view->dialog()->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        QTRY_COMPARE(calls("add_item_expire_damage_stock").size(), 1);
        const QJsonObject p = calls("add_item_expire_damage_stock").first();
        QCOMPARE(p.value("p_item_type").toString(), QStringLiteral("damage"));
        QCOMPARE(p.value("p_created_at").toString(), QStringLiteral("2026-04-16T00:00:00+00:00"));
        // The user name comes from the "OWNER" session saved in init.
        QCOMPARE(p.value("p_user_name").toString(), QStringLiteral("OWNER"));
        QTRY_VERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QStringLiteral("Damage Entry completed successfully"));
    }

    void dialogClosesOnATapOutsideOrEscape_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("tap outside") << false;
        QTest::newRow("Escape") << true;
    }

    void dialogClosesOnATapOutsideOrEscape()
    {
        QFETCH(bool, escape);
        addParacetamol();
        openExpired();
        // QPointer, because the dialog may be deleted when it closes.
        QPointer<WriteOffDialog> dialog = openParacetamolDialog();
        QVERIFY(dialog);
        // The press that opened it (a card opens it on press) does not close it on its way to the card's parents.
        QCoreApplication::processEvents();
        QVERIFY2(dialog && dialog->isVisible(), "the dialog closed by itself");
        // Pressed on the page behind it (where the key goes without a window manager's focus too): the dialog
        // closes, and the press does nothing else.
        if (escape)
            QTest::keyClick(m_view.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(5, 5));
        // The dialog is either deleted or hidden.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        // Closing the dialog sends nothing.
        QCOMPARE(calls("add_item_expire_damage_stock").size(), 0);
    }

    void longNameTakesTwoLinesThenAnEllipsis_data()
    {
        QTest::addColumn<QString>("name");
        // One name with blanks to break at, and one unbroken word that has to be cut inside
        // itself.
        QTest::newRow("words") << QStringLiteral("Paracetamol Extended Release Suspension ").repeated(8).trimmed();
        QTest::newRow("unbroken") << QStringLiteral("ParacetamolExtendedReleaseSuspension").repeated(8);
    }

    void longNameTakesTwoLinesThenAnEllipsis()
    {
        QFETCH(QString, name);
        addParacetamol();
        // The item's data is replaced by one with the long name and no strength, form or unit, so
        // the label shows the long name alone.
        m_server->updateRows("all_client_data",
                             { { "owner_uid", m_shop.uid }, { "item_id", "paracetamol500mgtabletstrip" } },
                             { { "data",
                                 QJsonObject { { "isr", "paracetamol500mgtabletstrip" },
                                               { "ans", name },
                                               { "sfx", 10 },
                                               { "dpr", 12 },
                                               { "cdt", "2020-01" } } } });
        openExpired(800);
        // A narrow page width forces the name to wrap.
        m_view->resize(420, 800);
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        QTRY_VERIFY(!m_view->isLoading());
        search()->setText("paracetamol");
        QTRY_COMPARE(m_view->items().size(), 1);
        QTest::mouseClick(m_view->findChild<ItemCard*>(), Qt::LeftButton);
        QTRY_VERIFY(m_view->dialog());
        WriteOffDialog* dialog = m_view->dialog();
        QTRY_VERIFY(dialog->isVisible());
        auto* label = dialog->findChild<WrapLabel*>("writeOffItemName");
        QVERIFY(label);
        // Asked at its current width, the label shows two lines, the last ending in an ellipsis
        // (U+2026).
        const QStringList lines = label->shownLines(label->width());
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // The label is tall enough for the lines it shows.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        // The dialog stays a dialog's width; the quantity field and its button are whole beside the name.
        QVERIFY(dialog->width() < 700);
        QVERIFY(dialog->findChild<QLineEdit*>("writeOffQty")->isVisible());
    }

    void longRecordNamesEndInAnEllipsis_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        const QString words = QStringLiteral("Paracetamol Extended Release Paediatric Oral Suspension with Honey ")
                                  .repeated(5)
                                  .left(300);
        const QString unbroken = QStringLiteral("ParacetamolExtendedReleasePaediatricOral").repeated(8).left(300);
        // Eight rows: two pages, two widths and two names, named like "expired, 420, words".
        for (const bool damaged : { false, true }) {
            for (const int width : { 420, 1000 }) {
                const char* page = damaged ? "damage" : "expired";
                QTest::addRow("%s, %d, words", page, width) << damaged << width << words;
                QTest::addRow("%s, %d, unbroken", page, width) << damaged << width << unbroken;
            }
        }
    }

    void longRecordNamesEndInAnEllipsis()
    {
        // A write-off of a long-named item from a long-named supplier: the name and the supplier each keep to one
        // line of the card, end in an ellipsis (after a whole word where the name has blanks) and are whole in the
        // tooltip; the figures stay in view.
        QFETCH(bool, damaged);
        QFETCH(int, width);
        QFETCH(QString, name);
        // The handler answers one record with the long name as both the item and the supplier, and
        // the figures 2, 1234.5 and 1500.
        m_server->registerRpc(
            damaged ? "get_damage_stock" : "get_expired_stock", [name](CallContext&, const QJsonObject&) {
                return QJsonValue(QJsonArray { QJsonObject {
                    { "item_name", name }, { "company", name }, { "qty", 2 }, { "byp", 1234.5 }, { "mrp", 1500 } } });
            });
        if (damaged)
            openDamaged();
        else
            openExpired();
        // The page is resized after it opens, so the card has to lay out again at the new width.
        m_view->resize(width, 800);
        QTRY_COMPARE(m_view->records().size(), 1);
        auto* card = m_view->findChild<QFrame*>("writeOffRecordCard");
        QVERIFY(card);
        QScrollArea* list = nullptr;
        // Walks up the card's parents to the scroll area that holds the list.
        for (QWidget* w = card->parentWidget(); w && !list; w = w->parentWidget())
            list = qobject_cast<QScrollArea*>(w);
        QVERIFY(list);
        // The card fits when there is no horizontal scrolling, the card is no wider than the
        // viewport, and each figure label ends inside the card and is wide enough for its text.
        const auto fits = [&] {
            if (list->horizontalScrollBar()->maximum() != 0 || card->width() > list->viewport()->width())
                return false;
            for (const char* figure : { "recordQty", "recordByp", "recordMrp" }) {
                auto* l = card->findChild<QLabel*>(figure);
                if (l->mapTo(card, QPoint(l->width(), 0)).x() > card->width()
                    || l->width() < l->fontMetrics().horizontalAdvance(l->text()))
                    return false;
            }
            return true;
        };
        // Polled, because the layout settles after the resize.
        QTRY_VERIFY(fits());
        QCOMPARE(card->findChild<QLabel*>("recordMrp")->text(), QString("1500"));
        for (const char* part : { "recordName", "recordCompany" }) {
            auto* label = card->findChild<WrapLabel*>(part);
            QVERIFY2(label, part);
            QCOMPARE(label->text(), name);
            QVERIFY(label->mapTo(card, QPoint(label->width(), 0)).x() <= card->width());
            QVERIFY(label->isCut());
            const QStringList lines = label->shownLines(label->width());
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines.first().endsWith(QChar(0x2026)));
            if (name.contains(u' ')) {
                // For a name with blanks, the shown text without the ellipsis must be a prefix
                // followed by a space: the cut falls after a whole word.
                const QString kept = lines.first().chopped(1).trimmed();
                QVERIFY2(name.startsWith(kept + u' '), qPrintable(lines.first()));
            }
            // A tooltip event is sent straight to the label, as a hover would.
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(label, &help);
            // Spaces and newlines are ignored in the comparison, since the tooltip may wrap the
            // name.
            QTRY_COMPARE(QToolTip::text().remove(u'\n').remove(u' '), QString(name).remove(u' '));
            // Hides the tooltip so it does not carry over to the next label.
            QToolTip::hideText();
        }
    }

    void itemWithoutIdOpensNoDialog()
    {
        m_server->registerRpc("get_expired_entry", [](CallContext&, const QJsonObject&) {
            // The row has a data object but no id anywhere.
            return QJsonValue(QJsonArray { QJsonObject { { "htl", 3 }, { "data", QJsonObject { { "ans", "X" } } } } });
        });
        openExpired();
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        QTRY_COMPARE(m_view->items().size(), 1);
        QTest::mouseClick(m_view->findChild<ItemCard*>(), Qt::LeftButton);
        // The item is listed, but clicking its card shows a snack bar instead of a dialog.
        QTRY_VERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QStringLiteral("Item ID is missing"));
        QVERIFY(!m_view->dialog());
    }

    // --- errors ---

    void errorCardStaysUntilAModeButton_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("detailText");
        // The detail text is the details, a blank line and the hint; with empty details it starts
        // with the blank line.
        QTest::newRow("with details") << "Bad pattern"
                                      << "Bad pattern\n\nTry fewer characters";
        QTest::newRow("without details") << ""
                                         << "\n\nTry fewer characters";
    }

    void errorCardStaysUntilAModeButton()
    {
        QFETCH(QString, details);
        QFETCH(QString, detailText);
        auto n = std::make_shared<int>(0);
        // Only the first call fails; every later one returns "Tofen".
        m_server->registerRpc("get_expired_stock", [n, details](CallContext&, const QJsonObject&) -> QJsonValue {
            if ((*n)++ == 0)
                throw Fault(400, "Search failed", "P0001", details, "Try fewer characters");
            return QJsonArray { QJsonObject { { "item_name", "Tofen" } } };
        });
        openExpired();
        QVERIFY(m_view->hasError());
        QCOMPARE(m_view->findChild<QLabel*>("writeOffErrorTitle")->text(), QStringLiteral("Search failed"));
        QCOMPARE(m_view->findChild<QLabel*>("writeOffErrorDetail")->text(), detailText);
        QVERIFY(errorCardShown());

        QSignalSpy settled(m_view.get(), &WriteOffView::listSettled);
        // Typing reloads the records, but the error card stays up.
        QTest::keyClicks(search(), "t");
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(m_view->records().size(), 1);
        QVERIFY(errorCardShown());

        // Only a mode button clears the error and brings the record cards back.
        QTest::mouseClick(button("writeOffRecordsButton"), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 2);
        QVERIFY(!m_view->hasError());
        QVERIFY(!errorCardShown());
        QCOMPARE(m_view->findChildren<QFrame*>("writeOffRecordCard").size(), 1);
    }

    void damagedPageMapsRowsWithFallbacks()
    {
        // Four rows, read with the same fallbacks as tolerantRows.
        m_server->registerRpc("get_damage_entry", [](CallContext&, const QJsonObject&) {
            return QJsonValue(QJsonArray {
                QJsonObject { { "item_id", "r1" }, { "htl", 4 }, { "data", QJsonObject { { "ans", "One" } } } },
                QJsonObject { { "data", QJsonObject { { "iid", "d2" }, { "ans", "Two" } } } },
                QJsonObject { { "item_id", "r3" }, { "ans", "Three" } },
                QJsonObject { { "ans", "nameless" } },
            });
        });
        openDamaged();
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        QTest::keyClicks(search(), "abc");
        // Three of the four rows become items; the row with no id anywhere is dropped.
        QTRY_COMPARE(m_view->items().size(), 3);
        QCOMPARE(m_view->items().at(1).id, QStringLiteral("d2"));
        // The row with no data object gets a stock of 0.
        QCOMPARE(m_view->items().at(2).stock.value_or(-1), 0.0);
        QCOMPARE(m_view->findChildren<ItemCard*>().size(), 3);
    }

    void damagedItemLoadFailureIsASnackBar()
    {
        // The entry load fails with the error message that the snack bar shows below.
        m_server->injectError("get_damage_entry", "entry list is down", 500);
        openDamaged();
        QTest::mouseClick(button("writeOffEntryButton"), Qt::LeftButton);
        // Three letters, so the search is sent.
        QTest::keyClicks(search(), "nap");
        QTRY_VERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QStringLiteral("Damage Entry load failed: entry list is down"));
        // A failed entry load shows only a snack bar, not the error card.
        QVERIFY(!m_view->hasError());
        QVERIFY(!m_view->isLoading());
    }

    void droppedConnectionLeavesTheProgramRunning()
    {
        openExpired();
        const int shown = int(m_view->records().size());
        QVERIFY(shown > 0);
        // The search made offline still settles, but it changes nothing: no error, no snack bar,
        // and the same records.
        m_server->setOffline(true);
        QSignalSpy settled(m_view.get(), &WriteOffView::listSettled);
        QTest::keyClicks(search(), "x");
        QTRY_COMPARE(settled.size(), 1);
        QVERIFY(!m_view->isLoading());
        QVERIFY(!m_view->isLoadingMore());
        QVERIFY(!m_view->hasError());
        QVERIFY(!SnackBar::shown(m_view.get()));
        QCOMPARE(m_view->records().size(), shown);
        m_server->setOffline(false);
        // Back online, clearing the text reloads the empty search, which returns the same number
        // of records as before.
        search()->clear();
        QTRY_COMPARE(settled.size(), 2);
        QCOMPARE(m_view->records().size(), shown);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstWriteOffView)
#include "tst_write_off_view.moc"
