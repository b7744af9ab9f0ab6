/*
 * Tests the short expiry view and its `ShortExpiryList` helpers. The cases cover which items fall
 * in a day or month window counted from a mocked today, how expiry texts are read, which cards
 * show "Expired", and the menu labels and their texts. They also cover reading past the server's
 * row cap, pull to refresh, and the signed-out and offline cases. Tests insert rows with `addItem`
 * (ids derived by `idFor` in the window cases), then `openView`, optionally switch the type and
 * call `chooseAndWait`. They compare record ids and find cards by their name label inside the
 * list's scroll area. `ZoneSwitch` changes the process time zone for one test and restores it
 * afterwards.
 */
#include "client_backend_fixture.h"
#include "mock_clock.h"

#include "items/short_expiry_list.h"
#include "ui/app_theme.h"
#include "views/items/short_expiry_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/scroll_paging.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include <ctime>

namespace {

using WindowType = ShortExpiryList::WindowType;

// Returns ids in record order, so comparisons also check the order the view keeps.
QStringList idsOf(const QList<StockItem>& records)
{
    QStringList out;
    for (const StockItem& r : records)
        out << r.id;
    return out;
}

// Looks only inside the list's scroll widget, so cards anywhere else in the view are not counted.
QList<ItemCard*> cardsOf(QWidget* view)
{
    return view->findChild<QScrollArea*>("shortExpiryList")->widget()->findChildren<ItemCard*>();
}

// Returns the first card whose name label matches exactly, or null when none does.
ItemCard* cardFor(QWidget* view, const QString& name)
{
    for (ItemCard* card : cardsOf(view))
        if (card->findChild<QLabel*>("cardName")->text() == name)
            return card;
    return nullptr;
}

// Gives an empty string for a missing label, so a comparison fails instead of dereferencing null.
QString labelText(QWidget* in, const char* objectName)
{
    auto* l = in->findChild<QLabel*>(objectName);
    return l ? l->text() : QString();
}

/// Switches the process to a time zone while it lives.
class ZoneSwitch
{
public:
    // Records whether `TZ` was set and its old value, then sets the new zone. `tzset()` makes the
    // C library read `TZ` again.
    explicit ZoneSwitch(const QByteArray& zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneSwitch()
    {
        // An unset `TZ` is unset again rather than set to empty, because the two can select
        // different zones.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TstShortExpiryView : public QObject
{
    Q_OBJECT

private slots:
    // Starts a fresh demo shop backend and a signed-in client for each test.
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop)); }
    void cleanup()
    {
        // The view goes first, while the clock it was built with still exists.
        m_view.reset();
        m_clock.reset();
        ClientBackendFixture::stopDemoShop(m_fx, m_server, m_client);
    }

    // --- windows ---

