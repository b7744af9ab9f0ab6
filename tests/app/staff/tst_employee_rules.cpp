/*
 * Pins down how EmployeeRules turns stored employee values into shown text, and typed text back
 * into stored values. It covers the details field, history times, typed and monthly amounts, pay
 * chips, pay totals, pay-record arguments and mobile numbers. Each _data slot lists rows that the
 * slot of the same name fetches and hands to one static helper. One more case reads a whole row
 * through Employee::fromRow.
 */
#include "staff/employee.h"
#include "staff/employee_rules.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

/// The ISO text (with its offset) of a local wall-clock time.
QString isoOfLocal(QDate day, QTime time)
{
    // Converting to a fixed offset equal to the local one makes the ISO text end in that offset,
    // so each history row below expects the same wall-clock time whatever the machine's time zone.
    const QDateTime local(day, time);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

class TstEmployeeRules : public QObject
{
    Q_OBJECT
private slots:
    void detailsToText_data()
    {
        QTest::addColumn<QJsonValue>("details");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QJsonValue() << QString();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("a text") << QJsonValue("Night shift") << "Night shift";
        // A note with text is shown as stored, blanks kept; only a blank note falls back to the
        // object's indented JSON text, as the next row shows.
        QTest::newRow("a note, untrimmed") << QJsonValue(QJsonObject { { "note", " Counter " } }) << " Counter ";
        QTest::newRow("a blank note") << QJsonValue(QJsonObject { { "note", " " } }) << "{\n  \"note\": \" \"\n}";
        QTest::newRow("empty object") << QJsonValue(QJsonObject()) << "{}";
        QTest::newRow("a number") << QJsonValue(12) << "12";
    }
    void detailsToText()
    {
        QFETCH(QJsonValue, details);
        QFETCH(QString, text);
        QCOMPARE(EmployeeRules::detailsToText(details), text);
    }

    void detailsToWrite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QJsonObject>("written");
        // Text left as it was shown writes the stored object back, so the {} shown for an empty
        // object does not become a note.
        QTest::newRow("empty object left as shown stays {}") << "{}" << QJsonValue(QJsonObject()) << QJsonObject();
        QTest::newRow("a note left as shown")
            << "Counter" << QJsonValue(QJsonObject { { "note", "Counter" } }) << QJsonObject { { "note", "Counter" } };
        QTest::newRow("a new note, trimmed")
            << "  Delivery " << QJsonValue(QJsonObject()) << QJsonObject { { "note", "Delivery" } };
        QTest::newRow("cleared") << "" << QJsonValue(QJsonObject { { "note", "Counter" } }) << QJsonObject();
        QTest::newRow("added, nothing stored") << "" << QJsonValue() << QJsonObject();
        // Over nothing stored the shown text was empty, so a typed {} differs from it and is kept
        // as the note's text.
        QTest::newRow("{} typed over no details is a note") << "{}" << QJsonValue() << QJsonObject { { "note", "{}" } };
    }
    void detailsToWrite()
    {
        QFETCH(QString, text);
        QFETCH(QJsonValue, stored);
        QFETCH(QJsonObject, written);
        QCOMPARE(EmployeeRules::detailsToWrite(text, stored), written);
    }

    void formatHistoryTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QDate day(2026, 3, 2);
        // A 12-hour clock without a leading zero: hour 0 shows as 12 AM, hour 12 as 12 PM, 13:05
        // as 1:05 PM; two blanks part date and time.
        QTest::newRow("midnight") << isoOfLocal(day, QTime(0, 0)) << "2026-03-02  12:00 AM";
        QTest::newRow("noon") << isoOfLocal(day, QTime(12, 0)) << "2026-03-02  12:00 PM";
        QTest::newRow("13:05") << isoOfLocal(day, QTime(13, 5)) << "2026-03-02  1:05 PM";
        QTest::newRow("9:07 in the morning") << isoOfLocal(day, QTime(9, 7)) << "2026-03-02  9:07 AM";
        // Text that does not read as an ISO time is shown unchanged, while blank or empty text
        // shows a dash.
        QTest::newRow("not ISO") << "yesterday evening"
                                 << "yesterday evening";
        QTest::newRow("blank") << "   "
                               << "-";
        QTest::newRow("empty") << ""
                               << "-";
    }
    void formatHistoryTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(EmployeeRules::formatHistoryTime(text), shown);
    }

    void formatHistoryTimeConvertsUtcToLocal()
    {
        const QDateTime utc(QDate(2026, 3, 2), QTime(13, 5), Qt::UTC);
        const QDateTime local = utc.toLocalTime();
        // Built from the machine's own local time, so this passes in any zone; 13:05 UTC shows as
        // 1:05 PM only where the offset is zero.
        const QString expected = local.date().toString("yyyy-MM-dd") + "  " + local.toString("h:mm AP");
        // The input carries milliseconds and a Z for UTC, which must be read and converted to
        // local time before formatting.
        QCOMPARE(EmployeeRules::formatHistoryTime("2026-03-02T13:05:00.123Z"), expected);
    }

    void zeroHandling_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Empty or blank input is kept as 0 and blanks are trimmed; leading zeros go, so 007 gives
        // 7 and 0.5 gives .5, while 00 and 0 keep a single 0.
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("blanks") << "  "
                                << "0";
        QTest::newRow("007") << "007"
                             << "7";
        QTest::newRow("0.5") << "0.5"
                             << ".5";
        QTest::newRow("00") << "00"
                            << "0";
        QTest::newRow("05") << "05"
                            << "5";
        QTest::newRow("0") << "0"
                           << "0";
        QTest::newRow("150") << " 150 "
                             << "150";
    }
    void zeroHandling()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(EmployeeRules::zeroHandled(typed), kept);
    }

    void monthlyTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // Written with at least one decimal: 1500 gives 1500.0, .5 gives 0.5, and empty or
        // unreadable text gives 0.0.
        QTest::newRow("1500") << "1500"
                              << "1500.0";
        QTest::newRow("empty") << ""
                               << "0.0";
        QTest::newRow("12.75") << "12.75"
                               << "12.75";
        QTest::newRow("unreadable") << "abc"
                                    << "0.0";
        QTest::newRow(".5") << ".5"
                            << "0.5";
    }
    void monthlyTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QCOMPARE(EmployeeRules::monthlyText(typed), written);
    }

    void chipsShowTwoDecimals()
    {
        QCOMPARE(EmployeeRules::chipText("Salary", 1500.0), QString("Salary: 1500.00"));
        QCOMPARE(EmployeeRules::chipText("Bonus", 12.5), QString("Bonus: 12.50"));
        QCOMPARE(EmployeeRules::chipText("Others", 0), QString("Others: 0.00"));
    }

    void employeeRowIsReadOnce_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("amount");
        // A number keeps its text form and value; missing gives empty text and 0, letters keep
        // their text but count as 0.
        QTest::newRow("text of a number") << QJsonValue("1500.0") << "1500.0" << 1500.0;
        QTest::newRow("number") << QJsonValue(12.5) << "12.5" << 12.5;
        QTest::newRow("missing") << QJsonValue() << QString() << 0.0;
        QTest::newRow("letters") << QJsonValue("n/a") << "n/a" << 0.0;
    }
    void employeeRowIsReadOnce()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, shown);
        QFETCH(double, amount);
        const QJsonObject details { { "note", "Night shift" } };
        // Every pay column carries the same stored value, so each Monthly field must match it
        // whichever column feeds it.
        const Employee e = Employee::fromRow({ { "emp_id", "01711" },
                                               { "emp_name", "Rahim" },
                                               { "mslp", stored },
                                               { "mbnp", stored },
                                               { "mdbc", stored },
                                               { "slp", stored },
                                               { "details", details } });
        for (const Employee::Monthly& m : { e.salary, e.bonus, e.others }) {
            QCOMPARE(m.stored, shown);
            QCOMPARE(m.amount, amount);
        }
        // salaryPaid follows the stored value too, while bonusPaid stays 0.0 with every given
        // column set.
        QCOMPARE(e.salaryPaid, amount);
        QCOMPARE(e.bonusPaid, 0.0);
        QCOMPARE(e.details, QJsonValue(details));
        QCOMPARE(e.empId, QString("01711"));
        QCOMPARE(e.name, QString("Rahim"));
    }

    void payRecordTotalsAndArgs()
    {
        // Texts are trimmed and summed, blank or unreadable text counts as 0, and the total is
        // rounded to the cent: 0.004 gives 0.0, 10.005 gives 10.01.
        QCOMPARE(EmployeeRules::payTotal("1000", " 200 ", "50"), 1250.0);
        QCOMPARE(EmployeeRules::payTotal("0.004", "", "x"), 0.0);
        QCOMPARE(EmployeeRules::payTotal("10.005", "0", "0"), 10.01);
        // What cannot be held to the cent is no amount: the dialog then asks for one.
        QCOMPARE(EmployeeRules::payTotal("1e20", "0", "0"), 0.0);
        // A total of exactly 1000000000000 is refused like 1e20, while 999999999999.99 on the next
        // line is kept, so the limit lies between them.
        QCOMPARE(EmployeeRules::payTotal("999999999999", "1", "0"), 0.0);
        QCOMPARE(EmployeeRules::payTotal("999999999999", "0.99", "0"), 999999999999.99);
        const QJsonObject args
            = EmployeeRules::payRecordArgs("017", "Rahim", 1000, 200, 50, "Fuel", "OWNER", "2026-03-02");
        QCOMPARE(args.value("p_salary").toDouble(), 1000.0);
        QCOMPARE(args.value("p_bonus").toDouble(), 250.0);
        QCOMPARE(args.value("p_others").toDouble(), 50.0);
        QCOMPARE(args.value("p_emp_id").toString(), QString("017"));
        QCOMPARE(args.value("p_today").toString(), QString("2026-03-02"));
    }

    void mobileLosesItsBlanks()
    {
        // Every blank goes, inner ones too, and an all-blank number becomes empty text.
        QCOMPARE(EmployeeRules::sanitizeMobile(" 0171 100 0101 "), QString("01711000101"));
        QCOMPARE(EmployeeRules::sanitizeMobile("   "), QString());
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstEmployeeRules)
#include "tst_employee_rules.moc"
