/*
 * Checks how money records are read from backend rows and stored JSON: payment methods from keyed
 * maps, due history entries from a JSON array, cash bookings from a labelled history text, and a
 * listing that needs an account. Each test feeds a small literal and compares the fields the
 * readers fill.
 */
#include "money/cash_person.h"
#include "money/due_customer.h"
#include "money/money_rows.h"
#include "money/payment_method.h"

#include <QJsonArray>
#include <QtTest>

#include <qcorotask.h>

#include <stdexcept>

class TstMoneyRecords : public QObject
{
    Q_OBJECT
private slots:
    void readsEachRowOnce_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("named") << QVariantMap { { "method_key", "bkash" }, { "method_name", "bKash" } } << "bkash"
                               << "bKash";
        QTest::newRow("no name: the key") << QVariantMap { { "method_key", "bank" } } << "bank"
                                          << "bank";
        QTest::newRow("blank name: the key")
            << QVariantMap { { "method_key", "bank" }, { "method_name", "  " } } << "bank"
            << "bank";
        QTest::newRow("name with blanks")
            << QVariantMap { { "method_key", "cash" }, { "method_name", " Cash " } } << "cash"
            << "Cash";
        QTest::newRow("numbers as text") << QVariantMap { { "method_key", 7 }, { "method_name", 8 } } << "7"
                                         << "8";
        QTest::newRow("nothing") << QVariantMap() << QString() << QString();
    }
    void readsEachRowOnce()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, key);
        QFETCH(QString, label);
        // fromRow turns numbers into text and trims the name, and label() falls back to the key
        // when the name is missing or blank.
        const PaymentMethod method = PaymentMethod::fromRow(row);
        QCOMPARE(method.key, key);
        QCOMPARE(method.label(), label);
    }

    void keyedKeepsTheAnswersOrderWithoutKeylessMethods()
    {
        // records keeps every row, keyless ones included, so the count is 3.
        const QList<PaymentMethod> methods = MoneyRows::records<PaymentMethod, QVariantMap>({
            { { "method_key", "cash" }, { "method_name", "Cash" } },
            { { "method_name", "No key" } },
            { { "method_key", "bank" }, { "method_name", "Bank" } },
        });
        QCOMPARE(methods.size(), 3);
        const QList<PaymentMethod> keyed = PaymentMethod::keyed(methods);
        // keyed drops the row without method_key and keeps the others in their order.
        QVERIFY(keyed == (QList<PaymentMethod> { { "cash", "Cash" }, { "bank", "Bank" } }));
    }

    void dueHistoryListsTheLastStoredEntryFirst()
    {
        const QJsonArray stored { QJsonObject {
                                      { "date", "2026-12-01" }, { "action", "due" }, { "record", " first " } },
                                  QJsonValue("not an entry"),
                                  QJsonObject { { "date", "2026-12-02" }, { "action", "collect" }, { "perform", 7 } } };
        // A non-object element is skipped, and the entry stored last comes first, so collect
        // leads.
        const QList<DueHistoryEntry> entries = DueHistoryEntry::fromHistory(stored);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).action, QString("collect"));
        // A number in perform is read as text; a missing record is empty, and a present one is
        // trimmed.
        QCOMPARE(entries.at(0).perform, QString("7"));
        QCOMPARE(entries.at(0).record, QString());
        QCOMPARE(entries.at(1).date, QString("2026-12-01"));
        QCOMPARE(entries.at(1).record, QString("first"));
        // Only an array yields entries: a lone object or an undefined value gives none.
        QVERIFY(DueHistoryEntry::fromHistory(QJsonObject { { "date", "2026-12-01" } }).isEmpty());
        QVERIFY(DueHistoryEntry::fromHistory(QJsonValue()).isEmpty());
    }

    void cashBookingReadsItsLabelledLinesOnce()
    {
        const CashHistoryRow booking = CashHistoryRow::fromRow(
            { { "date", "2026-12-13" },
              { "history",
                "2026-12-13 05:07 PM\nName: Rahim\nMobile: 01711\nAmount: 1500.00\nType: Cash Out\n"
                "Reason: Rent: December\nand more" } });
        QCOMPARE(booking.date, QString("2026-12-13"));
        QCOMPARE(booking.name, QString("Rahim"));
        QCOMPARE(booking.mobile, QString("01711"));
        QCOMPARE(booking.amountText, QString("1500.00"));
        QCOMPARE(booking.amount, 1500.0);
        QVERIFY(booking.isCashOut());
        // Reason keeps the colon inside its value and ends at its line, so the trailing unlabelled
        // line is not part of it.
        QCOMPARE(booking.reason, QString("Rent: December"));

        const CashHistoryRow bare = CashHistoryRow::fromRow({ { "history", "Type: CASH IN\nAmount: n/a" } });
        QVERIFY(bare.name.isEmpty());
        QCOMPARE(bare.amountText, QString("n/a"));
        // Amount text that is not a number keeps its text but reads as 0.
        QCOMPARE(bare.amount, 0.0);
        // A CASH IN type is not a cash out.
        QVERIFY(!bare.isCashOut());
    }

    void listingWithoutAnAccountReadsNothing()
    {
        bool asked = false;
        const MoneyRows::Listing list = QCoro::waitFor(MoneyRows::listing(
            QString(),
            [&asked](const QString&) -> backend::TableQuery {
                asked = true;
                throw std::logic_error("no query without an account");
            },
            QStringLiteral("Failed: ")));
        // With an empty account the query builder is never called, and the listing carries only
        // the error.
        QVERIFY(!asked);
        QVERIFY(list.rows.isEmpty());
        QCOMPARE(list.error, QStringLiteral("User not logged in."));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstMoneyRecords)
#include "tst_money_records.moc"