    void windows_data()
    {
        // `day` chooses the day type; otherwise the view stays on its opening month type. Each
        // expiry text becomes one item with the id `idFor(text)`, and `listed` is the expected
        // order of ids.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("day");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expiries");
        QTest::addColumn<QStringList>("listed");
        // Day 2 from 30 January is exactly 1 February, not a range. The month-only "2025-02" is
        // not listed because it stands for 28 February.
        QTest::newRow("day 2 from 30 January is 1 February only")
            << QDate(2025, 1, 30) << true << 2 << QStringList { "2025-01-31", "2025-02-01", "2025-02-02", "2025-02" }
            << QStringList { "2025-02-01" };
        // Month 1 is the whole current month, days already past included. Both 2024-12-31 and
        // 2025-02-01 fall outside. Here the month-only expiry comes after the dated days of its
        // month.
        QTest::newRow("this month holds its past days and the month-only expiry")
            << QDate(2025, 1, 15) << false << 1
            << QStringList { "2025-01-30", "2024-12-31", "2025-01", "2025-01-01", "2025-02-01", "2025-01-15" }
            << QStringList { "2025-01-01", "2025-01-15", "2025-01-30", "2025-01" };
        // From December, month 2 is January of the next year. Again the dated 2026-01-05 precedes
        // the month-only "2026-01".
        QTest::newRow("month 2 from December is January of the next year")
            << QDate(2025, 12, 10) << false << 2 << QStringList { "2025-12-20", "2026-01", "2026-01-05", "2026-02-01" }
            << QStringList { "2026-01-05", "2026-01" };
        // 18 February plus 10 days is 28 February 2025, the month's last day, which is the day the
        // month-only "2025-02" stands for. The 27th and 1 March miss.
        QTest::newRow("a month-only expiry is its last day for a day window")
            << QDate(2025, 2, 18) << true << 10 << QStringList { "2025-02", "2025-02-27", "2025-03-01" }
            << QStringList { "2025-02" };
        // From 20 January, month 2 is February, so "2025-02" is listed and 31 January and 1 March
        // are not.
        QTest::newRow("and lies in its month's window")
            << QDate(2025, 1, 20) << false << 2 << QStringList { "2025-02", "2025-01-31", "2025-03-01" }
            << QStringList { "2025-02" };
        // Plus signs, extra leading zeros and surrounding blanks still parse. " 2025-+2-3 " is 3
        // February, so it comes first. December 2025 and February 2024 fall outside the window.
        QTest::newRow("signs, leading zeros and blanks are read as the page reads them")
            << QDate(2025, 2, 10) << false << 1
            << QStringList { "+2025-02-26", "02025-2-27", "2025-002-28", " 2025-+2-3 ", "2025-12-02", "2024-02-26" }
            << QStringList { " 2025-+2-3 ", "+2025-02-26", "02025-2-27", "2025-002-28" };
        // Day 2 from 10 February is the 12th. Both "2025-2-012" and " +2025-02-12 " read as that
        // day, and the 21st, December and the month-only February do not.
        QTest::newRow("one day's window takes the day however it is written")
            << QDate(2025, 2, 10) << true << 2
            << QStringList { "2025-2-012", " +2025-02-12 ", "2025-02-21", "2025-12-12", "2025-02" }
            << QStringList { " +2025-02-12 ", "2025-2-012" };
        // 20 February plus 8 days is 28 February, so the month-only "2025-002" and the dated 28th
        // are both listed. The 18th is already past.
        QTest::newRow("the month's last day takes its month-only expiry, written any way")
            << QDate(2025, 2, 20) << true << 8 << QStringList { "2025-002", "2025-02-28", "2025-02-18" }
            << QStringList { "2025-002", "2025-02-28" };
        // 30 February, month 13, a word and an empty text never parse. The empty one gets the id
        // "none". The padded " 2025-02-27 " still lists.
        QTest::newRow("impossible dates and words are never listed")
            << QDate(2025, 2, 25) << false << 1
            << QStringList { "2025-02-30", "2025-13-01", "soon", "", "2025-02-26", " 2025-02-27 " }
            << QStringList { "2025-02-26", " 2025-02-27 " };
    }

    void windows()
    {
        QFETCH(QDate, today);
        QFETCH(bool, day);
        QFETCH(int, count);
        QFETCH(QStringList, expiries);
        QFETCH(QStringList, listed);
        // Fixes "today" at 10:00 on the row's date.
        m_clock = std::make_unique<MockClock>(QDateTime(today, QTime(10, 0)));
        for (const QString& cdt : expiries)
            addItem(idFor(cdt), cdt);
        openView();
        // The view opens on the month type; only day rows switch.
        if (day)
            m_view->chooseType(WindowType::Day);
        chooseAndWait(count);
        QStringList want;
        for (const QString& cdt : listed)
            want << idFor(cdt);
        QCOMPARE(idsOf(m_view->records()), want);
        QCOMPARE(cardsOf(m_view.get()).size(), want.size());
    }

