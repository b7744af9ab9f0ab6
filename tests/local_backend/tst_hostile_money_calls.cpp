// Calls that any signed-in member of a shop could make against the money and sale procedures, with figures no
// shop has: each is refused, and the books stay exactly as they were.

#include "call_args.h"
#include "client_backend_fixture.h"
#include "local_backend/demo_shop_seeder.h"

#include <QtTest>

class TstHostileMoneyCalls : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;

    static constexpr const char* kCustomer = "01720300101"; // owes 850 in the demo shop
    static constexpr const char* kEmployee = "01799000111";

    /// Every row of every table these procedures write, for all accounts.
    QJsonObject books() const
    {
        QJsonObject all;
        for (const char* table :
             { "all_client_data", "customer_due", "client_payment_method", "cli_company", "employee",
               "employee_history", "other_cost", "sell_history", "day_item_sell", "month_item_sell", "lfst_item_sell",
               "daily_other_record", "month_other_record", "year_other_record", "total_other_record",
               "applied_step_key", "open_sale_qty", "uncounted_sale" })
            all.insert(table, server->rows(table));
        return all;
    }

    static QJsonObject withLine(QJsonObject args, const QString& name, const QJsonValue& value)
    {
        QJsonArray lines = args.value("p_items").toArray();
        QJsonObject line = lines.first().toObject();
        line.insert(name, value);
        lines.replace(0, line);
        args.insert("p_items", lines);
        return args;
    }

    static QJsonObject dueAction(const QJsonValue& amount, const QString& action = "collect")
    {
        return { { "p_mobile", kCustomer },
                 { "p_amount", amount },
                 { "p_action", action },
                 { "p_record_date", "2026-12-13" },
                 { "p_record_date_time", "2026-12-13 / 05:07 PM" },
                 { "p_perform_by", "OWNER" },
                 { "p_idempotency_key", "hostile:due" } };
    }

    static QJsonObject cash(const QJsonValue& amount)
    {
        return { { "p_amount", amount }, { "p_is_cash_out", true }, { "p_date", "2026-12-13" } };
    }

    static QJsonObject cost(const QJsonValue& amount)
    {
        return { { "p_name", "Dhaka Power" },
                 { "p_mobile", "01700100100" },
                 { "p_amount", amount },
                 { "p_reason", "Electricity" },
                 { "p_date", "2026-12-13" } };
    }

    static QJsonObject booking(const QString& method, const QJsonValue& amount)
    {
        return { { "p_method_key", method }, { "p_amount", amount }, { "p_day", "2026-12-13" },
                 { "p_month", "2026-12" },   { "p_year", "2026" },   { "p_idempotency_key", "hostile:booking" } };
    }

    static QJsonObject dueRecord(const QJsonValue& previous, const QJsonValue& current)
    {
        return { { "p_mobile", kCustomer },
                 { "p_customer_name", "Rahim" },
                 { "p_previous_due", previous },
                 { "p_current_due", current },
                 { "p_record_text", "Napa" },
                 { "p_perform_by", "admin" },
                 { "p_record_date_time", "2026-12-13 / 10:15 AM" } };
    }

    /// A memo as the counter sends it, of the 2 Napa the open sale took at 5 (bought at 4): sub total 10, discount
    /// 1, the customer's previous due of 850, paid 800.
    static QJsonObject memo()
    {
        const QJsonArray lines { QJsonObject { { "item_id", "napa500" },
                                               { "history_id", "h1" },
                                               { "sell_date", "2026-12-13" },
                                               { "name", "Napa" },
                                               { "company", "Beximco" },
                                               { "date_time", "13-12-2026 10:15 AM" },
                                               { "qty", 2 },
                                               { "bby", 8 },
                                               { "bmp", 10 },
                                               { "csp", 9 },
                                               { "snm", "admin" } } };
        return { { "p_items", lines },     { "p_memo_id", "ADMIN-00077" },
                 { "p_adj_date", "" },     { "p_sub_total", "10.0" },
                 { "p_disc", "1.0" },      { "p_prev_due", "850.0" },
                 { "p_payable", "859.0" }, { "p_paid", "800.0" },
                 { "p_due", "59.0" },      { "p_mobile", kCustomer },
                 { "p_name", "Rahim" },    { "p_date_time", "13-12-2026 10:15 AM" } };
    }

    /// `memo()` with its figures replaced.
    static QJsonObject memoWith(const QJsonObject& figures)
    {
        QJsonObject args = memo();
        for (auto it = figures.begin(); it != figures.end(); ++it)
            args.insert(it.key(), it.value());
        return args;
    }

    /// `memo()` of 1 of the 2 Napa the open sale took at 5 (bought at 4), sent as `count` lines of 0.001 each worth
    /// `mrp` (bought for `buy`, charged in full), no discount: the memo's own figures follow from those lines.
    static QJsonObject napaInSmallLines(int count, double mrp, double buy)
    {
        QJsonArray lines;
        for (int i = 0; i < count; ++i)
            lines.append(QJsonObject { { "item_id", "napa500" },
                                       { "history_id", QString("s%1").arg(i) },
                                       { "sell_date", "2026-12-13" },
                                       { "name", "Napa" },
                                       { "qty", 0.001 },
                                       { "bby", buy },
                                       { "bmp", mrp },
                                       { "csp", mrp } });
        const double subTotal = std::round(count * mrp * 1000) / 1000;
        return memoWith({ { "p_items", lines },
                          { "p_sub_total", subTotal },
                          { "p_disc", 0 },
                          { "p_payable", subTotal + 850 },
                          { "p_paid", subTotal + 850 },
                          { "p_due", 0 } });
    }

    /// `itemTotals()` of Napa sent as `count` lines of `qty` each, worth `mrp` and charged `charged` a line, at the
    /// unit buy price of 4; the call's totals are the lines' sums.
    static QJsonObject napaTotalsInSmallLines(int count, double qty, double mrp, double charged)
    {
        QJsonArray lines;
        const double buy = std::round(qty * 4 * 1000) / 1000;
        for (int i = 0; i < count; ++i)
            lines.append(QJsonObject { { "item_id", "napa500" },
                                       { "name", "Napa" },
                                       { "qty", qty },
                                       { "bby", buy },
                                       { "bmp", mrp },
                                       { "csp", charged },
                                       { "sell_date", "2026-12-13" },
                                       { "company_name", "Beximco" },
                                       { "tp", mrp },
                                       { "sfx", 4 } });
        const auto sum = [count](double each) { return std::round(count * each * 1000) / 1000; };
        return { { "p_items", lines },
                 { "p_byp", sum(buy) },
                 { "p_mrp", sum(mrp) },
                 { "p_csp", sum(charged) },
                 { "p_today", "2026-12-13" } };
    }

    static QJsonObject itemTotals()
    {
        const QJsonArray lines { QJsonObject { { "item_id", "napa500" },
                                               { "name", "Napa" },
                                               { "qty", 2 },
                                               { "bby", 8 },
                                               { "bmp", 10 },
                                               { "csp", 9 },
                                               { "sell_date", "2026-12-13" },
                                               { "company_name", "Beximco" },
                                               { "tp", 10 },
                                               { "sfx", 4 } } };
        return { { "p_items", lines }, { "p_byp", 8 }, { "p_mrp", 10 }, { "p_csp", 9 }, { "p_today", "2026-12-13" } };
    }

    /// Items near the price bound, and the value of the units of one that take a figure near the shop bound.
    static constexpr const char* kCostly = "costly1";
    static constexpr const char* kCostlyToo = "costly2";
    static constexpr double kCostlyPrice = 999999999;
    static constexpr double kCostlyUnits = 600;
    static double costlyValue() { return kCostlyUnits * kCostlyPrice; }

    /// The item totals of a memo of 600 costly units, sold at their price.
    static QJsonObject bigSale()
    {
        const QJsonArray lines { QJsonObject { { "item_id", kCostly },
                                               { "name", "Costly" },
                                               { "qty", kCostlyUnits },
                                               { "bby", kCostlyUnits },
                                               { "bmp", costlyValue() },
                                               { "csp", costlyValue() },
                                               { "sell_date", "2026-12-13" },
                                               { "company_name", "" },
                                               { "tp", costlyValue() },
                                               { "sfx", 1 } } };
        return { { "p_items", lines },
                 { "p_byp", kCostlyUnits },
                 { "p_mrp", costlyValue() },
                 { "p_csp", costlyValue() },
                 { "p_today", "2026-12-13" } };
    }

    /// Stocks 600 units of a costly item, sells them all and saves their memo as the counter does, to `mobile` (a
    /// customer who owes nothing) for `paid`, the rest left due. The shop's stock never holds more than that, so
    /// its value stays within the bound.
    void saveCostlyMemo(const QString& memoId, const QString& mobile, double paid, const QString& item)
    {
        server->insertRow("all_client_data",
                          { { "owner_uid", shop.uid },
                            { "item_id", item },
                            { "htl", kCostlyUnits },
                            { "data", QJsonObject { { "ans", "Costly" }, { "dpr", kCostlyPrice }, { "sfx", 1 } } } });
        awaitOk(client->rpc("process_sell_transaction",
                            { { "p_item_id", item },
                              { "p_name", "Costly" },
                              { "p_qty", kCostlyUnits },
                              { "p_idempotency_key", memoId + ":sale" } }));
        const QJsonObject line { { "item_id", item },     { "history_id", memoId + "-h0" }, { "name", "Costly" },
                                 { "qty", kCostlyUnits }, { "bby", kCostlyUnits },          { "bmp", costlyValue() },
                                 { "csp", costlyValue() } };
        awaitOk(client->rpc("save_sell_history_and_memo",
                            { { "p_items", QJsonArray { line } },
                              { "p_memo_id", memoId },
                              { "p_mobile", mobile },
                              { "p_sub_total", costlyValue() },
                              { "p_payable", costlyValue() },
                              { "p_paid", paid },
                              { "p_due", costlyValue() - paid } }));
    }

    static QJsonObject payRecord(const QJsonValue& salary, const QJsonValue& bonus, const QJsonValue& others)
    {
        return { { "p_emp_id", kEmployee }, { "p_emp_name", "Test Person" }, { "p_salary", salary },
                 { "p_bonus", bonus },      { "p_others", others },          { "p_reason_for_others", "" },
                 { "p_username", "OWNER" }, { "p_today", "2026-12-13" } };
    }

    static QJsonObject companyPayment(const QString& comid, const QJsonValue& amount)
    {
        return { { "p_comid", comid }, { "p_amount", amount } };
    }

    /// Stands for the signed-in shop's account id in a table made before the shop is seeded.
    static constexpr const char* kShopUid = "<shop>";

    static QString aceId() { return localbackend::DemoShopSeeder::itemId("Ace", "500 mg", "Tablet", "10x20", "pcs"); }

    /// A purchase of Ace from the demo's Square as the purchase page sends it, nothing paid: the supplier is owed
    /// what the lines are bought at (a return: owed that much less).
    static QJsonObject purchase(double qty = 10, double buy = 0.95, bool isReturn = false)
    {
        const QJsonArray lines { QJsonObject {
            { "item_id", aceId() }, { "dqty", isReturn ? -qty : qty }, { "dmrp", 1.2 }, { "dbuy1", buy } } };
        return { { "p_owner_uid", kShopUid },
                 { "p_comid", "squarepharmaceuticalsplc" },
                 { "p_company_name", "Square Pharmaceuticals PLC" },
                 { "p_items", lines },
                 { "p_net_pay", qty * buy },
                 { "p_paid_amount", qty * buy },
                 { "p_paid_given", 0 },
                 { "p_due", isReturn ? -qty * buy : qty * buy },
                 { "p_adjust", 0 },
                 { "p_reason", isReturn ? "Purchase Return" : "Purchase" },
                 { "p_today", "2026-12-13" } };
    }

    static QJsonObject transfer()
    {
        const QJsonArray lines { QJsonObject {
            { "item_id", aceId() }, { "qty", 2 }, { "tbuy", 1.9 }, { "tmrp", 2.4 } } };
        return { { "p_owner_uid", kShopUid },
                 { "p_transfer_for", "Branch-2" },
                 { "p_items", lines },
                 { "p_today", "2026-12-13" } };
    }

    static QJsonObject forShop(QJsonObject args, const QString& uid)
    {
        if (args.value("p_owner_uid") == QLatin1String(kShopUid))
            args.insert("p_owner_uid", uid);
        return args;
    }

    // --- sales returns: each attack is a row of steps, called in order with the shop's staff session ---

    /// A step that calls `procedure`: accepted, or refused (4xx) with `refused` in its message and nothing changed.
    static QJsonObject step(const QString& procedure, const QJsonObject& args, const QString& refused = {},
                            int times = 1)
    {
        return { { "call", procedure }, { "args", args }, { "refused", refused }, { "times", times } };
    }

    /// A memo of one line of Ace, `qty` units charged `charged`, sold to `mobile` who owed `previousDue`, leaving
    /// `due` unpaid; its line was sold at the counter first.
    static QJsonObject saleOf(const QString& memoId, const QString& mobile, double qty, double charged,
                              double previousDue, double due)
    {
        const QJsonArray lines { QJsonObject { { "item_id", aceId() },
                                               { "history_id", memoId + "-h0" },
                                               { "sell_date", QDate::currentDate().toString("yyyy-MM-dd") },
                                               { "name", "Ace" },
                                               { "qty", qty },
                                               { "bby", charged / 2 },
                                               { "bmp", charged },
                                               { "csp", charged } } };
        const double payable = charged + previousDue;
        QJsonObject s = step("save_sell_history_and_memo",
                             { { "p_items", lines },
                               { "p_memo_id", memoId },
                               { "p_sub_total", charged },
                               { "p_disc", 0 },
                               { "p_prev_due", previousDue },
                               { "p_payable", payable },
                               { "p_paid", payable - due },
                               { "p_due", due },
                               { "p_mobile", mobile },
                               { "p_name", "Rahim" } });
        s.insert("sold", lines);
        return s;
    }

    /// The sale's due record of a memo that took the customer's due from `previous` to `current`.
    static QJsonObject saleDueRecord(const QString& mobile, double previous, double current)
    {
        return step("save_customer_due_record",
                    { { "p_mobile", mobile },
                      { "p_customer_name", "Rahim" },
                      { "p_previous_due", previous },
                      { "p_current_due", current },
                      { "p_record_text", "sale" },
                      { "p_perform_by", "USER2" } });
    }

    /// The totals of `qty` Ace worth `mrp` (bought for half of it) and charged `charged`, as one line.
    static QJsonObject aceTotals(double qty, double mrp, double charged, const QString& refused = {})
    {
        const QJsonArray lines { QJsonObject { { "item_id", aceId() },
                                               { "name", "Ace" },
                                               { "qty", qty },
                                               { "bby", mrp / 2 },
                                               { "bmp", mrp },
                                               { "csp", charged },
                                               { "sell_date", QDate::currentDate().toString("yyyy-MM-dd") },
                                               { "company_name", "" },
                                               { "tp", mrp } } };
        return step("apply_company_itemdaymonthlfst_amount_updates",
                    { { "p_items", lines },
                      { "p_byp", mrp / 2 },
                      { "p_mrp", mrp },
                      { "p_csp", charged },
                      { "p_today", QDate::currentDate().toString("yyyy-MM-dd") } },
                    refused);
    }

    /// The return of `qty` of the memo's line at `price`, settling `due`, `collected` of it, and refunding `refund`.
    static QJsonObject returnArgs(const QString& memoId, double qty, double price, double refund, double due = 0,
                                  double collected = 0)
    {
        return { { "p_memo_id", memoId },
                 { "p_items",
                   QJsonArray { QJsonObject { { "final_item_id", aceId() },
                                              { "final_history_id", memoId + "-h0" },
                                              { "item_date", QDate::currentDate().toString("yyyy-MM-dd") },
                                              { "nqty", qty },
                                              { "fcsp", price } } } },
                 { "p_rd", refund },
                 { "p_due", due },
                 { "p_due_collect", collected },
                 { "p_username", "USER2" } };
    }

    /// The return page's due record of a return of `memoId` that took the customer's due from `previous` to
    /// `current`.
    static QJsonObject returnDueRecord(const QString& memoId, const QString& mobile, double previous, double current)
    {
        return { { "p_mobile", mobile },
                 { "p_customer_name", "Rahim" },
                 { "p_previous_due", previous },
                 { "p_current_due", current },
                 { "p_record_text", "Sell Return - Due Collect\nMemo ID: " + memoId + "\n" },
                 { "p_perform_by", "USER2" } };
    }

    double total(const char* chart, const char* column) const
    {
        const QJsonArray rows = server->rows("total_other_record", { { "owner_uid", shop.uid }, { "chart", chart } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value(column).toDouble();
    }

    double customerDue(const QString& mobile) const
    {
        const QJsonArray rows
            = server->rows("customer_due", { { "uid", shop.uid }, { "customer", "person" }, { "mobile", mobile } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        server->insertRow("employee",
                          { { "uid", shop.uid },
                            { "emp_id", kEmployee },
                            { "emp_name", "Test Person" },
                            { "slp", 0 },
                            { "bnp", 0 },
                            { "dbc", 0 } });
        if (server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", "bank" } }).isEmpty())
            server->insertRow("client_payment_method",
                              { { "uid", shop.uid },
                                { "method_key", "bank" },
                                { "method_name", "Bank" },
                                { "amount", 0 },
                                { "count", 0 } });
        server->updateRows("cli_company", { { "won_uid", shop.uid }, { "comid", "squarepharmaceuticalsplc" } },
                           { { "due", 500 } });
        // A saved memo of the totals' line, so the totals calls below are refused for their own figures.
        QJsonObject line = itemTotals().value("p_items").toArray().first().toObject();
        line.insert("history_id", "h70");
        const QJsonArray sold { line };
        recordSales(*server, shop.uid, sold);
        awaitOk(client->rpc("save_sell_history_and_memo",
                            { { "p_items", sold },
                              { "p_memo_id", "ADMIN-00070" },
                              { "p_sub_total", 10 },
                              { "p_disc", 1 },
                              { "p_payable", 9 },
                              { "p_paid", 9 } }));
        // The units of the memo below, taken by a sale at 5 (bought at 4) and not saved yet.
        recordSales(*server, shop.uid, memo().value("p_items").toArray());
        // A key taken back before its step arrived, then claimed by that step, a booking of 50 in cash.
        awaitOk(client->rpc("revert_checkout_step", { { "p_idempotency_key", "hostile:marked" } }));
        awaitOk(client->rpc("increment_client_payment_method",
                            with(booking("cash", 50), "p_idempotency_key", "hostile:marked")));
    }
    void cleanup() { ClientBackendFixture::stopDemoShop(fx, server, client); }

    void refusedAndTheBooksStay_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("asOtherShop");
        const QJsonValue huge(1e300);
        const QJsonValue twentyDigits("12345678901234567890");
        const QJsonValue letters("12abc");

        QTest::newRow("collect negative") << "customer_due_action" << dueAction(-40) << false;
        QTest::newRow("add due negative") << "customer_due_action" << dueAction(-40, "due") << false;
        QTest::newRow("collect 1e300") << "customer_due_action" << dueAction(huge) << false;
        QTest::newRow("add due 20 digits") << "customer_due_action" << dueAction(twentyDigits, "due") << false;
        QTest::newRow("collect letters") << "customer_due_action" << dueAction(letters) << false;
        QTest::newRow("collect above the due") << "customer_due_action" << dueAction(850.01) << false;
        QTest::newRow("collect from another shop's customer") << "customer_due_action" << dueAction(10) << true;

        QTest::newRow("cash out negative") << "update_daily_cash_outin" << cash(-300) << false;
        QTest::newRow("cash out 1e300") << "update_daily_cash_outin" << cash(huge) << false;
        QTest::newRow("cash out 20 digits") << "update_daily_cash_outin" << cash(twentyDigits) << false;
        QTest::newRow("cash out letters") << "update_daily_cash_outin" << cash(letters) << false;

        QTest::newRow("cost negative") << "add_other_cost_record" << cost(-5) << false;
        QTest::newRow("cost 1e300") << "add_other_cost_record" << cost(huge) << false;
        QTest::newRow("cost 20 digits") << "add_other_cost_record" << cost(twentyDigits) << false;
        QTest::newRow("cost letters") << "add_other_cost_record" << cost(letters) << false;

        QTest::newRow("booking 1e300") << "increment_client_payment_method" << booking("cash", huge) << false;
        QTest::newRow("booking -1e300") << "increment_client_payment_method" << booking("cash", -1e300) << false;
        QTest::newRow("booking 20 digits")
            << "increment_client_payment_method" << booking("cash", twentyDigits) << false;
        QTest::newRow("booking letters") << "increment_client_payment_method" << booking("cash", letters) << false;
        QTest::newRow("booking of nothing") << "increment_client_payment_method" << booking("cash", 0) << false;
        QTest::newRow("booking on another shop's method")
            << "increment_client_payment_method" << booking("bank", 100) << true;

        QTest::newRow("due record, negative current due")
            << "save_customer_due_record" << dueRecord(0, -999999998700.0) << false;
        QTest::newRow("due record, negative previous due") << "save_customer_due_record" << dueRecord(-100, 0) << false;
        QTest::newRow("due record, 1e300") << "save_customer_due_record" << dueRecord(0, huge) << false;
        QTest::newRow("due record, 20 digits") << "save_customer_due_record" << dueRecord(twentyDigits, 0) << false;
        QTest::newRow("due record, letters") << "save_customer_due_record" << dueRecord(0, letters) << false;
        // The customer owes 850: a record of no saved memo must not drop that due to 0, nor count a forged
        // previous due of 100 billion as collected.
        QTest::newRow("due record of no memo, forged previous due")
            << "save_customer_due_record" << dueRecord(100000000000.0, 0) << false;
        QTest::newRow("due record of no memo") << "save_customer_due_record" << dueRecord(850, 0) << false;
        QTest::newRow("due record of another shop's customer")
            << "save_customer_due_record" << dueRecord(0, 40) << true;

        QTest::newRow("memo, paid above payable")
            << "save_sell_history_and_memo" << with(with(memo(), "p_paid", "5000000.0"), "p_due", "0.0") << false;
        QTest::newRow("memo, payable not what the amounts give")
            << "save_sell_history_and_memo" << with(with(memo(), "p_payable", "1000000.0"), "p_due", "999920.0")
            << false;
        QTest::newRow("memo, due not payable less paid")
            << "save_sell_history_and_memo" << with(memo(), "p_due", "-15.5") << false;
        QTest::newRow("memo, negative sub total")
            << "save_sell_history_and_memo"
            << with(with(with(memo(), "p_sub_total", "-100.0"), "p_payable", "-104.5"), "p_paid", "0.0") << false;
        QTest::newRow("memo, 1e300 sub total")
            << "save_sell_history_and_memo" << with(memo(), "p_sub_total", huge) << false;
        QTest::newRow("memo, 20-digit discount")
            << "save_sell_history_and_memo" << with(memo(), "p_disc", twentyDigits) << false;
        QTest::newRow("memo, negative line quantity")
            << "save_sell_history_and_memo" << withLine(memo(), "qty", -2) << false;
        QTest::newRow("memo, line buy total letters")
            << "save_sell_history_and_memo" << withLine(memo(), "bby", letters) << false;
        QTest::newRow("memo of lines no sale took")
            << "save_sell_history_and_memo" << withLine(memo(), "item_id", "seclo20") << false;

        // A memo whose figures do not follow from its lines and the customer's due.
        const QString save = "save_sell_history_and_memo";
        QTest::newRow("memo id in the return memo's form")
            << save << with(memo(), "p_memo_id", "ADMIN-00077r") << false;
        QTest::newRow("memo id in the return memo's form, upper case")
            << save << with(memo(), "p_memo_id", " ADMIN-00077R ") << false;
        QTest::newRow("memo line of quantity 0") << save << withLine(memo(), "qty", 0) << false;
        QTest::newRow("memo line of a quantity that rounds to 0") << save << withLine(memo(), "qty", 0.0004) << false;
        QTest::newRow("memo line charged 900,000,000,000 on a sub total of 10")
            << save << withLine(memo(), "csp", 900000000000.0) << false;
        QTest::newRow("memo line charged without its share of the discount")
            << save << withLine(memo(), "csp", 10) << false;
        QTest::newRow("memo sub total 5x10^11 for a line worth 10") << save
                                                                    << memoWith({ { "p_sub_total", 500000000000.0 },
                                                                                  { "p_payable", 500000000849.0 },
                                                                                  { "p_paid", 0 },
                                                                                  { "p_due", 500000000849.0 } })
                                                                    << false;
        QTest::newRow("memo line worth 10^11 for the 2 units a sale took at 5")
            << save
            << withLine(withLine(memoWith({ { "p_sub_total", 100000000000.0 },
                                            { "p_disc", 0 },
                                            { "p_payable", 100000000850.0 },
                                            { "p_paid", 0 },
                                            { "p_due", 100000000850.0 } }),
                                 "bmp", 100000000000.0),
                        "csp", 100000000000.0)
            << false;
        QTest::newRow("memo line bought for more than the sale's buy price")
            << save << withLine(memo(), "bby", 8000) << false;
        QTest::newRow("memo, negative discount")
            << save << memoWith({ { "p_disc", -1000 }, { "p_payable", 1860 }, { "p_paid", 0 }, { "p_due", 1860 } })
            << false;
        QTest::newRow("memo, discount above the sub total wipes the previous due")
            << save << memoWith({ { "p_disc", 860 }, { "p_payable", 0 }, { "p_paid", 0 }, { "p_due", 0 } }) << false;
        QTest::newRow("memo, previous due the customer does not owe")
            << save << memoWith({ { "p_prev_due", 0 }, { "p_payable", 9 }, { "p_paid", 9 }, { "p_due", 0 } }) << false;
        QTest::newRow("memo, previous due without a mobile") << save << with(memo(), "p_mobile", "") << false;
        QTest::newRow("memo of junk lines") << save << with(memo(), "p_items", QJsonArray { 1, 2 }) << false;
        QTest::newRow("memo of a line that is not an object")
            << save << with(memo(), "p_items", QJsonArray { "napa500" }) << false;
        QTest::newRow("memo line without an item id") << save << withLine(memo(), "item_id", "") << false;

        // Ids and names that hold control characters, or run past any name a shop has.
        QTest::newRow("memo id with a NUL")
            << save << with(memo(), "p_memo_id", QString("ADMIN-0007") + QChar(0)) << false;
        QTest::newRow("memo id of 200,000 characters")
            << save << with(memo(), "p_memo_id", QString(200000, QLatin1Char('A'))) << false;
        QTest::newRow("memo, customer name with an escape")
            << save << with(memo(), "p_name", QString("Rahim") + QChar(0x1b) + "[2J") << false;
        QTest::newRow("memo line name with a right-to-left override")
            << save << withLine(memo(), "name", QString("Napa") + QChar(0x202E) + "exe.gpj") << false;
        QTest::newRow("due action, mobile with a line break")
            << "customer_due_action" << with(dueAction(10), "p_mobile", QString(kCustomer) + "\n") << false;
        QTest::newRow("pay record, employee name with a right-to-left isolate")
            << "update_employee_with_history"
            << with(payRecord(100, 0, 0), "p_emp_name", QString("Test") + QChar(0x2067) + "Person") << false;

        // A key a revert marked, claimed by the booking that arrived under it, answers no other step.
        QTest::newRow("marked key sent to another procedure")
            << "customer_due_action" << with(dueAction(10), "p_idempotency_key", "hostile:marked") << false;
        QTest::newRow("marked key sent again with other figures")
            << "increment_client_payment_method" << with(booking("cash", 5000), "p_idempotency_key", "hostile:marked")
            << false;

        const QString totals = "apply_company_itemdaymonthlfst_amount_updates";
        QTest::newRow("totals, negative buy total") << totals << with(itemTotals(), "p_byp", -100) << false;
        QTest::newRow("totals, 1e300 MRP total") << totals << with(itemTotals(), "p_mrp", huge) << false;
        QTest::newRow("totals, 20-digit charged") << totals << with(itemTotals(), "p_csp", twentyDigits) << false;
        QTest::newRow("totals, no lines") << totals << with(itemTotals(), "p_items", QJsonArray()) << false;
        QTest::newRow("totals, line quantity 0") << totals << withLine(itemTotals(), "qty", 0) << false;
        QTest::newRow("totals, negative line quantity") << totals << withLine(itemTotals(), "qty", -2) << false;
        QTest::newRow("totals, line buy total not qty x unit buy price")
            << totals << withLine(itemTotals(), "bby", 800) << false;
        QTest::newRow("totals, line MRP total letters") << totals << withLine(itemTotals(), "bmp", letters) << false;
        QTest::newRow("totals, negative charged total") << totals << with(itemTotals(), "p_csp", -900000) << false;
        QTest::newRow("totals, negative line charged") << totals << withLine(itemTotals(), "csp", -9) << false;
        QTest::newRow("totals, charged total above the lines'")
            << totals << with(itemTotals(), "p_csp", 900000) << false;
        QTest::newRow("totals, more than saved memos sold")
            << totals << withLine(withLine(itemTotals(), "qty", 5000), "bby", 20000) << false;
        QTest::newRow("totals of an item no saved memo sold")
            << totals << withLine(itemTotals(), "item_id", "seclo20") << false;
        QTest::newRow("totals, line charged above what the memo sold")
            << totals << withLine(with(itemTotals(), "p_csp", 900), "csp", 900) << false;
        QTest::newRow("totals, MRP total not its lines'") << totals << with(itemTotals(), "p_mrp", 900000) << false;
        QTest::newRow("totals, line worth more than the memo sold it for, bought for nothing")
            << totals
            << with(with(withLine(withLine(withLine(itemTotals(), "sfx", QJsonValue()), "bby", 0), "bmp", 500000),
                         "p_byp", 0),
                    "p_mrp", 500000)
            << false;
        QTest::newRow("totals of all the memo sold, charged nothing")
            << totals << withLine(with(itemTotals(), "p_csp", 0), "csp", 0) << false;
        // A line whose quantity rounds to 0 at three decimals sells nothing the memo's save would take: its values
        // would grow the counters by 5x10^11 with no saved memo behind them.
        QTest::newRow("totals, line of a quantity that rounds to 0, worth 5x10^11")
            << totals
            << with(with(with(withLine(withLine(withLine(withLine(withLine(itemTotals(), "qty", 0.0004), "sfx",
                                                                  QJsonValue()),
                                                         "bby", 0),
                                                "bmp", 500000000000.0),
                                       "csp", 500000000000.0),
                              "p_byp", 0),
                         "p_mrp", 500000000000.0),
                    "p_csp", 500000000000.0)
            << false;
        // The memo's 2 Napa at 5 counted as 1,000 lines of 0.002, each within a line's rounding of its value: 13
        // counted for what sold for 10.
        QTest::newRow("totals of the memo's 2 Napa as 1,000 lines worth 13")
            << totals << napaTotalsInSmallLines(1000, 0.002, 0.013, 0.009) << false;
        // One Napa at 5 saved as 1,000 lines of 0.001, each within a line's rounding: worth 8, or worth 2.
        QTest::newRow("memo of 1 Napa at 5 as 1,000 lines worth 8")
            << save << napaInSmallLines(1000, 0.008, 0.007) << false;
        QTest::newRow("memo of 1 Napa at 5 as 1,000 lines worth 2")
            << save << napaInSmallLines(1000, 0.002, 0.001) << false;
        // More lines than any memo or purchase holds: refused before they are read, whatever they say.
        QTest::newRow("memo of 1,001 lines") << save << napaInSmallLines(1001, 0.005, 0.004) << false;
        QTest::newRow("totals of 1,001 lines") << totals << napaTotalsInSmallLines(1001, 0.001, 0.005, 0.004) << false;
        // A key that is neither text nor a number names no step: taken as no key, a retry would book again.
        QTest::newRow("booking under a key that is a record")
            << "increment_client_payment_method"
            << with(booking("cash", 10), "p_idempotency_key", QJsonObject { { "key", "hostile:record" } }) << false;
        QTest::newRow("booking under a key that is a list")
            << "increment_client_payment_method"
            << with(booking("cash", 10), "p_idempotency_key", QJsonArray { "hostile:list" }) << false;

        const QString pay = "update_employee_with_history";
        QTest::newRow("pay, negative salary") << pay << payRecord(-1000, 0, 0) << false;
        QTest::newRow("pay, 1e300 salary") << pay << payRecord(huge, 0, 0) << false;
        QTest::newRow("pay, 20-digit bonus") << pay << payRecord(0, twentyDigits, 0) << false;
        QTest::newRow("pay, letters") << pay << payRecord(letters, 0, 0) << false;
        QTest::newRow("pay, nothing paid") << pay << payRecord(0, 0, 0) << false;
        QTest::newRow("pay another shop's employee") << pay << payRecord(100, 0, 0) << true;

        QTest::newRow("supplier, above the due")
            << "pay_company_due" << companyPayment("squarepharmaceuticalsplc", 500.01) << false;
        QTest::newRow("supplier, negative")
            << "pay_company_due" << companyPayment("squarepharmaceuticalsplc", -100000) << false;
        QTest::newRow("supplier, 1e300") << "pay_company_due" << companyPayment("squarepharmaceuticalsplc", huge)
                                         << false;
        QTest::newRow("supplier, 20 digits")
            << "pay_company_due" << companyPayment("squarepharmaceuticalsplc", twentyDigits) << false;
        QTest::newRow("supplier of another shop")
            << "pay_company_due" << companyPayment("squarepharmaceuticalsplc", 10) << true;
    }
    void refusedAndTheBooksStay()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        QFETCH(bool, asOtherShop);
        SupabaseClient* caller = client;
        if (asOtherShop) {
            caller = fx->client("other");
            fx->signedIn(caller, "other-shop@example.com");
        }
        const QJsonObject before = books();
        const BackendError refused = failureOf(caller->rpc(procedure, args));
        QVERIFY2(!refused.message().isEmpty(), "the call was answered as done");
        QVERIFY2(refused.httpStatus() == 400 || refused.httpStatus() == 404 || refused.httpStatus() == 409,
                 qPrintable(QString::number(refused.httpStatus()) + " " + refused.message()));
        QCOMPARE(books(), before);
    }

    // Attacks on a sales return and its due record, and on the totals of memos: each row's steps run in order, the
    // refused ones leave the books as they were, and in the end the customer owes, the dues collected and the
    // refunds grew by what the memo's rows allow.
    void salesReturnsBookOnlyWhatTheMemoAllows_data()
    {
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<double>("due"); // what the customer owes in the end
        QTest::addColumn<double>("collected"); // what the dues collected grew by
        QTest::addColumn<double>("refunded"); // what the refunds grew by
        const QString ret = "process_return_transaction_from_memo";
        const QString dueRecord = "save_customer_due_return_record";
        const QString fresh = "01800000064";

        // Return rows of a memo written by another procedure (as a server that took a memo id ending in "r" stored
        // them) show no return: no due record of them wipes the customer's 850.
        QJsonObject forged { { "store", "sell_history" },
                             { "row",
                               QJsonObject { { "woner_uid", kShopUid },
                                             { "memo_id", "HR-00001r" },
                                             { "item_id", aceId() },
                                             { "history_id", "HR-00001-h0/r1" },
                                             { "aqn", 0 },
                                             { "prev_due", 2000 },
                                             { "payable", 2000 },
                                             { "paid", 2000 },
                                             { "due", 0 },
                                             { "mobile", kCustomer } } } };
        QTest::newRow("due return record of rows no return wrote")
            << QJsonArray { saleOf("HR-00001", kCustomer, 1, 1, 850, 850), forged,
                            step(dueRecord, returnDueRecord("HR-00001", kCustomer, 2000, 0),
                                 "No due collected by a return of memo HR-00001 is left to record.") }
            << QString(kCustomer) << 850.0 << 0.0 << 0.0;

        // A line charged 1.00 comes back a hundredth at a time: a refund of 0.0109 each (booked as 0.011) would
        // refund 1.10 for it; each return refunds at most 0.01, and together they refund the 1.00.
        QTest::newRow("a hundred small returns refunding past their price")
            << QJsonArray { saleOf("HR-00002", {}, 1, 1, 0, 0),
                            step(ret, returnArgs("HR-00002", 0.01, 0.01, 0.0109),
                                 "Refund exceeds the return price on memo HR-00002. Return price: 0.01", 100),
                            step(ret, returnArgs("HR-00002", 0.01, 0.01, 0.01), {}, 100),
                            step(ret, returnArgs("HR-00002", 0.01, 0.01, 0.01), "Left: 0") }
            << QString() << 0.0 << 0.0 << 1.0;
        QTest::newRow("the whole line refunding past its price")
            << QJsonArray { saleOf("HR-00003", {}, 1, 1, 0, 0),
                            step(ret, returnArgs("HR-00003", 1, 1, 1.0099),
                                 "Refund exceeds the return price on memo HR-00003. Return price: 1"),
                            step(ret, returnArgs("HR-00003", 1, 1, 1)) }
            << QString() << 0.0 << 0.0 << 1.0;

        // Sold 100 on credit to a customer who owed nothing. The return settles the 100: the customer owes none at
        // once, so a collection before the return's due record lands is refused, and the record only records.
        QTest::newRow("a collection between a return and its due record") << QJsonArray {
            saleOf("HR-00004", fresh, 1, 100, 0, 100),
            saleDueRecord(fresh, 0, 100),
            step(ret, returnArgs("HR-00004", 1, 100, 0, 100, 100)),
            step("customer_due_action", { { "p_mobile", fresh }, { "p_amount", 100 }, { "p_action", "collect" } },
                 "Collection cannot be greater than customer due."),
            step(dueRecord, returnDueRecord("HR-00004", fresh, 100, 0)),
            step(dueRecord, returnDueRecord("HR-00004", fresh, 100, 0), "No due collected")
        } << fresh << 0.0 << 100.0 << 0.0;

        // Sold 100 on credit to the customer who owes 850, and its due record never landed: the memo's due is on
        // nobody's books, so a return of it settles none of the customer's older due and refunds the goods.
        QTest::newRow("a return settling an older due while its memo's due record is missing")
            << QJsonArray { saleOf("HR-00005", kCustomer, 1, 100, 850, 950),
                            step(ret, returnArgs("HR-00005", 1, 100, 0, 100, 100),
                                 "The due this return settles on memo HR-00005 is 0.00"),
                            step(ret, returnArgs("HR-00005", 1, 100, 100)) }
            << QString(kCustomer) << 850.0 << 0.0 << 100.0;

        // A due of 100.005 shows as 100.01: collecting that takes the 100.005 owed, and leaves no due below 0.
        QTest::newRow("a collection of a due in thousandths rounded up to the cent") << QJsonArray {
            saleOf("HR-00006", fresh, 1, 100.005, 0, 100.005), saleDueRecord(fresh, 0, 100.005),
            step("customer_due_action", { { "p_mobile", fresh }, { "p_amount", 100.01 }, { "p_action", "collect" } })
        } << fresh << 0.0 << 100.005 << 0.0;
        // A due of 100.004 shows as 100.00: collecting that takes it whole, leaving no part of a cent behind.
        QTest::newRow("a collection of a due in thousandths rounded down to the cent") << QJsonArray {
            saleOf("HR-00006", fresh, 1, 100.004, 0, 100.004), saleDueRecord(fresh, 0, 100.004),
            step("customer_due_action", { { "p_mobile", fresh }, { "p_amount", 100.00 }, { "p_action", "collect" } })
        } << fresh << 0.0 << 100.004 << 0.0;
        // A line charged 1.00 comes back a hundredth at a time, each priced a thousandth past its share (within the
        // page's slack for one return): the slack is the line's once, so the second such return is refused and
        // together the returns come back for the 1.00 it sold for.
        QTest::newRow("small returns each priced a thousandth past their share")
            << QJsonArray { saleOf("HR-00008", {}, 1, 1, 0, 0),
                            step(ret, returnArgs("HR-00008", 0.01, 0.011, 0.01)),
                            step(ret, returnArgs("HR-00008", 0.01, 0.011, 0.01),
                                 "Return prices of Ace add up to more than it sold for on memo HR-00008."),
                            step(ret, returnArgs("HR-00008", 0.01, 0.01, 0.01), {}, 98),
                            step(ret, returnArgs("HR-00008", 0.01, 0.01, 0.009),
                                 "Return prices of Ace add up to more than it sold for on memo HR-00008."),
                            step(ret, returnArgs("HR-00008", 0.01, 0.009, 0.009)) }
            << QString() << 0.0 << 0.0 << 0.999;
        // Two memos of 1 Ace for 6 each: totals of 1 unit charging nothing would mark the first counted, and once
        // the second's save was taken back it would stand at 6 with its totals refused for good. Totals count a
        // memo's own figures; each memo's are then counted.
        QTest::newRow("totals of a memo's quantity charging less than it")
            << QJsonArray { saleOf("HT-00001", {}, 1, 6, 0, 0), saleOf("HT-00002", {}, 1, 6, 0, 0),
                            aceTotals(1, 6, 0, "other values than the saved memo of their quantities"),
                            aceTotals(1, 6, 6), aceTotals(1, 6, 6) }
            << QString() << 0.0 << 0.0 << 0.0;
        // A memo whose line's ids arrive padded with blanks (the stock step took the item's own id): the line is
        // stored under its ids as a return names them, so it can be returned.
        QJsonObject padded = saleOf("HR-00007", {}, 1, 1, 0, 0);
        QJsonObject paddedArgs = padded.value("args").toObject();
        QJsonObject paddedLine = paddedArgs.value("p_items").toArray().first().toObject();
        paddedLine.insert("item_id", "  " + aceId() + " ");
        paddedLine.insert("history_id", " HR-00007-h0\t");
        paddedArgs.insert("p_items", QJsonArray { paddedLine });
        padded.insert("args", paddedArgs);
        QTest::newRow("a return of a memo line saved under padded ids")
            << QJsonArray { padded, step(ret, returnArgs("HR-00007", 1, 1, 1)) } << QString() << 0.0 << 0.0 << 1.0;
    }
    void salesReturnsBookOnlyWhatTheMemoAllows()
    {
        QFETCH(QJsonArray, steps);
        QFETCH(QString, mobile);
        QFETCH(double, due);
        QFETCH(double, collected);
        QFETCH(double, refunded);
        const double collectedBefore = total("chartb", "cntg");
        const double refundedBefore = total("chartc", "cntg");
        for (const QJsonValue& v : steps) {
            const QJsonObject s = v.toObject();
            if (s.contains("store")) {
                QJsonObject row = s.value("row").toObject();
                row.insert("woner_uid", shop.uid);
                server->insertRow(s.value("store").toString(), row);
                continue;
            }
            if (s.contains("sold"))
                recordSales(*server, shop.uid, s.value("sold").toArray());
            const QString procedure = s.value("call").toString();
            const QString refusal = s.value("refused").toString();
            for (int i = 0; i < s.value("times").toInt(); ++i) {
                if (refusal.isEmpty()) {
                    awaitOk(client->rpc(procedure, s.value("args").toObject()));
                    continue;
                }
                const QJsonObject before = books();
                const BackendError refused = failureOf(client->rpc(procedure, s.value("args").toObject()));
                QVERIFY2(refused.message().contains(refusal), qPrintable(procedure + ": " + refused.message()));
                QVERIFY2(refused.httpStatus() >= 400 && refused.httpStatus() < 500,
                         qPrintable(QString::number(refused.httpStatus())));
                QCOMPARE(books(), before);
            }
        }
        if (!mobile.isEmpty())
            QCOMPARE(customerDue(mobile), due);
        QCOMPARE(std::round((total("chartb", "cntg") - collectedBefore) * 1000) / 1000, collected);
        QCOMPARE(std::round((total("chartc", "cntg") - refundedBefore) * 1000) / 1000, refunded);
    }

    // A key sent as a number is that number's text: sent twice, or once as a number and once as its text, the
    // step applies once.
    void aKeySentAsANumberIsItsText_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonValue>("againAs");
        QTest::newRow("booking, the number twice")
            << "increment_client_payment_method" << with(booking("cash", 10), "p_idempotency_key", 72001)
            << QJsonValue(72001);
        QTest::newRow("booking, the number then its text")
            << "increment_client_payment_method" << with(booking("cash", 10), "p_idempotency_key", 72002)
            << QJsonValue("72002");
        QTest::newRow("collection, the number twice")
            << "customer_due_action" << with(dueAction(10), "p_idempotency_key", 72003) << QJsonValue(72003);
    }
    void aKeySentAsANumberIsItsText()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        QFETCH(QJsonValue, againAs);
        awaitOk(client->rpc(procedure, args));
        const QJsonObject booked = books();
        awaitOk(client->rpc(procedure, with(args, "p_idempotency_key", againAs)));
        QCOMPARE(books(), booked);
    }

    // A supplier's due is kept in thousandths (a purchase's lines are), payments come in cents.
    void aSupplierPaymentTakesTheDueInThousandths_data()
    {
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("left");
        // 0.005 shows as 0.01: paying that settles it, leaving no due below 0.
        QTest::newRow("the due as shown, rounded up to the cent") << 0.005 << 0.01 << 0.0;
        // Part of the due paid: the thousandths stay as they were, not rounded up to a cent more owed.
        QTest::newRow("part of a due in thousandths") << 552.806 << 100.0 << 452.806;
    }
    void aSupplierPaymentTakesTheDueInThousandths()
    {
        QFETCH(double, due);
        QFETCH(double, paid);
        QFETCH(double, left);
        const QJsonObject square { { "won_uid", shop.uid }, { "comid", "squarepharmaceuticalsplc" } };
        server->updateRows("cli_company", square, { { "due", due } });
        const QJsonObject payment
            = with(companyPayment("squarepharmaceuticalsplc", paid), "p_idempotency_key", "hostile:supplier-payment");
        awaitOk(client->rpc("pay_company_due", payment));
        QCOMPARE(server->rows("cli_company", square).first().toObject().value("due").toDouble(), left);
        awaitOk(client->rpc("revert_checkout_step", { { "p_idempotency_key", "hostile:supplier-payment" } }));
        QCOMPARE(server->rows("cli_company", square).first().toObject().value("due").toDouble(), due);
    }

    // A step is booked on a real day that has come (a day of slack for a clock ahead of the server's): every
    // procedure that books on a day refuses one that is none or lies further ahead, before it changes anything.
    void daysThatAreNoneOrLieAheadAreRefused_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("code");
        const QDate ahead = QDate::currentDate().addDays(2);
        struct Day
        {
            const char* label;
            QString iso; // as "yyyy-MM-dd"
            QString dmy; // as "dd-MM-yyyy"
            const char* code;
        };
        const QList<Day> days {
            { "2026-02-30", "2026-02-30", "30-02-2026", "22007" },
            { "junk", "junk", "junk", "22007" },
            { "month 13", "2026-13-01", "01-13-2026", "22007" },
            { "short digits", "2026-1-13", "13-1-2026", "22007" },
            { "two days ahead", ahead.toString("yyyy-MM-dd"), ahead.toString("dd-MM-yyyy"), "22008" },
            { "2099-01-01", "2099-01-01", "01-01-2099", "22008" },
        };
        for (const Day& d : days) {
            const auto row = [&](const char* procedure, const QJsonObject& args) {
                QTest::addRow("%s, %s", procedure, d.label) << procedure << args << d.code;
            };
            row("customer_due_action", with(dueAction(10), "p_record_date", d.iso));
            row("customer_due_action", with(dueAction(10, "due"), "p_record_date", d.iso));
            row("save_customer_due_record", with(dueRecord(0, 10), "p_record_date_time", d.iso + " / 10:15 AM"));
            row("save_sell_history_and_memo", with(memo(), "p_date_time", d.dmy + " 10:15 AM"));
            row("apply_company_itemdaymonthlfst_amount_updates", with(itemTotals(), "p_today", d.iso));
            row("update_employee_with_history", with(payRecord(100, 0, 0), "p_today", d.iso));
            row("update_daily_cash_outin", with(cash(10), "p_date", d.iso));
            row("add_other_cost_record", with(cost(10), "p_date", d.iso));
            row("apply_stock_action2", with(purchase(), "p_today", d.iso));
            row("apply_transfer_stock", with(transfer(), "p_today", d.iso));
        }
        QTest::newRow("cash out without its day")
            << "update_daily_cash_outin" << with(cash(10), "p_date", "") << "22007";
        QTest::newRow("pay record with the day as a number")
            << "update_employee_with_history" << with(payRecord(100, 0, 0), "p_today", 20261213) << "22007";
    }
    void daysThatAreNoneOrLieAheadAreRefused()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        QFETCH(QString, code);
        const QJsonObject before = books();
        const BackendError refused = failureOf(client->rpc(procedure, forShop(args, shop.uid)));
        QCOMPARE(refused.httpStatus(), 400);
        QCOMPARE(refused.code(), code);
        QCOMPARE(books(), before);
    }

    // Tomorrow is still taken, and so is a call that names no day (older callers): it books on the server's today.
    void tomorrowAndAMissingDayAreBooked()
    {
        const auto dayFigure = [&](const QDate& day, const char* column) {
            const QJsonArray rows = server->rows(
                "daily_other_record",
                { { "owner_uid", shop.uid }, { "chart", "chartb" }, { "record_date", day.toString("yyyy-MM-dd") } });
            return rows.isEmpty() ? 0.0 : rows.first().toObject().value(column).toDouble();
        };
        const QDate today = QDate::currentDate();
        const double cashOutTomorrow = dayFigure(today.addDays(1), "cntd");
        awaitOk(
            client->rpc("update_daily_cash_outin", with(cash(10), "p_date", today.addDays(1).toString("yyyy-MM-dd"))));
        QCOMPARE(dayFigure(today.addDays(1), "cntd"), cashOutTomorrow + 10);

        const double salaryToday = dayFigure(today, "cntb");
        QJsonObject pay = payRecord(100, 0, 0);
        pay.remove("p_today");
        awaitOk(client->rpc("update_employee_with_history", pay));
        QCOMPARE(dayFigure(today, "cntb"), salaryToday + 100);
    }

    // A memo's save taken back under its due record would leave the customer owing a memo that no longer exists
    // (and no later record could name it again): refused while the record stands, allowed once it is taken back.
    void aMemosSaveStaysWhileItsDueRecordDoes()
    {
        QJsonArray lines = itemTotals().value("p_items").toArray();
        QJsonObject line = lines.first().toObject();
        line.insert("history_id", "ADMIN-00090-h0");
        lines = { line };
        recordSales(*server, shop.uid, lines);
        awaitOk(client->rpc("save_sell_history_and_memo",
                            { { "p_items", lines },
                              { "p_memo_id", "ADMIN-00090" },
                              { "p_mobile", kCustomer },
                              { "p_sub_total", 10 },
                              { "p_disc", 1 },
                              { "p_prev_due", 850 },
                              { "p_payable", 859 },
                              { "p_paid", 854 },
                              { "p_due", 5 },
                              { "p_idempotency_key", "revert:memo" } }));
        awaitOk(client->rpc("save_customer_due_record", with(dueRecord(850, 5), "p_idempotency_key", "revert:due")));
        const QJsonObject recorded = books();
        const BackendError refused
            = failureOf(client->rpc("revert_checkout_step", { { "p_idempotency_key", "revert:memo" } }));
        QCOMPARE(refused.httpStatus(), 409);
        QCOMPARE(books(), recorded);
        awaitOk(client->rpc("revert_checkout_step", { { "p_idempotency_key", "revert:due" } }));
        QCOMPARE(awaitOk(client->rpc("revert_checkout_step", { { "p_idempotency_key", "revert:memo" } }))
                     .toObject()
                     .value("status")
                     .toString(),
                 QString("reverted"));
    }

    // Every stored due, total and counter stays below 10^12: a call whose own figures are within the bound but whose
    // result would pass it is refused whole (22003), after the same call once below the bound was booked.
    void aResultPastTheBoundIsRefused_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        const double big = 600e9;
        QTest::newRow("customer due") << "customer_due_action" << dueAction(big, "due");
        QTest::newRow("customer dues through due records") << "save_customer_due_record" << dueRecord(0, costlyValue());
        QTest::newRow("a method's total") << "increment_client_payment_method" << booking("bank", big);
        QTest::newRow("cash out counters") << "update_daily_cash_outin" << cash(big);
        QTest::newRow("other cost counters") << "add_other_cost_record" << cost(big);
        QTest::newRow("employee's paid salary") << "update_employee_with_history" << payRecord(big, 0, 0);
        QTest::newRow("sales counters") << "apply_company_itemdaymonthlfst_amount_updates" << bigSale();
        // Lines bought at 600 billion: the supplier's due, the purchase counters and the stock's value all pass.
        QTest::newRow("supplier's due") << "apply_stock_action2" << purchase(1000, big / 1000);
    }
    void aResultPastTheBoundIsRefused()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        args = forShop(args, shop.uid);
        // Totals and due records count only what a saved memo sold or left owing: a memo of units a sale took at
        // the item's price backs each call, each of an item of its own (what waits to be counted is kept per item).
        // Each due record is a new customer's, whose due stays within the bound while the counters of dues sold on
        // credit pass it.
        const auto call = [&](const QString& memoId, const QString& mobile, const QString& key, const char* item) {
            QJsonObject sent = with(args, "p_idempotency_key", key);
            if (procedure == "apply_company_itemdaymonthlfst_amount_updates") {
                saveCostlyMemo(memoId, QString(), costlyValue(), item);
                sent = withLine(sent, "item_id", item);
            } else if (procedure == "save_customer_due_record") {
                saveCostlyMemo(memoId, mobile, 0, item);
                sent.insert("p_mobile", mobile);
            }
            return sent;
        };
        awaitOk(client->rpc(procedure, call("ADMIN-00081", "01900000001", "bound:first", kCostly)));
        const QJsonObject second = call("ADMIN-00082", "01900000002", "bound:second", kCostlyToo);
        const QJsonObject before = books();
        const BackendError refused = failureOf(client->rpc(procedure, second));
        QCOMPARE(refused.httpStatus(), 400);
        QCOMPARE(refused.code(), QStringLiteral("22003"));
        QCOMPARE(books(), before);
    }

    // Figures the server works out from the rows it holds, sent made up instead: a supplier's due from a purchase's
    // lines, a transfer's value from the items' buy prices, an item's worth against the bound of the stock's value.
    // Each is refused naming the figure, or books only what the rows give.
    void figuresFromTheRowsNotTheCaller_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("refusedNaming"); // empty: taken, booking only what the rows give
        // Square is owed 500; Ace is bought at 0.95 and the demo shop holds 600 of it.
        QTest::newRow("return of 1 unit taking the supplier's due below 0")
            << "apply_stock_action2" << with(purchase(1, 5, true), "p_due", -(500 + 1000000.0)) << "p_due";
        QTest::newRow("the same return with an invoice total to match")
            << "apply_stock_action2"
            << with(with(purchase(1, 5, true), "p_due", -(500 + 1000000.0)), "p_paid_amount", 500 + 1000000.0)
            << "p_paid_amount";
        QTest::newRow("purchase of 1 unit at 5 owing 900 billion")
            << "apply_stock_action2" << with(purchase(1, 5), "p_due", 900000000000.0) << "p_due";
        QTest::newRow("the same purchase with an invoice total to match")
            << "apply_stock_action2"
            << with(with(purchase(1, 5), "p_due", 900000000000.0), "p_paid_amount", 900000000000.0) << "p_paid_amount";
        QTest::newRow("purchase with a net pay not its lines'")
            << "apply_stock_action2" << with(purchase(1, 5), "p_net_pay", 900000000000.0) << "p_net_pay";
        QTest::newRow("purchase adjusted past its total")
            << "apply_stock_action2" << with(purchase(1, 5), "p_adjust", 900000000000.0) << "p_adjust";
        QTest::newRow("transfer of 2 units said to be worth 900 billion")
            << "apply_transfer_stock" << withLine(transfer(), "tbuy", 900000000000.0) << "";
        QTest::newRow("return of 1 unit said to sell at 999,999,999")
            << "apply_stock_action2" << withLine(purchase(1, 0.95, true), "dmrp", 999999999) << "";
        QTest::newRow("return of 1 unit said to be bought at 999,999,998, nothing paid back")
            << "apply_stock_action2" << with(with(purchase(1, 999999998, true), "p_paid_amount", 0), "p_due", 0) << "";
        QTest::newRow("memo line dated 2099-12-31")
            << "save_sell_history_and_memo" << withLine(memo(), "sell_date", "2099-12-31") << "";
        QTest::newRow("item worth 999,999,999 x 999,999,999") << "add_item_with_totals"
                                                              << QJsonObject { { "p_item_id", "hugestock" },
                                                                               { "p_dpr", 1 },
                                                                               { "p_sfx", 999999999 },
                                                                               { "p_htl", 999999999 } }
                                                              << "cntb";
        QTest::newRow("item repriced to be worth past the bound")
            << "update_item_and_apply_pmrp"
            << QJsonObject { { "p_old_item_id", aceId() },
                             { "p_ans", "Ace" },
                             { "p_bbg", "Square Pharmaceuticals PLC" },
                             { "p_bfs", "Tablet" },
                             { "p_bgn", "" },
                             { "p_cdt", "" },
                             { "p_dpr", 999999999 },
                             { "p_hal", "" },
                             { "p_sfx", 999999999 },
                             { "p_unt", "pcs" },
                             { "p_siz", "10x20" },
                             { "p_str", "500 mg" },
                             { "p_locat", "" } }
            << "cnt";
    }
    // Totals whose buy and MRP figures run a rounding past their lines' sums are taken, and the counters grow by what
    // the lines are worth: the rounding each line's value may carry never reaches them, however many lines there are.
    void totalsBookWhatTheirLinesAreWorth()
    {
        const double buy = total("charta", "cnta");
        const double mrp = total("charta", "cntb");
        const double charged = total("charta", "cntc");
        awaitOk(client->rpc("apply_company_itemdaymonthlfst_amount_updates",
                            with(with(itemTotals(), "p_byp", 8.002), "p_mrp", 10.002)));
        QCOMPARE(std::round((total("charta", "cnta") - buy) * 1000) / 1000, 8.0);
        QCOMPARE(std::round((total("charta", "cntb") - mrp) * 1000) / 1000, 10.0);
        QCOMPARE(std::round((total("charta", "cntc") - charged) * 1000) / 1000, 9.0);
    }

    void figuresFromTheRowsNotTheCaller()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        QFETCH(QString, refusedNaming);
        // 2,000 Ace in stock: repriced at 999,999,999 they are worth past 10^12.
        server->updateRows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", aceId() } },
                           { { "htl", 2000 } });
        const auto transferred = [&] {
            const QJsonArray rows
                = server->rows("total_other_record",
                               { { "owner_uid", shop.uid }, { "chart", "product" }, { "record_date", "total" } });
            return rows.isEmpty() ? 0.0 : rows.first().toObject().value("cntb").toDouble();
        };
        const auto square = [&](const char* figure) {
            return server->rows("cli_company", { { "won_uid", shop.uid }, { "comid", "squarepharmaceuticalsplc" } })
                .first()
                .toObject()
                .value(QLatin1String(figure))
                .toDouble();
        };
        const double transferredBefore = transferred();
        const double squareMrpValueBefore = square("bmp");
        const QJsonObject before = books();
        const QJsonObject sent = forShop(args, shop.uid);
        if (refusedNaming.isEmpty()) {
            awaitOk(client->rpc(procedure, sent));
            if (procedure == QLatin1String("save_sell_history_and_memo")) {
                // Sold on the memo's own day, 13-12-2026: a return takes it off that day's, month's and year's sales.
                const QJsonObject line
                    = server->rows("sell_history", { { "woner_uid", shop.uid }, { "memo_id", "ADMIN-00077" } })
                          .first()
                          .toObject();
                QCOMPARE(line.value("sell_date").toString(), QString("2026-12-13"));
                QCOMPARE(line.value("history_date").toString(), QString("2026-12-13"));
                return;
            }
            if (procedure == QLatin1String("apply_transfer_stock"))
                QCOMPARE(transferred() - transferredBefore, 1.9); // 2 units at Ace's own buy price
            else
                QCOMPARE(squareMrpValueBefore - square("bmp"), 1.2); // 1 unit at Ace's own MRP
            QVERIFY(square("bby") >= 0); // never less bought from the supplier than nothing
            return;
        }
        const BackendError refused = failureOf(client->rpc(procedure, sent));
        QVERIFY2(refused.httpStatus() == 400 && refused.message().contains(refusedNaming),
                 qPrintable(QString::number(refused.httpStatus()) + " " + refused.message()));
        QCOMPARE(books(), before);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstHostileMoneyCalls)
#include "tst_hostile_money_calls.moc"
