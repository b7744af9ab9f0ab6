#include "local_backend/table_schema.h"

#include <QJsonObject>

namespace localbackend {

const ColumnDecl* TableDecl::column(const QString& columnName) const
{
    for (const ColumnDecl& c : columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

QString TableDecl::uniqueName(const QStringList& cols) const
{
    if (cols == primaryKey)
        return primaryKeyName();
    return name + QLatin1Char('_') + cols.join(QLatin1Char('_')) + QStringLiteral("_key");
}

namespace {

// Fluent declaration so that each table reads as one block and each column as one line.
class Decl
{
public:
    explicit Decl(const QString& name) { m_t.name = name; }
    Decl& owner(const QString& column)
    {
        m_t.ownerColumn = column;
        return text(column);
    }
    Decl& key(const QStringList& columns)
    {
        m_t.primaryKey = columns;
        return *this;
    }
    Decl& unique(const QStringList& columns)
    {
        m_t.uniques.append(columns);
        return *this;
    }
    Decl& policy(const TablePolicy& p)
    {
        m_t.policy = p;
        return *this;
    }
    Decl& serverOnly() { return policy(TablePolicy::serverOnly()); }
    Decl& readOnly() { return policy(TablePolicy::ownerReadOnly()); }
    Decl& insertOnly() { return policy(TablePolicy::ownerReadInsert()); }
    Decl& clientInserts(const QStringList& columns)
    {
        m_t.clientWrites.insertable = columns;
        return *this;
    }
    Decl& clientUpdates(const QStringList& columns)
    {
        m_t.clientWrites.updatable = columns;
        return *this;
    }
    Decl& startAtZero(const QStringList& columns)
    {
        m_t.clientWrites.startAtZero = columns;
        return *this;
    }
    Decl& clientNotNegative(const QStringList& columns)
    {
        m_t.clientWrites.notNegative = columns;
        return *this;
    }
    Decl& insertFixed(const QJsonObject& values)
    {
        m_t.clientWrites.insertFixed = values;
        return *this;
    }
    Decl& notDeletable()
    {
        m_t.clientWrites.deletable = false;
        return *this;
    }
    Decl& prefixSearched(const QString& path)
    {
        m_t.prefixSearched.append(path);
        return *this;
    }
    Decl& patternScanned(const QString& path)
    {
        m_t.patternScanned.append(path);
        return *this;
    }
    Decl& index(const QStringList& columns)
    {
        m_t.indexes.append(columns);
        return *this;
    }
    Decl& text(const QString& n) { return add(n, ColumnType::Text); }
    Decl& integer(const QString& n) { return add(n, ColumnType::Int); }
    Decl& numeric(const QString& n) { return add(n, ColumnType::Numeric); }
    Decl& numericZero(const QString& n) { return add(n, ColumnType::Numeric, ColumnDefault::Value, 0); }
    Decl& boolean(const QString& n, bool def) { return add(n, ColumnType::Bool, ColumnDefault::Value, def); }
    Decl& json(const QString& n) { return add(n, ColumnType::Json); }
    Decl& jsonReadAs(const QString& n, const QString& sql)
    {
        add(n, ColumnType::Json);
        for (ColumnDecl& c : m_t.columns) {
            if (c.name == n)
                c.readSql = sql;
        }
        return *this;
    }
    Decl& jsonObject(const QString& n) { return add(n, ColumnType::Json, ColumnDefault::Value, QJsonObject()); }
    Decl& timestamp(const QString& n) { return add(n, ColumnType::Timestamptz); }
    Decl& now(const QString& n) { return add(n, ColumnType::Timestamptz, ColumnDefault::Now); }
    Decl& touched(const QString& n)
    {
        add(n, ColumnType::Timestamptz, ColumnDefault::Now);
        for (ColumnDecl& c : m_t.columns) {
            if (c.name == n)
                c.touchedOnUpdate = true;
        }
        return *this;
    }
    Decl& serialId()
    {
        add(QStringLiteral("id"), ColumnType::Int, ColumnDefault::Serial);
        return key({ QStringLiteral("id") });
    }
    Decl& uuidId()
    {
        add(QStringLiteral("id"), ColumnType::Text, ColumnDefault::Uuid);
        return key({ QStringLiteral("id") });
    }
    TableDecl build() const { return m_t; }

private:
    Decl& add(const QString& n, ColumnType type, ColumnDefault def = ColumnDefault::None, const QJsonValue& value = {})
    {
        if (!m_t.column(n))
            m_t.columns.append(ColumnDecl { n, type, def, value });
        return *this;
    }
    TableDecl m_t;
};

QList<TableDecl> declare()
{
    QList<TableDecl> t;
    const QString uid = QStringLiteral("uid");

    // --- account, session and update objects ---
    t << Decl("control_client")
             .owner(uid)
             .key({ uid })
             .json("shop_condition")
             .json("values")
             .json("pplan")
             .text("email")
             .text("device")
             .text("created_by") // the account that added this one (its group's accounts list each other)
             .now("created_at")
             .touched("updated_at")
             .policy(TablePolicy::ownerReadOnly()) // changed by the owner's procedures only
             .build();
    t << Decl("control_logusers")
             .owner(uid)
             .key({ uid, "username" })
             .text("username")
             .text("name")
             .text("role")
             .boolean("active", true)
             .text("user_key")
             .text("session_hash")
             .text("auth_session")
             .text("device")
             .timestamp("login_at")
             .now("created_at")
             .policy(TablePolicy::ownerReadOnly()) // sign-in and the owner's procedures write it
             .build();
    t << Decl("control_logusers_duplicate").key({ uid, "username" }).text(uid).text("username").text("name").build();
    t << Decl("app_update_control")
             .serialId()
             .text("app_name")
             .text("platform")
             .text("build_type")
             .boolean("can_use", true)
             .boolean("must_update", false)
             .boolean("maintenance_mode", false)
             .boolean("show_notice", false)
             .integer("min_version_code")
             .integer("latest_version_code")
             .text("latest_version_name")
             .text("title")
             .text("message")
             .text("update_url")
             .touched("updated_at")
             .build();

    // --- items ---
    t << Decl("all_client_data")
             .owner("owner_uid")
             .key({ "owner_uid", "item_id" })
             .text("item_id")
             .numeric("htl")
             .text("jfx")
             .jsonObject("data")
             .json("p_url")
             .touched("updated_at")
             .prefixSearched("data->>isr")
             .prefixSearched("data->>barcode")
             .patternScanned("data->>cdt")
             .index({ "owner_uid", "updated_at" })
             // Items and their stock change only through the item, sale, purchase and write-off procedures.
             .readOnly()
             .build();
    t << Decl("global_item_dictionary")
             .key({ "item_id" })
             .text("item_id")
             .text("item_name")
             .text("strength")
             .text("form_name")
             .text("size_name")
             .text("generic_name")
             .text("company_name")
             .text("unit_type")
             .text("category_name")
             .numeric("mrp")
             .numeric("buy_price")
             .json("details")
             .build();
    // Stock written off as expired or damaged, one row per write-off; `hist_id` makes a repeat a no-op.
    t << Decl("item_amount_history")
             .serialId()
             .owner("won_uid")
             .now("created_at")
             .unique({ "won_uid", "hist_id" })
             .text("item_type")
             .text("hist_id")
             .text("item_id")
             .text("item_name")
             .text("company")
             .numeric("qty")
             .numeric("byp")
             .numeric("mrp")
             .text("user_name")
             .timestamp("entry_date")
             .policy(TablePolicy::ownerReadOnly()) // written by add_item_expire_damage_stock only
             .index({ "won_uid", "item_type" })
             .build();

    // --- purchases and sales ---
    t << Decl("cli_invoice")
             .serialId()
             .owner("won_uid")
             .text("date")
             .text("inv_id")
             .text("cname")
             .text("item_name")
             .now("created_at")
             .insertOnly() // a saved purchase or purchase return adds its invoice; no one changes it afterwards
             .clientInserts({ "won_uid", "date", "inv_id", "cname", "item_name" })
             .build();
    t << Decl("sell_history")
             .serialId()
             .owner("woner_uid")
             .unique({ "woner_uid", "memo_id", "history_id" })
             .text("memo_id")
             .text("item_id")
             .text("history_id")
             .text("sell_date")
             .text("history_date")
             .text("ans")
             .text("company")
             .text("date_time")
             .numericZero("aqn")
             .numericZero("bby")
             .numericZero("bmp")
             .numericZero("csp")
             .text("snm")
             .text("adj_date")
             .numericZero("sub_total")
             .numericZero("disc")
             .numericZero("prev_due")
             .numericZero("payable")
             .numericZero("paid")
             .numericZero("due")
             .text("mobile")
             .text("customer_name")
             .now("created_at")
             .readOnly() // the sale and return procedures write it
             .build();

    // --- money ---
    t << Decl("client_payment_method")
             .owner(uid)
             .key({ uid, "method_key" })
             .text("method_key")
             .text("method_name")
             .numericZero("amount")
             .numericZero("count")
             .now("created_at")
             // The program adds the built-in cash row itself when it is missing; every other method is the owner's
             // `add_client_payment_method`, and totals change only through the booking procedure.
             .insertOnly()
             .clientInserts({ uid, "method_key", "method_name", "amount", "count" })
             .insertFixed({ { "method_key", "cash" }, { "method_name", "Cash" } })
             .startAtZero({ "amount", "count" })
             .build();
    t << Decl("customer_due")
             .serialId()
             .owner(uid)
             .unique({ uid, "customer", "mobile" })
             .text("customer")
             .text("mobile")
             .text("name")
             .numericZero("amount")
             // The "record" row's history is kept an entry a row in `customer_due_entry` (a history written here
             // as a list moves there), so that an action adds its entry without reading or rewriting the others;
             // a read gives the entries back as the list, oldest first. Anything else written here is kept as it is.
             .jsonReadAs(
                 "buy_hist",
                 QStringLiteral(
                     "CASE WHEN \"customer_due\".\"customer\" = 'record' AND \"customer_due\".\"buy_hist\" IS NULL "
                     "THEN (SELECT json_group_array(json(x.entry)) FROM (SELECT e.entry FROM customer_due_entry e "
                     "WHERE e.uid = \"customer_due\".\"uid\" AND e.mobile = \"customer_due\".\"mobile\" "
                     "ORDER BY e.id) x) ELSE \"customer_due\".\"buy_hist\" END"))
             .now("created_at")
             // A customer is added with an opening due; later dues move only through the due procedures.
             .insertOnly()
             .clientInserts({ uid, "customer", "mobile", "name", "amount" })
             .clientNotNegative({ "amount" })
             .build();
    // A customer's due history, an entry (its JSON text) a row, oldest first: the `buy_hist` of the customer's
    // "record" row in `customer_due`, which reads them back.
    t << Decl("customer_due_entry")
             .serialId()
             .owner(uid)
             .serverOnly()
             .index({ uid, "mobile" })
             .text("mobile")
             .text("entry")
             .build();
    t << Decl("cli_company")
             .owner("won_uid")
             .key({ "won_uid", "comid" })
             .text("comid")
             .text("cname")
             .numeric("percents")
             .numericZero("due")
             .numericZero("bby")
             .numericZero("bmp")
             .timestamp("updated_at")
             // Add-item keeps a supplier's name and discount percent; its due and bought values move only through
             // the purchase and supplier-payment procedures.
             .clientInserts({ "won_uid", "comid", "cname", "percents", "updated_at" })
             .clientUpdates({ "cname", "percents", "updated_at" })
             .notDeletable()
             .build();
    t << Decl("cash_outin")
             .owner(uid)
             .key({ uid, "pid" })
             .text("pid")
             .text("name")
             .numericZero("amount")
             .now("created_at")
             // A person starts at a balance of 0, which each cash booking then sets.
             .clientInserts({ uid, "pid", "name", "amount" })
             .startAtZero({ "amount" })
             .clientUpdates({ "amount" })
             .notDeletable()
             .build();
    t << Decl("cash_outin_history")
             .serialId()
             .owner(uid)
             .text("date")
             .text("pid")
             .text("hist_id")
             .text("history")
             .now("created_at")
             .insertOnly() // one entry per cash booking, never changed
             .clientInserts({ uid, "date", "pid", "hist_id", "history" })
             .build();
    t << Decl("other_cost")
             .serialId()
             .owner(uid)
             .text("date")
             .text("hist_id")
             .text("details")
             .numeric("amount")
             .now("created_at")
             .readOnly() // made by add_other_cost_record only
             .build();

    // Idempotency keys of applied money and stock steps, with what each changed so it can be reverted.
    t << Decl("applied_step_key")
             .owner("owner_uid")
             .serverOnly()
             .key({ "owner_uid", "step_key" })
             .text("step_key")
             .text("procedure")
             .json("args")
             .json("effect")
             .text("fingerprint") // of the arguments the key was first applied with
             .text("state")
             .now("created_at")
             .build();

    // Units the counters took off an item's stock for memos not saved yet: a change of a sold line gives back at
    // most these. Beside them, the lowest and highest unit sale and buy prices the item had when they were taken:
    // a saved memo's line is worth its quantity at one of those prices. Empty for units taken before the prices
    // were kept.
    t << Decl("open_sale_qty")
             .owner("owner_uid")
             .serverOnly()
             .key({ "owner_uid", "item_id" })
             .text("item_id")
             .numericZero("qty")
             .numeric("up_min")
             .numeric("up_max")
             .numeric("sfx_min")
             .numeric("sfx_max")
             .build();

    // What saved memos sold of an item that the period and per-item totals have not counted yet: the totals count
    // no more than these. Beside them, the lowest and highest unit sale and buy prices the saved lines were sold at:
    // a counted line is worth its quantity at one of those prices. Empty for lines saved before the prices were kept.
    t << Decl("uncounted_sale")
             .owner("owner_uid")
             .serverOnly()
             .key({ "owner_uid", "item_id" })
             .text("item_id")
             .numericZero("qty")
             .numericZero("csp")
             .numeric("up_min")
             .numeric("up_max")
             .numeric("sfx_min")
             .numeric("sfx_max")
             .build();

    // Every memo saved since this list was kept, by the item quantities of its lines (with each item's buy, MRP and
    // charged values beside them, as JSON), and whether the totals have counted it: its save is taken back only
    // while they have not. The totals name no memo; they count the first saved memo of the same lines and values.
    t << Decl("uncounted_memo")
             .owner("owner_uid")
             .serverOnly()
             .key({ "owner_uid", "memo_id" })
             .index({ "owner_uid", "lines", "counted" })
             .text("memo_id")
             .text("lines")
             .text("figures")
             .integer("counted")
             .build();

    // Every sales return the return procedure made, by memo and number, with what it collected of the customer's
    // due (and took off that due itself): a return's due record records only a return listed here (or one the key
    // ledger shows a server before this list made).
    t << Decl("sales_return_due")
             .owner("owner_uid")
             .serverOnly()
             .key({ "owner_uid", "memo_id", "return_no" })
             .text("memo_id")
             .integer("return_no")
             .numericZero("collected")
             .now("created_at")
             .build();

    // --- counters and per-item sales, written by the server only ---
    for (const char* counter :
         { "daily_other_record", "month_other_record", "year_other_record", "total_other_record" }) {
        t << Decl(counter)
                 .owner("owner_uid")
                 .key({ "owner_uid", "chart", "record_date" })
                 // the record lists walk an account's rows newest first, every kind of a day together
                 .index({ "owner_uid", "record_date DESC", "chart" })
                 .text("chart")
                 .text("record_date")
                 .numericZero("cnta")
                 .numericZero("cntb")
                 .numericZero("cntc")
                 .numericZero("cntd")
                 .numericZero("cnte")
                 .numericZero("cntf")
                 .numericZero("cntg")
                 .numericZero("cnth")
                 .touched("updated_at")
                 .readOnly()
                 .build();
    }
    const auto itemSales = [](Decl d) {
        return d.text("item_id")
            .text("ans")
            .numericZero("qty")
            .numericZero("bby")
            .numericZero("bmp")
            .numericZero("csp")
            .text("company")
            .touched("updated_at")
            .readOnly()
            .build();
    };
    t << itemSales(Decl("day_item_sell").serialId().owner("owner_uid").text("sell_date"));
    t << itemSales(
        Decl("month_item_sell").owner("owner_uid").key({ "owner_uid", "sell_month", "item_id" }).text("sell_month"));
    t << itemSales(Decl("lfst_item_sell")
                       .owner("owner_uid")
                       .key({ "owner_uid", "sell_lfst", "item_id" })
                       // the all-time list reads an account's rows by name, range after range
                       .index({ "owner_uid", "ans", "sell_lfst DESC", "item_id" })
                       .text("sell_lfst"));

    // --- staff ---
    t << Decl("employee")
             .owner(uid)
             .key({ uid, "emp_id" })
             .text("emp_id")
             .text("emp_name")
             .text("mslp")
             .text("mbnp")
             .text("mdbc")
             .numericZero("slp")
             .numericZero("bnp")
             .numericZero("dbc")
             .jsonObject("details")
             .now("created_at")
             // The program adds and edits an employee; the paid totals move only through the pay-record procedure.
             .clientInserts({ uid, "emp_id", "emp_name", "mslp", "mbnp", "mdbc", "slp", "bnp", "dbc", "details" })
             .startAtZero({ "slp", "bnp", "dbc" })
             .clientUpdates({ "emp_id", "emp_name", "mslp", "mbnp", "mdbc", "details" })
             .notDeletable()
             .build();
    t << Decl("employee_history")
             .serialId()
             .owner(uid)
             .text("emp_id")
             .text("history_id")
             .text("history")
             .now("created_at")
             .readOnly() // written by update_employee_with_history only
             .build();
    return t;
}

} // namespace

const QList<TableDecl>& TableSchema::tables()
{
    static const QList<TableDecl> all = declare();
    return all;
}

const TableDecl* TableSchema::find(const QString& name)
{
    for (const TableDecl& t : tables()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

QString TableSchema::typeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("text");
    case ColumnType::Int:
        return QStringLiteral("int8");
    case ColumnType::Numeric:
        return QStringLiteral("numeric");
    case ColumnType::Bool:
        return QStringLiteral("bool");
    case ColumnType::Json:
        return QStringLiteral("jsonb");
    case ColumnType::Timestamptz:
        return QStringLiteral("timestamptz");
    }
    return QStringLiteral("text");
}

} // namespace localbackend