    void expiredOnlyBeforeToday()
    {
        // The mock today is 15 January. Items dated the 1st and 14th fall before it, and the 15th
        // and the month-only January do not.
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2025, 1, 15), QTime(9, 0)));
        addItem("a", "2025-01-01", 10, 5, "Early");
        addItem("b", "2025-01-14", 10, 5, "Yesterday");
        addItem("c", "2025-01-15", 10, 5, "Today");
        addItem("d", "2025-01", 10, 5, "Month");
        openView();
        for (const QString& name : { "Early", "Yesterday" }) {
            // Expired cards replace the stock badge with "Expired", get the expired badge, and
            // mark the expiry label with the alert text role.
            ItemCard* card = cardFor(m_view.get(), name);
            QVERIFY2(card, qPrintable(name));
            QCOMPARE(labelText(card, "cardStock"), "Expired");
            QVERIFY(card->findChild<QLabel*>("cardExpBadge"));
            QCOMPARE(card->findChild<QLabel*>("cardExpiry")->property("role").toString(),
                     QString(AppTheme::Role::alertText));
        }
        for (const QString& name : { "Today", "Month" }) {
            // Stock 10 over alert 5 reads "In Stock", and these cards carry no expired badge.
            ItemCard* card = cardFor(m_view.get(), name);
            QVERIFY2(card, qPrintable(name));
            QCOMPARE(labelText(card, "cardStock"), "In Stock");
            QVERIFY(!card->findChild<QLabel*>("cardExpBadge"));
        }
    }

    void summerTimeEndKeepsTheCalendarDay()
    {
        // Europe/Berlin leaves summer time on 26 October 2025. The test is skipped when the zone
        // data is absent and the day is not 25 hours long.
        ZoneSwitch zone("Europe/Berlin");
        const QDateTime midnight(QDate(2025, 10, 26), QTime(0, 0));
        // The 26th has 25 hours here: 24 hours after its midnight are still the 26th.
        if (midnight.addSecs(24 * 3600).date() != QDate(2025, 10, 26))
            QSKIP("no time zone data for Europe/Berlin");
        // The clock sits at midnight of the 26th. Day 1 must list the 27th (id "sun"). Adding 24
        // hours would still land on the 26th and list "sat" instead.
        m_clock = std::make_unique<MockClock>(midnight);
        addItem("sat", "2025-10-26");
        addItem("sun", "2025-10-27");
        openView();
        m_view->chooseType(WindowType::Day);
        // Waits for the load that the type change starts, before choosing the window.
        QTRY_VERIFY(!m_view->isLoading());
        chooseAndWait(1);
        QCOMPARE(idsOf(m_view->records()), QStringList { "sun" });
    }

    // --- texts ---

    void typeMenuSwitchesTheLabel()
    {
        // The view opens on the month type, labelled "this month", with buttons sized to the
        // view's own constants.
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2025, 5, 10), QTime(9, 0)));
        openView();
        auto* window = m_view->findChild<QPushButton*>("shortExpiryWindowButton");
        auto* type = m_view->findChild<QPushButton*>("shortExpiryTypeButton");
        QCOMPARE(window->text(), "Expiring in this month");
        QCOMPARE(type->text(), "Month");
        QCOMPARE(window->height(), ShortExpiryView::kButtonHeight);
        QCOMPARE(type->width(), ShortExpiryView::kTypeButtonWidth);

        // Triggers the action directly, without showing the menu.
        triggerMenu("shortExpiryTypeMenu", "shortExpiryTypeDay");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(window->text(), "Expiring Today");
        QCOMPARE(type->text(), "Day");

        // A window of the day type, then back: the month type starts again at this month.
        QTest::mouseClick(window, Qt::LeftButton);
        // Window 3 of the day type lists nothing here, so the message repeats the window's label.
        triggerMenu("shortExpiryWindowMenu", "shortExpiryWindow3");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(window->text(), "Expiring in 3 days");
        QCOMPARE(labelText(m_view.get(), "shortExpiryMessage"), "No item found for expiring in 3 days.");

        triggerMenu("shortExpiryTypeMenu", "shortExpiryTypeMonth");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(window->text(), "Expiring in this month");
        // Going back to the month type resets the count to 1, this month.
        QCOMPARE(m_view->monthCount(), 1);
        // Choosing the type already shown starts no load.
        int loads = 0;
        // Counts every `listSettled` signal from here on, to prove that re-choosing the current
        // type starts no load.
        connect(m_view.get(), &ShortExpiryView::listSettled, this, [&] { ++loads; });
        triggerMenu("shortExpiryTypeMenu", "shortExpiryTypeMonth");
        QVERIFY(!m_view->isLoading());
        QTest::qWait(50); // a load would have settled by now: none started
        QCOMPARE(loads, 0);
    }

    void labels()
    {
        // The day type has 11 choices and the month type 7. Day 11 is labelled "Today" and month 0
        // "this month". `addMonths` lands on the first of the target month: 20 November plus 3 is
        // 1 February of the next year. `monthOnly` gives the first of the same month.
        QCOMPARE(ShortExpiryList::options(WindowType::Day).size(), 11);
        QCOMPARE(ShortExpiryList::options(WindowType::Month).size(), 7);
        QCOMPARE(ShortExpiryList::label(WindowType::Day, 1), "Expiring in 1 day");
        QCOMPARE(ShortExpiryList::label(WindowType::Day, 10), "Expiring in 10 days");
        QCOMPARE(ShortExpiryList::label(WindowType::Month, 7), "Expiring in 7 month");
        QCOMPARE(ShortExpiryList::label(WindowType::Day, 11), "Expiring Today");
        QCOMPARE(ShortExpiryList::label(WindowType::Month, 0), "Expiring in this month");
        QCOMPARE(ShortExpiryList::addMonths(QDate(2025, 11, 20), 3), QDate(2026, 2, 1));
        QCOMPARE(ShortExpiryList::monthOnly(QDate(2025, 11, 20)), QDate(2025, 11, 1));
    }

    void stockReadings_data()
    {
        // A stock number with a fraction is cut, text with a fraction reads 0, and null reads 0.
        // The badge is "Low Stock" when stock is at or under the alert, as 5 against 5 shows.
        QTest::addColumn<QJsonValue>("stock");
        QTest::addColumn<QJsonValue>("alert");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("badge");
        QTest::newRow("a number with a fraction is cut") << QJsonValue(12.5) << QJsonValue(5) << "12"
                                                         << "In Stock";
        QTest::newRow("a text with a fraction reads 0") << QJsonValue("12.5") << QJsonValue(5) << "0"
                                                        << "Low Stock";
        QTest::newRow("stock at the alert level") << QJsonValue(5) << QJsonValue(5) << "5"
                                                  << "Low Stock";
        QTest::newRow("no stock") << QJsonValue(QJsonValue::Null) << QJsonValue(0) << "0"
                                  << "Low Stock";
    }

    void stockReadings()
    {
        QFETCH(QJsonValue, stock);
        QFETCH(QJsonValue, alert);
        QFETCH(QString, shown);
        QFETCH(QString, badge);
        const QJsonObject row {
            { "item_id", "x" },
            { "htl", stock },
            { "jfx", "" },
            { "data",
              QJsonObject {
                  { "ans", "Napa" }, { "cdt", "2030-01-01" }, { "hal", alert }, { "dpr", 12.5 }, { "sfx", 10 } } }
        };
        // Parses the row with `recordOf` alone, without a view or a backend.
        const StockItem item = ShortExpiryList::recordOf(row);
        QCOMPARE(QString::number(item.stock.value_or(0)), shown);
        // Builds a standalone card with the view's options and a date well before the 2030 expiry,
        // so only the stock decides the badge.
        const ItemCard::Options options = ShortExpiryView::cardOptions();
        ItemCard card(item, QDate(2025, 5, 10), options);
        QCOMPARE(labelText(&card, "cardStockQty"), shown);
        QCOMPARE(labelText(&card, "cardStock"), badge);
        // `dpr` 12.5 shows as "12.50 Tk". With an empty `kdt`, the bottom line is the id, two
        // spaces, nothing, two spaces, then the `sfx` 10: "x    10".
        QVERIFY(labelText(&card, "cardPrice").startsWith("12.50 Tk"));
        QCOMPARE(labelText(&card, "cardBottomLine"), "x    10");
    }

    void cardShowsTheRecord()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2025, 5, 10), QTime(9, 0)));
        // The name label joins `ans` and `str` ("Seclo 20 mg"). The price line joins `dpr`, `bfs`
        // with `siz`, and `jfx`. A stock of 12.5 shows 12, which is under the alert of 20, so the
        // badge is "Low Stock".
        m_server->insertRow("all_client_data",
                            { { "owner_uid", m_shop.uid },
                              { "item_id", "seclo20mg" },
                              { "htl", 12.5 },
                              { "jfx", "Hot" },
                              { "data",
                                QJsonObject { { "ans", "Seclo" },
                                              { "str", "20 mg" },
                                              { "bfs", "Capsule" },
                                              { "siz", "10x6" },
                                              { "bbg", "Square" },
                                              { "bgn", "Omeprazole" },
                                              { "dpr", 6 },
                                              { "sfx", 5.1 },
                                              { "hal", 20 },
                                              { "kdt", "K1" },
                                              { "cdt", "2025-05-31" } } } });
        openView();
        ItemCard* card = cardFor(m_view.get(), "Seclo 20 mg");
        QVERIFY(card);
        QCOMPARE(labelText(card, "cardPrice"), "6 Tk <b>Capsule 10x6</b> Hot");
        QCOMPARE(labelText(card, "cardCompany"), "Square");
        QCOMPARE(labelText(card, "cardGeneric"), "Omeprazole");
        QCOMPARE(labelText(card, "cardExpiry"), "2025-05-31");
        QCOMPARE(labelText(card, "cardStockQty"), "12");
        QCOMPARE(labelText(card, "cardStock"), "Low Stock");
        // `sfx` 5.1 prints as "5.10" with two decimals, while the whole `dpr` 6 prints as "6".
        QCOMPARE(labelText(card, "cardBottomLine"), "seclo20mg  K1  5.10");
    }

    // --- paging and refreshing ---

    void readsPastTheRowCap()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2025, 5, 10), QTime(9, 0)));
        // Expiry texts the server cannot tell from this month's (it sends every text that may be one), which the
        // page's own reading drops: 2500 of them, past the server's row cap.
        for (int i = 0; i < 2500; ++i)
            m_server->insertRow("all_client_data",
                                { { "owner_uid", m_shop.uid },
                                  { "item_id", QStringLiteral("bulk%1").arg(i, 4, 10, QChar('0')) },
                                  { "htl", 1 },
                                  { "data", QJsonObject { { "ans", "Bulk" }, { "cdt", "2025-05-40" } } } });
        // Stored last and sorting last: beyond the first thousand rows either way.
        addItem("zz-late", "2025-05-20");
        // Cleared after the inserts, so only the view's own reads are counted.
        m_server->clearCallLog();
        openView();
        QCOMPARE(idsOf(m_view->records()), QStringList { "zz-late" });
        int reads = 0;
        for (const auto& call : m_server->callLog())
            reads += call.kind == "rest" ? 1 : 0;
        // 2501 stored rows need at least three REST reads of up to 1000 rows each, so the view
        // must page to reach "zz-late".
        QVERIFY(reads >= 3);
    }

    void pullToRefreshLoadsAgain()
    {
        // The second item is added after the first load, so only a reload can show it.
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2025, 5, 10), QTime(9, 0)));
        addItem("first", "2025-05-20");
        openView();
        QCOMPARE(idsOf(m_view->records()), QStringList { "first" });
        addItem("second", "2025-05-21");
        QSignalSpy settled(m_view.get(), &ShortExpiryView::listSettled);
        auto* list = m_view->findChild<QScrollArea*>("shortExpiryList");
        // Pulled down from its top by a mouse drag.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(100, 20));
        // The release lands more than `kPullDistance` below the press, which counts as a pull down
        // and reloads the list.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(100, 20 + ScrollPaging::kPullDistance + 10));
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(idsOf(m_view->records()), (QStringList { "first", "second" }));
    }

    // --- errors ---

    void signedOutShowsTheMessage_data()
    {
        // "signed out" signs the test client out first, and "no client" passes null.
        QTest::addColumn<bool>("withClient");
        QTest::newRow("signed out") << true;
        QTest::newRow("no client") << false;
    }
    void signedOutShowsTheMessage()
    {
        QFETCH(bool, withClient);
        // `awaitOk` waits for the sign-out to finish before the view is built.
        if (withClient)
            awaitOk(m_client->auth().signOut());
        // Cleared after the sign-out, so an empty log shows that the view itself sent no request.
        m_server->clearCallLog();
        openView(withClient ? m_client : nullptr);
        QCOMPARE(labelText(m_view.get(), "shortExpiryMessage"), "User not logged in.");
        QVERIFY(m_view->records().isEmpty());
        QVERIFY(m_server->callLog().isEmpty());
    }

    void failedReadShowsTheError()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2025, 5, 10), QTime(9, 0)));
        addItem("first", "2025-05-20");
        openView();
        QCOMPARE(m_view->records().size(), 1);
        // Going offline makes the reload fail. The longer timeout leaves room for the failing read
        // to settle.
        m_server->setOffline(true);
        QSignalSpy settled(m_view.get(), &ShortExpiryView::listSettled);
        m_view->loadExpiryItems();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 15000);
        m_server->setOffline(false);
        // Going back online before the checks keeps `cleanup` working. The failed read empties the
        // records, shows the error prefix and leaves the window button usable.
        QVERIFY(labelText(m_view.get(), "shortExpiryMessage").startsWith("Failed to load expiry items: "));
        QVERIFY(m_view->records().isEmpty());
        QVERIFY(m_view->findChild<QPushButton*>("shortExpiryWindowButton")->isEnabled());
    }

