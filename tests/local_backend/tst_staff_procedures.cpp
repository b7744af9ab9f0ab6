// Employees' pay records on the local backend: the paid totals, the history and the counters, a pay record's
// retry after a part-way failure, and the history following a changed mobile.

#include "client_backend_fixture.h"

#include "shared/amounts.h"
#include "shared/operation_step_log.h"
#include "staff/employee_pay.h"
#include "staff/employee_rules.h"

#include <QDate>
#include <QtTest>

class TstStaffProcedures : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;

    const QString day = QStringLiteral("2026-12-13");
    const QString mobile = QStringLiteral("01799000111");

    void addEmployee(const QString& empId)
    {
        awaitOk(client->from("employee")
                    .insert(QJsonObject { { "uid", shop.uid },
                                          { "emp_id", empId },
                                          { "emp_name", "Test Person" },
                                          { "slp", 0 },
                                          { "bnp", 0 },
                                          { "dbc", 0 },
                                          { "mslp", "1000.0" },
                                          { "mbnp", "0.0" },
                                          { "mdbc", "0.0" },
                                          { "details", QJsonObject() } })
                    .execute());
    }

    QJsonObject employee(const QString& empId) const
    {
        const QJsonArray rows = server->rows("employee", { { "uid", shop.uid }, { "emp_id", empId } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    QJsonArray history(const QString& empId) const
    {
        return server->rows("employee_history", { { "uid", shop.uid }, { "emp_id", empId } });
    }

    double counter(const QString& table, const QString& chart, const QString& period, const QString& column) const
    {
        const QJsonArray rows
            = server->rows(table, { { "owner_uid", shop.uid }, { "chart", chart }, { "record_date", period } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value(column).toDouble();
    }

    /// One column of a chart in the test day's day, month, year and total rows, less what the demo shop's own pay
    /// records put there.
    QList<double> periods(const QString& chart, const QString& column) const
    {
        const QList<double> now { counter("daily_other_record", chart, day, column),
                                  counter("month_other_record", chart, day.left(7), column),
                                  counter("year_other_record", chart, day.left(4), column),
                                  counter("total_other_record", chart, "total", column) };
        QList<double> out;
        for (int i = 0; i < now.size(); ++i)
            out << now.at(i) - demoCounters.value(chart + column).value(i);
        return out;
    }
    QHash<QString, QList<double>> demoCounters;

    double methodAmount(const QString& key) const
    {
        const QJsonArray rows = server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", key } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

    void ensureMethod(const QString& key, const QString& name)
    {
        if (server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", key } }).isEmpty())
            server->insertRow("client_payment_method",
                              { { "uid", shop.uid },
                                { "method_key", key },
                                { "method_name", name },
                                { "amount", 0 },
                                { "count", 0 } });
    }

    QJsonObject pay(const QString& empId, double salary, double bonus, double others) const
    {
        return EmployeeRules::payRecordArgs(empId, "Test Person", salary, bonus, others, "Fuel", "OWNER", day);
    }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        demoCounters.clear();
        QHash<QString, QList<double>> seeded;
        for (const QString& chart : { QStringLiteral("chartb"), QStringLiteral("chart_counta") })
            for (const QString& column : { QStringLiteral("cntb"), QStringLiteral("cntc") })
                seeded.insert(chart + column, periods(chart, column));
        demoCounters = seeded;
    }
    void cleanup()
    {
        ClientBackendFixture::stopDemoShop(fx, server, client);
        // The next test keeps its step log in its own folder.
        OperationStepLog::close();
    }

    void demoShopHasEmployeesWithPayRecords()
    {
        const QJsonArray rows = server->rows("employee", { { "uid", shop.uid } });
        QCOMPARE(rows.size(), 3);
        double paid = 0;
        int records = 0;
        for (const QJsonValue& v : rows) {
            const QJsonObject row = v.toObject();
            QVERIFY(!row.value("mslp").toString().isEmpty());
            QVERIFY(!row.value("created_at").toString().isEmpty());
            paid += row.value("slp").toDouble() + row.value("bnp").toDouble() + row.value("dbc").toDouble();
            records += history(row.value("emp_id").toString()).size();
        }
        QVERIFY(paid > 0);
        QCOMPARE(records, 3);
    }

    void aPayRecordCountsEachAmountOnceAndFillsTheCounters()
    {
        addEmployee(mobile);
        awaitOk(client->rpc("update_employee_with_history", pay(mobile, 1000, 200, 50)));
        QJsonObject row = employee(mobile);
        QCOMPARE(row.value("slp").toDouble(), 1000.0);
        QCOMPARE(row.value("bnp").toDouble(), 200.0);
        QCOMPARE(row.value("dbc").toDouble(), 50.0);
        const QJsonArray hist = history(mobile);
        QCOMPARE(hist.size(), 1);
        const QString text = hist.first().toObject().value("history").toString();
        QVERIFY2(text.contains("Salary: 1000.00") && text.contains("Bonus: 200.00") && text.contains("Others: 50.00")
                     && text.contains("Fuel") && text.contains("OWNER"),
                 qPrintable(text));
        QCOMPARE(periods("chartb", "cntb"), QList<double>(4, 1000.0));
        QCOMPARE(periods("chartb", "cntc"), QList<double>(4, 250.0));
        QCOMPARE(periods("chart_counta", "cntb"), QList<double>(4, 1.0));
        QCOMPARE(periods("chart_counta", "cntc"), QList<double>(4, 1.0));

        awaitOk(client->rpc("update_employee_with_history", pay(mobile, 500, 0, 0)));
        row = employee(mobile);
        QCOMPARE(row.value("slp").toDouble(), 1500.0);
        QCOMPARE(row.value("bnp").toDouble(), 200.0);
        QCOMPARE(row.value("dbc").toDouble(), 50.0);
        QCOMPARE(periods("chartb", "cntb"), QList<double>(4, 1500.0));
        QCOMPARE(periods("chart_counta", "cntc"), QList<double>(4, 1.0));
        QCOMPARE(history(mobile).size(), 2);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("empId");
        QTest::addColumn<double>("salary");
        QTest::addColumn<double>("bonusAndOthers");
        QTest::addColumn<double>("others");
        QTest::newRow("unknown employee") << "01700000999" << 10.0 << 0.0 << 0.0;
        QTest::newRow("negative salary") << mobile << -1.0 << 0.0 << 0.0;
        QTest::newRow("negative others") << mobile << 0.0 << 0.0 << -5.0;
        QTest::newRow("others above the bonus sent") << mobile << 0.0 << 10.0 << 20.0;
    }
    void refusals()
    {
        QFETCH(QString, empId);
        QFETCH(double, salary);
        QFETCH(double, bonusAndOthers);
        QFETCH(double, others);
        addEmployee(mobile);
        QJsonObject args = pay(empId, salary, 0, 0);
        args.insert("p_bonus", bonusAndOthers);
        args.insert("p_others", others);
        QVERIFY(!failureOf(client->rpc("update_employee_with_history", args)).message().isEmpty());
        QCOMPARE(employee(mobile).value("slp").toDouble(), 0.0);
        QCOMPARE(history(mobile).size(), 0);
        QCOMPARE(periods("chartb", "cntb"), QList<double>(4, 0.0));
    }

    void anotherAccountCannotPayTheEmployee()
    {
        addEmployee(mobile);
        SupabaseClient* other = fx->client("other");
        fx->signedIn(other, "other-shop@example.com");
        QVERIFY(!failureOf(other->rpc("update_employee_with_history", pay(mobile, 10, 0, 0))).message().isEmpty());
        QCOMPARE(employee(mobile).value("slp").toDouble(), 0.0);
    }

    void aRepeatedKeyAppliesOnce()
    {
        addEmployee(mobile);
        QJsonObject args = pay(mobile, 100, 0, 0);
        args.insert("p_idempotency_key", "pay-test-1");
        awaitOk(client->rpc("update_employee_with_history", args));
        awaitOk(client->rpc("update_employee_with_history", args));
        QCOMPARE(employee(mobile).value("slp").toDouble(), 100.0);
        QCOMPARE(history(mobile).size(), 1);
    }

    void revertingAPayRecordTakesOffOnlyItsOwnAmounts()
    {
        addEmployee(mobile);
        QJsonObject first = pay(mobile, 100, 10, 0);
        first.insert("p_idempotency_key", "pay:first");
        QJsonObject second = pay(mobile, 200, 0, 5);
        second.insert("p_idempotency_key", "pay:second");
        awaitOk(client->rpc("update_employee_with_history", first));
        awaitOk(client->rpc("update_employee_with_history", second));
        const QJsonObject revert { { "p_idempotency_key", "pay:first" } };
        // Reverting twice takes the first pay record off once.
        for (int i = 0; i < 2; ++i) {
            awaitOk(client->rpc("revert_checkout_step", revert));
            const QJsonObject row = employee(mobile);
            QCOMPARE(row.value("slp").toDouble(), 200.0);
            QCOMPARE(row.value("bnp").toDouble(), 0.0);
            QCOMPARE(row.value("dbc").toDouble(), 5.0);
            const QJsonArray left = history(mobile);
            QCOMPARE(left.size(), 1);
            QVERIFY(left.first().toObject().value("history").toString().contains("Salary: 200.00"));
            QCOMPARE(periods("chartb", "cntb"), QList<double>(4, 200.0));
            QCOMPARE(periods("chartb", "cntc"), QList<double>(4, 5.0));
        }
    }

    // A booking whose answer is lost, or that the server refuses after the pay record was made, keeps the pay
    // record: the retry books only what is left.
    void aRetryAfterAFailedBookingBooksOnce_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("answer lost") << false;
        QTest::newRow("refused") << true;
    }
    void aRetryAfterAFailedBookingBooksOnce()
    {
        QFETCH(bool, refused);
        addEmployee(mobile);
        ensureMethod("bank", "Bank");
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        const PaymentSplit split { { "cash", 700 }, { "bank", 550 } };
        const QDate payDay = QDate::fromString(day, Qt::ISODate);
        ResumableOperation action(QStringLiteral("pay"), client, shop.uid);
        const auto entry = EmployeePay::entry(mobile, pay(mobile, 1000, 200, 50), split, 1250, payDay);
        if (refused) {
            // The second booking is refused: its method is gone from the server for a moment.
            server->updateRows("client_payment_method", { { "uid", shop.uid }, { "method_key", "bank" } },
                               { { "method_key", "bank-away" } });
        } else {
            server->injectAnswerHold("increment_client_payment_method", 1500);
            client->setDefaultTimeoutMs(300);
        }
        const QString firstFailure = failureOf(action.run(entry, EmployeePay::steps(*client))).message();
        QVERIFY(!firstFailure.isEmpty());
        client->setDefaultTimeoutMs(SupabaseClient::kDefaultTimeoutMs);
        server->clearInjections();
        QVERIFY2(action.pending(mobile).has_value(), qPrintable(firstFailure));
        QCOMPARE(history(mobile).size(), 1);
        QCOMPARE(methodAmount("cash"), cashBefore - 700);
        if (refused)
            server->updateRows("client_payment_method", { { "uid", shop.uid }, { "method_key", "bank-away" } },
                               { { "method_key", "bank" } });
        QVERIFY(awaitOk(action.run(entry, EmployeePay::steps(*client))));
        QVERIFY(!action.pending(mobile).has_value());
        QCOMPARE(history(mobile).size(), 1);
        QCOMPARE(employee(mobile).value("slp").toDouble(), 1000.0);
        QCOMPARE(employee(mobile).value("dbc").toDouble(), 50.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 700);
        QCOMPARE(methodAmount("bank"), bankBefore - 550);
    }

    void theHistoryFollowsAChangedMobile()
    {
        addEmployee(mobile);
        awaitOk(client->rpc("update_employee_with_history", pay(mobile, 100, 0, 0)));
        awaitOk(client->rpc("update_employee_with_history", pay(mobile, 0, 20, 0)));
        const QString newMobile = QStringLiteral("01799000222");
        awaitOk(client->from("employee")
                    .update(QJsonObject { { "emp_id", newMobile } })
                    .eq("uid", shop.uid)
                    .eq("emp_id", mobile)
                    .execute());
        QVERIFY(employee(mobile).isEmpty());
        QCOMPARE(employee(newMobile).value("slp").toDouble(), 100.0);
        QCOMPARE(history(mobile).size(), 0);
        QCOMPARE(history(newMobile).size(), 2);
        // Another employee's history stays where it was.
        const QJsonArray demo = server->rows("employee_history", { { "uid", shop.uid } });
        QCOMPARE(demo.size(), 5);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstStaffProcedures)
#include "tst_staff_procedures.moc"
