// The sales history reports ("Sales Records", "Sales History", "Sales Return History") on a fake backend that pages
// rows by day, and on the local backend's demo shop; dates from a held clock.

#include "client_backend_fixture.h"
#include "fake_sales_records_backend.h"
#include "message_log_capture.h"
#include "mock_clock.h"
#include "ui/common/wrap_label.h"
#include "views/sales_records/day_sell_items_view.h"
#include "views/sales_records/sell_history_return_view.h"
#include "views/sales_records/sell_history_view.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace localbackend;

namespace {

// Runs each of the three report pages (DaySellItemsView, SellHistoryView and
// SellHistoryReturnView, all handled through SellHistoryBase) against a FakeSalesRecordsBackend.
// The fake's public fields (values, valuesError, dayRows, dayDelayMs, historyError) decide what
// the backend answers. Each test then checks the page's state, its child widgets and the fake's
// historyCalls log. Each slot gets a fresh MockClock held at kNow, so today is 2026-03-10 unless a
// test moves it, and dayRows entries are keyed by that day's yyyy-MM-dd text. Data-driven slots
// pair a _data table with a body that picks the page through makePage. The last slot drops the
// clock and uses the local backend's demo shop on the real date.
const QDateTime kNow(QDate(2026, 3, 10), QTime(15, 20));

// Builds count rows that differ only in "ans", the prefix plus the index. For example, rows(2,
// "Yesterday") gives "Yesterday 0" and "Yesterday 1", so a test can tell which day's page a row
// came from by its first name.
QJsonArray rows(int count, const QString& prefix = "Item")
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject { { "ans", QString("%1 %2").arg(prefix).arg(i) },
                                 { "aqn", 1 },
                                 { "bby", 2 },
                                 { "bmp", 3 },
                                 { "csp", 3 },
                                 { "snm", "OWNER" },
                                 { "date_time", "10-03-2026 09:00 AM" } });
    return out;
}

// Maps a kind text to a page: "records" and "history" pick their views, and any other text,
// "returns" included, gives SellHistoryReturnView.
std::unique_ptr<SellHistoryBase> makePage(const QString& kind, std::shared_ptr<FakeSalesRecordsBackend> fake,
                                          const Clock& clock)
{
    if (kind == "records")
        return std::make_unique<DaySellItemsView>(fake, clock);
    if (kind == "history")
        return std::make_unique<SellHistoryView>(fake, clock);
    return std::make_unique<SellHistoryReturnView>(fake, clock);
}