private:
    // Trims the text so padded expiries map to one id. For example, " 2025-02-27 " becomes
    // "i-2025-02-27", and an empty text becomes "none".
    static QString idFor(const QString& cdt)
    {
        QString id = cdt.trimmed();
        return id.isEmpty() ? QStringLiteral("none") : QStringLiteral("i-") + id;
    }

    // The defaults, stock 10 over alert 5, give "In Stock" unless a test says otherwise.
    void addItem(const QString& id, const QString& cdt, double stock = 10, double alert = 5,
                 const QString& name = QStringLiteral("Item"))
    {
        m_server->insertRow(
            "all_client_data",
            { { "owner_uid", m_shop.uid },
              { "item_id", id },
              { "htl", stock },
              { "jfx", "" },
              { "data",
                QJsonObject { { "ans", name }, { "cdt", cdt }, { "hal", alert }, { "dpr", 12.5 }, { "sfx", 10 } } } });
    }

    void openView() { openView(m_client); }
    void openView(SupabaseClient* client)
    {
        // The cast gives both branches the same `const Clock&` type. Unlike the other file's
        // helper, a null client is passed through unchanged.
        m_view
            = std::make_unique<ShortExpiryView>(client, m_clock ? static_cast<const Clock&>(*m_clock) : Clock::real());
        m_view->resize(1000, 800);
        m_view->show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isLoading(), 15000);
    }

    // Waits for any running load to settle, chooses the window, then waits, with a longer timeout,
    // for the load that the choice starts.
    void chooseAndWait(int count)
    {
        QTRY_VERIFY(!m_view->isLoading());
        m_view->chooseWindow(count);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isLoading(), 15000);
    }

    // Falls back to scanning `actions()` by object name when the action is not a child object of
    // the menu. Hides the menu in case triggering left it open.
    void triggerMenu(const char* menuName, const char* actionName)
    {
        auto* menu = m_view->findChild<QMenu*>(menuName);
        QVERIFY(menu);
        QAction* action = menu->findChild<QAction*>(actionName);
        if (!action)
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String(actionName))
                    action = a;
        QVERIFY2(action, actionName);
        action->trigger();
        menu->hide();
    }

    // The fields are declared last. They are set in `init`, `openView` and the tests, and released
    // in `cleanup`.
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_server = nullptr;
    SupabaseClient* m_client = nullptr;
    localbackend::DemoShop m_shop;
    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<ShortExpiryView> m_view;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstShortExpiryView)
#include "tst_short_expiry_view.moc"
