// Cash out and in against the in-process local backend and its demo shop: a person added, a cash in of 1000 over
// cash and bank, a cash out of 300 in cash; the card shows 700.00 and the history both records; the cash history
// browser lists them by type and amount; the payment-method totals and today's counter row follow. CTest runs it
// offscreen; scripts/e2e-cash.sh runs it on a real X display and keeps screenshots.
#include "end_to_end_fixture.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "views/money/cash_out_view.h"
#include "views/money/daily_cash_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Every screenshot call in this test goes through this one object, built from an environment
// variable name and a file name prefix.
const e2e::Screenshots kShots("CORVANTA_CASH_SCREENSHOTS", "cash-", 50);

} // namespace

class TstCashEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    SupabaseClient* m_client = nullptr;

    // Looks up the demo shop's daily_other_record row for the given chart and today's date, and
    // returns one column of it as a number.
    double todays(const QString& chart, const QString& column)
    {
        const QJsonArray rows = m_fx->server->rows("daily_other_record",
                                                   { { "owner_uid", m_fx->demoShop.uid },
                                                     { "chart", chart },
                                                     { "record_date", QDate::currentDate().toString(Qt::ISODate) } });
        // A day with no row yet reads as 0. This keeps the before/after differences valid when the
        // first booking of the day creates the row.
        return rows.isEmpty() ? 0 : rows.first().toObject().value(column).toDouble();
    }

    // Opens the cash dialog, waits up to 10 s for it to show, fills each payment-method field and
    // the reason, then clicks the named button. It returns true only if bookingFinished arrives
    // carrying true.
    static bool book(CashOutView& view, const CashPerson& person, const QMap<QString, QString>& amounts,
                     const QString& reason, const char* button)
    {
        view.openCashDialog(person);
        if (!QTest::qWaitFor([&] { return view.cashDialog() && view.cashDialog()->isVisible(); }, 10000))
            return false;
        for (auto it = amounts.cbegin(); it != amounts.cend(); ++it)
            view.amountFields()->field(it.key())->setText(it.value());
        view.cashDialog()->findChild<QPlainTextEdit*>("reasonField")->setPlainText(reason);
        QSignalSpy done(&view, &CashOutView::bookingFinished);
        view.cashDialog()->findChild<QPushButton*>(button)->click();
        return (done.count() > 0 || done.wait(10000)) && done.last().first().toBool();
    }

    // Returns the type of each history row, in the order the view holds them.
    static QStringList typesOf(const DailyCashView& view)
    {
        QStringList out;
        for (const CashHistoryRow& r : view.rows())
            out << r.type;
        return out;
    }

private slots:
    // Each test gets a fresh fixture. The bank method must exist because book() fills a "bank"
    // field. Only cash_outin_history is cleared, so the exact history counts hold; totals and
    // daily counters are not cleared.
    void init()
    {
        m_fx = std::make_unique<EndToEndFixture>();
        m_client = m_fx->signIn();
        QVERIFY(m_client);
        QVERIFY(m_fx->saveOwnerSession());
        m_fx->ensureBankMethod();
        m_fx->server->store().deleteRows("cash_outin_history", { { "uid", m_fx->demoShop.uid } });
    }
    void cleanup() { m_fx.reset(); }

    void cashInAndOutThenBrowse()
    {
        // Totals and counters may already hold values in the store, so the test compares only
        // differences from these snapshots.
        const QMap<QString, double> before = m_fx->methodTotals();
        const double outBefore = todays("chartb", "cntd");
        const double inBefore = todays("chartb", "cnte");

        CashOutView view(m_client, m_fx->prefs(), Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.userName().isEmpty(), 10000);

        view.findChild<QPushButton*>("addPersonButton")->click();
        QDialog* add = view.addDialog();
        QVERIFY(add);
        add->findChild<QLineEdit*>("personNameField")->setText("Jamal Uddin");
        add->findChild<QLineEdit*>("personMobileField")->setText("01700111222");
        kShots.save(*add, "add-person");
        QSignalSpy added(&view, &CashOutView::personAdded);
        add->findChild<QPushButton*>("savePersonButton")->click();
        QVERIFY(added.wait(10000));
        CashPerson person;
        for (const CashPerson& p : view.persons())
            if (p.pid == "01700111222")
                person = p;
        QVERIFY(!person.pid.isEmpty());
        view.selectPerson(person);

        // The cash in totals 1000 (600 cash + 400 bank). The cash out takes 300 in cash, leaving
        // 1000 - 300 = 700.
        QVERIFY(book(view, person, { { "cash", "600" }, { "bank", "400" } }, "Opening cash", "cashInButton"));
        QVERIFY(book(view, person, { { "cash", "300" } }, "Home expense", "cashOutButton"));
        QFrame* card = view.findChild<QFrame*>("personCard_01700111222");
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel*>("personAmount")->text(), QString("Amount: 700.00"));
        QTRY_COMPARE_WITH_TIMEOUT(view.history().size(), 2, 10000);
        // The history lists the newest record first, so the later Cash Out comes before the Cash
        // In.
        QVERIFY(view.history().at(0).history.contains("Type: Cash Out"));
        QVERIFY(view.history().at(1).history.contains("Type: Cash In"));
        kShots.save(view, "cash-out-in");
        view.resize(420, 800);
        kShots.save(view, "cash-out-in-narrow");

        const QMap<QString, double> after = m_fx->methodTotals();
        // Per method, cash moves by +600 - 300 = +300 and bank by +400.
        QCOMPARE(after.value("cash") - before.value("cash"), 300.0);
        QCOMPARE(after.value("bank") - before.value("bank"), 400.0);
        // Per the assertions here, today's chartb row counts the cash out in cntd and the cash in
        // in cnte.
        QCOMPARE(todays("chartb", "cntd") - outBefore, 300.0);
        QCOMPARE(todays("chartb", "cnte") - inBefore, 1000.0);

        DailyCashView browser(m_client, Clock::real());
        browser.resize(1000, 800);
        browser.show();
        QTRY_VERIFY_WITH_TIMEOUT(!browser.isLoading(), 10000);
        // The browser also lists the newest record first.
        QCOMPARE(typesOf(browser), (QStringList { "Cash Out", "Cash In" }));
        kShots.save(browser, "history");
        // After each filter change the view reloads, so the test waits for isLoading to clear
        // before reading the rows.
        browser.setType("out");
        QTRY_VERIFY_WITH_TIMEOUT(!browser.isLoading(), 10000);
        QCOMPARE(typesOf(browser), QStringList { "Cash Out" });
        browser.setType("all");
        QTRY_VERIFY_WITH_TIMEOUT(!browser.isLoading(), 10000);
        browser.openAmountFilterPanel();
        // A minimum of 500 drops the 300 Cash Out and keeps the 1000 Cash In.
        browser.amountPanel()->findChild<QLineEdit*>("minField")->setText("500");
        browser.amountPanel()->findChild<QPushButton*>("amountOkButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!browser.isLoading(), 10000);
        QCOMPARE(typesOf(browser), QStringList { "Cash In" });
        browser.resize(420, 800);
        kShots.save(browser, "history-narrow");
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCashEndToEnd)
#include "tst_cash_end_to_end.moc"
