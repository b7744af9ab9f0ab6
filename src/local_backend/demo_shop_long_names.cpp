/*
 * Seeds a demo shop with names exactly 300 characters long for an item, a supplier, a staff user,
 * the shop, a payment method and an employee, each once with blanks and once run together as one
 * word. It then trades in them so the pages that list sales, returns, refunds and write-offs show
 * the long names. seedLongNames inserts its rows directly and renames the shop and its branch.
 * Only after that does it hand the two items to seedLongNameTrade. The trade goes through
 * backend.callProcedure with the same procedures the pages call, so totals and stock follow as
 * they would from the pages. Each of those calls carries an idempotency key built from its memo id
 * or return.
 */
#include "local_backend/demo_shop_seeder.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <cmath>

namespace localbackend {

namespace {

// Serves both as the goal of the filling loop and as the cut point in longDemoName.
constexpr int kDemoLongNameLength = 300;

/// `phrase` said over and over until the text is exactly 300 characters: with blanks between the words, or run
/// together as one word ("ParacetamolExtended...") when `blanks` is false. It never ends on a blank.
QString longDemoName(const QString& phrase, bool blanks)
{
    // One round of the phrase. With blanks, it carries a trailing blank so rounds stay apart.
    // Without blanks, each word's first letter is upper-cased and the words are joined, so "Night
    // Shift" gives "NightShift".
    QString unit;
    if (blanks) {
        unit = phrase + QLatin1Char(' ');
    } else {
        for (const QString& word : phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            unit += word.left(1).toUpper() + word.mid(1);
    }
    QString out;
    // Whole rounds are added until the length reaches 300, then the overshoot is cut. A
    // 38-character round runs eight times to 304 and loses 4, so the cut can fall inside a word.
    while (out.size() < kDemoLongNameLength)
        out += unit;
    out.truncate(kDemoLongNameLength);
    // A cut right after a word leaves a trailing blank. That last character becomes 'x', so the
    // length stays 300.
    if (out.endsWith(QLatin1Char(' ')))
        out[out.size() - 1] = QLatin1Char('x');
    return out;
}

/// Lower-case letters and digits only: the supplier key both the add-item form and the purchase pages make of
/// these names (they hold letters and blanks alone).
QString longDemoSupplierKey(const QString& name)
{
    QString key;
    // Everything else is dropped, whether blanks, punctuation or letters outside a to z. For
    // example, "Night Shift 2" gives "nightshift2".
    for (const QChar c : name.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            key += c;
    return key;
}

/// The item's own figures (its `data`), as the sale and return pages read them.
QJsonObject itemData(LocalBackend& backend, const QString& uid, const QString& itemId)
{
    // Takes the first row found, so the item must exist for this account. The callers only ask for
    // items that seedLongNames has inserted.
    return backend
        .rows(QStringLiteral("all_client_data"),
              { { QStringLiteral("owner_uid"), uid }, { QStringLiteral("item_id"), itemId } })
        .first()
        .toObject()
        .value(QStringLiteral("data"))
        .toObject();
}

double roundToMill(double v)
{
    // Rounds to thousandths, so 1.23456 becomes 1.235. Line prices, sums and refunds pass through
    // it before reaching the procedures.
    return std::round(v * 1000.0) / 1000.0;
}

/// A long-named item as the counter and the write-off pages hold it.
struct LongItem
{
    // The item_id the row was inserted under, used to read its figures and to name it in every
    // procedure call.
    QString id;
    QString name; // the name line a memo and a write-off carry
    // The supplier's long name, sent as company on history, totals, return and write-off rows.
    QString company;
};

/// One sale at the counter, made through the procedures the counter calls, in its order: the stock step per line,
/// the memo with its sale history rows, each payment method's share of what was paid, then the per-item and
/// period totals. Answers the memo's id.
QString seedLongNameSale(LocalBackend& backend, const QString& uid, const QString& user, const QDateTime& at,
                         const QList<std::pair<LongItem, double>>& lines, const QList<std::pair<QString, double>>& paid)
{
    // Every procedure runs as the shop account `uid`, whichever staff user's name the memo
    // carries.
    const auto call = [&](const char* name, const QJsonObject& args) {
        return backend.callProcedure(QString::fromLatin1(name), args, uid);
    };
    // Each sale takes the next number from the account's memo counter. The number is padded to
    // five digits after the user's name, so 42 gives "user-00042".
    const qint64 number = qint64(call("increment_memo_counter", { { QStringLiteral("p_owner_uid"), uid } }).toDouble());
    const QString memoId = user + u'-' + QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
    // `sellDate` keys the day totals, and its first 7 and 4 characters key the month and year
    // totals. `dateTime`, in 12-hour form, is what the memo shows.
    const QString sellDate = at.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString dateTime = at.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
    QJsonArray historyItems;
    QJsonArray totalItems;
    double subTotal = 0;
    double totalBuy = 0;
    // Prices are read from the item as it stands: MRP from dpr and buy price from sfx. A line of 2
    // at 45 and 38 makes tp 90 and bby 76.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const auto& [item, qty] = lines.at(n);
        const QJsonObject data = itemData(backend, uid, item.id);
        const double mrp = data.value(QStringLiteral("dpr")).toDouble();
        const double buy = data.value(QStringLiteral("sfx")).toDouble();
        const double tp = roundToMill(mrp * qty);
        const double bby = roundToMill(buy * qty);
        subTotal += tp;
        totalBuy += bby;
        // History ids number the lines from 1 after the memo id, as in "user-00042-1". The return
        // in seedLongNameTrade names the earlier sale's first line in this form.
        const QString historyId = QStringLiteral("%1-%2").arg(memoId).arg(n + 1);
        // The stock step for each line runs before the memo is saved, each with its own key taken
        // from the line's history id.
        call("process_sell_transaction",
             { { QStringLiteral("p_item_id"), item.id },
               { QStringLiteral("p_name"), item.name },
               { QStringLiteral("p_qty"), qty },
               { QStringLiteral("p_idempotency_key"), historyId + QStringLiteral(":sell") } });
        historyItems.append(QJsonObject { { QStringLiteral("item_id"), item.id },
                                          { QStringLiteral("history_id"), historyId },
                                          { QStringLiteral("sell_date"), sellDate },
                                          { QStringLiteral("name"), item.name },
                                          { QStringLiteral("company"), item.company },
                                          { QStringLiteral("date_time"), dateTime },
                                          { QStringLiteral("qty"), qty },
                                          { QStringLiteral("bby"), bby },
                                          { QStringLiteral("bmp"), tp },
                                          { QStringLiteral("csp"), tp },
                                          { QStringLiteral("snm"), user } });
        totalItems.append(QJsonObject { { QStringLiteral("item_id"), item.id },
                                        { QStringLiteral("name"), item.name },
                                        { QStringLiteral("company_name"), item.company },
                                        { QStringLiteral("sell_date"), sellDate },
                                        { QStringLiteral("qty"), qty },
                                        { QStringLiteral("bby"), bby },
                                        { QStringLiteral("bmp"), tp },
                                        { QStringLiteral("csp"), tp },
                                        { QStringLiteral("tp"), tp },
                                        { QStringLiteral("sfx"), buy } });
    }
    // The memo books a walk-in sale paid in full: no customer mobile or name, no discount and no
    // previous due, with paid equal to payable.
    subTotal = roundToMill(subTotal);
    const QString key = QStringLiteral("demo-long-sale:") + memoId;
    call("save_sell_history_and_memo",
         { { QStringLiteral("p_items"), historyItems },
           { QStringLiteral("p_memo_id"), memoId },
           { QStringLiteral("p_adj_date"), QString() },
           { QStringLiteral("p_sub_total"), subTotal },
           { QStringLiteral("p_disc"), 0 },
           { QStringLiteral("p_prev_due"), 0 },
           { QStringLiteral("p_payable"), subTotal },
           { QStringLiteral("p_paid"), subTotal },
           { QStringLiteral("p_due"), 0 },
           { QStringLiteral("p_mobile"), QString() },
           { QStringLiteral("p_name"), QString() },
           { QStringLiteral("p_date_time"), dateTime },
           { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":memo") } });
    // The shares add up to what was paid; the last method takes what the others leave.
    double left = subTotal;
    // Example: a subtotal of 90 with 50 asked of long_name_1 and 0 of long_name_2 books 50, and
    // the last method takes the remaining 40. A lone cash entry is also the last one, so it takes
    // the whole subtotal whatever amount it names.
    for (qsizetype n = 0; n < paid.size(); ++n) {
        const double amount = n + 1 == paid.size() ? roundToMill(left) : std::min(paid.at(n).second, left);
        left -= amount;
        // A share of 0 or less is not booked at all. This happens to a method asked for 0 that is
        // not last, or one reached after the subtotal is used up.
        if (amount <= 0)
            continue;
        call("increment_client_payment_method",
             { { QStringLiteral("p_method_key"), paid.at(n).first },
               { QStringLiteral("p_amount"), amount },
               { QStringLiteral("p_day"), sellDate },
               { QStringLiteral("p_month"), sellDate.left(7) },
               { QStringLiteral("p_year"), sellDate.left(4) },
               { QStringLiteral("p_idempotency_key"), key + u':' + paid.at(n).first } });
    }
    // The per-item and period totals come last, with the buy and MRP sums of all lines. The
    // customer price equals MRP because nothing is discounted.
    call("apply_company_itemdaymonthlfst_amount_updates",
         { { QStringLiteral("p_items"), totalItems },
           { QStringLiteral("p_byp"), roundToMill(totalBuy) },
           { QStringLiteral("p_mrp"), subTotal },
           { QStringLiteral("p_csp"), subTotal },
           { QStringLiteral("p_today"), sellDate },
           { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":totals") } });
    return memoId;
}

/// The long-named items sold, one of them brought back, and both written off, so every page that lists what was
/// sold, returned, refunded or written off shows them: a sale two days ago paid in cash, two sales today (one paid
/// by a split onto both long-named methods, one in cash), a return today of one unit of the earlier sale refunded
/// onto the long-named method in words, a damaged unit of one item and an expired unit of the other.
void seedLongNameTrade(LocalBackend& backend, const DemoShop& shop, const QList<LongItem>& items)
{
    const QString uid = shop.uid;
    const QString user = shop.userNames.value(0);
    // Items arrive in the order seedLongNames appends them: index 0 with blanks, index 1 run
    // together. The list must therefore hold at least two.
    const LongItem& spaced = items.at(0);
    const LongItem& unbroken = items.at(1);
    const QDateTime now = QDateTime::currentDateTime();
    // Dated two days back at 11:20, so this sale lands in another day's totals than the two sales
    // made today.
    const QDateTime earlier(now.date().addDays(-2), QTime(11, 20));
    const QString earlierMemo
        = seedLongNameSale(backend, uid, user, earlier, { { spaced, 2 } }, { { QStringLiteral("cash"), 0 } });
    // With both items at 45 the subtotal is 90, so long_name_1 takes 50 and long_name_2 the
    // remaining 40.
    seedLongNameSale(backend, uid, user, now, { { spaced, 1 }, { unbroken, 1 } },
                     { { QStringLiteral("long_name_1"), 50 }, { QStringLiteral("long_name_2"), 0 } });
    seedLongNameSale(backend, uid, user, now, { { unbroken, 1 } }, { { QStringLiteral("cash"), 0 } });

    // One unit of the earlier sale comes back, as the return page books it: the return, then the refund leaving
    // through the method it was put on.
    const QJsonObject data = itemData(backend, uid, spaced.id);
    // The returned unit is priced from the spaced item's current figures, one unit at MRP and buy
    // price.
    const double mrp = data.value(QStringLiteral("dpr")).toDouble();
    const double buy = data.value(QStringLiteral("sfx")).toDouble();
    const QString earlierDay = earlier.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    // final_history_id names the earlier memo's only line, in the form seedLongNameSale gave it.
    const QJsonObject line { { QStringLiteral("final_item_id"), spaced.id },
                             { QStringLiteral("final_history_id"), earlierMemo + QStringLiteral("-1") },
                             { QStringLiteral("name"), spaced.name },
                             { QStringLiteral("item_date"), earlierDay },
                             { QStringLiteral("company"), spaced.company },
                             { QStringLiteral("nqty"), 1 },
                             { QStringLiteral("nbby"), buy },
                             { QStringLiteral("nbmp"), mrp },
                             { QStringLiteral("fcsp"), mrp },
                             { QStringLiteral("ndisc"), 0 } };
    const QString key = QStringLiteral("demo-long-return:") + earlierMemo;
    // The earlier memo sold two units at MRP, so its price, payable and paid are twice `mrp`: 90
    // at an MRP of 45. The refund and return figures are one unit's worth.
    const double sold = roundToMill(2 * mrp);
    backend.callProcedure(QStringLiteral("process_return_transaction_from_memo"),
                          { { QStringLiteral("p_memo_id"), earlierMemo },
                            { QStringLiteral("p_items"), QJsonArray { line } },
                            { QStringLiteral("p_tnbby"), buy },
                            { QStringLiteral("p_tnbmp"), mrp },
                            { QStringLiteral("p_rf"), mrp },
                            { QStringLiteral("p_rd"), mrp },
                            { QStringLiteral("p_uprice"), sold },
                            { QStringLiteral("p_udisc"), 0 },
                            { QStringLiteral("p_upay"), sold },
                            { QStringLiteral("p_upaid"), sold },
                            { QStringLiteral("p_udue"), 0 },
                            { QStringLiteral("p_final_return_price"), mrp },
                            { QStringLiteral("p_ndisc"), 0 },
                            { QStringLiteral("p_due"), 0 },
                            { QStringLiteral("p_due_collect"), 0 },
                            { QStringLiteral("p_new_due"), 0 },
                            { QStringLiteral("p_username"), user },
                            { QStringLiteral("p_memo_date"), earlierDay },
                            { QStringLiteral("p_mobile"), QString() },
                            { QStringLiteral("p_name"), QString() },
                            { QStringLiteral("p_date_time"), now.toString(Qt::ISODate) },
                            { QStringLiteral("p_idempotency_key"), key } },
                          uid);
    // The refund leaves long_name_1 as a negative amount on today's day, month and year. Its key
    // is the return's key with the method appended.
    backend.callProcedure(QStringLiteral("increment_client_payment_method"),
                          { { QStringLiteral("p_method_key"), QStringLiteral("long_name_1") },
                            { QStringLiteral("p_amount"), -mrp },
                            { QStringLiteral("p_day"), today },
                            { QStringLiteral("p_month"), today.left(7) },
                            { QStringLiteral("p_year"), today.left(4) },
                            { QStringLiteral("p_idempotency_key"), key + QStringLiteral(":long_name_1") } },
                          uid);

    // A damaged unit of one and an expired unit of the other, as the write-off pages save them.
    const qint64 ms = now.toMSecsSinceEpoch();
    // Adding `n` to the current milliseconds gives the two write-offs distinct history ids even
    // when made in the same instant. Both use the spaced item's buy price and MRP, which
    // seedLongNames sets alike for both items.
    const auto writeOff = [&](const char* kind, const LongItem& item, int n) {
        backend.callProcedure(QStringLiteral("add_item_expire_damage_stock"),
                              { { QStringLiteral("p_uid"), uid },
                                { QStringLiteral("p_item_type"), QString::fromLatin1(kind) },
                                { QStringLiteral("p_hist_id"), QStringLiteral("owner%1").arg(ms + n) },
                                { QStringLiteral("p_item_id"), item.id },
                                { QStringLiteral("p_qty"), 1 },
                                { QStringLiteral("p_byp"), buy },
                                { QStringLiteral("p_mrp"), mrp },
                                { QStringLiteral("p_item_name"), item.name },
                                { QStringLiteral("p_company"), item.company },
                                { QStringLiteral("p_user_name"), user },
                                { QStringLiteral("p_created_at"), today + QStringLiteral("T00:00:00+00:00") } },
                              uid);
    };
    writeOff("damage", spaced, 1);
    writeOff("expire", unbroken, 2);
}

} // namespace

