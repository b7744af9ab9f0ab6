/*
 * Checks CashRecord's text helpers. text() builds a multi-line record from a time, name, mobile,
 * amount, direction and reason. findLineValue() reads one labelled value back out of such a text,
 * isCashOut() reads the direction from it, and histId() derives an id from a user name and a time.
 * Each _data table feeds the slot of the same name through QFETCH. The fixed evening member is
 * shared by the slots, which keeps the expected strings exact.
 */
#include "common/cash_record.h"

#include <QtTest>

class TstCashRecord : public QObject
{
    Q_OBJECT

    const QDateTime evening { QDate(2026, 12, 13), QTime(17, 7, 30, 250) };

private slots:
    // The expected strings fix the layout text() must produce. The time is shown in 12-hour form,
    // with 17:07 printed as 05:07 PM. The lines always come in the same order. The amount gets two
    // decimals, so 10.126 becomes 10.13. The reason loses its outer blanks, so " Home rent " is
    // stored as "Home rent".
    void recordTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("cashOut");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cash out") << "Rahim" << 1500.0 << true << "  Home rent "
                                  << "2026-12-13 05:07 PM\nName: Rahim\nMobile: 017\nAmount: 1500.00\n"
                                     "Type: Cash Out\nReason: Home rent";
        QTest::newRow("cash in, rounded") << "Karim" << 10.126 << false << "Opening cash"
                                          << "2026-12-13 05:07 PM\nName: Karim\nMobile: 017\nAmount: 10.13\n"
                                             "Type: Cash In\nReason: Opening cash";
        // An empty name still gets its "Name: " line. A reason with a line break stays as two
        // lines at the very end of the text.
        QTest::newRow("reason on two lines, no name")
            << "" << 5.0 << true << "first\nsecond"
            << "2026-12-13 05:07 PM\nName: \nMobile: 017\nAmount: 5.00\nType: Cash Out\nReason: first\nsecond";
    }
    void recordTexts()
    {
        QFETCH(QString, name);
        QFETCH(double, total);
        QFETCH(bool, cashOut);
        QFETCH(QString, reason);
        QFETCH(QString, expected);
        // Every row uses the same mobile, 017, so only the table's columns change the output.
        QCOMPARE(CashRecord::text(evening, name, QStringLiteral("017"), total, cashOut, reason), expected);
    }

    void morningIsAm()
    {
        // Five minutes past midnight tests the edge of the 12-hour conversion: hour 0 must print
        // as 12 AM. The single-digit month and day must also be zero-padded.
        const QDateTime morning(QDate(2026, 1, 2), QTime(0, 5));
        QVERIFY(CashRecord::text(morning, "A", "1", 1, false, "x").startsWith("2026-01-02 12:05 AM\n"));
    }

    void histIdIsUserNameThenMilliseconds()
    {
        // The id is the user name followed directly by the epoch milliseconds, with no separator.
        // An empty name therefore leaves only the digits.
        const QString ms = QString::number(evening.toMSecsSinceEpoch());
        QCOMPARE(CashRecord::histId("OWNER", evening), "OWNER" + ms);
        QCOMPARE(CashRecord::histId(QString(), evening), ms);
        // Every character must be a digit, so the milliseconds carry no sign or separator.
        QVERIFY(std::all_of(ms.cbegin(), ms.cend(), [](QChar c) { return c.isDigit(); }));
    }

    void findLineValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("further colons kept") << "x\nReason: at 10:30: lunch"
                                             << "Reason"
                                             << "at 10:30: lunch";
        QTest::newRow("blanks trimmed") << "  Name:   Rahim  \n"
                                        << "Name"
                                        << "Rahim";
        QTest::newRow("first match wins") << "Type: Cash In\nReason: Type: Cash Out\nType: Cash Out"
                                          << "Type"
                                          << "Cash In";
        QTest::newRow("label must start the line") << "Reason: my Type: Cash Out"
                                                   << "Type"
                                                   << "";
        QTest::newRow("missing") << "Name: A"
                                 << "Amount"
                                 << "";
        QTest::newRow("empty value") << "Name:"
                                     << "Name"
                                     << "";
        QTest::newRow("empty text") << ""
                                    << "Name"
                                    << "";
    }
    void findLineValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(CashRecord::findLineValue(text, label), expected);
    }

    void typeComesFromTheRecordsOwnLine()
    {
        // The forged reason lands on a line that begins with "Reason", not "Type". isCashOut()
        // reads only the line the label starts, so it still sees Cash In.
        const QString forged = CashRecord::text(evening, "A", "1", 5, false, "Type: Cash Out");
        QVERIFY(!CashRecord::isCashOut(forged));
        QVERIFY(CashRecord::isCashOut(CashRecord::text(evening, "A", "1", 5, true, "x")));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstCashRecord)
#include "tst_cash_record.moc"
