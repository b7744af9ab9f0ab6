/*
 * Fills a local backend with a demo pharmacy account. `seed` creates the login, shop settings,
 * staff logins, suppliers, shared catalogue rows, stock, purchase invoices, write-offs, customer
 * dues and employees. `seedPastSales` then adds two months of sales with returns, cash outs and
 * ins, purchase returns and other costs. Figures that move money or stock go through the
 * procedures the pages call, each under an idempotency key, so stock, histories and counters
 * agree. Item rows are addressed by `DemoShopSeeder::itemId` and suppliers by `supplierKey`.
 * `seed` must run first: `seedPastSales` reads the seeded item rows and adds the bank method that
 * later bookings use.
 */
#include "local_backend/demo_shop_seeder.h"

#include "catalogue/medicine_catalogue.h"
#include "common/cash_record.h"
#include "local_backend/local_store.h"
#include "local_backend/staff_procedures.h"
#include "local_backend/stock_alert_procedures.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

#include <cmath>

namespace localbackend {

namespace {

// One shelf item as literal data. insertDemoItem turns it into an all_client_data row whose id is
// built from name, strength, form and size, so two entries that differ in none of those would
// share an id.
struct DemoItem
{
    const char* name;
    const char* strength;
    const char* form;
    const char* size;
    const char* company;
    const char* generic;
    // mrp and buy are per unit and go into the item's dpr and sfx fields. Past sales multiply the
    // stored values by the quantity, so 3 units at 1.2 give a line of 3.6 after seedRound3.
    double mrp;
    double buy;
    // The stock the item holds after the demo's purchases. seedPastSales only sells from entries
    // with 100 or more here.
    int stock;
    // Copied as hal into the item's data. Several entries are given stock below this value, for
    // example 35 against 60.
    int alert;
    // Added to the seeding day and written as yyyy-MM-dd. In the main table it ranges from 12 to
    // 900 days.
    int expiryDays; // from the day of seeding
    // Stored as locat in the item's data.
    const char* rack;
    // Empty when the item has no barcode; the string is stored as it is.
    const char* barcode;
};

// Prices in Taka per unit, as sold over the counter.
const DemoItem kDemoItems[] = {
    { "Napa", "500 mg", "Tablet", "10x10", "Beximco Pharmaceuticals Ltd.", "Paracetamol", 1.2, 0.95, 850, 100, 540,
      "A1", "8941100500019" },
    { "Napa Extra", "500 mg+65 mg", "Tablet", "10x12", "Beximco Pharmaceuticals Ltd.", "Paracetamol + Caffeine", 2.5,
      2.05, 420, 100, 480, "A1", "8941100500026" },
    { "Napa Syrup", "120 mg/5 ml", "Suspension", "60 ml", "Beximco Pharmaceuticals Ltd.", "Paracetamol", 35, 29, 24, 10,
      300, "D2", "" },
    { "Ace", "500 mg", "Tablet", "10x20", "Square Pharmaceuticals PLC", "Paracetamol", 1.2, 0.95, 600, 100, 620, "A1",
      "8941100500033" },
    { "Ace Plus", "500 mg+65 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Paracetamol + Caffeine", 2.5, 2.05,
      35, 60, 400, "A1", "" },
    { "Seclo", "20 mg", "Capsule", "10x6", "Square Pharmaceuticals PLC", "Omeprazole", 6, 5.1, 300, 50, 700, "A2",
      "8941100500040" },
    { "Sergel", "20 mg", "Capsule", "10x6", "Healthcare Pharmaceuticals Ltd.", "Esomeprazole", 7, 6, 260, 50, 25, "A2",
      "" },
    { "Maxpro", "20 mg", "Tablet", "10x10", "Renata PLC", "Esomeprazole", 7, 5.95, 180, 50, 650, "A2", "" },
    { "Losectil", "20 mg", "Capsule", "10x6", "Eskayef Pharmaceuticals Ltd.", "Omeprazole", 5, 4.2, 12, 40, 520, "A2",
      "" },
    { "Pantonix", "20 mg", "Tablet", "10x10", "Incepta Pharmaceuticals Ltd.", "Pantoprazole", 5, 4.25, 150, 40, 18,
      "A2", "" },
    { "Fexo", "120 mg", "Tablet", "10x5", "Square Pharmaceuticals PLC", "Fexofenadine Hydrochloride", 9, 7.6, 140, 30,
      560, "A3", "8941100500057" },
    { "Alatrol", "10 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Cetirizine Hydrochloride", 3, 2.5, 320, 50,
      610, "A3", "" },
    { "Histacin", "4 mg", "Tablet", "10x25", "Jayson Pharmaceuticals Ltd.", "Chlorpheniramine Maleate", 0.6, 0.45, 500,
      100, 380, "A3", "" },
    { "Monas", "10 mg", "Tablet", "10x3", "ACME Laboratories Ltd.", "Montelukast", 16, 13.5, 90, 30, 430, "A3", "" },
    { "Montene", "10 mg", "Tablet", "10x3", "Beximco Pharmaceuticals Ltd.", "Montelukast", 16, 13.6, 8, 30, 470, "A3",
      "" },
    { "Zimax", "500 mg", "Tablet", "1x6", "Square Pharmaceuticals PLC", "Azithromycin", 40, 34, 60, 20, 450, "B1",
      "8941100500064" },
    { "Azithrocin", "500 mg", "Tablet", "1x6", "Beximco Pharmaceuticals Ltd.", "Azithromycin", 40, 34, 45, 20, 35, "B1",
      "" },
    { "Ciprocin", "500 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Ciprofloxacin", 15, 12.7, 200, 40, 500,
      "B1", "" },
    { "Flagyl", "400 mg", "Tablet", "10x10", "Sanofi Bangladesh Ltd.", "Metronidazole", 2, 1.6, 260, 50, 530, "B1",
      "" },
    { "Amodis", "400 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Metronidazole", 1.8, 1.5, 15, 50, 460, "B1",
      "" },
    { "Moxacil", "500 mg", "Capsule", "10x10", "Square Pharmaceuticals PLC", "Amoxicillin Trihydrate", 7, 5.9, 150, 40,
      420, "B2", "" },
    { "Fimoxyl", "500 mg", "Capsule", "10x10", "Eskayef Pharmaceuticals Ltd.", "Amoxicillin Trihydrate", 6.5, 5.5, 110,
      40, 12, "B2", "" },
    { "Cef-3", "200 mg", "Capsule", "2x4", "Square Pharmaceuticals PLC", "Cefixime Trihydrate", 40, 34, 40, 16, 390,
      "B2", "" },
    { "Ceevit", "250 mg", "Chewable Tablet", "10x10", "Square Pharmaceuticals PLC", "Vitamin C (Ascorbic Acid)", 1.5,
      1.2, 700, 100, 600, "C1", "" },
    { "Calbo-D", "500 mg+200 IU", "Tablet", "3x10", "Square Pharmaceuticals PLC", "Calcium Carbonate + Vitamin D3", 10,
      8.4, 210, 30, 680, "C1", "8941100500071" },
    { "Bextram Gold", "", "Tablet", "3x10", "Beximco Pharmaceuticals Ltd.", "Multivitamin + Multimineral", 11, 9.2, 90,
      30, 720, "C1", "" },
    { "Neurobion", "", "Tablet", "10x10", "Merck (Bangladesh)", "Vitamin B1 + B6 + B12", 10, 8.5, 25, 40, 300, "C1",
      "" },
    { "Orsaline-N", "10.25 g", "Sachet", "20 pcs", "SMC Enterprise Ltd.", "Oral Rehydration Salts", 6, 5, 400, 60, 640,
      "C2", "8941100500088" },
    { "Entacyd Plus", "200 ml", "Suspension", "200 ml", "Square Pharmaceuticals PLC",
      "Aluminium Hydroxide + Magnesium Hydroxide + Simethicone", 90, 76, 18, 8, 350, "D1", "" },
    { "Flatameal DS", "200 ml", "Suspension", "200 ml", "Square Pharmaceuticals PLC",
      "Aluminium Hydroxide + Magnesium Hydroxide + Simethicone", 95, 80, 14, 8, 28, "D1", "" },
    { "Tusca Plus", "100 ml", "Syrup", "100 ml", "Beximco Pharmaceuticals Ltd.",
      "Dextromethorphan + Pseudoephedrine + Triprolidine", 85, 72, 3, 6, 410, "D1", "" },
    { "Adovas", "100 ml", "Syrup", "100 ml", "Square Pharmaceuticals PLC", "Vasaka (Adhatoda vasica)", 70, 59, 22, 6,
      490, "D1", "" },
    { "Osartil", "50 mg", "Tablet", "10x3", "Incepta Pharmaceuticals Ltd.", "Losartan Potassium", 8, 6.8, 300, 50, 700,
      "E1", "" },
    { "Bisoren", "5 mg", "Tablet", "10x3", "Renata PLC", "Bisoprolol Fumarate", 8, 6.8, 150, 30, 660, "E1", "" },
    { "Amdocal", "5 mg", "Tablet", "10x3", "Beximco Pharmaceuticals Ltd.", "Amlodipine", 6, 5.1, 200, 30, 580, "E1",
      "" },
    { "Comet", "500 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Metformin Hydrochloride", 5, 4.25, 500, 60,
      610, "E2", "" },
    { "Secrin", "2 mg", "Tablet", "10x5", "Healthcare Pharmaceuticals Ltd.", "Glimepiride", 10, 8.5, 20, 30, 500, "E2",
      "" },
    { "Rosuva", "10 mg", "Tablet", "10x3", "Square Pharmaceuticals PLC", "Rosuvastatin", 18, 15.3, 120, 30, 20, "E2",
      "" },
    { "Ecosprin", "75 mg", "Tablet", "10x10", "ACI Limited", "Aspirin", 0.8, 0.65, 600, 100, 560, "E2", "" },
    { "Rivotril", "0.5 mg", "Tablet", "10x10", "Radiant Pharmaceuticals Ltd.", "Clonazepam", 6, 5.1, 140, 30, 540, "F1",
      "" },
    { "Sedil", "5 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Diazepam", 1, 0.8, 250, 50, 470, "F1", "" },
    { "Thyrox", "50 mcg", "Tablet", "10x10", "Renata PLC", "Levothyroxine Sodium", 1.5, 1.25, 30, 50, 620, "F1", "" },
    { "Ketorolac", "10 mg", "Tablet", "10x5", "Square Pharmaceuticals PLC", "Ketorolac Tromethamine", 8, 6.8, 80, 20,
      440, "F2", "" },
    { "Dermasol", "15 g", "Cream", "15 g", "Square Pharmaceuticals PLC", "Clobetasol Propionate", 120, 102, 16, 5, 365,
      "G1", "" },
    { "Savlon Antiseptic", "112 ml", "Liquid", "112 ml", "ACI Limited", "Chlorhexidine + Chloroxylenol", 65, 55, 30, 10,
      900, "G1", "8941100500095" },
    { "Insulin Insulet R", "100 IU/ml", "Injection", "10 ml", "Novo Nordisk (Bangladesh)", "Human Insulin (Regular)",
      450, 400, 6, 4, 22, "Fridge", "" },
    // One supplier written three more ways (capitals, a trailing blank, a full stop), as items entered over the years
    // carry it: the purchase list's supplier lock takes them as the same supplier.
    { "Xeldrin", "20 mg", "Capsule", "10x6", "SQUARE PHARMACEUTICALS PLC", "Esomeprazole", 7, 5.9, 90, 30, 540, "A2",
      "" },
    { "Xetril", "0.5 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC ", "Clonazepam", 6, 5.05, 70, 30, 600, "F1",
      "" },
    { "Xinc B", "100 ml", "Syrup", "100 ml", "Square Pharmaceuticals PLC.", "Zinc Sulphate", 45, 38, 25, 10, 420, "D2",
      "" },
};

// Items that expired last month, still on the shelf, and a few write-offs of each kind made as the page makes
// them, so that stock, history and the dashboards' counters agree.
void seedWriteOffs(LocalBackend& backend, const QString& uid, const QString& email)
{
    // Only the year and month are used below, so the expiry is always the 1st of last month,
    // already past on any seeding day.
    const QDate lastMonth = QDate::currentDate().addMonths(-1);
    // Stock and prices as the shelf has them; the alert level of 10 keeps them off the low-stock list.
    const DemoItem expired[] = {
        { "Tofen", "1 mg", "Tablet", "10x10", "Beximco Pharmaceuticals Ltd.", "Ketotifen", 2, 1.6, 40, 10, 0, "B3",
          "" },
        { "Domiren", "10 mg", "Tablet", "10x10", "Renata PLC", "Domperidone", 3, 2.5, 25, 10, 0, "B3", "" },
        { "Fenadin", "120 mg", "Tablet", "10x5", "Renata PLC", "Fexofenadine Hydrochloride", 9, 7.5, 18, 10, 0, "A3",
          "" },
    };
    // These rows are inserted straight into all_client_data before the writeOff calls below, which
    // address them by item id.
    for (const DemoItem& e : expired) {
        const QString name = QString::fromUtf8(e.name);
        const QString strength = QString::fromUtf8(e.strength);
        const QString form = QString::fromUtf8(e.form);
        const QString size = QString::fromUtf8(e.size);
        // Same id rule as insertDemoItem. The literal item ids passed to writeOff further down
        // must equal these results, so renaming an entry here means changing those strings as
        // well.
        const QString id = DemoShopSeeder::itemId(name, strength, form, size, QStringLiteral("pcs"));
        const QJsonObject data {
            { QStringLiteral("isr"), id },
            { QStringLiteral("ans"), name },
            { QStringLiteral("str"), strength },
            { QStringLiteral("bfs"), form },
            { QStringLiteral("siz"), size },
            { QStringLiteral("unt"), QStringLiteral("pcs") },
            { QStringLiteral("bbg"), QString::fromUtf8(e.company) },
            { QStringLiteral("bgn"), QString::fromUtf8(e.generic) },
            { QStringLiteral("dpr"), e.mrp },
            { QStringLiteral("sfx"), e.buy },
            { QStringLiteral("cdt"),
              QDate(lastMonth.year(), lastMonth.month(), 1).toString(QStringLiteral("yyyy-MM-dd")) },
            { QStringLiteral("hal"), e.alert },
            { QStringLiteral("min_sell"), 1 },
            { QStringLiteral("locat"), QString::fromUtf8(e.rack) },
            { QStringLiteral("cat"), QStringLiteral("Medicine") },
            { QStringLiteral("barcode"), QString::fromUtf8(e.barcode) },
        };
        // e.stock goes in unchanged. None of these names appear on an invoice, so no pre-purchase
        // stock is worked out.
        backend.insertRow(QStringLiteral("all_client_data"),
                          { { QStringLiteral("owner_uid"), uid },
                            { QStringLiteral("item_id"), id },
                            { QStringLiteral("htl"), e.stock },
                            { QStringLiteral("jfx"), QString() },
                            { QStringLiteral("data"), data } });
    }

    // writeOffStock runs in-process as this account, with the backend and its store; the third
    // field is left empty.
    CallContext ctx { uid, email, QString(), &backend.store(), &backend };
    const auto writeOff = [&](const char* kind, const char* itemId, const char* name, const char* company, double qty,
                              double buy, double mrp, int n) {
        // Adding n keeps the four history ids apart even when all calls land in the same
        // millisecond: ms 1000 gives owner1001, owner1002, owner1003 and owner1004.
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() + n;
        // p_byp and p_mrp are totals for the quantity, not unit prices: 10 units at buy 1.6 and
        // MRP 2 send 16 and 20. p_created_at is today's date at midnight with a +00:00 offset.
        writeOffStock(
            ctx,
            { { QStringLiteral("p_uid"), uid },
              { QStringLiteral("p_item_type"), QString::fromLatin1(kind) },
              { QStringLiteral("p_hist_id"), QStringLiteral("owner") + QString::number(ms) },
              { QStringLiteral("p_item_id"), QString::fromLatin1(itemId) },
              { QStringLiteral("p_qty"), qty },
              { QStringLiteral("p_byp"), buy * qty },
              { QStringLiteral("p_mrp"), mrp * qty },
              { QStringLiteral("p_item_name"), QString::fromUtf8(name) },
              { QStringLiteral("p_company"), QString::fromUtf8(company) },
              { QStringLiteral("p_user_name"), QStringLiteral("OWNER") },
              { QStringLiteral("p_created_at"),
                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00+00:00") } });
    };
    // Only the items added here, so the rest of the demo keeps its stock.
    writeOff("expire", "tofen1mgtablet10x10pcs", "Tofen 1 mg Tablet 10x10 (pcs)", "Beximco Pharmaceuticals Ltd.", 10,
             1.6, 2, 1);
    writeOff("expire", "domiren10mgtablet10x10pcs", "Domiren 10 mg Tablet 10x10 (pcs)", "Renata PLC", 5, 2.5, 3, 2);
    // A damage write-off of the same item as the first expire call; the two ask for 12 of its 40
    // seeded units in all.
    writeOff("damage", "tofen1mgtablet10x10pcs", "Tofen 1 mg Tablet 10x10 (pcs)", "Beximco Pharmaceuticals Ltd.", 2,
             1.6, 2, 3);
    // The only write-off of the third expired item: one unit at buy 7.5 and MRP 9.
    writeOff("damage", "fenadin120mgtablet10x5pcs", "Fenadin 120 mg Tablet 10x5 (pcs)", "Renata PLC", 1, 7.5, 9, 4);
}

// A dozen credit customers with their current due and a history of sales on credit and collections, so the
// customer dues page has something to list, search and collect. Their history predates the counters.
void seedCustomerDues(LocalBackend& backend, const QString& uid)
{
    // sold minus collected is the due stored on both rows of the customer. A collected of 0 leaves
    // the history with the sale entry only.
    struct DueCustomer
    {
        const char* name;
        const char* mobile;
        double sold; // the due left by a sale on credit
        double collected; // paid back since, 0 for none
    };
    // Every mobile is unique, so each customer gets its own pair of rows.
    static const DueCustomer customers[] = {
        { "Shafiqul Islam", "01720300101", 1250, 400 },     { "Fatema Khatun", "01820300102", 860.5, 0 },
        { "Mizanur Rahman", "01920300103", 2300, 1000 },    { "Rokeya Sultana", "01520300104", 415, 115 },
        { "Jahangir Alam", "01720300105", 1780.75, 500 },   { "Salma Parvin", "01620300106", 320, 0 },
        { "Anisur Rahman", "01320300107", 990, 290 },       { "Taslima Nahar", "01720300108", 640.25, 140.25 },
        { "Kamrul Hasan", "01820300109", 3150, 1150 },      { "Shirin Akter", "01920300110", 275, 0 },
        { "Delwar Hossain", "01520300111", 1435.5, 435.5 }, { "Nargis Begum", "01720300112", 560, 60 },
    };
    // Any customer_due row for this uid ends the call, so a second seeding adds no duplicates. The
    // check covers both the person and the record rows.
    if (!backend.rows(QStringLiteral("customer_due"), { { QStringLiteral("uid"), uid } }).isEmpty())
        return;
    const QDate today = QDate::currentDate();
    int n = 0;
    for (const DueCustomer& c : customers) {
        // n counts from 1, and every date, time and memo number below is derived from it.
        ++n;
        const QString name = QString::fromUtf8(c.name);
        const QString mobile = QString::fromLatin1(c.mobile);
        // Example: sold 1250 and collected 400 leave a due of 850.
        const double due = c.sold - c.collected;
        // Odd n credits OWNER and even n credits USER2, for both history entries of that customer.
        const QString perform = n % 2 ? QStringLiteral("OWNER") : QStringLiteral("USER2");
        // n runs 1 to 12, so sales fall 39 to 28 days back. The time for n 1 is 11:07, and for n 8
        // it is 10:56 because 8 % 8 is 0 and 56 % 60 is 56.
        const QDateTime soldAt(today.addDays(-40 + n), QTime(10 + n % 8, (n * 7) % 60));
        // The memo text puts a literal 9 before the four-digit n. For n 3 and sold 2300 it reads
        // "Memo OWNER-90003: payable 2300.00, paid 0, due 2300.00", whoever performed it.
        QJsonArray history { QJsonObject {
            { QStringLiteral("date"), soldAt.toString(QStringLiteral("yyyy-MM-dd / hh:mm AP")) },
            { QStringLiteral("action"), QStringLiteral("sell") },
            { QStringLiteral("record"),
              QStringLiteral("Memo OWNER-9%1: payable %2, paid 0, due %2")
                  .arg(n, 4, 10, QLatin1Char('0'))
                  .arg(QString::number(c.sold, 'f', 2)) },
            { QStringLiteral("perform"), perform } } };
        // Collections come exactly 20 days after their sale (19 to 8 days back), so each history
        // stays in time order. Sold 1250 and collected 400 record previous due 1250.00 and current
        // due 850.00.
        if (c.collected > 0) {
            const QDateTime paidAt(today.addDays(-20 + n), QTime(11 + n % 6, (n * 11) % 60));
            history.append(
                QJsonObject { { QStringLiteral("date"), paidAt.toString(QStringLiteral("yyyy-MM-dd / hh:mm AP")) },
                              { QStringLiteral("action"), QStringLiteral("collect") },
                              { QStringLiteral("record"),
                                QStringLiteral("Due collected: %1\nPrevious due: %2\nCurrent due: %3")
                                    .arg(QString::number(c.collected, 'f', 2), QString::number(c.sold, 'f', 2),
                                         QString::number(due, 'f', 2)) },
                              { QStringLiteral("perform"), perform } });
        }
        // Both rows carry the same due and differ only in the customer field, person or record.
        // Only the record row gets buy_hist.
        const auto row = [&](const QString& kind) {
            return QJsonObject { { QStringLiteral("uid"), uid },
                                 { QStringLiteral("customer"), kind },
                                 { QStringLiteral("mobile"), mobile },
                                 { QStringLiteral("name"), name },
                                 { QStringLiteral("amount"), due } };
        };
        backend.insertRow(QStringLiteral("customer_due"), row(QStringLiteral("person")));
        QJsonObject record = row(QStringLiteral("record"));
        record.insert(QStringLiteral("buy_hist"), history);
        backend.insertRow(QStringLiteral("customer_due"), record);
    }
}

// The shared catalogue every account searches when it adds an item: a few hundred rows made from the shipped
// medicine catalogue, some under the same ids, so that the add-item page shows both side by side.
/// Three employees with monthly amounts, and a few pay records made through the pay procedure so that their paid
/// totals, history and the dashboards' counters agree.
void seedEmployees(LocalBackend& backend, const QString& uid, const QString& email)
{
    // Any employee row for this uid ends the call before the pay procedure runs, so pays are not
    // booked twice.
    if (!backend.rows(QStringLiteral("employee"), { { QStringLiteral("uid"), uid } }).isEmpty())
        return;
    struct Staff
    {
        const char* mobile;
        const char* name;
        const char* salary;
        const char* bonus;
        const char* other;
        const char* note;
    };
    // Monthly amounts are texts with one decimal, stored in mslp, mbnp and mdbc. slp, bnp and dbc
    // start at 0 before the pay calls below.
    const Staff staff[] = { { "01711000101", "Rahim Uddin", "15000.0", "1500.0", "500.0", "Counter, morning shift" },
                            { "01711000102", "Karima Begum", "12000.0", "1000.0", "0.0", "" },
                            { "01711000103", "Jamal Hossain", "9000.0", "500.0", "300.0", "Delivery" } };
    for (const Staff& s : staff) {
        // An empty note stores an empty details object rather than an object with an empty note.
        const QString note = QString::fromUtf8(s.note);
        backend.insertRow(QStringLiteral("employee"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("emp_id"), QString::fromLatin1(s.mobile) },
                            { QStringLiteral("emp_name"), QString::fromUtf8(s.name) },
                            { QStringLiteral("mslp"), QString::fromLatin1(s.salary) },
                            { QStringLiteral("mbnp"), QString::fromLatin1(s.bonus) },
                            { QStringLiteral("mdbc"), QString::fromLatin1(s.other) },
                            { QStringLiteral("slp"), 0 },
                            { QStringLiteral("bnp"), 0 },
                            { QStringLiteral("dbc"), 0 },
                            { QStringLiteral("details"),
                              note.isEmpty() ? QJsonObject() : QJsonObject { { QStringLiteral("note"), note } } } });
    }
    // Pays go through updateEmployeeWithHistory in-process as this account, like the write-offs.
    CallContext ctx { uid, email, QString(), &backend.store(), &backend };
    // p_bonus receives bonus plus others. The third call sends bonus 0 and others 300, so both
    // p_bonus and p_others carry 300.
    const auto pay = [&](const char* mobile, const char* name, double salary, double bonus, double others,
                         const char* reason, int daysAgo) {
        updateEmployeeWithHistory(
            ctx,
            { { QStringLiteral("p_emp_id"), QString::fromLatin1(mobile) },
              { QStringLiteral("p_emp_name"), QString::fromUtf8(name) },
              { QStringLiteral("p_salary"), salary },
              { QStringLiteral("p_bonus"), bonus + others },
              { QStringLiteral("p_others"), others },
              { QStringLiteral("p_reason_for_others"), QString::fromUtf8(reason) },
              { QStringLiteral("p_username"), QStringLiteral("OWNER") },
              { QStringLiteral("p_today"),
                QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd")) } });
    };
    // Each mobile must equal the emp_id of a row inserted above. Two pays fall 30 days back, with
    // the full monthly salary; the third falls 2 days back.
    pay("01711000101", "Rahim Uddin", 15000, 1500, 0, "", 30);
    pay("01711000102", "Karima Begum", 12000, 0, 0, "", 30);
    pay("01711000103", "Jamal Hossain", 9000, 0, 300, "Fuel", 2);
}

void seedGlobalItemDictionary(LocalBackend& backend)
{
    // The same rows every time (a fixed seed), drawn from a catalogue of thousands that takes a good part of a
    // demo shop's seeding to generate: made once for every shop this process seeds.
    static const QJsonArray rows = catalogue::dictionaryRows(
        catalogue::generate(catalogue::kShippedSeed, catalogue::kShippedRows), catalogue::kShippedSeed, 300);
    // An empty generated list, or a first row whose item_id is already present, ends the call. The
    // rows therefore go in once per backend, whichever shop triggers it.
    if (rows.isEmpty()
        || !backend
                .rows(QStringLiteral("global_item_dictionary"),
                      { { QStringLiteral("item_id"), rows.first().toObject().value(QStringLiteral("item_id")) } })
                .isEmpty())
        return;
    // Rows are inserted one at a time, exactly as generated.
    for (const QJsonValue& row : rows)
        backend.insertRow(QStringLiteral("global_item_dictionary"), row.toObject());
}

// The demo's suppliers, named as their items name their company: a purchase from the purchase page takes its supplier
// from the item, so the supplier's row, its invoices and a new purchase all meet under one name and key.
constexpr const char* kSquare = "Square Pharmaceuticals PLC";
// These constants name both the cli_company rows in seed and the invoices, so supplierKey gives
// the same comid for each supplier in both places.
constexpr const char* kBeximco = "Beximco Pharmaceuticals Ltd.";
constexpr const char* kIncepta = "Incepta Pharmaceuticals Ltd.";

/// The key the purchase pages address a supplier by (`cli_company`.`comid`, `apply_stock_action2`'s `p_comid`):
/// the name lower-cased with only a to z and 0 to 9 kept.
QString supplierKey(const QString& name)
{
    // Lower-cases first, then keeps only ASCII letters and digits: "Foo Bar Ltd. " and "FOO BAR
    // LTD" both give "foobarltd". This is why the three spellings of one supplier in kDemoItems
    // meet under one key. Other letters are dropped, unlike itemId, which keeps the Bengali block
    // and dots.
    QString key;
    for (const QChar c : name.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key.append(c);
    return key;
}

// Saved purchases of the demo suppliers, in the text the purchase page stores: lines newest first, a buy price
// on the lines bought at a known total.
struct InvoiceLine
{
    // Must equal displayName of a seeded item, or demoItemNamed returns nothing for it.
    const char* name;
    // Whole units added to the item's stock; stockBeforePurchases subtracts the same number
    // beforehand.
    int qty;
    double buy; // 0: bought without a total for the line
};

// cost is the invoice total, paid is what was handed over, and adjust is what was taken off. The
// due is max(0, cost − adjust − paid), for example 1650 − 50 − 1000 = 600.
struct DemoInvoice
{
    const char* company;
    // Subtracted from today for both the purchase day and the cli_invoice date; 0 means today.
    int daysAgo;
    const char* invoiceId;
    double cost;
    double paid;
    double adjust;
    QList<InvoiceLine> lines;
};

/// The demo's purchase invoices, oldest first as the shop saved them.
const QList<DemoInvoice>& demoInvoices()
{
    // Built on the first call and shared afterwards. The first invoice's lines come to 300 × 5.1 +
    // 1600 × 0.95 (the item's own buy price) = 3050, its cost. The second's come to 1000 × 0.95 +
    // 400 × 1.75 = 1650.
    static const QList<DemoInvoice> invoices {
        { kSquare,
          40,
          "SQ-10231",
          3050,
          3050,
          0,
          { { "Seclo 20 mg Capsule 10x6", 300, 5.1 }, { "Ace 500 mg Tablet 10x20", 1600, 0 } } },
        { kBeximco,
          20,
          "BX-55810",
          1650,
          1000,
          50,
          { { "Napa 500 mg Tablet 10x10", 1000, 0.95 }, { "Napa Extra 500 mg+65 mg Tablet 10x12", 400, 1.75 } } },
        { kSquare, 12, "SQ-10307", 1520, 1500, 0, { { "Fexo 120 mg Tablet 10x5", 200, 7.6 } } },
        { kIncepta, 8, "IN-7734", 1275, 1275, 0, { { "Pantonix 20 mg Tablet 10x10", 300, 4.25 } } },
        { kBeximco, 5, "BX-55902", 680, 600, 0, { { "Montene 10 mg Tablet 10x3", 50, 13.6 } } },
        { kSquare, 3, "SQ-10342", 1700, 1700, 0, { { "Zimax 500 mg Tablet 1x6", 50, 34 } } },
        { kSquare,
          0,
          "SQ-10388",
          2550,
          2000,
          0,
          { { "Comet 500 mg Tablet 10x10", 300, 4.25 },
            { "Ceevit 250 mg Chewable Tablet 10x10", 1000, 1.2 },
            { "Deslor 5 mg Tablet 10x5", 75, 0 } } },
        { kBeximco, 0, "BX-56017", 330, 330, 0, { { "Atova 10 mg Tablet 10x10", 200, 1.65 } } },
    };
    return invoices;
}

// Joins with single spaces, and simplified removes the gap an empty strength leaves: name "X",
// strength "", form "Tablet" and size "3x10" give "X Tablet 3x10". The unit is not part of it,
// unlike itemId.
QString displayName(const DemoItem& item)
{
    return QStringList { QString::fromUtf8(item.name), QString::fromUtf8(item.strength), QString::fromUtf8(item.form),
                         QString::fromUtf8(item.size) }
        .join(u' ')
        .simplified();
}

/// The stock an item held before the demo's purchases came in: its seeded stock is what it holds after them.
int stockBeforePurchases(const DemoItem& item)
{
    // Sums the qty of every line, across all invoices, whose text equals this item's display name.
    // An item with stock 60 and one purchase line of 50 is inserted at 10. Purchase returns are
    // not counted here.
    const QString name = displayName(item);
    int bought = 0;
    for (const DemoInvoice& invoice : demoInvoices())
        for (const InvoiceLine& line : invoice.lines)
            if (name == QString::fromUtf8(line.name))
                bought += line.qty;
    return item.stock - bought;
}

void insertDemoItem(LocalBackend& backend, const QString& uid, const DemoItem& item, const QString& cdt)
{
    // The same four fields feed both the id and the stored data, so they cannot drift apart.
    const QString name = QString::fromUtf8(item.name);
    const QString strength = QString::fromUtf8(item.strength);
    const QString form = QString::fromUtf8(item.form);
    const QString size = QString::fromUtf8(item.size);
    const QString unit = QStringLiteral("pcs");
    // Every demo item uses the unit "pcs", and the purchase and sale code build ids with the same
    // unit.
    const QString id = DemoShopSeeder::itemId(name, strength, form, size, unit);
    // cdt holds whatever expiry text the caller passes, yyyy-MM-dd or month-only yyyy-MM. details
    // joins generic and strength; trimmed drops the trailing space when strength is empty.
    const QJsonObject data {
        { QStringLiteral("isr"), id },
        { QStringLiteral("ans"), name },
        { QStringLiteral("str"), strength },
        { QStringLiteral("bfs"), form },
        { QStringLiteral("siz"), size },
        { QStringLiteral("unt"), unit },
        { QStringLiteral("bbg"), QString::fromUtf8(item.company) },
        { QStringLiteral("bgn"), QString::fromUtf8(item.generic) },
        { QStringLiteral("dpr"), item.mrp },
        { QStringLiteral("sfx"), item.buy },
        { QStringLiteral("cdt"), cdt },
        { QStringLiteral("hal"), item.alert },
        { QStringLiteral("min_sell"), 1 },
        { QStringLiteral("locat"), QString::fromUtf8(item.rack) },
        { QStringLiteral("cat"), QStringLiteral("Medicine") },
        { QStringLiteral("barcode"), QString::fromUtf8(item.barcode) },
        { QStringLiteral("details"), QStringLiteral("%1 %2").arg(QString::fromUtf8(item.generic), strength).trimmed() },
    };
    // htl gets the pre-purchase stock, so every item must be inserted before seedPurchaseInvoices
    // runs.
    backend.insertRow(QStringLiteral("all_client_data"),
                      { { QStringLiteral("owner_uid"), uid },
                        { QStringLiteral("item_id"), id },
                        { QStringLiteral("htl"), stockBeforePurchases(item) },
                        { QStringLiteral("jfx"), QString() },
                        { QStringLiteral("data"), data } });
}

// Items near their expiry, for the short-expiry list: some today and within ten days, some later this month
// (one on its first day, already past after it) and some in the months after, one of them month-only.
struct NearExpiry
{
    // expiryDays inside item is read only when months is -1; the other entries set it to 0.
    DemoItem item;
    int months; // -1: `expiryDays` after today; else the month that many months after the current one
    int day; // in that month: 0 the last day, -1 month-only ("yyyy-MM"), else that day (capped to the month)
};

// seed inserts these before kDemoItems. Two of them are named on invoices, so their stock also
// passes through stockBeforePurchases, and demoItemNamed searches them second.
const NearExpiry kNearExpiry[] = {
    { { "Atova", "10 mg", "Tablet", "10x10", "Beximco Pharmaceuticals Ltd.", "Atorvastatin", 2, 1.65, 120, 30, 0, "A3",
        "" },
      -1,
      0 },
    { { "Deslor", "5 mg", "Tablet", "10x5", "Square Pharmaceuticals PLC", "Desloratadine", 4, 3.4, 75, 20, 3, "A3",
        "" },
      -1,
      0 },
    { { "Virux", "400 mg", "Tablet", "10x5", "Square Pharmaceuticals PLC", "Acyclovir", 12, 10.2, 18, 20, 7, "B2", "" },
      -1,
      0 },
    { { "Motigut", "10 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Domperidone", 3, 2.5, 240, 50, 10, "C2",
        "" },
      -1,
      0 },
    { { "Filwel Gold", "", "Tablet", "3x10", "Square Pharmaceuticals PLC", "Multivitamin + Multimineral", 12, 10, 40,
        20, 0, "C1", "" },
      0,
      0 },
    { { "Omidon", "10 mg", "Tablet", "10x10", "Incepta Pharmaceuticals Ltd.", "Domperidone", 5, 4.2, 90, 30, 0, "A2",
        "" },
      0,
      1 },
    { { "Xinc", "20 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Zinc Sulphate", 2, 1.6, 300, 50, 0, "C1",
        "" },
      1,
      -1 },
    { { "Nexum", "20 mg", "Tablet", "10x10", "Square Pharmaceuticals PLC", "Esomeprazole", 7, 5.95, 160, 40, 0, "A2",
        "" },
      2,
      15 },
    { { "Tamen", "500 mg", "Tablet", "10x10", "Incepta Pharmaceuticals Ltd.", "Paracetamol", 1.2, 0.95, 500, 100, 0,
        "A1", "" },
      3,
      -1 },
};

void seedNearExpiryItems(LocalBackend& backend, const QString& uid, const QDate& today)
{
    // Starting from the 1st means addMonths never has to clamp a day; the day is capped afterwards
    // instead.
    const QDate thisMonth(today.year(), today.month(), 1);
    for (const NearExpiry& near : kNearExpiry) {
        QString cdt;
        if (near.months < 0) {
            // months -1: expiryDays 0 gives today and 3 gives three days on.
            cdt = today.addDays(near.item.expiryDays).toString(QStringLiteral("yyyy-MM-dd"));
        } else {
            const QDate month = thisMonth.addMonths(near.months);
            // day -1 writes year and month only. day 0 gives the month's last day, for example the
            // 30th of a 30-day month. Any other day is capped to the month, so 15 stays 15 and 31
            // becomes 28 or 29 in February.
            if (near.day < 0)
                cdt = month.toString(QStringLiteral("yyyy-MM"));
            else
                cdt = QDate(month.year(), month.month(),
                            near.day == 0 ? month.daysInMonth() : qMin(near.day, month.daysInMonth()))
                          .toString(QStringLiteral("yyyy-MM-dd"));
        }
        // Goes through insertDemoItem, so the stock and id follow the same rules as the main
        // table.
        insertDemoItem(backend, uid, near.item, cdt);
    }
}

QString amountText(double value)
{
    // Whole values print with no decimals and others with two: 3050 gives "3050" and 27.2 gives
    // "27.20". The test is an exact comparison with the rounded value.
    return QString::number(value, 'f', value == qRound64(value) ? 0 : 2);
}

QString invoiceText(const DemoInvoice& invoice, const QString& title = QStringLiteral("Purchase"))
{
    // The layout is the title, a blank line, one line per purchase line, a blank line, then five
    // padded totals. A line with a buy price reads "N | Qty: 300 | Buy: 5.100"; one with buy 0
    // stops after the quantity.
    QStringList lines { title, QString() };
    for (const InvoiceLine& line : invoice.lines) {
        QString text = QString::fromUtf8(line.name) + QStringLiteral(" | Qty: ") + QString::number(line.qty);
        if (line.buy > 0)
            text += QStringLiteral(" | Buy: ") + QString::number(line.buy, 'f', 3);
        lines << text;
    }
    // Same formula as the p_due sent by seedPurchaseInvoices and seedPurchaseReturns, so the text
    // and the stored due agree. A paid above cost minus adjust gives 0, not a negative due.
    const double due = qMax(0.0, invoice.cost - invoice.adjust - invoice.paid);
    lines << QString() << QStringLiteral("Invoice Cost : ") + amountText(invoice.cost)
          << QStringLiteral("Paid Amount  : ") + amountText(invoice.paid)
          << QStringLiteral("Due Amount   : ") + amountText(due)
          << QStringLiteral("Adjustment   : ") + amountText(invoice.adjust)
          << QStringLiteral("Invoice ID   : ") + QString::fromUtf8(invoice.invoiceId);
    return lines.join(u'\n');
}

const DemoItem* demoItemNamed(const QString& name)
{
    // Returns a pointer into one of the two static arrays, valid for the whole run. kDemoItems is
    // searched first, and nullptr comes back when no display name matches.
    for (const DemoItem& item : kDemoItems)
        if (displayName(item) == name)
            return &item;
    for (const NearExpiry& near : kNearExpiry)
        if (displayName(near.item) == name)
            return &near.item;
    return nullptr;
}

double seedRound3(double v)
{
    // Rounds to three decimals, half away from zero: 3 × 1.2 = 3.5999999999999996 becomes 3.6.
    // Sale and purchase figures pass through it so the amounts sent carry no such tails.
    return std::round(v * 1000.0) / 1000.0;
}

/// The saved purchases, made as the purchase page makes them: the stock, buy price, MRP and supplier figures and the
/// purchase counters through `apply_stock_action2` (under a key of the invoice, so a second seeding changes
/// nothing), then the invoice text. A line bought without a total goes in at the item's buy price.
void seedPurchaseInvoices(LocalBackend& backend, const QString& uid, const QDate& today)
{
    // Invoices are applied in list order, oldest first, so each item's stock and buy price change
    // in the order the dates give.
    for (const DemoInvoice& invoice : demoInvoices()) {
        const QString company = QString::fromUtf8(invoice.company);
        // ISO date text (yyyy-MM-dd), used both as p_today and as the invoice row's date.
        const QString day = today.addDays(-invoice.daysAgo).toString(Qt::ISODate);
        QJsonArray items;
        double netPay = 0; // what the lines are bought at; the invoice's cost is never more
        for (const InvoiceLine& line : invoice.lines) {
            const DemoItem* item = demoItemNamed(QString::fromUtf8(line.name));
            // A debug build stops on a line that names no seeded item. A release build skips that
            // line in items and netPay, but invoiceText still prints it.
            Q_ASSERT(item);
            if (!item)
                continue;
            // A line with buy 0 is costed at the item's own buy price, and that same price goes to
            // dbuy1.
            netPay += line.qty * (line.buy > 0 ? line.buy : item->buy);
            items.append(
                QJsonObject { { QStringLiteral("item_id"),
                                DemoShopSeeder::itemId(QString::fromUtf8(item->name), QString::fromUtf8(item->strength),
                                                       QString::fromUtf8(item->form), QString::fromUtf8(item->size),
                                                       QStringLiteral("pcs")) },
                              { QStringLiteral("dqty"), line.qty },
                              { QStringLiteral("dmrp"), item->mrp },
                              { QStringLiteral("dbuy1"), line.buy > 0 ? line.buy : item->buy } });
        }
        // p_paid_amount carries the invoice cost and p_paid_given what was handed over. The key
        // has the form "demo-purchase:<invoice id>:stock". The last argument runs the procedure as
        // this account.
        backend.callProcedure(
            QStringLiteral("apply_stock_action2"),
            { { QStringLiteral("p_owner_uid"), uid },
              { QStringLiteral("p_comid"), supplierKey(company) },
              { QStringLiteral("p_company_name"), company },
              { QStringLiteral("p_items"), items },
              { QStringLiteral("p_net_pay"), seedRound3(netPay) },
              { QStringLiteral("p_paid_amount"), invoice.cost },
              { QStringLiteral("p_paid_given"), invoice.paid },
              { QStringLiteral("p_due"), qMax(0.0, invoice.cost - invoice.adjust - invoice.paid) },
              { QStringLiteral("p_adjust"), invoice.adjust },
              { QStringLiteral("p_reason"), QStringLiteral("Purchase") },
              { QStringLiteral("p_today"), day },
              { QStringLiteral("p_idempotency_key"),
                QStringLiteral("demo-purchase:") + QString::fromUtf8(invoice.invoiceId) + QStringLiteral(":stock") } },
            uid);
        // The invoice text row is inserted after the stock call, with no check of its own.
        backend.insertRow(QStringLiteral("cli_invoice"),
                          { { QStringLiteral("won_uid"), uid },
                            { QStringLiteral("date"), day },
                            { QStringLiteral("inv_id"), QString::fromUtf8(invoice.invoiceId) },
                            { QStringLiteral("cname"), company },
                            { QStringLiteral("item_name"), invoiceText(invoice) } });
    }
}

// A walk-in customer that seedPastSales attaches to some memos by name and mobile.
struct DemoCustomer
{
    const char* name;
    const char* mobile;
};

// Indexed by n % 4 in seedPastSales, and each mobile keys the running due kept there.
const DemoCustomer kCustomers[] = {
    { "Rahim Uddin", "01711000001" },
    { "Karima Begum", "01811000002" },
    { "Abdul Karim", "01911000003" },
    { "Nasrin Akter", "01611000004" },
};

/// An amount as the counter sends it (a text such as "120.0") or as a number.
QJsonValue sent(double v, bool asText)
{
    // Numbers pass unchanged. Text mimics the counter's form, which seedPastSales uses on every
    // third sale.
    if (!asText)
        return v;
    QString t = QString::number(v, 'f', 3);
    // Chops trailing zeros but stops at ".0": 120 becomes "120.000" then "120.0", 1.25 becomes
    // "1.25", and 0.5 becomes "0.5".
    while (t.endsWith(u'0') && !t.endsWith(QLatin1String(".0")))
        t.chop(1);
    return t;
}

QString staffName(const QString& user, const char* device)
{
    // "OWNER" with "_pc" gives "owner_pc".
    return user.toLower() + QLatin1String(device);
}

} // namespace

// Keeps lower-cased ASCII letters, digits, dots and the Bengali block U+0980 to U+09FF, and drops
// spaces and everything else. Name "N", strength "500 mg+65 mg", form "Tablet", size "10x12" and
// unit "pcs" give "n500mg65mgtablet10x12pcs"; "0.5 mg" keeps its dot as "0.5mg". Because
// separators vanish, different field splits can give one id.
QString DemoShopSeeder::itemId(const QString& name, const QString& strength, const QString& form, const QString& size,
                               const QString& unit)
{
    const QString joined = (name + strength + form + size + unit).toLower();
    QString id;
    for (const QChar c : joined) {
        // Compared per UTF-16 code unit, so a character outside the Basic Multilingual Plane never
        // passes either test.
        const ushort u = c.unicode();
        const bool bengali = u >= 0x0980 && u <= 0x09FF;
        const bool ascii = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.';
        if (bengali || ascii)
            id += c;
    }
    return id;
}

namespace {

// The update control row this build's update check reads (its name, platform "pc" and build type "app"), as id 1 with
// nothing to say, so that an operator can switch maintenance or a forced update for the demo by that id alone. Only
// into an empty table: rows an operator wrote stay as they are.
void seedUpdateControl(LocalBackend& backend)
{
    // Any row in the table, whatever its app or platform, skips the insert.
    if (!backend.store().isEmpty(QStringLiteral("app_update_control")))
        return;
    // app_name comes from the build's app name macro, so each build seeds its own name.
    backend.insertRow(QStringLiteral("app_update_control"),
                      { { QStringLiteral("id"), 1 },
                        { QStringLiteral("app_name"), QStringLiteral(CORVANTA_APP_NAME) },
                        { QStringLiteral("platform"), QStringLiteral("pc") },
                        { QStringLiteral("build_type"), QStringLiteral("app") } });
}

} // namespace

// Returns the DemoShop the caller logs in with. If the email already has a user, nothing but the
// update control row is seeded and the existing uid comes back with the same userNames.
DemoShop DemoShopSeeder::seed(LocalBackend& backend, const QString& email, const QString& password)
{
    seedUpdateControl(backend);
    DemoShop shop;
    shop.email = email;
    shop.password = password;
    shop.userNames = { QStringLiteral("OWNER"), QStringLiteral("USER2"), QStringLiteral("USER3") };
    shop.uid = backend.userIdByEmail(email);
    // An existing account is returned as it is, so none of the inserts below run twice for the
    // same email.
    if (!shop.uid.isEmpty())
        return shop;
    // The password is stored only through createUser and the returned DemoShop.
    shop.uid = backend.createUser(email, password);
    const QString uid = shop.uid;

    // The shop settings row holds the receipt header and terms text, values with item_day 30, and
    // pplan with the shop's name and kind.
    backend.insertRow(QStringLiteral("control_client"),
                      { { QStringLiteral("uid"), uid },
                        { QStringLiteral("shop_condition"),
                          QJsonObject { { QStringLiteral("shopinfo"),
                                          QStringLiteral("Corvanta Demo Pharmacy\nHouse 12, Road 5, Dhanmondi, Dhaka\n"
                                                         "Phone: 01700-000000") },
                                        { QStringLiteral("condition"),
                                          QStringLiteral("Sold medicines are not returnable after 7 days.") } } },
                        { QStringLiteral("email"), email },
                        { QStringLiteral("values"), QJsonObject { { QStringLiteral("item_day"), 30 } } },
                        { QStringLiteral("pplan"),
                          QJsonObject { { QStringLiteral("extra4"), QStringLiteral("Corvanta Demo Pharmacy") },
                                        { QStringLiteral("extra6"), QStringLiteral("pharmacy") } } } });

    // Three logins, each with role text and a fresh random user_key of 32 hex digits. Their names
    // become owner_pc, user2_pc and user3_pc.
    const QList<QPair<QString, QString>> staff { { QStringLiteral("OWNER"), QStringLiteral("owner") },
                                                 { QStringLiteral("USER2"), QStringLiteral("salesman") },
                                                 { QStringLiteral("USER3"), QStringLiteral("cashier") } };
    for (const auto& [user, role] : staff) {
        backend.insertRow(QStringLiteral("control_logusers"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("username"), user },
                            { QStringLiteral("name"), staffName(user, "_pc") },
                            { QStringLiteral("role"), role },
                            { QStringLiteral("active"), true },
                            { QStringLiteral("user_key"), QUuid::createUuid().toString(QUuid::Id128) } });
    }

    // The cash method starts at amount 0 and count 0. Every cash booking in this file targets
    // method_key "cash", so it must exist before them; the bank method is added in seedPastSales.
    backend.insertRow(QStringLiteral("client_payment_method"),
                      { { QStringLiteral("uid"), uid },
                        { QStringLiteral("method_key"), QStringLiteral("cash") },
                        { QStringLiteral("method_name"), QStringLiteral("Cash") },
                        { QStringLiteral("amount"), 0 },
                        { QStringLiteral("count"), 0 } });
    // A second branch, added by the shop: the accounts list of user management shows both.
    const QString branchEmail = QStringLiteral("branch.") + email;
    // Checked separately from the main account, so an existing branch login is not created again.
    // The branch row gets created_by and pplan, but no shop_condition or values.
    if (backend.userIdByEmail(branchEmail).isEmpty()) {
        const QString branch = backend.createUser(branchEmail, password);
        backend.insertRow(
            QStringLiteral("control_client"),
            { { QStringLiteral("uid"), branch },
              { QStringLiteral("email"), branchEmail },
              { QStringLiteral("created_by"), uid },
              { QStringLiteral("pplan"),
                QJsonObject { { QStringLiteral("extra4"), QStringLiteral("Corvanta Demo Pharmacy - Banani") },
                              { QStringLiteral("extra6"), QStringLiteral("pharmacy") } } } });
    }

    // Suppliers with the discount they give on the MRP, under the purchase pages' supplier key.
    const QList<QPair<QString, double>> suppliers { { QString::fromUtf8(kSquare), 12 },
                                                    { QString::fromUtf8(kBeximco), 10 },
                                                    { QString::fromUtf8(kIncepta), 12.5 } };
    // Percentages of 12, 10 and 12.5 are stored as numbers, with comid from supplierKey so they
    // meet the purchase calls' p_comid.
    for (const auto& [name, percent] : suppliers) {
        backend.insertRow(
            QStringLiteral("cli_company"),
            { { QStringLiteral("won_uid"), uid },
              { QStringLiteral("comid"), supplierKey(name) },
              { QStringLiteral("cname"), name },
              { QStringLiteral("percents"), percent },
              { QStringLiteral("updated_at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs) } });
    }

    // Shared by every account in the backend, and guarded inside, so a second shop adds nothing
    // here.
    seedGlobalItemDictionary(backend);

    const QDate today = QDate::currentDate();
    // The near-expiry items first: the shop's newest items stay the everyday ones.
    seedNearExpiryItems(backend, uid, today);
    // Expiry is today plus expiryDays.
    for (const DemoItem& item : kDemoItems)
        insertDemoItem(backend, uid, item, today.addDays(item.expiryDays).toString(QStringLiteral("yyyy-MM-dd")));
    // The purchases need every item row in place, and write-offs follow because they insert their
    // own items first. Dues and employees each carry their own empty-table guard.
    seedPurchaseInvoices(backend, uid, today);
    seedWriteOffs(backend, uid, email);
    seedCustomerDues(backend, uid);
    seedEmployees(backend, uid, email);
    return shop;
}

namespace {

/// Three persons with a few cash outs and ins, booked as the cash out/in page books them: the methods, the
/// balance, the history row with its record text and the day's counters, so all of them agree.
void seedCashOutIn(LocalBackend& backend, const DemoShop& shop)
{
    // cash and bank are the two shares of one booking; their sum moves the person's amount and the
    // daily counter.
    struct Booking
    {
        // An index into persons, 0 to 2.
        int person;
        int daysAgo;
        bool cashOut;
        double cash;
        double bank;
        const char* reason;
    };
    // Each person is name and mobile; the mobile is the pid for both the balance row and its
    // history.
    static const char* const persons[][2]
        = { { "Abdul Karim", "01711500201" }, { "Nasima Akter", "01811500202" }, { "Habibur Rahman", "01911500203" } };
    static const Booking bookings[] = {
        // The opening also fills the bank, so the bank's later costs never take its total below 0.
        { 0, 30, false, 5000, 15000, "Opening cash" },  { 0, 12, true, 1200, 0, "Home expense" },
        { 1, 20, false, 5000, 0, "Investment" },        { 1, 5, true, 500, 0, "Personal use" },
        { 2, 9, false, 1500, 0, "Other cash deposit" }, { 2, 2, true, 1200, 0, "Family need" },
    };
    const QString uid = shop.uid;
    // Any existing cash_outin row for this uid ends the call, so balances are not booked twice.
    if (!backend.rows(QStringLiteral("cash_outin"), { { QStringLiteral("uid"), uid } }).isEmpty())
        return;
    // Each person starts at amount 0; the bookings below read and update that row.
    for (const auto& p : persons)
        backend.insertRow(QStringLiteral("cash_outin"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("pid"), QString::fromLatin1(p[1]) },
                            { QStringLiteral("name"), QString::fromUtf8(p[0]) },
                            { QStringLiteral("amount"), 0 } });
    const QDate today = QDate::currentDate();
    int n = 0;
    for (const Booking& b : bookings) {
        ++n;
        const QString name = QString::fromUtf8(persons[b.person][0]);
        const QString pid = QString::fromLatin1(persons[b.person][1]);
        // The hour is 10 + n, so the six bookings run from 11:15 to 16:15. n also numbers the keys
        // demo-cash:1 to demo-cash:6.
        const QDateTime at(today.addDays(-b.daysAgo), QTime(10 + n, 15));
        const QString day = at.date().toString(Qt::ISODate);
        const QString key = QStringLiteral("demo-cash:%1").arg(n);
        const double total = b.cash + b.bank;
        // Outs are negative on the methods and the balance, but update_daily_cash_outin gets the
        // unsigned total and the flag.
        const int sign = b.cashOut ? -1 : 1;
        // A zero share is skipped. The key ends in ":cash" or ":bank", so the two shares of one
        // booking stay distinct. The opening booking puts +5000 on cash and +15000 on bank.
        const auto book = [&](const QString& method, double amount) {
            if (amount > 0)
                backend.callProcedure(QStringLiteral("increment_client_payment_method"),
                                      { { QStringLiteral("p_method_key"), method },
                                        { QStringLiteral("p_amount"), sign * amount },
                                        { QStringLiteral("p_day"), day },
                                        { QStringLiteral("p_month"), day.left(7) },
                                        { QStringLiteral("p_year"), day.left(4) },
                                        { QStringLiteral("p_idempotency_key"), key + u':' + method } },
                                      uid);
        };
        book(QStringLiteral("cash"), b.cash);
        book(QStringLiteral("bank"), b.bank);
        const QJsonObject match { { QStringLiteral("uid"), uid }, { QStringLiteral("pid"), pid } };
        // Reads the person's running amount and adds the signed total: person 0 goes 0, then
        // 20000, then 18800. first() relies on the row inserted above.
        const double before = backend.rows(QStringLiteral("cash_outin"), match)
                                  .first()
                                  .toObject()
                                  .value(QStringLiteral("amount"))
                                  .toDouble();
        backend.updateRows(QStringLiteral("cash_outin"), match,
                           { { QStringLiteral("amount"), before + sign * total } });
        // The history id and text come from CashRecord, built from the same time, so the day and
        // the record agree.
        backend.insertRow(QStringLiteral("cash_outin_history"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("date"), day },
                            { QStringLiteral("pid"), pid },
                            { QStringLiteral("hist_id"), CashRecord::histId(QStringLiteral("OWNER"), at) },
                            { QStringLiteral("history"),
                              CashRecord::text(at, name, pid, total, b.cashOut, QString::fromUtf8(b.reason)) } });
        backend.callProcedure(QStringLiteral("update_daily_cash_outin"),
                              { { QStringLiteral("p_amount"), total },
                                { QStringLiteral("p_is_cash_out"), b.cashOut },
                                { QStringLiteral("p_date"), day },
                                { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":daily") } },
                              uid);
    }
}

/// Goods sent back to their suppliers, saved as the purchase return page saves them: the stock, the supplier's
/// figures and the return counters through `apply_stock_action2`, the money received booked on its method, and the
/// "Purchase Return" invoice text. Items the past sales never touch (stock under 100), so what was sold and what
/// went back stay apart.
void seedPurchaseReturns(LocalBackend& backend, const DemoShop& shop)
{
    // invoice reuses DemoInvoice, with cost the value going back and paid the money received; mrp
    // is the unit MRP sent with the line.
    struct DemoReturn
    {
        DemoInvoice invoice;
        const char* itemName; // as seeded in kDemoItems
        double mrp;
        const char* method; // where the money came back, or nullptr when set against the supplier's due
    };
    // First: 6 units at 34 make 204, all received, due 0, and 204 booked on bank. Second: 2 × 13.6
    // = 27.2 with nothing received, so due is 27.2 and is sent as −27.2.
    const QList<DemoReturn> returns {
        // Short-dated stock taken back at the buy price and refunded by bank transfer.
        { { kSquare, 2, "SQ-R-0118", 204, 204, 0, { { "Zimax 500 mg Tablet 1x6", 6, 34 } } }, "Zimax", 40, "bank" },
        // A damaged strip set against what the shop owes the supplier: nothing received, the due falls.
        { { kBeximco, 0, "BX-R-0057", 27.2, 0, 0, { { "Montene 10 mg Tablet 10x3", 2, 13.6 } } },
          "Montene",
          16,
          nullptr },
    };
    const QString uid = shop.uid;
    const QDate today = QDate::currentDate();
    for (const DemoReturn& r : returns) {
        const DemoInvoice& invoice = r.invoice;
        const QString company = QString::fromUtf8(invoice.company);
        const QString key = QStringLiteral("demo-purchase-return:") + QString::fromUtf8(invoice.invoiceId);
        const QString day = today.addDays(-invoice.daysAgo).toString(Qt::ISODate);
        QString itemId;
        // The lookup runs on the short name in kDemoItems only; the last entry with that name
        // wins.
        for (const DemoItem& item : kDemoItems)
            if (qstrcmp(item.name, r.itemName) == 0)
                itemId = DemoShopSeeder::itemId(QString::fromUtf8(item.name), QString::fromUtf8(item.strength),
                                                QString::fromUtf8(item.form), QString::fromUtf8(item.size),
                                                QStringLiteral("pcs"));
        // Only the first line of each return is sent to the procedure, though invoiceText prints
        // all of them.
        const InvoiceLine& line = invoice.lines.first();
        const double due = qMax(0.0, invoice.cost - invoice.adjust - invoice.paid);
        // dqty is negated, so the quantity leaves stock. p_net_pay and p_paid_amount both carry
        // the return's cost.
        backend.callProcedure(QStringLiteral("apply_stock_action2"),
                              { { QStringLiteral("p_owner_uid"), uid },
                                { QStringLiteral("p_comid"), supplierKey(company) },
                                { QStringLiteral("p_company_name"), company },
                                { QStringLiteral("p_items"),
                                  QJsonArray { QJsonObject { { QStringLiteral("item_id"), itemId },
                                                             { QStringLiteral("dqty"), -double(line.qty) },
                                                             { QStringLiteral("dmrp"), r.mrp },
                                                             { QStringLiteral("dbuy1"), line.buy } } } },
                                { QStringLiteral("p_net_pay"), invoice.cost },
                                { QStringLiteral("p_paid_amount"), invoice.cost },
                                { QStringLiteral("p_paid_given"), invoice.paid },
                                { QStringLiteral("p_due"), -due },
                                { QStringLiteral("p_adjust"), invoice.adjust },
                                { QStringLiteral("p_reason"), QStringLiteral("Purchase Return") },
                                { QStringLiteral("p_today"), day },
                                { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":stock") } },
                              uid);
        // Money is booked only for a return with a method and a positive received amount. The
        // second return, with no method, changes nothing here.
        if (r.method && invoice.paid > 0)
            backend.callProcedure(
                QStringLiteral("increment_client_payment_method"),
                { { QStringLiteral("p_method_key"), QString::fromLatin1(r.method) },
                  { QStringLiteral("p_amount"), invoice.paid },
                  { QStringLiteral("p_day"), day },
                  { QStringLiteral("p_month"), day.left(7) },
                  { QStringLiteral("p_year"), day.left(4) },
                  { QStringLiteral("p_idempotency_key"), key + u':' + QString::fromLatin1(r.method) } },
                uid);
        // The same text format as a purchase, titled "Purchase Return", so the invoice list shows
        // it among the purchases.
        backend.insertRow(QStringLiteral("cli_invoice"),
                          { { QStringLiteral("won_uid"), uid },
                            { QStringLiteral("date"), day },
                            { QStringLiteral("inv_id"), QString::fromUtf8(invoice.invoiceId) },
                            { QStringLiteral("cname"), company },
                            { QStringLiteral("item_name"), invoiceText(invoice, QStringLiteral("Purchase Return")) } });
    }
}

/// A few other costs of the last weeks, made as the other cost page makes them: the record, then each method's
/// share booked as money out.
void seedOtherCosts(LocalBackend& backend, const DemoShop& shop)
{
    // cash and bank are the two shares of one cost; the record gets their sum.
    struct Cost
    {
        int daysAgo;
        const char* name;
        const char* mobile;
        const char* reason;
        double cash;
        double bank;
    };
    static const Cost costs[] = {
        { 25, "Dhaka Power", "01700100100", "Electricity bill", 0, 2350 },
        { 18, "Karim Tea Stall", "01800200200", "Tea and snacks for staff", 180, 0 },
        { 10, "Rahman Properties", "01900300300", "Shop rent", 5000, 10000 },
        { 4, "City Cleaners", "01600400400", "Floor cleaning", 450, 0 },
        { 1, "Fast Courier", "01500500500", "Parcel to the branch", 95.5, 0 },
    };
    // Any other_cost row for this uid ends the call before any money is booked.
    if (!backend.rows(QStringLiteral("other_cost"), { { QStringLiteral("uid"), shop.uid } }).isEmpty())
        return;
    const QDate today = QDate::currentDate();
    int n = 0;
    for (const Cost& c : costs) {
        // Keys demo-cost:1 to demo-cost:5, each extended per call with ":record", ":cash" or
        // ":bank".
        const QString key = QStringLiteral("demo-cost:%1").arg(++n);
        const QString day = today.addDays(-c.daysAgo).toString(Qt::ISODate);
        backend.callProcedure(QStringLiteral("add_other_cost_record"),
                              { { QStringLiteral("p_name"), QString::fromUtf8(c.name) },
                                { QStringLiteral("p_mobile"), QString::fromLatin1(c.mobile) },
                                { QStringLiteral("p_amount"), c.cash + c.bank },
                                { QStringLiteral("p_reason"), QString::fromUtf8(c.reason) },
                                { QStringLiteral("p_date"), day },
                                { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":record") } },
                              shop.uid);
        // Each share is booked as money out. Shop rent records 15000 and books −5000 on cash and
        // −10000 on bank; a zero share books nothing.
        const auto book = [&](const QString& method, double amount) {
            if (amount > 0)
                backend.callProcedure(QStringLiteral("increment_client_payment_method"),
                                      { { QStringLiteral("p_method_key"), method },
                                        { QStringLiteral("p_amount"), -amount },
                                        { QStringLiteral("p_day"), day },
                                        { QStringLiteral("p_month"), day.left(7) },
                                        { QStringLiteral("p_year"), day.left(4) },
                                        { QStringLiteral("p_idempotency_key"), key + u':' + method } },
                                      shop.uid);
        };
        book(QStringLiteral("cash"), c.cash);
        book(QStringLiteral("bank"), c.bank);
    }
}

} // namespace

// Must follow seed for the same shop. Each sale line reads its item row with first(), which needs
// the row to exist. The bank method inserted here is what seedCashOutIn, seedPurchaseReturns and
// seedOtherCosts book on.
void DemoShopSeeder::seedPastSales(LocalBackend& backend, const DemoShop& shop)
{
    // A shop that has traded a while also pays through its bank: a second method, so a payment can be split and
    // each method's total seen on its own.
    backend.insertRow(QStringLiteral("client_payment_method"),
                      { { QStringLiteral("uid"), shop.uid },
                        { QStringLiteral("method_key"), QStringLiteral("bank") },
                        { QStringLiteral("method_name"), QStringLiteral("Bank") },
                        { QStringLiteral("amount"), 0 },
                        { QStringLiteral("count"), 0 } });

    // Sale n falls on today − 60 + n × 60 / 36 in integer days. n 0 is 60 days back, n 1 is 59
    // days back (60 / 36 = 1), and n 35 is 2 days back.
    constexpr int kSales = 36;
    constexpr int kDays = 60;
    // Fixed seed: the demo shop looks the same on every computer.
    QRandomGenerator random(33);
    QList<const DemoItem*> stocked;
    // Only items with 100 or more in stock are sold, so sales never reach the items used by
    // write-offs or purchase returns.
    for (const DemoItem& item : kDemoItems) {
        if (item.stock >= 100)
            stocked.append(&item);
    }
    // The due each customer left on their latest sale, keyed by mobile. It is read as prevDue on
    // their next sale and is 0 before the first.
    QHash<QString, double> customerDue;
    const QDate today = QDate::currentDate();
    const QString uid = shop.uid;
    // Every procedure runs as this account.
    const auto call = [&](const char* name, const QJsonObject& args) {
        return backend.callProcedure(QString::fromLatin1(name), args, uid);
    };

    // A few customers brought something back: one unit of the first line of these sales, some days later, and of
    // one sale today, so the return history and the dashboards' return figures have something to show.
    struct DemoReturn
    {
        QString memoId;
        QString user;
        QJsonObject line;
        QDateTime at;
        double subTotal, disc, payable, paid;
        QString sellDate;
    };
    // Filled during the sales loop and sent only after it, each entry carrying the figures of the
    // memo it returns against.
    QList<DemoReturn> returns;

    for (int n = 0; n < kSales; ++n) {
        // Sellers rotate by n % 3: OWNER, USER2, USER3.
        const QString user = shop.userNames.value(n % shop.userNames.size());
        const QDate day = today.addDays(-kDays + (n * kDays) / kSales);
        // Hour 9 to 20 and minute 0 to 59.
        const QDateTime at(day, QTime(9 + random.bounded(12), random.bounded(60)));
        // The counter's reply becomes a five-digit memo number, so counter 7 sold by OWNER gives
        // "OWNER-00007".
        const qint64 number
            = qint64(call("increment_memo_counter", { { QStringLiteral("p_owner_uid"), uid } }).toDouble());
        const QString memoId = user + u'-' + QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
        // Every third sale, starting with n 0, sends its amounts as text.
        const bool asText = n % 3 == 0;

        struct Line
        {
            const DemoItem* item;
            QString itemId;
            QString historyId;
            double qty, bby, bmp, tp;
        };
        QList<Line> lines;
        // One to four lines. A drawn item already on the memo is drawn again, so no item appears
        // twice on a memo.
        const int count = 1 + random.bounded(4);
        while (lines.size() < count) {
            const DemoItem* item = stocked.at(random.bounded(int(stocked.size())));
            bool taken = false;
            for (const Line& l : lines)
                taken = taken || l.item == item;
            if (taken)
                continue;
            // A whole quantity from 1 to 6.
            const double qty = 1 + random.bounded(6);
            const QString id
                = itemId(QString::fromUtf8(item->name), QString::fromUtf8(item->strength),
                         QString::fromUtf8(item->form), QString::fromUtf8(item->size), QStringLiteral("pcs"));
            // A line is worth its quantity at the item's prices as they stand (purchases move the buy price), as
            // the counter sells it.
            const QJsonObject data
                = backend
                      .rows(QStringLiteral("all_client_data"),
                            { { QStringLiteral("owner_uid"), uid }, { QStringLiteral("item_id"), id } })
                      .first()
                      .toObject()
                      .value(QStringLiteral("data"))
                      .toObject();
            // Prices come from the stored row rather than DemoItem. 3 units at dpr 1.2 give bmp
            // 3.6, and tp starts equal to bmp.
            const double bmp = seedRound3(data.value(QStringLiteral("dpr")).toDouble() * qty);
            const double bby = seedRound3(data.value(QStringLiteral("sfx")).toDouble() * qty);
            // History ids number the lines from 1, for example "OWNER-00007-1".
            lines.append({ item, id, QStringLiteral("%1-%2").arg(memoId).arg(lines.size() + 1), qty, bby, bmp, bmp });
        }

        double subTotal = 0;
        double totalBuy = 0;
        double totalMrp = 0;
        for (const Line& l : lines) {
            subTotal += l.tp;
            totalBuy += l.bby;
            totalMrp += l.bmp;
        }
        // Rounded after summing, so the total holds no tail from adding the lines.
        subTotal = seedRound3(subTotal);
        // Some memos, every fifth among them, sell their lines 5% below the MRP: a discount, as the counter gives it.
        const double disc = n % 4 == 1 || n % 5 == 4 ? std::min(std::round(subTotal * 0.05), subTotal) : 0.0;
        // n % 3 == 1 or n % 7 == 0 selects kCustomers[n % 4]. n 0 gets the first customer, n 1 the
        // second, n 4 the first and n 7 the fourth; other sales are walk-ins with an empty mobile.
        const DemoCustomer* customer = n % 3 == 1 || n % 7 == 0 ? &kCustomers[n % 4] : nullptr;
        const QString mobile = customer ? QString::fromLatin1(customer->mobile) : QString();
        const double prevDue = customer ? customerDue.value(mobile) : 0.0;
        // A customer's earlier due is added to this memo's payable.
        const double payable = seedRound3(subTotal - disc + prevDue);
        // Some customers leave part of the bill as a due.
        const double paid = customer && n % 2 == 1 ? std::floor(payable * 0.6) : payable;
        const double due = seedRound3(std::max(0.0, payable - paid));

        const QString dateTime = at.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
        const QString sellDate = day.toString(QStringLiteral("yyyy-MM-dd"));
        QJsonArray historyItems;
        QJsonArray totalItems;
        for (const Line& l : lines) {
            // Stock leaves line by line before the memo is saved, each under the key "<history
            // id>:sell".
            call("process_sell_transaction",
                 { { QStringLiteral("p_item_id"), l.itemId },
                   { QStringLiteral("p_name"), QString::fromUtf8(l.item->name) },
                   { QStringLiteral("p_qty"), l.qty },
                   { QStringLiteral("p_idempotency_key"), l.historyId + QStringLiteral(":sell") } });
            // The memo discount is shared over the lines by their totals.
            const double csp = seedRound3(subTotal > 0 ? l.tp - disc * l.tp / subTotal : l.tp);
            historyItems.append(QJsonObject { { QStringLiteral("item_id"), l.itemId },
                                              { QStringLiteral("history_id"), l.historyId },
                                              { QStringLiteral("sell_date"), sellDate },
                                              { QStringLiteral("name"), QString::fromUtf8(l.item->name) },
                                              { QStringLiteral("company"), QString::fromUtf8(l.item->company) },
                                              { QStringLiteral("date_time"), dateTime },
                                              { QStringLiteral("qty"), sent(l.qty, asText) },
                                              { QStringLiteral("bby"), sent(l.bby, asText) },
                                              { QStringLiteral("bmp"), sent(l.bmp, asText) },
                                              { QStringLiteral("csp"), sent(csp, asText) },
                                              { QStringLiteral("snm"), user } });
            totalItems.append(QJsonObject { { QStringLiteral("item_id"), l.itemId },
                                            { QStringLiteral("name"), QString::fromUtf8(l.item->name) },
                                            { QStringLiteral("company_name"), QString::fromUtf8(l.item->company) },
                                            { QStringLiteral("qty"), l.qty },
                                            { QStringLiteral("bby"), l.bby },
                                            { QStringLiteral("bmp"), l.bmp },
                                            { QStringLiteral("csp"), csp } });
        }
        const QString key = QStringLiteral("demo-sale:") + memoId;
        // The memo and its history lines are saved under one key, with the amounts as text or
        // numbers according to asText.
        call("save_sell_history_and_memo",
             { { QStringLiteral("p_items"), historyItems },
               { QStringLiteral("p_memo_id"), memoId },
               { QStringLiteral("p_adj_date"), QString() },
               { QStringLiteral("p_sub_total"), sent(subTotal, asText) },
               { QStringLiteral("p_disc"), sent(disc, asText) },
               { QStringLiteral("p_prev_due"), sent(prevDue, asText) },
               { QStringLiteral("p_payable"), sent(payable, asText) },
               { QStringLiteral("p_paid"), sent(paid, asText) },
               { QStringLiteral("p_due"), sent(due, asText) },
               { QStringLiteral("p_mobile"), mobile },
               { QStringLiteral("p_name"), customer ? QString::fromUtf8(customer->name) : QString() },
               { QStringLiteral("p_date_time"), dateTime },
               { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":memo") } });
        // Only the paid part reaches the cash method; a customer's unpaid due is booked nowhere
        // here.
        if (paid > 0) {
            call("increment_client_payment_method",
                 { { QStringLiteral("p_method_key"), QStringLiteral("cash") },
                   { QStringLiteral("p_amount"), paid },
                   { QStringLiteral("p_day"), sellDate },
                   { QStringLiteral("p_month"), day.toString(QStringLiteral("yyyy-MM")) },
                   { QStringLiteral("p_year"), day.toString(QStringLiteral("yyyy")) },
                   { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":cash") } });
        }
        // Totals per item and for the day: buy and MRP at full price, and csp after the memo
        // discount.
        call("apply_company_itemdaymonthlfst_amount_updates",
             { { QStringLiteral("p_items"), totalItems },
               { QStringLiteral("p_byp"), seedRound3(totalBuy) },
               { QStringLiteral("p_mrp"), seedRound3(totalMrp) },
               { QStringLiteral("p_csp"), seedRound3(subTotal - disc) },
               { QStringLiteral("p_today"), sellDate },
               { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":totals") } });
        // A record is written when the customer owed something before or owes now. A sale paid in
        // full with no earlier due writes none.
        if (customer && (prevDue > 0 || due > 0)) {
            call("save_customer_due_record",
                 { { QStringLiteral("p_mobile"), mobile },
                   { QStringLiteral("p_customer_name"), QString::fromUtf8(customer->name) },
                   { QStringLiteral("p_previous_due"), prevDue },
                   { QStringLiteral("p_current_due"), due },
                   { QStringLiteral("p_record_text"),
                     QStringLiteral("Memo %1: payable %2, paid %3, due %4")
                         .arg(memoId, QString::number(payable), QString::number(paid), QString::number(due)) },
                   { QStringLiteral("p_perform_by"), user },
                   { QStringLiteral("p_record_date_time"), at.toString(QStringLiteral("yyyy-MM-dd / hh:mm AP")) },
                   { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":due") } });
        }
        // Stored even when the due is 0, so a later sale to the same customer starts from a
        // cleared balance.
        if (customer)
            customerDue.insert(mobile, due);
        // Picks the sales n 2, 11, 20, 29 and 33, all without a customer, so each was paid in
        // full. Every other sale with n % 9 == 2 has a customer attached.
        if (!customer && (n % 9 == 2 || n == kSales - 3)) {
            const Line& l = lines.first();
            // The last return is stamped with the seeding moment. The others fall three days after
            // the sale at 12:30, capped to today.
            const QDateTime back = n == kSales - 3 ? QDateTime(today, QTime::currentTime())
                                                   : QDateTime(std::min(day.addDays(3), today), QTime(12, 30));
            // Same share-out as the line's csp above, so the refund matches what the memo charged.
            const double csp = seedRound3(subTotal > 0 ? l.tp - disc * l.tp / subTotal : l.tp);
            // Values are per unit because one unit goes back. For tp 50, csp 47.5 and qty 2, fcsp
            // is 23.75 and ndisc is 1.25.
            returns.append({ memoId, user,
                             QJsonObject { { QStringLiteral("final_item_id"), l.itemId },
                                           { QStringLiteral("final_history_id"), l.historyId },
                                           { QStringLiteral("name"), QString::fromUtf8(l.item->name) },
                                           { QStringLiteral("item_date"), sellDate },
                                           { QStringLiteral("company"), QString::fromUtf8(l.item->company) },
                                           { QStringLiteral("nqty"), 1 },
                                           { QStringLiteral("nbby"), seedRound3(l.bby / l.qty) },
                                           { QStringLiteral("nbmp"), seedRound3(l.bmp / l.qty) },
                                           { QStringLiteral("fcsp"), seedRound3(csp / l.qty) },
                                           { QStringLiteral("ndisc"), seedRound3((l.tp - csp) / l.qty) } },
                             back, subTotal, disc, payable, paid, sellDate });
        }
    }
    // Each return refunds the unit's discounted price, fcsp, which goes in as rf, rd and the final
    // return price.
    for (const DemoReturn& r : returns) {
        const double refund = r.line.value(QStringLiteral("fcsp")).toDouble();
        const QString key = QStringLiteral("demo-return:") + r.memoId;
        const QString day = r.at.date().toString(QStringLiteral("yyyy-MM-dd"));
        // The memo-level figures are those of the whole sale. udue, due, due_collect and new_due
        // are 0 because every chosen sale was paid in full with no customer.
        call("process_return_transaction_from_memo",
             { { QStringLiteral("p_memo_id"), r.memoId },
               { QStringLiteral("p_items"), QJsonArray { r.line } },
               { QStringLiteral("p_tnbby"), r.line.value(QStringLiteral("nbby")) },
               { QStringLiteral("p_tnbmp"), r.line.value(QStringLiteral("nbmp")) },
               { QStringLiteral("p_rf"), refund },
               { QStringLiteral("p_rd"), refund },
               { QStringLiteral("p_uprice"), r.subTotal },
               { QStringLiteral("p_udisc"), r.disc },
               { QStringLiteral("p_upay"), r.payable },
               { QStringLiteral("p_upaid"), r.paid },
               { QStringLiteral("p_udue"), 0 },
               { QStringLiteral("p_final_return_price"), refund },
               { QStringLiteral("p_ndisc"), r.line.value(QStringLiteral("ndisc")) },
               { QStringLiteral("p_due"), 0 },
               { QStringLiteral("p_due_collect"), 0 },
               { QStringLiteral("p_new_due"), 0 },
               { QStringLiteral("p_username"), r.user },
               { QStringLiteral("p_memo_date"), r.sellDate },
               { QStringLiteral("p_mobile"), QString() },
               { QStringLiteral("p_name"), QString() },
               { QStringLiteral("p_date_time"), r.at.toString(Qt::ISODate) },
               { QStringLiteral("p_idempotency_key"), key } });
        // The refund leaves the cash drawer, as the return screen books it.
        call("increment_client_payment_method",
             { { QStringLiteral("p_method_key"), QStringLiteral("cash") },
               { QStringLiteral("p_amount"), -refund },
               { QStringLiteral("p_day"), day },
               { QStringLiteral("p_month"), day.left(7) },
               { QStringLiteral("p_year"), day.left(4) },
               { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":cash") } });
    }
    // Bank money in this order: +15000 from the opening booking, +204 from the first purchase
    // return, then −2350 and −10000 from other costs, which leaves 2854.
    seedCashOutIn(backend, shop);
    seedPurchaseReturns(backend, shop);
    seedOtherCosts(backend, shop);
}

} // namespace localbackend
