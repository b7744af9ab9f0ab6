/*
 * Checks the counter's pure rules and its merge of backend search rows into the local item cache.
 * The pure rules are query cleaning and filter text, price and expiry checks, stock badges,
 * reading and showing numbers, key routing, sale entry checks and parameters, and the memo's sale
 * date and mode kept in preferences. init and cleanup close both item and memo databases and build
 * a fresh TestEnv and CounterTestServices around every test function. Because of that, cached
 * items and preferences written by one test never reach the next. The two merge tests rely on this
 * and on the single user id "u1" for all their records.
 */
#include "common/sqlite_db.h"
#include "counter/counter_key_routing.h"
#include "counter/counter_search.h"
#include "counter/sale_entry.h"
#include "counter_test_services.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "shared/amounts.h"
#include "shared/expiry_rule.h"
#include "shared/item_record.h"
#include "shared/sale_numbers.h"
#include "test_env.h"
#include "utils/memo_running_mode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>
#include <memory>

#include <sqlite3.h>

using Action = CounterKeyRouting::Action;
// Registering the enum lets QTest::addColumn and QFETCH carry Action values in the key routing
// rows.
Q_DECLARE_METATYPE(CounterKeyRouting::Action)

class TstCounterRules : public QObject
{
    Q_OBJECT
private slots:
    // Both databases are closed before the new environment exists, so nothing opened under an
    // earlier test function carries over.
    void init()
    {
        AllItemDB::close();
        MemoDB::close();
        m_env = std::make_unique<TestEnv>();
        m_counter = std::make_unique<CounterTestServices>();
    }
    // The order is databases, then services, then the environment, so the environment is gone only
    // after everything opened inside it.
    void cleanup()
    {
        AllItemDB::close();
        MemoDB::close();
        m_counter.reset();
        m_env.reset();
    }