// Reads the dayDropDown texts in order, so tests check what the reader sees as well as what
// dayOptions() returns.
QStringList optionTexts(SellHistoryBase& page)
{
    auto* box = page.findChild<QComboBox*>("dayDropDown");
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Puts the history list's vertical scroll bar at its maximum. This is the reader's scroll to the
// end that the paging tests expect to ask for the next page.
void scrollToEnd(SellHistoryBase& page)
{
    QScrollBar* bar = page.findChild<QScrollArea*>("historyList")->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace

// Each slot builds its own fake backend and pages, so the only state kept between init, the slot
// and cleanup is m_clock.
class TstSellHistoryViews : public QObject
{
    Q_OBJECT
private slots:
    // A new clock for every slot undoes a set() made by an earlier slot, such as the move to
    // 2026-01-02 below.
    void init() { m_clock = std::make_unique<MockClock>(kNow); }
    void cleanup() { m_clock.reset(); }

    // Zero, negative, non-numeric, absent or non-object values all leave one selectable day
    // (today). 45 is held to 31. 7.5 gives 7 days on Sales Records but 1 on the history pages,
    // while the text "7" gives 7 on both.
    void itemDayGivesTheSelectableDays_data()
    {
        QTest::addColumn<std::optional<QJsonValue>>("values");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("history");
        // Wraps one day value in the values record {"item_day": day}.
        const auto v = [](const QJsonValue& day) {
            return std::optional<QJsonValue>(QJsonObject { { "item_day", day } });
        };
        QTest::newRow("0") << v(0) << 1 << 1;
        QTest::newRow("-3") << v(-3) << 1 << 1;
        QTest::newRow("abc") << v("abc") << 1 << 1;
        // An empty optional leaves fake->values unset, so the backend answers with no record at
        // all.
        QTest::newRow("no record") << std::optional<QJsonValue>() << 1 << 1;
        QTest::newRow("values not a record") << std::optional<QJsonValue>(QJsonValue("x")) << 1 << 1;
        QTest::newRow("45") << v(45) << 31 << 31;
        QTest::newRow("7.5") << v(7.5) << 7 << 1;
        QTest::newRow("text 7") << v("7") << 7 << 7;
    }

    void itemDayGivesTheSelectableDays()
    {
        QFETCH(std::optional<QJsonValue>, values);
        QFETCH(int, records);
        QFETCH(int, history);
        for (const QString kind : { "records", "history", "returns" }) {
            auto fake = std::make_shared<FakeSalesRecordsBackend>();
            fake->values = values;
            auto page = makePage(kind, fake, *m_clock);
            QTRY_VERIFY(!page->isLoading());
            // The history column is used for both history pages, because only the "records" kind
            // reads the records column.
            const int expected = kind == "records" ? records : history;
            // The count must agree in itemDay(), in dayOptions() and in the drop-down's items.
            QCOMPARE(page->itemDay(), expected);
            QCOMPARE(page->dayOptions().size(), expected);
            QCOMPARE(optionTexts(*page).size(), expected);
        }
    }

    void itemDayReadFailureOffersToday()
    {
        // Captures the corvanta.salesrecords log across both kinds. Both lines must appear: the
        // client's values error and the page's item-day error.
        MessageLogCapture log({ "corvanta.salesrecords" });
        for (const QString kind : { "records", "history" }) {
            auto fake = std::make_shared<FakeSalesRecordsBackend>();
            fake->valuesError = "down";
            auto page = makePage(kind, fake, *m_clock);
            QTRY_VERIFY(!page->isLoading());
            QCOMPARE(page->dayOptions().size(), 1);
        }
        QVERIFY(log.contains("control_client values error: down"));
        QVERIFY(log.contains("Item day load error: down"));
    }

    // Calendar days back from today: on the 2nd of January the days run into the previous year.
    void dayOptionsRunBackIntoLastYear()
    {
        // On 2026-01-02 with item_day 5, the days are today and four earlier days, and they cross
        // into 2025 after 2026-01-01.
        m_clock->set(QDateTime(QDate(2026, 1, 2), QTime(9, 0)));
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        fake->values = QJsonObject { { "item_day", 5 } };
        DaySellItemsView records(fake, *m_clock);
        SellHistoryReturnView returns(fake, *m_clock);
        QTRY_VERIFY(!records.isLoading() && !returns.isLoading());
        // Sales Records labels today "Today's Sales" and other days yyyy-MM-dd, while the return
        // page uses "Today" and dd-MM-yyyy.
        QCOMPARE(optionTexts(records),
                 (QStringList { "Today's Sales", "2026-01-01", "2025-12-31", "2025-12-30", "2025-12-29" }));
        QCOMPARE(optionTexts(returns),
                 (QStringList { "Today", "01-01-2026", "31-12-2025", "30-12-2025", "29-12-2025" }));
        // Whatever the label style, the first request asks for today as yyyy-MM-dd.
        QCOMPARE(fake->historyCalls.first().day, QString("2026-01-02"));
    }

    // Across the change to summer time (a day of 23 hours) no date repeats and none is skipped.
    void dayOptionsAcrossDaylightSaving()
    {
        const QByteArray oldTz = qgetenv("TZ");
        // TZ is set to Europe/Berlin and tzset() reloads it, and Berlin moves to summer time on
        // 2026-03-29. Stepping back 24 hours from 00:30 on the 30th would land at 23:30 on the
        // 28th and skip the 29th.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        m_clock->set(QDateTime(QDate(2026, 3, 30), QTime(0, 30)));
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        fake->values = QJsonObject { { "item_day", 4 } };
        {
            // The views live in this block so they are destroyed before TZ is restored below.
            SellHistoryView history(fake, *m_clock);
            DaySellItemsView records(fake, *m_clock);
            QTRY_VERIFY(!history.isLoading() && !records.isLoading());
            const QList<QDate> expected { QDate(2026, 3, 30), QDate(2026, 3, 29), QDate(2026, 3, 28),
                                          QDate(2026, 3, 27) };
            QCOMPARE(history.dayOptions(), expected);
            QCOMPARE(records.dayOptions(), expected);
            // SellHistoryView labels dates dd-MM-yyyy and puts "Today" first.
            QCOMPARE(optionTexts(history), (QStringList { "Today", "29-03-2026", "28-03-2026", "27-03-2026" }));
        }
        // An unset TZ is unset again rather than set to an empty value, and tzset() makes the C
        // library read it again.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }

    // Pages of ten come in as the reader scrolls to the end of the list, one page for each scroll there: a day of
    // exactly ten rows asks once more and gets none, nine rows never ask again. A list whose end is still in view
    // once a page is in (a tall window) asks for the next page without a scroll, since it cannot scroll.
    void pagesOfTenNearTheEnd_data()
    {
        // offsets lists the offset of every request in order. pagesAfterEachScroll is the
        // historyCalls count after the first page settles and after each scroll. With 23 rows in a
        // 420 px window that is 1, 2, 3 calls at offsets 0, 10 and 20.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QList<int>>("pagesAfterEachScroll");
        for (const QString kind : { "records", "history", "returns" }) {
            QTest::addRow("%s 10", qPrintable(kind))
                << kind << 10 << 420 << QList<int> { 0, 10 } << QList<int> { 1, 2 };
            QTest::addRow("%s 9", qPrintable(kind)) << kind << 9 << 420 << QList<int> { 0 } << QList<int> { 1 };
            QTest::addRow("%s 23", qPrintable(kind))
                << kind << 23 << 420 << QList<int> { 0, 10, 20 } << QList<int> { 1, 2, 3 };
        }
        // At 1000 px the first ten cards leave the list end in view, so the second request goes
        // out before any scroll and the counts start at 2.
        QTest::newRow("records 23, tall window")
            << "records" << 23 << 1000 << QList<int> { 0, 10, 20 } << QList<int> { 2, 3 };
        // Ten rows in a tall window: the automatic second request brings none, hasMore turns false
        // and the loop never scrolls, so only the first count, 2, is recorded.
        QTest::newRow("records 10, tall window") << "records" << 10 << 1000 << QList<int> { 0, 10 } << QList<int> { 2 };
    }

    void pagesOfTenNearTheEnd()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        QFETCH(int, height);
        QFETCH(QList<int>, offsets);
        QFETCH(QList<int>, pagesAfterEachScroll);
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        fake->dayRows.insert("2026-03-10", rows(count));
        auto page = makePage(kind, fake, *m_clock);
        page->resize(600, height);
        page->show();
        QTRY_VERIFY(!page->isLoading());
        const QScrollBar* bar = page->findChild<QScrollArea*>("historyList")->verticalScrollBar();
        // What the reader sees once a page is in: a card for every row and no progress row.
        const auto settled = [&] {
            return !page->isLoadingMore() && !page->findChild<QWidget*>("loadingMoreRow")
                && page->findChildren<QWidget*>("historyCard").size() == page->rows().size();
        };
        QTRY_VERIFY(settled());
        // The first entry is the count once the first page has settled, which in a tall window
        // already includes the automatic second request.
        QList<int> pages { int(fake->historyCalls.size()) };
        // The loop may add one entry more than the table has. A page that keeps asking therefore
        // fails the comparison below instead of looping without end.
        while (page->hasMore() && pages.size() <= pagesAfterEachScroll.size()) {
            const qsizetype shown = page->rows().size();
            scrollToEnd(*page);
            // end is read straight after the scroll, before the next page lands, so the check
            // below shows that added cards do not move the reader.
            const int end = bar->value();
            QTRY_VERIFY(settled());
            pages << int(fake->historyCalls.size());
            // New cards lengthen the list under the reader, who stays where they were.
            if (page->rows().size() > shown)
                QTRY_VERIFY(bar->maximum() > end);
            QCOMPARE(bar->value(), end);
        }
        QCOMPARE(pages, pagesAfterEachScroll);
        QList<int> asked;
        // Every request must be a ten-row page for 2026-03-10 through the page's own configured
        // procedure.
        for (const auto& call : fake->historyCalls) {
            asked << call.offset;
            QCOMPARE(call.limit, 10);
            QCOMPARE(call.day, QString("2026-03-10"));
            QCOMPARE(call.procedure, page->config().procedure);
        }
        QCOMPARE(asked, offsets);
        QCOMPARE(page->rows().size(), count);
        // offset() ends at the row count, for example 23 after pages of 10, 10 and 3.
        QCOMPARE(page->offset(), count);
        QVERIFY(!page->hasMore());
        QCOMPARE(page->findChildren<QWidget*>("historyCard").size(), count);
    }

    // A page of the previous day still in flight never joins the rows of the newly chosen day.
    void dayChangeWhileAPageIsInFlight()
    {
        for (const QString kind : { "records", "history" }) {
            auto fake = std::make_shared<FakeSalesRecordsBackend>();
            fake->values = QJsonObject { { "item_day", 3 } };
            fake->dayRows.insert("2026-03-10", rows(4, "Today"));
            fake->dayRows.insert("2026-03-09", rows(2, "Yesterday"));
            // Today's answer is held back 150 ms so that the change to 2026-03-09 happens while it
            // is still pending.
            fake->dayDelayMs.insert("2026-03-10", 150);
            auto page = makePage(kind, fake, *m_clock);
            page->show();
            QTRY_VERIFY(!fake->historyCalls.isEmpty()); // today's first page is on its way
            page->changeDay(QDate(2026, 3, 9));
            QTRY_VERIFY(!page->isLoading());
            QCOMPARE(page->rows().size(), 2);
            QTRY_VERIFY(fake->historyAnswered.contains("2026-03-10")); // today's answer arrives and is dropped
            QCOMPARE(page->rows().size(), 2);
            QCOMPARE(page->rows().first().toObject().value("ans").toString(), QString("Yesterday 0"));
            QCOMPARE(page->offset(), 2);
            QCOMPARE(page->selectedDay(), QDate(2026, 3, 9));
            // Index 1 is yesterday, since index 0 of the drop-down is today.
            QCOMPARE(page->findChild<QComboBox*>("dayDropDown")->currentIndex(), 1);
        }
    }

    void changingToTheSameDay()
    {
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        DaySellItemsView records(fake, *m_clock);
        SellHistoryView history(fake, *m_clock);
        QTRY_VERIFY(!records.isLoading() && !history.isLoading());
        // Clearing the log after the first loads leaves only the calls made by the two changeDay
        // calls. A single call with get_sell_history_page is expected, which is Sales Records'
        // reload.
        fake->historyCalls.clear();
        records.changeDay(QDate(2026, 3, 10)); // "Sales Records" reloads the same day
        history.changeDay(QDate(2026, 3, 10)); // the history pages do not
        QTRY_VERIFY(!records.isLoading());
        QCOMPARE(fake->historyCalls.size(), 1);
        QCOMPARE(fake->historyCalls.first().procedure, QString("get_sell_history_page"));
    }

    void cardsAndNumberTexts()
    {
        // One row with blank-text "ans", a four-decimal "bmp" and the text "null" in "csp". The
        // value texts come out 2, 2.5, 12.35 and 0: 12.3456 rounds to two places and "null" reads
        // as zero.
        const QJsonObject row { { "ans", "  " },
                                { "aqn", 2 },
                                { "bby", 2.5 },
                                { "bmp", 12.3456 },
                                { "csp", "null" },
                                { "snm", "USER2" },
                                { "history_date", "2026-03-10" } };
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        fake->dayRows.insert("2026-03-10", QJsonArray { row });
        DaySellItemsView records(fake, *m_clock);
        SellHistoryView history(fake, *m_clock);
        records.show();
        history.show();
        QTRY_VERIFY(!records.isLoading() && !history.isLoading());
        QCOMPARE(records.valueTexts(row), (QStringList { "2", "2.5", "12.35", "0" }));
        QCOMPARE(history.valueTexts(row), (QStringList { "2", "2.5", "12.35", "0" }));
        // Sales Records shows "Unnamed Item" for a blank name, while the history page keeps the
        // blank text as it is.
        QCOMPARE(records.findChild<QLabel*>("itemName")->text(), QString("Unnamed Item"));
        QCOMPARE(history.findChild<QLabel*>("itemName")->text(), QString("  "));
        QCOMPARE(history.findChild<QLabel*>("soldBy")->text(), QString("Sold by: USER2"));
        QCOMPARE(history.findChild<QLabel*>("dateText")->text(), QString("Date: 2026-03-10"));
        // Sales Records cards carry no soldBy label, and with a row present its arrange hint is
        // shown.
        QVERIFY(!records.findChild<QLabel*>("soldBy"));
        QVERIFY(records.findChild<QWidget*>("arrangeHint")->isVisible());
        QCOMPARE(records.findChild<QLabel*>("value2")->text(), QString("12.35"));
        QCOMPARE(history.findChild<QLabel*>("value2")->text(), QString("12.35"));
    }

    // Expected value0 to value3 texts per kind. On the history pages 1.125 becomes 1.13;
    // everywhere 10.584 becomes 10.58, 12.5 keeps no trailing zero, and the text "11.9925" is read
    // as a number and rounded to 11.99.
    void moneyShowsToTheCentOnEveryPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("texts");
        // One sale: a quantity of 1.125 at a buy value of 10.584. Sales Records keeps the quantity's three decimals.
        QTest::newRow("records") << "records" << QStringList { "1.125", "10.58", "12.5", "11.99" };
        QTest::newRow("history") << "history" << QStringList { "1.13", "10.58", "12.5", "11.99" };
        QTest::newRow("returns") << "returns" << QStringList { "1.13", "10.58", "12.5", "11.99" };
    }

    void moneyShowsToTheCentOnEveryPage()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, texts);
        const QJsonObject row { { "ans", "Napa" }, { "aqn", 1.125 },     { "bby", 10.584 },
                                { "bmp", 12.5 },   { "csp", "11.9925" }, { "snm", "OWNER" } };
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        fake->dayRows.insert("2026-03-10", QJsonArray { row });
        auto page = makePage(kind, fake, *m_clock);
        page->show();
        QTRY_VERIFY(!page->isLoading());
        QStringList shown;
        // With one row there is one card, so the page-wide lookup of value0 to value3 finds that
        // card's labels.
        for (int i = 0; i < 4; ++i)
            shown << page->findChild<QLabel*>(QString("value%1").arg(i))->text();
        QCOMPARE(shown, texts);
    }

    void aLongNameKeepsTheCardsToTheListsWidth_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        // A 300-character name made of words with spaces, so the label has places to wrap.
        const QString words = QStringLiteral("Paracetamol Extended Release Paediatric Oral Suspension with Honey ")
                                  .repeated(5)
                                  .left(300);
        // Eight copies of a 40-character word with no space, cut to 300 characters, so the label
        // has nowhere to break.
        const QString unbroken = QStringLiteral("ParacetamolExtendedReleasePaediatricOral").repeated(8).left(300);
        for (const QString kind : { "records", "history", "returns" }) {
            for (const int width : { 420, 1000 }) {
                QTest::addRow("%s, %d, words", qPrintable(kind), width) << kind << width << words;
                QTest::addRow("%s, %d, unbroken", qPrintable(kind), width) << kind << width << unbroken;
            }
        }
    }

    void aLongNameKeepsTheCardsToTheListsWidth()
    {
        // A long-named item sold by a long-named staff user, beside Napa: every card stays as wide as the list, its
        // name ends in an ellipsis with the whole name as the tooltip, and each card's four figures are in view.
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(QString, name);
        // The long name is used both as the item ("ans") and as the seller ("snm"), so both labels
        // have to hold it.
        const QJsonObject longRow { { "ans", name },
                                    { "aqn", 1 },
                                    { "bby", 1234.5 },
                                    { "bmp", 1500 },
                                    { "csp", 1450.25 },
                                    { "snm", name },
                                    { "date_time", "10-03-2026 09:00 AM" } };
        const QJsonObject napa { { "ans", "Napa" },
                                 { "aqn", 2 },
                                 { "bby", 10.584 },
                                 { "bmp", 12 },
                                 { "csp", 11.5 },
                                 { "snm", "OWNER" },
                                 { "date_time", "10-03-2026 09:05 AM" } };
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        fake->dayRows.insert("2026-03-10", QJsonArray { longRow, napa });
        auto page = makePage(kind, fake, *m_clock);
        page->resize(width, 800);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QTRY_VERIFY(!page->isLoading());
        auto* list = page->findChild<QScrollArea*>("historyList");
        const QList<QFrame*> cards = list->widget()->findChildren<QFrame*>("historyCard");
        QCOMPARE(cards.size(), 2);
        // The check fails if the list can scroll sideways or a card is wider than the viewport. It
        // also fails if any of the four value labels starts left of the viewport, ends past its
        // right edge, or is narrower than its own text.
        const auto fits = [&] {
            if (list->horizontalScrollBar()->maximum() != 0)
                return false;
            const int room = list->viewport()->width();
            for (QFrame* card : cards) {
                if (card->width() > room)
                    return false;
                for (int i = 0; i < 4; ++i) {
                    auto* value = card->findChild<QLabel*>(QString("value%1").arg(i));
                    const int left = value->mapTo(list->viewport(), QPoint(0, 0)).x();
                    if (left < 0 || left + value->width() > room
                        || value->width() < value->fontMetrics().horizontalAdvance(value->text()))
                        return false;
                }
            }
            return true;
        };
        // Polled because layout settles after show. The message reports the widths if it never
        // fits.
        QTRY_VERIFY2(fits(),
                     qPrintable(QString("list %1 wide, first card %2, scroll range %3")
                                    .arg(list->viewport()->width())
                                    .arg(cards.first()->width())
                                    .arg(list->horizontalScrollBar()->maximum())));
        // Napa's buy value of 10.584 still shows as 10.58 on the card below the long one.
        QCOMPARE(cards.last()->findChild<QLabel*>("value1")->text(), QString("10.58"));
        // The long name never reaches past the card's edge; what is cut of it is whole in its tooltip.
        auto* nameLabel = cards.first()->findChild<WrapLabel*>("itemName");
        QVERIFY(nameLabel);
        QCOMPARE(nameLabel->text(), name);
        // The label's right edge, mapped into the card, must not pass the card's width.
        QVERIFY(nameLabel->mapTo(cards.first(), QPoint(nameLabel->width(), 0)).x() <= cards.first()->width());
        // At 420 px both names must be cut. At 1000 px either outcome is allowed, and each branch
        // below checks its own case.
        if (width == 420)
            QVERIFY(nameLabel->isCut());
        if (nameLabel->isCut()) {
            // A cut name ends its last shown line in the ellipsis U+2026.
            QVERIFY(nameLabel->shownLines(nameLabel->width()).last().endsWith(QChar(0x2026)));
            // A ToolTip help event sent at (5,5) makes the label show its tooltip. Spaces and line
            // breaks are dropped before comparing, since the tooltip may wrap the name.
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), nameLabel->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(nameLabel, &help);
            QTRY_COMPARE(QToolTip::text().remove(u'\n').remove(u' '), QString(name).remove(u' '));
            QToolTip::hideText();
        } else {
            // An uncut name must show every character across its lines, compared without spaces
            // because wrapping may remove them at breaks.
            QCOMPARE(nameLabel->shownLines(nameLabel->width()).join(QString()).remove(u' '),
                     QString(name).remove(u' '));
        }
        // Only the history pages have a soldBy label, so only they get the seller checks.
        if (kind != "records") {
            auto* soldBy = cards.first()->findChild<QLabel*>("soldBy");
            QVERIFY(soldBy->mapTo(cards.first(), QPoint(soldBy->width(), 0)).x() <= cards.first()->width());
            QCOMPARE(soldBy->text(), "Sold by: " + name);
        }
    }

    // Only JSON numbers and numeric text are read. The text "null", "FALSE", the boolean true, an
    // undefined value and words all read as 0, and blanks around " 2.5 " are trimmed.
    void readNumReadsOnlyNumbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("number");
        QTest::newRow("null text") << QJsonValue("null") << 0.0;
        QTest::newRow("FALSE") << QJsonValue("FALSE") << 0.0;
        QTest::newRow("true") << QJsonValue(true) << 0.0;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("blanks around") << QJsonValue(" 2.5 ") << 2.5;
        QTest::newRow("number") << QJsonValue(-3.1) << -3.1;
        QTest::newRow("words") << QJsonValue("two") << 0.0;
    }

    void readNumReadsOnlyNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, number);
        QCOMPARE(SellHistoryBase::readNum(value), number);
    }

    void emptyTextsAndTheHint_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("hint");
        // Sales Records has its own empty texts and hides the arrange hint on an empty day. Both
        // history pages share their texts and still show the hint.
        QTest::newRow("records") << "records"
                                 << "No item sold today"
                                 << "No sales record found" << false;
        QTest::newRow("history") << "history"
                                 << "No sales history found today"
                                 << "No sales history found" << true;
        QTest::newRow("returns") << "returns"
                                 << "No sales history found today"
                                 << "No sales history found" << true;
    }

    void emptyTextsAndTheHint()
    {
        QFETCH(QString, kind);
        QFETCH(QString, today);
        QFETCH(QString, other);
        QFETCH(bool, hint);
        auto fake = std::make_shared<FakeSalesRecordsBackend>();
        // item_day 2 makes 2026-03-09 selectable, so the changeDay below reaches a day other than
        // today.
        fake->values = QJsonObject { { "item_day", 2 } };
        auto page = makePage(kind, fake, *m_clock);
        page->show();
        QTRY_VERIFY(!page->isLoading());
        auto* empty = page->findChild<QLabel*>("emptyText");
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), today);
        QCOMPARE(page->findChild<QWidget*>("arrangeHint")->isVisible(), hint);
        // 2026-03-09 has no rows, so the label switches to the wording used for days other than
        // today.
        page->changeDay(QDate(2026, 3, 9));
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(empty->text(), other);
    }

    void failedPagesAndTheirLines()
    {
        MessageLogCapture log({ "corvanta.salesrecords" });
        for (const QString kind : { "records", "history", "returns" }) {
            auto fake = std::make_shared<FakeSalesRecordsBackend>();
            // Fifteen rows mean a first page of ten and a second of five. The error is set only
            // once the first page is in, so only the scrolled-to second request fails.
            fake->dayRows.insert("2026-03-10", rows(15));
            auto page = makePage(kind, fake, *m_clock);
            page->resize(600, 420);
            page->show();
            QTRY_VERIFY(!page->isLoading());
            fake->historyError = "boom";
            QScrollBar* bar = page->findChild<QScrollArea*>("historyList")->verticalScrollBar();
            scrollToEnd(*page);
            const int end = bar->value();
            // Two calls: the first page and the failed second.
            QTRY_COMPARE(fake->historyCalls.size(), 2);
            // The progress row is gone and the list ends where it did: the list settling after the failure is no
            // scroll, so nothing is asked again by itself.
            QTRY_VERIFY(!page->isLoadingMore() && !page->findChild<QWidget*>("loadingMoreRow"));
            QTRY_COMPARE(bar->maximum(), end);
            QCOMPARE(fake->historyCalls.size(), 2);
            // A next page's failure keeps the rows; "Sales Records" asks again when the reader scrolls to the end
            // (where the list already is), the history pages stop.
            QCOMPARE(page->rows().size(), 10);
            QCOMPARE(page->hasMore(), kind == "records");
            fake->historyError.clear();
            // SliderToMaximum at the end counts as a reader's scroll. Only Sales Records, whose
            // hasMore stayed true, makes a third call and adds the last five rows.
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            QTRY_VERIFY(!page->isLoadingMore());
            QCOMPARE(fake->historyCalls.size(), kind == "records" ? 3 : 2);
            QCOMPARE(page->rows().size(), kind == "records" ? 15 : 10);
        }
        // The capture covers all three kinds, so each line only has to come from one of them.
        QVERIFY(log.contains("Loading date = 2026-03-10"));
        QVERIFY(log.contains("Offset = 10"));
        QVERIFY(log.contains("Rows = 10"));
        QVERIFY(log.contains("get_sell_history_page error: boom"));
        QVERIFY(log.contains("Return history load error: boom"));
    }

    void failedFirstPageIsNotAnEmptyDay()
    {
        // A first page that fails leaves no rows, but the page must not claim that nothing was sold; choosing the
        // day again (the same day, on every page) fetches it again.
        for (const QString kind : { "records", "history", "returns" }) {
            auto fake = std::make_shared<FakeSalesRecordsBackend>();
            fake->dayRows.insert("2026-03-10", rows(3));
            // The error is set before the page is built, so the very first request fails.
            fake->historyError = "offline";
            auto page = makePage(kind, fake, *m_clock);
            page->show();
            QTRY_VERIFY(!page->isLoading());
            auto* empty = page->findChild<QLabel*>("emptyText");
            QVERIFY(empty->isVisible());
            // The same label carries the failure, and it must open with the could-not-load wording
            // instead of an empty-day text.
            QVERIFY2(empty->text().startsWith("Could not load this day's records."), qPrintable(empty->text()));
            QVERIFY(page->rows().isEmpty());
            fake->historyError.clear();
            // Choosing 2026-03-10 again fetches the day again on every kind here, including the
            // history pages that skip a same-day change in changingToTheSameDay.
            page->changeDay(QDate(2026, 3, 10));
            QTRY_VERIFY(!page->isLoading());
            QCOMPARE(page->rows().size(), 3);
            QVERIFY(!empty->isVisible());
        }
    }

    // On the local backend: the demo shop's 30 selectable days and today's (empty) page of the signed-in shop.
    void demoShopOffersItsDays()
    {
        m_clock.reset(); // the demo shop is seeded on the real date
        std::unique_ptr<ClientBackendFixture> fx;
        LocalBackend* backend = nullptr;
        SupabaseClient* client = nullptr;
        DemoShop shop;
        // startDemoShop fills fx, backend, client and shop through its reference parameters, and
        // the QVERIFY ends the slot if it fails.
        QVERIFY(ClientBackendFixture::startDemoShop(fx, backend, client, shop));
        {
            // The view lives in this block so it is destroyed before stopDemoShop takes the
            // backend down.
            SellHistoryView view(std::make_shared<SupabaseSalesRecordsBackend>(client), Clock::real());
            view.show();
            QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
            // The demo shop's values give 30 selectable days.
            QCOMPARE(view.itemDay(), 30);
            QCOMPARE(view.findChild<QLabel*>("emptyText")->text(), QString("No sales history found today"));
            bool called = false;
            // Any one get_sell_history_all call whose p_selected_date is today's date as
            // yyyy-MM-dd is enough for the check.
            for (const CallRecord& r : backend->callLog())
                called = called
                    || (r.name == "get_sell_history_all"
                        && r.args.toObject().value("p_selected_date").toString()
                            == QDate::currentDate().toString("yyyy-MM-dd"));
            QVERIFY(called);
        }
        ClientBackendFixture::stopDemoShop(fx, backend, client);
    }

private:
    // Set by init and cleared by cleanup for every slot. demoShopOffersItsDays clears it early,
    // and the later reset on an empty pointer does nothing.
    std::unique_ptr<MockClock> m_clock;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSellHistoryViews)
#include "tst_sell_history_views.moc"