QStringList DemoShopSeeder::longNames(bool blanks)
{
    // seedLongNames reads this list by position: 0 item, 1 supplier, 2 staff user, 3 shop, 4
    // payment method, 5 employee. Reordering it changes what each name lands on.
    return {
        // item
        longDemoName(QStringLiteral("Paracetamol Extended Release Paediatric Oral Suspension with Honey and Lemon"),
                     blanks),
        // supplier
        longDemoName(QStringLiteral("Greater Dhaka Pharmaceutical Wholesale and Distribution Cooperative Society"),
                     blanks),
        // staff user
        longDemoName(QStringLiteral("Night Shift Counter Assistant Trainee"), blanks),
        // shop
        longDemoName(QStringLiteral("Corvanta Demo Pharmacy and Diagnostic Centre Dhanmondi Branch"), blanks),
        // payment method
        longDemoName(QStringLiteral("Mobile Banking Wallet Merchant Account Settlement"), blanks),
        // employee
        longDemoName(QStringLiteral("Mohammad Abdul Karim Chowdhury Talukder"), blanks),
    };
}

void DemoShopSeeder::seedLongNames(LocalBackend& backend, const DemoShop& shop)
{
    const QString uid = shop.uid;
    const QStringList spaced = longNames(true);
    const QStringList unbroken = longNames(false);
    const QString itemIdSpaced = itemId(spaced.at(0), QString(), QString(), QString(), QStringLiteral("pcs"));
    // Seeds at most once per account. If a row already exists under the item id built from the
    // spaced item name, nothing is inserted or traded again.
    if (!backend
             .rows(QStringLiteral("all_client_data"),
                   { { QStringLiteral("owner_uid"), uid }, { QStringLiteral("item_id"), itemIdSpaced } })
             .isEmpty())
        return;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    QList<LongItem> items;

    // Round 0 seeds the spaced names and round 1 the run-together ones. This gives two each of
    // suppliers, items, staff users, payment methods and employees.
    for (int n = 0; n < 2; ++n) {
        const QStringList& names = n == 0 ? spaced : unbroken;
        const QString supplier = names.at(1);
        backend.insertRow(QStringLiteral("cli_company"),
                          { { QStringLiteral("won_uid"), uid },
                            { QStringLiteral("comid"), longDemoSupplierKey(supplier) },
                            { QStringLiteral("cname"), supplier },
                            { QStringLiteral("percents"), 10 },
                            { QStringLiteral("updated_at"), now } });

        // Low on stock and expiring today: the item is on the low-stock and short-expiry lists, the write-off
        // pages and the first page of Print Barcode. The spaced one has a tab pasted in, and no barcode yet.
        QString name = names.at(0);
        // Index 11 is the blank after "Paracetamol" (11 letters). The tab takes that blank's
        // place, so the name keeps its 300 characters.
        if (n == 0)
            name.replace(11, 1, QLatin1Char('\t'));
        // The id is built from the name with the tab. The memo name line built below goes through
        // simplified, which turns the tab into a blank, so memos carry a name that differs from
        // the stored one.
        const QString id = itemId(name, QString(), QString(), QString(), QStringLiteral("pcs"));
        const QJsonObject data {
            { QStringLiteral("isr"), id },
            { QStringLiteral("ans"), name },
            { QStringLiteral("str"), QStringLiteral("500 mg") },
            { QStringLiteral("bfs"), QStringLiteral("Suspension") },
            { QStringLiteral("siz"), QStringLiteral("100 ml") },
            { QStringLiteral("unt"), QStringLiteral("pcs") },
            { QStringLiteral("bbg"), supplier },
            { QStringLiteral("bgn"), QStringLiteral("Paracetamol") },
            { QStringLiteral("dpr"), 45 },
            { QStringLiteral("sfx"), 38 },
            { QStringLiteral("cdt"), today },
            { QStringLiteral("hal"), 20 },
            { QStringLiteral("min_sell"), 1 },
            { QStringLiteral("locat"), QStringLiteral("D2") },
            { QStringLiteral("cat"), QStringLiteral("Medicine") },
            { QStringLiteral("barcode"), n == 0 ? QString() : QStringLiteral("8941100500101") },
        };
        // Five units in stock, which the sales, the return and the write-offs in seedLongNameTrade
        // draw on.
        backend.insertRow(QStringLiteral("all_client_data"),
                          { { QStringLiteral("owner_uid"), uid },
                            { QStringLiteral("item_id"), id },
                            { QStringLiteral("htl"), 5 },
                            { QStringLiteral("jfx"), QString() },
                            { QStringLiteral("data"), data } });
        // The name line the counter puts on a memo and the write-off pages record.
        items.append(
            { id,
              QStringList { name, data.value(QStringLiteral("str")).toString(),
                            data.value(QStringLiteral("bfs")).toString(), data.value(QStringLiteral("siz")).toString() }
                      .join(u' ')
                      .simplified()
                  + QStringLiteral(" (pcs)"),
              supplier });

        // The long name is kept as username and its lower-cased form as name. The user key comes
        // from a random UUID written as 32 hex digits.
        backend.insertRow(QStringLiteral("control_logusers"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("username"), names.at(2) },
                            { QStringLiteral("name"), names.at(2).toLower() },
                            { QStringLiteral("role"), QStringLiteral("salesman") },
                            { QStringLiteral("active"), true },
                            { QStringLiteral("user_key"), QUuid::createUuid().toString(QUuid::Id128) } });

        // long_name_1 and long_name_2 are the keys the split sale and the refund book to. Each
        // starts at amount and count 0.
        backend.insertRow(QStringLiteral("client_payment_method"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("method_key"), QStringLiteral("long_name_%1").arg(n + 1) },
                            { QStringLiteral("method_name"), names.at(4) },
                            { QStringLiteral("amount"), 0 },
                            { QStringLiteral("count"), 0 } });

        // The two employee ids differ only in their last digit, 1 or 2 by round.
        backend.insertRow(QStringLiteral("employee"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("emp_id"), QStringLiteral("0171100019%1").arg(n + 1) },
                            { QStringLiteral("emp_name"), names.at(5) },
                            { QStringLiteral("mslp"), QStringLiteral("10000.0") },
                            { QStringLiteral("mbnp"), QStringLiteral("0.0") },
                            { QStringLiteral("mdbc"), QStringLiteral("0.0") },
                            { QStringLiteral("slp"), 0 },
                            { QStringLiteral("bnp"), 0 },
                            { QStringLiteral("dbc"), 0 },
                            { QStringLiteral("details"), QJsonObject { { QStringLiteral("note"), names.at(5) } } } });
    }

    // The shop itself (the account list's signed-in entry) and its branch.
    const auto rename = [&backend](const QString& account, const QString& name) {
        // Reads the account's control_client row and writes back its whole pplan object with
        // extra4 set, keeping the other plan fields. An account without a row is left alone.
        const QJsonObject match { { QStringLiteral("uid"), account } };
        const QJsonArray rows = backend.rows(QStringLiteral("control_client"), match);
        if (rows.isEmpty())
            return;
        QJsonObject plan = rows.first().toObject().value(QStringLiteral("pplan")).toObject();
        plan.insert(QStringLiteral("extra4"), name);
        backend.updateRows(QStringLiteral("control_client"), match, { { QStringLiteral("pplan"), plan } });
    };
    rename(uid, spaced.at(3));
    // The branch account is found by the shop's email with "branch." in front. It gets the
    // run-together shop name, while the shop gets the spaced one.
    rename(backend.userIdByEmail(QStringLiteral("branch.") + shop.email), unbroken.at(3));

    // Trading comes last because it reads the inserted items' figures and books to the payment
    // methods inserted above.
    seedLongNameTrade(backend, shop, items);
}

} // namespace localbackend