    // The rows expect blanks, hyphens and symbols to be removed and letters lowered. The point and
    // Bengali letters and digits are kept.
    void cleaning_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::newRow("blanks, hyphen, capitals") << " Para-cet AMOL 500 "
                                                  << "paracetamol500";
        QTest::newRow("point stays") << "Napa 0.5mg"
                                     << "napa0.5mg";
        QTest::newRow("bengali stays") << "নাপা-৫০০"
                                       << "নাপা৫০০";
        QTest::newRow("symbols removed") << "a%b_c'd\"(e)"
                                         << "abcde";
        // "a - b" cleans to "ab", two characters, which is below the minimum query length.
        QTest::newRow("too short after cleaning") << "a - b"
                                                  << "ab";
    }
    void cleaning()
    {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        QCOMPARE(CounterSearch::cleanQuery(typed), query);
        // Every row also checks that kMinQueryLength behaves as 3 against the expected query.
        QCOMPARE(CounterSearch::cleanQuery(typed).size() >= CounterSearch::kMinQueryLength, query.size() >= 3);
    }

    void orFilterText()
    {
        // The query becomes a prefix match on the isr and barcode fields of data, joined by a
        // comma into one OR filter.
        QCOMPARE(CounterSearch::orFilter("napa"), QString("data->>isr.ilike.napa%,data->>barcode.ilike.napa%"));
    }

    // The rows expect both texts to read, after trimming, as finite numbers. Zero is accepted,
    // while empty, blank, infinite and NaN text is refused.
    void priceCheck_data()
    {
        QTest::addColumn<QString>("dpr");
        QTest::addColumn<QString>("sfx");
        QTest::addColumn<bool>("valid");
        QTest::newRow("both numbers") << "2.50"
                                      << " 1.8 " << true;
        QTest::newRow("buy price zero") << "5"
                                        << "0" << true;
        QTest::newRow("dpr not a number") << "abc"
                                          << "1" << false;
        QTest::newRow("empty sfx") << "5"
                                   << "" << false;
        QTest::newRow("blank dpr") << "  "
                                   << "1" << false;
        QTest::newRow("infinite") << "inf"
                                  << "1" << false;
        QTest::newRow("nan") << "5"
                             << "nan" << false;
    }
    void priceCheck()
    {
        QFETCH(QString, dpr);
        QFETCH(QString, sfx);
        QFETCH(bool, valid);
        QCOMPARE(CounterSearch::pricesValid(dpr, sfx), valid);
    }

    // A year-month gives the last day of that month, so 2024-02 ends on the 29th and 2025-02 on
    // the 28th. A full date must be a real day. Anything else gives no date and never counts as
    // expired.
    void expiry_data()
    {
        QTest::addColumn<QString>("cdt");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("expiredOn2025_03_01");
        QTest::newRow("leap february") << "2024-02" << QDate(2024, 2, 29) << true;
        QTest::newRow("plain february") << "2025-02" << QDate(2025, 2, 28) << true;
        QTest::newRow("no 30 february") << "2025-02-30" << QDate() << false;
        QTest::newRow("month 13") << "2025-13" << QDate() << false;
        QTest::newRow("month 0") << "2025-00" << QDate() << false;
        // An item expiring on the day checked is not yet expired; only an expiry date before that
        // day is.
        QTest::newRow("today is not expired") << "2025-03-01" << QDate(2025, 3, 1) << false;
        QTest::newRow("yesterday") << "2025-02-28" << QDate(2025, 2, 28) << true;
        // Blanks around the text are trimmed before reading.
        QTest::newRow("month ended yesterday") << " 2025-02 " << QDate(2025, 2, 28) << true;
        // A month still running, 2025-03 ending on the 31st, is not expired on 1 March.
        QTest::newRow("month running") << "2025-03" << QDate(2025, 3, 31) << false;
        QTest::newRow("not a number") << "20x5-03" << QDate() << false;
        QTest::newRow("one part") << "2025" << QDate() << false;
        QTest::newRow("four parts") << "2025-01-01-01" << QDate() << false;
        QTest::newRow("empty") << "" << QDate() << false;
    }
    void expiry()
    {
        QFETCH(QString, cdt);
        QFETCH(QDate, date);
        QFETCH(bool, expiredOn2025_03_01);
        const auto got = ExpiryRule::expiryDate(cdt);
        QCOMPARE(got.value_or(QDate()), date);
        // Each row checks both the date read and whether it counts as expired on 2025-03-01.
        QCOMPARE(ExpiryRule::isExpired(cdt, QDate(2025, 3, 1)), expiredOn2025_03_01);
    }

    // The badge checks expiry first and otherwise compares htl with hal. hal may come as a number
    // or as text.
    void stockBadge_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("badge");
        // An expired cdt wins even though htl 50 is well above hal 5.
        QTest::newRow("expired wins") << QVariantMap { { "cdt", "2025-01" }, { "htl", "50" }, { "hal", 5 } }
                                      << "Expired";
        QTest::newRow("at alert level") << QVariantMap { { "htl", "5" }, { "hal", 5 } } << "Low Stock";
        // A record with neither field gets Low Stock.
        QTest::newRow("both missing") << QVariantMap {} << "Low Stock";
        QTest::newRow("above") << QVariantMap { { "htl", "6" }, { "hal", "5" }, { "cdt", "2025-03-01" } } << "In Stock";
        // An htl that is no number gives Low Stock.
        QTest::newRow("stock not a number") << QVariantMap { { "htl", "many" }, { "hal", 1 } } << "Low Stock";
    }
    void stockBadge()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, badge);
        QCOMPARE(ItemRecord::badgeText(ItemRecord::stockBadge(record, QDate(2025, 3, 1))), badge);
    }

    // normalizeNumber trims, maps Bengali and Arabic-Indic digits to ASCII, and drops commas and
    // inner blanks. Other text is left as it stands, and parseQty then reads it or gives nothing.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<double>("value"); // NaN: not a number
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("ascii") << " 12.5 "
                               << "12.5" << 12.5;
        QTest::newRow("bengali") << "১২.৫"
                                 << "12.5" << 12.5;
        QTest::newRow("arabic-indic") << "٣"
                                      << "3" << 3.0;
        // "1,2 34" loses its comma and inner blank to give 1234.
        QTest::newRow("grouping and blanks") << "1,2 34"
                                             << "1234" << 1234.0;
        QTest::newRow("two points") << "1.2.3"
                                    << "1.2.3" << nan;
        QTest::newRow("empty") << "  "
                               << "" << nan;
        QTest::newRow("word") << "abc"
                              << "abc" << nan;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QFETCH(double, value);
        QCOMPARE(SaleNumbers::normalizeNumber(text), normalized);
        const auto parsed = SaleNumbers::parseQty(text);
        // NaN never compares equal, so a NaN row is checked as no value parsed rather than with
        // QCOMPARE.
        if (std::isnan(value))
            QVERIFY(!parsed);
        else
            QCOMPARE(*parsed, value);
    }

    // The rows expect a figure rounded to 3 decimals with trailing zeros dropped. Text that is no
    // ASCII number comes back unchanged.
    void display_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half") << "12.5"
                              << "12.5";
        QTest::newRow("whole") << "100"
                               << "100";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("rounded to three") << "3.33333"
                                          << "3.333";
        QTest::newRow("ten") << "10.000"
                             << "10";
        QTest::newRow("not a number") << "N/A"
                                      << "N/A";
        // Bengali digits are not read here, unlike in normalizeNumber, so "১২" is shown as typed.
        QTest::newRow("bengali is not read") << "১২"
                                             << "১২";
    }
    void display()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Amounts::dialogFigure(text), shown);
    }

    // The echo always has at least one decimal: 1 becomes "1.0", while 2.5 keeps its own.
    void fractionText()
    {
        QCOMPARE(Amounts::inputEcho(1), QString("1.0"));
        QCOMPARE(Amounts::inputEcho(2.5), QString("2.5"));
        QCOMPARE(Amounts::inputEcho(12), QString("12.0"));
    }

    // The last three context flags are, in order, an item selected, focus in search, and inside
    // the counter. The expected text is what the key adds, empty when nothing is added.
    void keyRouting_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("searchFocus");
        QTest::addColumn<bool>("inCounter");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("out");
        // Delete clears the search when search has focus or a selection is open in the counter.
        // Outside the counter it passes on.
        QTest::newRow("delete in search")
            << int(Qt::Key_Delete) << false << "" << false << true << true << Action::ClearSearch << "";
        QTest::newRow("delete in sale dialog")
            << int(Qt::Key_Delete) << false << "" << true << false << true << Action::ClearSearch << "";
        QTest::newRow("delete in memo field")
            << int(Qt::Key_Delete) << false << "" << true << false << false << Action::Pass << "";
        QTest::newRow("backspace passes")
            << int(Qt::Key_Backspace) << false << "\b" << true << false << true << Action::Pass << "";
        // With nothing selected, even a keypad digit passes on.
        QTest::newRow("no selection passes")
            << int(Qt::Key_5) << true << "5" << false << false << true << Action::Pass << "";
        QTest::newRow("numpad digit") << int(Qt::Key_2) << true << "2" << true << false << true << Action::Keypad
                                      << "2";
        // A keypad key goes to the keypad even while search has focus.
        QTest::newRow("numpad digit from search")
            << int(Qt::Key_7) << true << "7" << true << true << true << Action::Keypad << "7";
        QTest::newRow("numpad point") << int(Qt::Key_Period) << true << "." << true << false << true << Action::Keypad
                                      << ".";
        QTest::newRow("top-row digit") << int(Qt::Key_7) << false << "7" << true << false << true
                                       << Action::AppendToSearch << "7";
        QTest::newRow("letter in memo field")
            << int(Qt::Key_A) << false << "a" << true << false << false << Action::AppendToSearch << "a";
        // With focus in search a letter passes on, so the field takes it itself instead of it
        // being appended.
        QTest::newRow("letter in search")
            << int(Qt::Key_A) << false << "a" << true << true << true << Action::Pass << "";
        // Keys whose text is a control character, or that have no text, pass on.
        QTest::newRow("enter has no character")
            << int(Qt::Key_Return) << false << "\r" << true << false << true << Action::Pass << "";
        QTest::newRow("arrow has no character")
            << int(Qt::Key_Down) << false << "" << true << false << true << Action::Pass << "";
    }
    void keyRouting()
    {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(QString, text);
        QFETCH(bool, selected);
        QFETCH(bool, searchFocus);
        QFETCH(bool, inCounter);
        QFETCH(Action, action);
        QFETCH(QString, out);
        CounterKeyRouting::Key k;
        k.key = key;
        k.keypad = keypad;
        k.text = text;
        const auto d = CounterKeyRouting::decide(k, { selected, searchFocus, inCounter });
        QCOMPARE(d.action, action);
        QCOMPARE(d.text, out);
        // Every row also checks that an auto-repeated key always passes, whatever its context.
        k.autoRepeat = true;
        QCOMPARE(CounterKeyRouting::decide(k, { selected, searchFocus, inCounter }).action, Action::Pass);
    }

    // The merge is expected to keep backend order and to drop a backend row with an empty item id.
    // It also drops a cached item the backend did not return. A cached item keeps its cached
    // record but takes the backend's prices, stock and jfx.
    void mergeKeepsBackendOrderAndPricesAndDropsCacheOnly()
    {
        // Cached earlier with old prices and a richer record.
        AllItemDB::upsertItem({ { "isr", "napa" }, { "ans", "Napa cached" }, { "dpr", "1.00" }, { "htl", "3" } },
                              "napa", "u1");
        // This item matches the local search for "napa" but is absent from the backend rows, so it
        // must not appear in the results.
        AllItemDB::upsertItem({ { "isr", "napaextra" }, { "ans", "Only cached" } }, "cacheonly", "u1");
        const QJsonArray backend {
            QJsonObject { { "item_id", " napa500 " },
                          { "htl", 40 },
                          { "jfx", QJsonValue() },
                          { "updated_at", "2025-01-01" },
                          { "data", QString(R"({"isr":"napa500","ans":"Napa","dpr":2.5,"sfx":"1.9"})") } },
            QJsonObject { { "item_id", "" }, { "data", QJsonObject { { "isr", "napa-broken" } } } },
            QJsonObject {
                { "item_id", "napa" },
                { "htl", 12.5 },
                { "jfx", "x" },
                { "data",
                  QJsonObject { { "isr", "napa" }, { "ans", "Napa backend" }, { "dpr", "2.00" }, { "sfx", 1 } } } },
        };
        // The local rows come from the cache searched for "napa", so both cached items are offered
        // to the merge.
        const auto results = CounterSearch::mergeResults("u1", backend, AllItemDB::searchItems("u1", "napa"));
        // Of the backend's three rows the empty id is dropped, and the cache-only item is never
        // added.
        QCOMPARE(results.size(), 2);
        // The item id is trimmed, and the data given as a JSON string is read like the data object
        // of the third row.
        QCOMPARE(results[0].id, QString("napa500"));
        // A numeric dpr of 2.5 is shown as "2.5", and stock comes from the row's htl column, not
        // from data.
        QCOMPARE(results[0].salePriceText, QString("2.5"));
        QCOMPARE(results[0].stockText, QString("40"));
        // A null jfx gives an empty note.
        QCOMPARE(results[0].priceNote, QString(""));
        // The backend row was not cached: it is now.
        QVERIFY(AllItemDB::getItemById("napa500", "u1"));
        // The cached copy keeps the row's updated_at.
        QCOMPARE(AllItemDB::getItemById("napa500", "u1")->value("updated_at").toString(), QString("2025-01-01"));
        // Cached item: the cached record, with the backend's prices, stock and jfx.
        QCOMPARE(results[1].name, QString("Napa cached"));
        // dpr given as the text "2.00" is kept as written, and its value still reads as 2.0.
        QCOMPARE(results[1].salePriceText, QString("2.00"));
        QCOMPARE(results[1].salePrice, std::optional<double>(2.0));
        // A numeric sfx of 1 becomes the text "1".
        QCOMPARE(results[1].buyPriceText, QString("1"));
        QCOMPARE(results[1].stockText, QString("12.5"));
        QCOMPARE(results[1].priceNote, QString("x"));
    }

    // The backend rows a search brings in reach the cache in one commit, and rows the cache holds unchanged are
    // not written again.
    void mergeWritesChangedRowsInOneCommit()
    {
        // This data object is used both in the cache and in the backend rows, so the two sides
        // match field for field.
        const QJsonObject same { { "isr", "same" }, { "ans", "Same" } };
        // As a search caches a backend row: its data with the item id, stock and jfx.
        auto cached = [&](const QString& id) {
            // The record stores htl as the text "1" and jfx as empty, matching a backend row with
            // htl 1 and no jfx, so the merge finds nothing changed.
            QVariantMap rec = same.toVariantMap();
            rec.insert({ { "iid", id }, { "htl", "1" }, { "jfx", "" } });
            return rec;
        };
        AllItemDB::upsertItem(cached("same"), "same", "u1", "2025-01-01");
        // This cached record has different data from its backend row, so it has to be written
        // again.
        AllItemDB::upsertItem({ { "isr", "edited" }, { "ans", "Before" } }, "edited", "u1", "2025-01-01");
        // This record matches its backend row in data, while the row brings no updated_at at all.
        AllItemDB::upsertItem(cached("no-stamp"), "no-stamp", "u1", "2025-01-01");
        // Every backend row has htl 1 and a given updated_at, which may be null.
        auto row = [](const QString& id, const QJsonObject& data, const QJsonValue& updatedAt) {
            return QJsonObject { { "item_id", id }, { "htl", 1 }, { "updated_at", updatedAt }, { "data", data } };
        };
        // Expected writes are new1 and new2, which are not cached, and edited, whose data changed.
        // same and no-stamp are unchanged.
        const QJsonArray backend {
            row("new1", { { "isr", "new1" } }, "2025-02-01"),
            row("same", same, "2025-01-01"),
            row("edited", { { "isr", "edited" }, { "ans", "After" } }, "2025-02-01"),
            row("no-stamp", same, QJsonValue()),
            row("new2", { { "isr", "new2" } }, QJsonValue()),
        };
        SqliteDb& db = AllItemDB::database();
        int commits = 0;
        // The commit hook runs on every commit of this connection. Returning 0 lets each commit go
        // ahead while the count goes up.
        sqlite3_commit_hook(
            db.handle(),
            [](void* n) {
                ++*static_cast<int*>(n);
                return 0;
            },
            &commits);
        // total_changes counts rows changed on the connection, so the difference covers only the
        // merge.
        const qint64 changesBefore = db.scalar("SELECT total_changes()").toLongLong();
        // No local rows are passed, so every result is built from the backend rows.
        const auto results = CounterSearch::mergeResults("u1", backend, {});
        const qint64 written = db.scalar("SELECT total_changes()").toLongLong() - changesBefore;
        // The hook holds the address of the local counter, so it is cleared before anything else
        // runs on the connection.
        sqlite3_commit_hook(db.handle(), nullptr, nullptr);

        QCOMPARE(results.size(), 5);
        // The third result takes its name from the backend's new data.
        QCOMPARE(results[2].name, QString("After"));
        // Three rows written within one commit show the merge writes in one transaction and skips
        // unchanged rows.
        QCOMPARE(written, 3); // new1, edited, new2
        QCOMPARE(commits, 1);
        QCOMPARE(AllItemDB::getItemById("same", "u1")->value("updated_at").toString(), QString("2025-01-01"));
        // A null updated_at from the backend leaves the cached stamp as it was.
        QCOMPARE(AllItemDB::getItemById("no-stamp", "u1")->value("updated_at").toString(), QString("2025-01-01"));
        QCOMPARE(AllItemDB::getItemById("edited", "u1")->value("updated_at").toString(), QString("2025-02-01"));
    }

    // The name parts are ans, str and siz, joined with single spaces. Inner runs of blanks
    // collapse and the ends are trimmed, and a numeric str is turned into text.
    void displayNameJoinsAndCollapses()
    {
        const QVariantMap rec { { "ans", " Napa  Extra" }, { "str", 500 }, { "siz", "10 pcs " } };
        QCOMPARE(ItemRecord::displayName(rec), QString("Napa Extra 500 10 pcs"));
    }

    // Each row gives the expected message for a sale and for a memo only, empty when none. Item
    // id, MRP and buy price are checked only for a sale.
    void saleChecks_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("taka");
        QTest::addColumn<QString>("mrp");
        QTest::addColumn<QString>("byp");
        QTest::addColumn<QString>("itemId");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("memoOnly");
        QTest::newRow("ok") << "2"
                            << "5.00"
                            << "2.5"
                            << "1"
                            << "i1"
                            << ""
                            << "";
        QTest::newRow("empty qty") << ""
                                   << "5"
                                   << "2.5"
                                   << "1"
                                   << "i1"
                                   << "Please fill both Qty and Taka fields."
                                   << "Please fill both Qty and Taka fields.";
        // Unreadable quantity text is an invalid value for a sale, but for a memo only it meets
        // the greater-than-0 message.
        QTest::newRow("two points") << "1.2.3"
                                    << "5"
                                    << "2.5"
                                    << "1"
                                    << "i1"
                                    << "Invalid Qty or Taka value."
                                    << "Qty and Taka must be greater than 0.";
        // An MRP of 0 gives Taka 0.00, and the Taka message comes before any MRP check.
        QTest::newRow("mrp zero gives taka zero") << "2"
                                                  << "0.00"
                                                  << "0"
                                                  << "1"
                                                  << "i1"
                                                  << "Qty and Taka must be greater than 0."
                                                  << "Qty and Taka must be greater than 0.";
        QTest::newRow("blank item id") << "2"
                                       << "5"
                                       << "2.5"
                                       << "1"
                                       << " "
                                       << "Item ID is missing."
                                       << "";
        // "x" reaches the check as 0, which a sale refuses as an invalid MRP.
        QTest::newRow("mrp not a number") << "2"
                                          << "5"
                                          << "x"
                                          << "1"
                                          << "i1"
                                          << "Invalid MRP value."
                                          << "";
        QTest::newRow("negative buy price") << "2"
                                            << "5"
                                            << "2.5"
                                            << "-1"
                                            << "i1"
                                            << "Invalid BYP value."
                                            << "";
        // A buy price of 0 is accepted, while only a negative one is refused.
        QTest::newRow("buy price zero is fine") << "2"
                                                << "5"
                                                << "2.5"
                                                << "0"
                                                << "i1"
                                                << ""
                                                << "";
        // The memo keeps three decimals: a quantity or a charge that rounds to 0 would be a line with money and no
        // stock, or stock and no money. The refusal says so, not that the figure typed above 0 must be above 0.
        QTest::newRow("qty rounds to 0") << "0.0004"
                                         << "0.01"
                                         << "25"
                                         << "1"
                                         << "i1"
                                         << "Qty rounds to 0 at 3 decimals."
                                         << "Qty rounds to 0 at 3 decimals.";
        // 0.0001 rounds to 0.000 at 3 decimals and is refused.
        QTest::newRow("qty 0.0001") << "0.0001"
                                    << "5"
                                    << "25"
                                    << "1"
                                    << "i1"
                                    << "Qty rounds to 0 at 3 decimals."
                                    << "Qty rounds to 0 at 3 decimals.";
        // Taka 0.0004 rounds to 0.000, while the quantity 0.001 survives.
        QTest::newRow("taka rounds to 0") << "0.001"
                                          << "0.0004"
                                          << "0.4"
                                          << "1"
                                          << "i1"
                                          << "Taka rounds to 0 at 3 decimals."
                                          << "Taka rounds to 0 at 3 decimals.";
        // When Taka is 0 the greater-than-0 message comes before the rounding message.
        QTest::newRow("qty rounds to 0, taka 0") << "0.0001"
                                                 << "0"
                                                 << "25"
                                                 << "1"
                                                 << "i1"
                                                 << "Qty and Taka must be greater than 0."
                                                 << "Qty and Taka must be greater than 0.";
        // 0.0005 rounds up to 0.001, the smallest quantity kept.
        QTest::newRow("smallest qty kept") << "0.0005"
                                           << "0.01"
                                           << "25"
                                           << "1"
                                           << "i1"
                                           << ""
                                           << "";
        // The quantity text is read with Bengali digits, so "২" counts as 2.
        QTest::newRow("bengali qty") << "২"
                                     << "5"
                                     << "2.5"
                                     << "1"
                                     << "i1"
                                     << ""
                                     << "";
    }
    void saleChecks()
    {
        QFETCH(QString, qty);
        QFETCH(QString, taka);
        QFETCH(QString, mrp);
        QFETCH(QString, byp);
        QFETCH(QString, itemId);
        QFETCH(QString, sale);
        QFETCH(QString, memoOnly);
        // The dialog holds the prices as the numbers read where they came in (0 for one that was no number), and
        // Taka as the figure it shows, nothing while its field is empty.
        const std::optional<double> takaValue = taka.isEmpty() ? std::nullopt : std::optional(taka.toDouble());
        const SaleEntryInput in { itemId, "ACME", "Napa 500", "", mrp.toDouble(), byp.toDouble(), qty, takaValue };
        // Both checks run on the same input in every row, each compared as text with an empty
        // string for no message.
        QCOMPARE(SaleEntry::checkSale(in).value_or(QString()), sale);
        QCOMPARE(SaleEntry::checkMemoOnly(in).value_or(QString()), memoOnly);
    }

    // A conflict is reported only when the memo already has lines and a mode is stored. A true
    // first argument with mode memo gives the memo-only message, a false one with mode sell gives
    // the selling message.
    void modesExcludeEachOtherOnlyWithLines()
    {
        QVERIFY(!SaleEntry::modeConflict(true, QString("memo"), 0));
        QVERIFY(!SaleEntry::modeConflict(false, QString("sell"), 0));
        QVERIFY(!SaleEntry::modeConflict(true, std::nullopt, 3));
        QCOMPARE(*SaleEntry::modeConflict(true, QString("memo"), 1),
                 QString("You are creating memo only.\nPlease complete memo creation\nand save memo first."));
        QCOMPARE(*SaleEntry::modeConflict(false, QString("sell"), 1),
                 QString("You are selling.\nPlease complete sale\nand save memo first."));
        // The same mode as the action gives no conflict.
        QVERIFY(!SaleEntry::modeConflict(true, QString("sell"), 1));
    }

    // The sale parameters are expected to hold exactly six keys. p_bmp is quantity times MRP left
    // unrounded and p_bby is quantity times buy price. p_csp is the Taka figure.
    void threeAt3333SendsUnroundedAmounts()
    {
        const SaleEntryInput in { "i1", "ACME", "Napa 500", "Tab", 3.333, 2, "3", 10.0 };
        const QJsonObject p = SaleEntry::sellParams(in);
        QCOMPARE(p.keys().size(), 6);
        QCOMPARE(p.value("p_name").toString(), QString("Napa 500"));
        QCOMPARE(p.value("p_qty").toDouble(), 3.0);
        QCOMPARE(p.value("p_bmp").toDouble(), 3 * 3.333);
        QCOMPARE(p.value("p_csp").toDouble(), 10.0);
        // 3 x buy price 2 = 6.
        QCOMPARE(p.value("p_bby").toDouble(), 6.0);
        const QDateTime now(QDate(2025, 3, 1), QTime(10, 0));
        const MemoLine line = SaleEntry::buildLine(in, "admin", "2025-03-01", now);
        // A line's name adds a non-blank form in parentheses.
        QCOMPARE(line.name, QString("Napa 500 (Tab)"));
        // The memo id is the user name followed by the time in milliseconds since the epoch, and
        // the history id repeats it.
        QCOMPARE(line.memoId, "admin" + QString::number(now.toMSecsSinceEpoch()));
        QCOMPARE(line.historyId, line.memoId);
        QCOMPARE(line.totalPrice, 3 * 3.333);
        QCOMPARE(line.charged, 10.0);
        // A form of only blanks leaves the name alone.
        QCOMPARE(SaleEntry::lineName({ "i1", "", "Napa", "  ", 1, 1, "1", 1.0 }), QString("Napa"));
    }

    // The first call stores the given day in fresh preferences, and later calls return that stored
    // date whatever day they pass. A stored value of only blanks counts as none, so the given day
    // is used.
    void firstLineFixesTheSaleDate()
    {
        QCOMPARE(SaleEntry::memoSellDate(m_counter->preferences(), QDate(2025, 3, 1)), QString("2025-03-01"));
        QCOMPARE(SaleEntry::memoSellDate(m_counter->preferences(), QDate(2025, 3, 2)), QString("2025-03-01"));
        m_counter->preferences().setString("memo_sell_date", "  ");
        QCOMPARE(SaleEntry::memoSellDate(m_counter->preferences(), QDate(2025, 3, 2)), QString("2025-03-02"));
    }

    // When a mode is passed, the first line stores it along with the date.
    void firstLineKeepsItsModeWithTheDate()
    {
        Preferences& prefs = m_counter->preferences();
        QCOMPARE(SaleEntry::memoSellDate(prefs, QDate(2025, 3, 1), MemoRunningMode::kMemo), QString("2025-03-01"));
        QCOMPARE(MemoRunningMode::getMode(prefs), std::optional<QString>(MemoRunningMode::kMemo));
        // Later lines of the memo find its date and leave its mode to the line's own step.
        QCOMPARE(SaleEntry::memoSellDate(prefs, QDate(2025, 3, 2), MemoRunningMode::kSell), QString("2025-03-01"));
        // The mode stays memo after a later call that passed sell.
        QCOMPARE(MemoRunningMode::getMode(prefs), std::optional<QString>(MemoRunningMode::kMemo));
    }

private:
    // Both are rebuilt by init and released by cleanup, so each test function gets its own
    // environment and services.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstCounterRules)
#include "tst_counter_rules.moc"
