// The memo panel's rules that live in core: memo number, line changes, price arithmetic, kept fields, shop texts.
#include "common/sqlite_db.h"
#include "counter/memo_draft_fields.h"
#include "counter/memo_lines.h"
#include "counter/memo_number.h"
#include "counter/memo_price.h"
#include "counter_test_services.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "shared/shop_texts.h"
#include "task_error.h"
#include "test_env.h"
#include "utils/memo_running_mode.h"

#include <QtTest>

#include <memory>

namespace {
// Builds the raw row of one sold line with the backend's column keys. The change and removal tests
// count every expected difference from these figures.
QVariantMap soldRow()
{
    // Sold as 2 at unit price 10 and buy price 7, charged 20.
    return { { "history_id", "h1" },
             { "item_id", "napa" },
             { "name", "Napa" },
             { "qty", 2 },
             { "up", 10.0 },
             { "sfx", 7.0 },
             { "tp", 20.0 },
             { "bby", 14.0 },
             { "bmp", 20.0 },
             { "csp", 20.0 },
             { "sell_date", "2024-05-01" } };
}

// Each call builds a fresh line from the same row, so a test can change one line and still compare
// against an untouched copy.
MemoLine soldLine()
{
    return MemoLine::fromRow(soldRow());
}
} // namespace

class TstMemoRules : public QObject
{
    Q_OBJECT
private slots:
    // A line's quantity as the memo, its editor and the messages show it: never an exponent, never a binary hair.
    void quantityShowsInPlainDecimals_data()
    {
        // Every row sets the quantity on an empty line and reads it back only through qtyText, so
        // these rows test the formatting alone.
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("fraction") << 1.5 << "1.5";
        // 0.0006 and 0.00004 keep all their digits. The text is not cut to a fixed number of
        // decimals, and it does not use the exponent form that a default double-to-text conversion
        // gives for 0.00004.
        QTest::newRow("small") << 0.0006 << "0.0006";
        QTest::newRow("tiny") << 0.00004 << "0.00004";
        // As a double, 0.1 + 0.2 is 0.30000000000000004. The text must therefore come from a
        // rounded value, not the raw one.
        QTest::newRow("binary hair") << 0.1 + 0.2 << "0.3";
    }
    void quantityShowsInPlainDecimals()
    {
        QFETCH(double, qty);
        QFETCH(QString, text);
        MemoLine line;
        line.setQty(qty);
        QCOMPARE(line.qtyText(), text);
    }

    // MemoDB is closed before the environment and services are replaced. This way no connection
    // from the previous case is still open, and each case starts with its own database and
    // preferences.
    void init()
    {
        MemoDB::close();
        m_env = std::make_unique<TestEnv>();
        m_counter = std::make_unique<CounterTestServices>();
    }
    // This runs in the reverse order of init: the database is closed while the services and
    // environment it was opened under still exist.
    void cleanup()
    {
        MemoDB::close();
        m_counter.reset();
        m_env.reset();
    }

    void memoNumberText_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        // The user name is upper-cased and the number is padded to five digits: 42 becomes 00042.
        QTest::newRow("padded") << "cashier1" << qint64(42) << "CASHIER1-00042";
        QTest::newRow("first") << "owner" << qint64(1) << "OWNER-00001";
        // A number wider than five digits is neither cut nor padded.
        QTest::newRow("six digits in full") << "owner" << qint64(123456) << "OWNER-123456";
        // -1 means there is no number yet. The test body turns it into an empty optional, which
        // formats as the loading text after the user prefix.
        QTest::newRow("none yet") << "owner" << qint64(-1) << "OWNER-Loading...";
    }
    void memoNumberText()
    {
        QFETCH(QString, user);
        QFETCH(qint64, number);
        QFETCH(QString, text);
        QCOMPARE(MemoNumber::format(user, number < 0 ? std::nullopt : std::optional<qint64>(number)), text);
    }

    void toInt_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("result"); // -99: nothing
        QTest::newRow("integer") << QJsonValue(17) << qint64(17);
        // A real loses its fraction, so 17.9 gives 17, and a text holding 17.9 reads the same way.
        QTest::newRow("real rounded down") << QJsonValue(17.9) << qint64(17);
        QTest::newRow("text real") << QJsonValue("17.9") << qint64(17);
        QTest::newRow("text integer") << QJsonValue("0") << qint64(0);
        QTest::newRow("negative") << QJsonValue(-1) << qint64(-1);
        // A text that is not a number and a null value both give an empty optional, which shows
        // here as -99.
        QTest::newRow("word") << QJsonValue("x") << qint64(-99);
        QTest::newRow("null") << QJsonValue() << qint64(-99);
    }
    void toInt()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, result);
        const auto n = MemoNumber::toInt(value);
        QCOMPARE(n.value_or(-99), result);
    }

    void reservationBelongsToItsAccountAndKeepsItsUser()
    {
        // The reservation is stored in the preferences with the account and the user. The loads
        // below check who gets it back.
        QVERIFY(MemoNumber::saveReservation(m_counter->preferences(), { true, 42 }, "acct-1", "owner"));
        QCOMPARE(MemoNumber::loadReservation(m_counter->preferences(), "acct-1", "owner").number,
                 std::optional<qint64>(42));
        QVERIFY(MemoNumber::loadReservation(m_counter->preferences(), "acct-1", "owner").isReserved());
        // A load for a different account finds no reservation.
        QVERIFY(!MemoNumber::loadReservation(m_counter->preferences(), "acct-2", "owner").isReserved());
        // Another staff user of the account takes the memo over with the number as it was reserved.
        const MemoNumber::Reservation takenOver
            = MemoNumber::loadReservation(m_counter->preferences(), "acct-1", "user2");
        QVERIFY(takenOver.isReserved());
        QCOMPARE(takenOver.number, std::optional<qint64>(42));
        QCOMPARE(takenOver.userName, QString("owner"));
        // Locked without a number is not reserved.
        QVERIFY(MemoNumber::saveReservation(m_counter->preferences(), { true, std::nullopt }, "acct-1", "owner"));
        // Saving a lock with no number removes the stored number key, so the earlier 42 does not
        // stay behind.
        QVERIFY(!m_counter->preferences().contains(MemoNumber::kNumberKey));
        QVERIFY(!MemoNumber::loadReservation(m_counter->preferences(), "acct-1", "owner").isReserved());
        MemoNumber::clearReservation(m_counter->preferences());
        // Clearing also removes the locked key, not only the number.
        QVERIFY(!m_counter->preferences().contains(MemoNumber::kLockedKey));
    }

    // The sold line has qty 2, bby 14, bmp 20 and csp 20. Changing it to qty 3 charged 30 sends
    // differences in params: p_qty 1, p_bby 21 - 14 = 7 (buy price 7 times the new quantity), and
    // p_bmp and p_csp 30 - 20 = 10. It also passes the sell date through, while values holds the
    // new absolute figures.
    void changeSendsTheDifferences()
    {
        const auto ch = MemoLines::change(soldLine(), 3, 30);
        QVERIFY(ch);
        QCOMPARE(ch->params.value("p_qty").toDouble(), 1.0);
        QCOMPARE(ch->params.value("p_bby").toDouble(), 7.0);
        QCOMPARE(ch->params.value("p_bmp").toDouble(), 10.0);
        QCOMPARE(ch->params.value("p_csp").toDouble(), 10.0);
        QCOMPARE(ch->params.value("p_sell_date").toString(), QString("2024-05-01"));
        QCOMPARE(ch->values.value("qty").toDouble(), 3.0);
        QCOMPARE(ch->values.value("tp").toDouble(), 30.0);
        QCOMPARE(ch->values.value("bby").toDouble(), 21.0);
        QCOMPARE(ch->values.value("csp").toDouble(), 30.0);
        // Unchanged: nothing to send.
        QVERIFY(!MemoLines::change(soldLine(), 2, 20));
        // A charge rounded at the sale still differs.
        QVERIFY(MemoLines::change(soldLine(), 2, 20.004));
    }

    // A removal sends the whole line negated: qty 2, bby 14 and csp 20 become -2, -14 and -20.
    void removalGivesTheWholeLineBack()
    {
        QVariantMap row = soldRow();
        row.insert("qty", "2"); // a text reads as its number
        const QJsonObject p = MemoLines::removal(MemoLine::fromRow(row));
        QCOMPARE(p.value("p_qty").toDouble(), -2.0);
        QCOMPARE(p.value("p_bby").toDouble(), -14.0);
        QCOMPARE(p.value("p_csp").toDouble(), -20.0);
        // A default-built line still gives a removal, with an empty item id.
        QCOMPARE(MemoLines::removal({}).value("p_item_id").toString(), QString());
    }

    void quantityEditorRefusesNonPositive_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three") << "3" << true;
        // Spaces around a valid number are accepted.
        QTest::newRow("fraction") << " 1.5 " << true;
        QTest::newRow("zero") << "0" << false;
        // 0.0001 is positive but is refused like zero.
        QTest::newRow("below rounding") << "0.0001" << false;
        QTest::newRow("negative") << "-2" << false;
        QTest::newRow("word") << "abc" << false;
        QTest::newRow("empty") << "" << false;
    }
    void quantityEditorRefusesNonPositive()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(MemoLines::acceptQuantity(text).has_value(), accepted);
    }

    void memoOnlyLinesChangeWithoutTheBackend()
    {
        // No backend client is given: a call would fail the change.
        MemoRunningMode::setMode(m_counter->preferences(), MemoRunningMode::kMemo);
        const MemoLine line = soldLine();
        // The draft row is inserted by hand so the direct table edits can be checked afterwards.
        MemoDB::database().run("INSERT INTO memo_draft (history_id, item_id, name, qty, up, sfx, tp, bby, bmp, csp) "
                               "VALUES ('h1','napa','Napa',2,10,7,20,14,20,20)");
        // taskError gives an empty text when the task ends without an error. In memo mode the
        // change reaches the memo_draft row even with a null client.
        QCOMPARE(taskError(MemoLines::applyChange(nullptr, &m_counter->preferences(), line, 3, 30)), QString());
        QCOMPARE(MemoDB::database().scalar("SELECT qty FROM memo_draft").toInt(), 3);
        QCOMPARE(taskError(MemoLines::applyRemoval(nullptr, &m_counter->preferences(), line)), QString());
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        // A sold memo does need the backend.
        MemoRunningMode::setMode(m_counter->preferences(), MemoRunningMode::kSell);
        // A new row is needed because the memo-mode removal above deleted the first one.
        MemoDB::database().run("INSERT INTO memo_draft (history_id, qty) VALUES ('h1', 2)");
        // In sell mode, a removal without a client fails and the row stays in the table.
        QVERIFY(!taskError(MemoLines::applyRemoval(nullptr, &m_counter->preferences(), line)).isEmpty());
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 1);
    }

    // Each value is read from a number or a text, and an unreadable or missing value counts as 0.
    // The two tp values sum to 99.9997, yet the total is 99.999: the extra decimals are dropped,
    // not rounded up to 100. For bby, the text 1.5 plus 2 gives 3.5. For csp, "x" and a missing
    // value give 0.
    void totalsCleanEachValue()
    {
        const QList<QVariantMap> rows { { { "tp", 33.3334 }, { "bby", "1.5" }, { "csp", "x" } },
                                        { { "tp", "66.6663" }, { "bby", 2.0 } } };
        const auto t = MemoLines::totals(MemoLine::fromRows(rows));
        QCOMPARE(t.subTotal, 99.999);
        QCOMPARE(t.totalBuy, 3.5);
        QCOMPARE(t.totalCharged, 0.0);
    }

    // storedLines reads the table rows together with their ids. restoreLines writes them back
    // after the table has been emptied.
    void snapshotRowsComeBack()
    {
        MemoDB::database().run("INSERT INTO memo_draft (history_id, name, qty, tp) VALUES ('a','A',2,'20.00049')");
        MemoDB::database().run("INSERT INTO memo_draft (history_id, name, qty, tp) VALUES ('b','B',1,5)");
        const auto lines = MemoLines::storedLines();
        QCOMPARE(lines.size(), 2);
        // The text '20.00049' comes back as the number 20.0, with the extra decimals dropped.
        QCOMPARE(lines.at(0).totalPrice, 20.0);
        MemoDB::database().run("DELETE FROM memo_draft");
        MemoLines::restoreLines(lines);
        const auto back = MemoDB::database().query("SELECT * FROM memo_draft ORDER BY id");
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(1).value("history_id").toString(), QString("b"));
        // The restored row keeps the id that was read, not one newly assigned by the table.
        QCOMPARE(back.at(0).value("id").toLongLong(), *lines.at(0).id);
    }

    void linesGoBackToTheTableAsTheyWereRead()
    {
        SqliteDb& db = MemoDB::database();
        // A whole and a fractional quantity, an empty and a missing company.
        db.run("INSERT INTO memo_draft (memo_id, history_id, item_id, name, company, qty, up, sfx, tp, bby, bmp, csp, "
               "sell_date, created_at) VALUES ('o1', 'o1', 'napa', 'Napa', '', 2, 10, 7, 20, 14, 20, 19.5, "
               "'2025-03-04', '2025-03-04T10:15:00')");
        db.run(
            "INSERT INTO memo_draft (memo_id, history_id, item_id, name, qty, up, sfx, tp, bby, bmp, csp, sell_date) "
            "VALUES ('o2', 'o2', 'ace', 'Ace', 1.5, 4, 3, 6, 4.5, 6, 6, '2025-03-04')");
        // The typeof columns make the comparison cover each value's SQLite storage class too. A
        // whole quantity written back as a real, or an empty company written back as NULL, would
        // fail the comparison.
        const QString read = "SELECT *, typeof(qty) AS qty_kind, typeof(company) AS company_kind, "
                             "typeof(created_at) AS created_kind FROM memo_draft ORDER BY id";
        const QList<QVariantMap> before = db.query(read);

        const QList<MemoLine> lines = MemoLines::readAll();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).qtyText(), QString("2"));
        QCOMPARE(lines.at(1).qtyText(), QString("1.5"));
        QCOMPARE(lines.at(0).chargedText(), QString("19.5"));
        QCOMPARE(lines.at(1).buyTotal, 4.5);
        // A line keeps the stored kind of its quantity: 2 goes back as an integer and 1.5 as a
        // real.
        QCOMPARE(lines.at(0).toRow().value("qty").typeId(), int(QMetaType::LongLong));
        QCOMPARE(lines.at(1).toRow().value("qty").typeId(), int(QMetaType::Double));
        // An empty company stays an empty text, and a missing company stays null.
        QVERIFY(!lines.at(0).toRow().value("company").isNull());
        QVERIFY(lines.at(1).toRow().value("company").isNull());

        // Written back as a failed save does, from the lines as read and from the save's cleaned copy.
        MemoLines::restoreLines(lines);
        QCOMPARE(db.query(read), before);
        // The save's cleaned copy must write back the same table as the lines read directly.
        MemoLines::restoreLines(MemoLines::storedLines());
        QCOMPARE(db.query(read), before);
    }

    void price()
    {
        QCOMPARE(MemoPrice::payable(150, 0, 0), 150.0);
        // payable takes the second argument from the first and adds the third: 100 - 10 + 250.5 =
        // 340.5.
        QCOMPARE(MemoPrice::payable(100, 10, 250.5), 340.5);
        // A negative payable shows a negative paid and no due.
        QCOMPARE(MemoPrice::shownPaid(50, -20), -20.0);
        QCOMPARE(MemoPrice::due(-20, -20), 0.0);
        // With 200 against 180 the shown Paid is cut to 180. With -5 against 180 it shows 0.
        QCOMPARE(MemoPrice::shownPaid(200, 180), 180.0);
        QCOMPARE(MemoPrice::shownPaid(-5, 180), 0.0);
        // The text "abc" cannot be read, so the Paid is the 120 passed last. The payable 100 + 50
        // = 150 then leaves a due of 30.
        const auto s = MemoPrice::settle(100, 0, 50, "abc", 120);
        QCOMPARE(s.payable, 150.0);
        QCOMPARE(s.paid, 120.0);
        QCOMPARE(s.due, 30.0);
        // A readable text of 500 is cut down to the payable of 100.
        QCOMPARE(MemoPrice::settle(100, 0, 0, "500", 0).paid, 100.0);
        // A discount may equal the sub total but may not exceed it, not even by 0.01.
        QVERIFY(!MemoPrice::isDiscountAllowed(100, 100.01));
        QVERIFY(MemoPrice::isDiscountAllowed(100, 100));
    }

    void percentList()
    {
        // Row i gives i% of 1234.56, for i from 1 to 10, as a whole amount with the fraction
        // dropped. For example, 5% is 61.728 and shows as 61, and 10% is 123.456 and shows as 123.
        const QStringList rows = MemoPrice::percentRows(1234.56);
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows.at(0), QString("1% = 12"));
        QCOMPARE(rows.at(1), QString("2% = 24"));
        QCOMPARE(rows.at(4), QString("5% = 61"));
        QCOMPARE(rows.at(9), QString("10% = 123"));
        // percentDiscount gives 61 for 5%. Shown back as a share, 61 / 1234.56 is 4.941%, written
        // with two decimals.
        QCOMPARE(MemoPrice::percentText(1234.56, MemoPrice::percentDiscount(1234.56, 5)), QString("4.94%"));
        // A zero base or a zero discount gives an empty text instead of a percentage.
        QCOMPARE(MemoPrice::percentText(0, 5), QString());
        QCOMPARE(MemoPrice::percentText(100, 0), QString());
    }

    void keptFields()
    {
        MemoDraftFields::Values v;
        v.customerName = "Rahim";
        v.customerMobile = "017 11";
        v.discount = "5.5";
        v.paid = "100.0";
        v.previousDue = 250.5;
        v.condition = "No returns";
        v.split = { { "cash", 60 }, { "bkash", 40 } };
        MemoDraftFields::save(m_counter->preferences(), v);
        // The kept fields are saved to the preferences and loaded back. Only some of them are
        // compared here.
        const auto back = MemoDraftFields::load(m_counter->preferences());
        QCOMPARE(back.customerMobile, v.customerMobile);
        QCOMPARE(back.previousDue, 250.5);
        QCOMPARE(back.split, v.split);
        // The split is kept as JSON under its own key. A value there that cannot be read empties
        // only the split, and the other fields still load.
        m_counter->preferences().setString("memo_draft_payment_methods", "not json");
        const auto broken = MemoDraftFields::load(m_counter->preferences());
        QVERIFY(broken.split.isEmpty());
        QCOMPARE(broken.condition, QString("No returns"));
        // clear removes every key that keys() lists, so nothing from this memo can be loaded
        // afterwards.
        MemoDraftFields::clear(m_counter->preferences());
        for (const QString& key : MemoDraftFields::keys())
            QVERIFY(!m_counter->preferences().contains(key));
        // With nothing kept, load falls back to the defaults: discount "0" and the tap-to-edit
        // condition.
        const auto defaults = MemoDraftFields::load(m_counter->preferences());
        QCOMPARE(defaults.discount, QString("0"));
        QCOMPARE(defaults.condition, QString("Condition (Tap to edit.)"));
    }

    void conditionTexts()
    {
        // conditionToStore trims the text and stores a blank text as the click-here placeholder.
        // conditionToEdit turns only that placeholder back into an empty field, and passes the
        // tap-to-edit text through unchanged.
        QCOMPARE(ShopTexts::conditionToStore("   "), QString("Condition (click here)"));
        QCOMPARE(ShopTexts::conditionToStore(" 7 days "), QString("7 days"));
        QCOMPARE(ShopTexts::conditionToEdit("Condition (click here)"), QString());
        QCOMPARE(ShopTexts::conditionToEdit("Condition (Tap to edit.)"), QString("Condition (Tap to edit.)"));
    }

private:
    // Rebuilt by init for each case and released by cleanup.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstMemoRules)
#include "tst_memo_rules.moc"
