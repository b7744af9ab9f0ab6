/*
 * Tests the value-level rules behind adding an item: item ids and supplier keys, lenient readers
 * for amounts held in variants, stock items moving between JSON rows and keyed maps, details
 * serialisation, request sequencing, expiry checks, the alert and price arithmetic, form
 * validation and the parameters built from the form, duplicate detection, suggestion lists, and
 * the expiry text formatter. Every case calls the code directly with fixed inputs, with no widgets
 * or network, so the file runs under a GUI-less main. Data-driven cases pair a `_data` slot that
 * builds named rows with a same-named slot that fetches those columns and compares one call's
 * result.
 */
#include "items/add_item_rules.h"
#include "items/add_item_suggestions.h"
#include "items/expire_date_input.h"
#include "items/item_details.h"
#include "items/item_id.h"
#include "shared/amounts.h"
#include "shared/expiry_rule.h"
#include "shared/item_record.h"
#include "utils/latest_request.h"

#include <QJsonArray>
#include <QtTest>

class TstItemRules : public QObject
{
    Q_OBJECT
private slots:
    // The five fields are name, strength, form, size and unit. Judging by the rows, they are
    // lower-cased and joined with blanks and punctuation such as slash, dash, brackets, percent
    // and comma dropped, while letters, digits and dots stay. So "Napa 500" with unit Pcs and
    // "napa" plus "500" with unit pcs meet on one id, "2.5 mg/5ml" becomes 2.5mg5ml, non-Latin
    // letters and digits survive, and all-punctuation input yields an empty id.
    void itemId_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("id");
        QTest::newRow("name with strength")
            << QStringList { "Napa 500", "", "Tablet", "", "Pcs" } << "napa500tabletpcs";
        QTest::newRow("same item spelled apart")
            << QStringList { "napa", "500", "tablet", "", "pcs" } << "napa500tabletpcs";
        QTest::newRow("strength with slash") << QStringList { "Syrup", "2.5 mg/5ml", "", "", "" } << "syrup2.5mg5ml";
        QTest::newRow("bengali kept") << QStringList { QString::fromUtf8("নাপা ৫০০"), "", "", "", "pcs" }
                                      << QString::fromUtf8("নাপা৫০০pcs");
        QTest::newRow("punctuation only") << QStringList { " - ", "(/)", "%", ", ", "  " } << "";
    }
    void itemId()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, id);
        QCOMPARE(ItemId::build(fields[0], fields[1], fields[2], fields[3], fields[4]), id);
    }

    // Unlike the item id, the supplier key only lower-cases and drops blanks (a run of three
    // spaces vanishes entirely). Brackets, plus and ampersand are kept.
    void supplierKey_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("key");
        QTest::newRow("runs of blanks") << "Drug   International"
                                        << "druginternational";
        QTest::newRow("punctuation kept") << "Eskayef (SK+F)"
                                          << "eskayef(sk+f)";
        QTest::newRow("upper case") << "ACI"
                                    << "aci";
        QTest::newRow("ampersand") << "P&G"
                                   << "p&g";
    }
    void supplierKey()
    {
        QFETCH(QString, company);
        QFETCH(QString, key);
        QCOMPARE(ItemId::supplierKey(company), key);
    }

    void readers()
    {
        QCOMPARE(Amounts::toInt(QVariant(QStringLiteral("7"))), 7);
        QCOMPARE(Amounts::toInt(QVariant(7.9)), 7);
        QCOMPARE(Amounts::toInt(QVariant(-7.9)), -7);
        QCOMPARE(Amounts::toInt(QVariant(QStringLiteral("7.9"))), 0);
        QCOMPARE(Amounts::toInt(QVariant()), 0);
        QCOMPARE(Amounts::toDouble(QVariant(QStringLiteral(" 12.5 "))), 12.5);
        QCOMPARE(Amounts::toDouble(QVariant(QStringLiteral("abc"))), 0.0);
        QCOMPARE(Amounts::toDouble(QVariant(qint64(3))), 3.0);
        QCOMPARE(Amounts::cardPrice(QVariant(12)), QStringLiteral("12"));
        QCOMPARE(Amounts::cardPrice(QVariant(12.5)), QStringLiteral("12.50"));
        QCOMPARE(Amounts::cardPrice(QVariant(QStringLiteral("12.5"))), QStringLiteral("12.50"));
        QCOMPARE(Amounts::shortEcho(88), QStringLiteral("88"));
        // The argument is written as the buy-from-use formula for MRP 7 and use 10. That way
        // shortEcho is checked on the value this arithmetic really produces, showing 6.3. It keeps
        // at most two decimals and drops trailing zeros, so 6.139 shows as 6.14.
        QCOMPARE(Amounts::shortEcho(7 - 10 * 7 / 100.0), QStringLiteral("6.3"));
        QCOMPARE(Amounts::shortEcho(6.139), QStringLiteral("6.14"));
        QCOMPARE(Amounts::shortEcho(231.25), QStringLiteral("231.25"));
    }

    // Decimal reading takes text and numbers alike. Whole reading cuts a number (12.5 to 12) but
    // reads text with a fraction as 0 while still present. Unparseable text is present as 0,
    // whereas missing, null and blank text are all absent.
    void stockItemNumbers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("read");
        QTest::newRow("number, decimal") << QVariant(12.5) << false << true << 12.5;
        QTest::newRow("number, whole: cut") << QVariant(12.5) << true << true << 12.0;
        QTest::newRow("text, decimal") << QVariant("12.5") << false << true << 12.5;
        QTest::newRow("text with a fraction, whole: 0") << QVariant("12.5") << true << true << 0.0;
        QTest::newRow("whole text") << QVariant(" 7 ") << true << true << 7.0;
        QTest::newRow("not a number") << QVariant("abc") << false << true << 0.0;
        QTest::newRow("missing") << QVariant() << false << false << 0.0;
        QTest::newRow("null") << QVariant::fromValue(nullptr) << true << false << 0.0;
        QTest::newRow("empty text") << QVariant("  ") << false << false << 0.0;
    }

    void stockItemNumbers()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, whole);
        QFETCH(bool, present);
        QFETCH(double, read);
        QVariantMap record;
        // An invalid variant means the keys are left out entirely, so the record is empty rather
        // than holding invalid values.
        if (value.isValid()) {
            record.insert("htl", value);
            record.insert("hal", value);
            record.insert("dpr", value);
        }
        // The same record is read under both readings across the rows. Only the stock and alert
        // level follow `whole`; the price check below uses the default reading.
        const auto reading = whole ? StockItem::Reading::Whole : StockItem::Reading::Decimal;
        const StockItem item = StockItem::fromRecord(record, reading);
        QCOMPARE(item.stock.has_value(), present);
        // value_or(-1) lets one comparison check the read number and, for absent rows, that
        // nothing was read.
        QCOMPARE(item.stock.value_or(-1), present ? read : -1.0);
        // htl and hal hold the same value, so the alert level must read exactly like the stock,
        // including absence.
        QCOMPARE(item.alertLevel, item.stock);
        // A price is always a decimal number, whatever the page reads its stock as.
        QCOMPARE(item.salePrice, StockItem::fromRecord(record).stock);
    }

    void stockItemFromRow()
    {
        // item_id is padded to show it gets trimmed. htl appears both as a column and inside the
        // data text, and the column must win. jfx is null, and the remaining fields come from the
        // keys in the data text.
        const QJsonObject row { { "item_id", " napa500 " },
                                { "htl", 40 },
                                { "jfx", QJsonValue() },
                                { "data",
                                  QStringLiteral(R"({"ans":"Napa","unt":"pcs","dpr":1.2,"htl":"9",)"
                                                 R"("cdt":"2026-05","company":"Own","barcode":"200"})") } };
        const StockItem item = StockItem::fromRow(row);
        QCOMPARE(item.id, QStringLiteral("napa500"));
        QCOMPARE(item.stock, std::optional<double>(40)); // the column over the data's own key
        QCOMPARE(item.priceNote, QString());
        QCOMPARE(item.name, QStringLiteral("Napa"));
        QCOMPARE(item.salePrice, std::optional<double>(1.2));
        QVERIFY(!item.buyPrice);
        // The data text has no hal, and the htl column does not fill the alert level in; that
        // happens only when a record carries both keys.
        QVERIFY(!item.alertLevel);
        QCOMPARE(item.expiry, QStringLiteral("2026-05"));
        QCOMPARE(item.writeOffCompany, QStringLiteral("Own"));
        QCOMPARE(item.barcode, QStringLiteral("200"));
        // nameLine puts the unit in brackets after the name.
        QCOMPARE(item.nameLine(), QStringLiteral("Napa (pcs)"));

        // The record a shared widget takes reads back as the same item.
        QCOMPARE(StockItem::fromRecord(item.toRecord()), item);
        const StockItem bare = StockItem::fromRow(QJsonObject { { "item_id", "x" } }, StockItem::Reading::Whole);
        QVERIFY(!bare.stock);
        // An absent stock writes no htl key at all, so reading back yields absent again rather
        // than 0.
        QVERIFY(!bare.toRecord().contains("htl"));
        QCOMPARE(StockItem::fromRecord(bare.toRecord(), StockItem::Reading::Whole), bare);
        // Figures held as texts go back as those texts.
        const StockItem held = StockItem::fromRecord({ { "htl", "7.50" }, { "dpr", "12.50" }, { "sfx", 10 } });
        QCOMPARE(held.toRecord().value("dpr"), QVariant("12.50"));
        QCOMPARE(StockItem::fromRecord(held.toRecord()), held);
    }

    // The present parts join with single spaces and the empty siz is skipped. When unt is missing,
    // the default leaves the brackets off; EmptyBrackets keeps them empty.
    void nameLine()
    {
        QVariantMap rec { { "ans", "Napa" }, { "str", "500mg" }, { "bfs", "Tablet" }, { "siz", "" } };
        QCOMPARE(ItemRecord::nameLine(rec), QStringLiteral("Napa 500mg Tablet"));
        QCOMPARE(ItemRecord::nameLine(rec, ItemRecord::EmptyUnit::EmptyBrackets),
                 QStringLiteral("Napa 500mg Tablet ()"));
        rec.insert("unt", "pcs");
        QCOMPARE(ItemRecord::nameLine(rec), QStringLiteral("Napa 500mg Tablet (pcs)"));
    }

    // Plain text is serialised untouched, including edge spaces and the newline. Table cells are
    // trimmed, and a row is dropped only when both cells are blank, so a row with only a value
    // survives. The mode is still written as table when no rows remain.
    void details()
    {
        ItemDetails plain;
        plain.plainText = QStringLiteral("  two\nlines ");
        QCOMPARE(plain.toJson().value("text").toString(), QStringLiteral("  two\nlines "));
        ItemDetails table;
        table.mode = ItemDetails::Mode::Table;
        table.rows = { { " Color ", " Red " }, { "  ", "" }, { "", "Large" } };
        const QJsonArray rows = table.toJson().value("rows").toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject().value("property").toString(), QStringLiteral("Color"));
        QCOMPARE(rows[0].toObject().value("value").toString(), QStringLiteral("Red"));
        table.rows = { { "", "" } };
        QCOMPARE(table.toJson().value("rows").toArray().size(), 0);
        QCOMPARE(table.toJson().value("mode").toString(), QStringLiteral("table"));
    }

    // Each start supersedes every earlier token. cancel supersedes even the latest one, so a reply
    // arriving after a cancel reads as stale.
    void latestRequest()
    {
        LatestRequest requests;
        const auto first = requests.start();
        const auto second = requests.start();
        QVERIFY(!requests.isLatest(first));
        QVERIFY(requests.isLatest(second));
        requests.cancel();
        QVERIFY(!requests.isLatest(second));
    }

    // Today is fixed mid-month. ExactDay expires a dated day earlier this month and anything from
    // last month, but not a month-only entry for this month. ByMonth and ByCheckedMonth expire
    // only earlier months. MonthOnly expires only month-only text from an earlier month. Empty,
    // year-only and non-date text never expire. Month 13 expires only under ByMonth and MonthOnly,
    // and only when its year is already past.
    void expiryModes_data()
    {
        QTest::addColumn<QString>("cdt");
        QTest::addColumn<bool>("exactDay");
        QTest::addColumn<bool>("byMonth");
        QTest::addColumn<bool>("byCheckedMonth");
        QTest::addColumn<bool>("monthOnly");
        QTest::newRow("last month") << "2024-05" << true << true << true << true;
        QTest::newRow("day of last month") << "2024-05-20" << true << true << true << false;
        QTest::newRow("this month") << "2024-06" << false << false << false << false;
        QTest::newRow("earlier this month") << "2024-06-02" << true << false << false << false;
        QTest::newRow("empty") << "" << false << false << false << false;
        QTest::newRow("year only") << "2024" << false << false << false << false;
        QTest::newRow("not a date") << "abc" << false << false << false << false;
        QTest::newRow("month 13") << "2024-13" << false << false << false << false;
        QTest::newRow("month 13 of last year") << "2023-13" << false << true << false << true;
    }
    void expiryModes()
    {
        QFETCH(QString, cdt);
        QFETCH(bool, exactDay);
        QFETCH(bool, byMonth);
        QFETCH(bool, byCheckedMonth);
        QFETCH(bool, monthOnly);
        const QDate today(2024, 6, 15);
        using M = ExpiryRule::Mode;
        QCOMPARE(ExpiryRule::isExpired(cdt, today, M::ExactDay), exactDay);
        QCOMPARE(ExpiryRule::isExpired(cdt, today, M::ByMonth), byMonth);
        QCOMPARE(ExpiryRule::isExpired(cdt, today, M::ByCheckedMonth), byCheckedMonth);
        QCOMPARE(ExpiryRule::isExpired(cdt, today, M::MonthOnly), monthOnly);
    }

    // The expected alerts are a quarter of the stock, cut to a whole number and never below 10. 44
    // gives 11. 39 gives 9.75, cut to 9 and raised to 10. 12.8 gives 10. The 20-digit row keeps
    // precision past a double, and the 24-digit row goes past 64-bit integers. Leading zeros are
    // ignored. Blank or malformed text gives no value, shown as "-".
    void alertFromStock_data()
    {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("alert");
        QTest::newRow("39") << "39"
                            << "10";
        QTest::newRow("44") << "44"
                            << "11";
        QTest::newRow("500") << "500"
                             << "125";
        QTest::newRow("12.8") << "12.8"
                              << "10";
        QTest::newRow("empty") << " "
                               << "-";
        QTest::newRow("not a number") << "1.2.3"
                                      << "-";
        QTest::newRow("20 digits, exact") << "12345678901234567890.75"
                                          << "3086419725308641972";
        QTest::newRow("beyond any integer type") << "100000000000000000000000"
                                                 << "25000000000000000000000";
        QTest::newRow("leading zeros") << "0044"
                                       << "11";
    }
    void alertFromStock()
    {
        QFETCH(QString, stock);
        QFETCH(QString, alert);
        QCOMPARE(AddItemRules::alertFromStock(stock).value_or(QStringLiteral("-")), alert);
    }

    // Buy price is mrp minus mrp times use over 100, echoed via shortEcho. For 7 and 12.3 that is
    // 7 - 0.861 = 6.139, shown as 6.14. For 250 and 7.5 it is 250 - 18.75 = 231.25. A negative
    // result, an empty use or a malformed mrp gives no value.
    void buyFromUse_data()
    {
        QTest::addColumn<QString>("mrp");
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("byp");
        QTest::newRow("100/12") << "100"
                                << "12"
                                << "88";
        QTest::newRow("7/10") << "7"
                              << "10"
                              << "6.3";
        QTest::newRow("7/12.3") << "7"
                                << "12.3"
                                << "6.14";
        QTest::newRow("250/7.5") << "250"
                                 << "7.5"
                                 << "231.25";
        QTest::newRow("below zero") << "10"
                                    << "150"
                                    << "-";
        QTest::newRow("use empty") << "10"
                                   << ""
                                   << "-";
        QTest::newRow("mrp not a number") << "1..0"
                                          << "5"
                                          << "-";
    }
    void buyFromUse()
    {
        QFETCH(QString, mrp);
        QFETCH(QString, use);
        QFETCH(QString, byp);
        QCOMPARE(AddItemRules::buyFromMrpUse(mrp, use).value_or(QStringLiteral("-")), byp);
    }

    // Use percent is (mrp - byp) / mrp * 100 to two decimals. 880 against 1000 gives 12.00. A byp
    // above mrp gives a negative percent rather than nothing, unlike buyFromMrpUse. An empty mrp
    // or a zero byp gives no value.
    void usePercent()
    {
        QCOMPARE(AddItemRules::usePercent("1000", "880").value_or("-"), QStringLiteral("12.00"));
        QCOMPARE(AddItemRules::usePercent("1000", "1100").value_or("-"), QStringLiteral("-10.00"));
        QVERIFY(!AddItemRules::usePercent("", "880"));
        QVERIFY(!AddItemRules::usePercent("1000", "0"));
    }

    void validateOrder_data()
    {
        // The columns are name, mrp, byp, stock, unit and expiry. validate returns the first
        // failing message, or an empty text when the form passes.
        QTest::addColumn<QStringList>("fields"); // name, mrp, byp, stock, unit, expiry
        QTest::addColumn<QString>("message");
        // This row also has mrp 0, yet the empty-field message wins. So the required-fields check
        // runs before the mrp check.
        QTest::newRow("empty first") << QStringList { "", "0", "5", "10", "pcs", "" }
                                     << "Name, MRP, Buy, Stock and Unit Type cannot be empty.";
        QTest::newRow("mrp") << QStringList { "Napa", "0", "5", "10", "pcs", "" } << "MRP must be greater than 0.";
        // Non-numeric byp fails with the same greater-than-zero message as a zero value.
        QTest::newRow("byp") << QStringList { "Napa", "7", "x", "10", "pcs", "" } << "BYP must be greater than 0.";
        QTest::newRow("stock") << QStringList { "Napa", "7", "6", "1.2.", "pcs", "" }
                               << "Stock must be a valid number.";
        // A stock of 0 passes validation, since only a malformed number fails.
        QTest::newRow("stock 0 passes the form") << QStringList { "Napa", "7", "6", "0", "pcs", "" } << "";
        QTest::newRow("expiry") << QStringList { "Napa", "7", "6", "10", "pcs", "2026-08" }
                                << "Expire Date must be in format yyyy-MM-dd (Example: 2026-08-20)";
        // The expiry check tests only the shape yyyy-MM-dd, so a day that does not exist in its
        // month still passes here.
        QTest::newRow("no calendar check") << QStringList { "Napa", "7", "6", "10", "pcs", "2026-02-31" } << "";
    }
    void validateOrder()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        AddItemForm form;
        form.name = fields[0];
        form.mrp = fields[1];
        form.byp = fields[2];
        form.stock = fields[3];
        form.unit = fields[4];
        form.expiry = fields[5];
        QCOMPARE(AddItemRules::validate(form), message);
    }

    // minSell is left empty, and details is set to table mode with no rows.
    void parameters()
    {
        AddItemForm form;
        form.name = " Napa ";
        form.mrp = "1.5";
        form.byp = "1.2";
        form.stock = "100";
        form.unit = "pcs";
        form.alert = " 25 ";
        form.minSell = "";
        ItemDetails details;
        details.mode = ItemDetails::Mode::Table;
        const QJsonObject p = AddItemRules::parameters(form, "napapcs", "Medicine", details);
        // Pins the object at 18 keys; the loop then checks that every listed parameter name is
        // among them.
        QCOMPARE(p.size(), 18);
        for (const QString& name : AddItemRules::parameterNames())
            QVERIFY2(p.contains(name), qPrintable(name));
        // Name and alert are sent trimmed. The empty minSell is sent as the JSON number 0, not as
        // text. The mrp goes to p_dpr as a number. The empty table goes through ItemDetails
        // serialisation as an empty rows array. The category goes to p_bis_cat.
        QCOMPARE(p.value("p_ans").toString(), QStringLiteral("Napa"));
        QCOMPARE(p.value("p_hal").toString(), QStringLiteral("25"));
        QCOMPARE(p.value("p_min_sell").toDouble(), 0.0);
        QVERIFY(p.value("p_min_sell").isDouble());
        QCOMPARE(p.value("p_dpr").toDouble(), 1.5);
        QCOMPARE(p.value("p_details").toObject().value("rows").toArray().size(), 0);
        QCOMPARE(p.value("p_bis_cat").toString(), QStringLiteral("Medicine"));
    }

    // A failure counts as a duplicate if its text carries the unique-constraint wording, the
    // PostgreSQL unique-violation code 23505, or "already" in any case.
    void duplicateWords_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("pg text") << "duplicate key value violates unique constraint" << true;
        QTest::newRow("code") << "error 23505" << true;
        QTest::newRow("already") << "Item Already Exists" << true;
        QTest::newRow("other") << "Network timeout" << false;
    }
    void duplicateWords()
    {
        QFETCH(QString, message);
        QFETCH(bool, duplicate);
        QCOMPARE(AddItemRules::isDuplicateFailure(message), duplicate);
    }

    void successMessage()
    {
        QCOMPARE(
            AddItemRules::successMessage(QJsonObject { { "item_id", "napapcs" }, { "tmrp", 150 }, { "tbyp", 120.5 } }),
            QStringLiteral("Item Added Successfully\nItem ID: napapcs\nImages: 0\nTMRP: 150 | TBYP: 120.5"));
        // A missing key prints as null. The image count stays 0 in both cases.
        QCOMPARE(AddItemRules::successMessage(QJsonObject {}),
                 QStringLiteral("Item Added Successfully\nItem ID: null\nImages: 0\nTMRP: null | TBYP: null"));
    }

    void supplierRow()
    {
        // The supplier name is given padded and the percent text is empty.
        const QJsonObject row
            = AddItemRules::supplierRow("u1", " Square ", "", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
        // comid is the supplier key of the trimmed name. cname is trimmed but keeps its case. An
        // empty percent text becomes 0. updated_at is ISO text with milliseconds and no zone.
        QCOMPARE(row.value("comid").toString(), QStringLiteral("square"));
        QCOMPARE(row.value("cname").toString(), QStringLiteral("Square"));
        QCOMPARE(row.value("percents").toDouble(), 0.0);
        QCOMPARE(row.value("updated_at").toString(), QStringLiteral("2026-01-02T03:04:05.006"));
    }

    void suggestions()
    {
        // These counts pin the size of each built-in list, so adding or removing a suggestion
        // requires updating them.
        QCOMPARE(AddItemSuggestions::units().size(), 40);
        QCOMPARE(AddItemSuggestions::forms().size(), 14);
        QCOMPARE(AddItemSuggestions::genericNames().size(), 35);
        QCOMPARE(AddItemSuggestions::categories().size(), 80);
        QCOMPARE(AddItemSuggestions::companies().size(), 63);
        // Matching is case-insensitive and finds the query after the comma as well as at the
        // start. Results keep the list's order.
        QCOMPARE(AddItemSuggestions::match(AddItemSuggestions::categories(), "acc", true),
                 QStringList({ "Mobile, Accessories", "Computer, Accessories", "Electronics, Accessories",
                               "Watch, Accessories" }));
        QCOMPARE(AddItemSuggestions::match(AddItemSuggestions::categories(), " medicine", true).size(), 9);
        QCOMPARE(AddItemSuggestions::match(AddItemSuggestions::categories(), "gas", true),
                 QStringList { "Medicine, Gastro" });
        // A company listed twice comes back twice, so match does not de-duplicate. An empty query
        // returns the whole list.
        QCOMPARE(AddItemSuggestions::match(AddItemSuggestions::companies(), "sam"),
                 QStringList({ "Samsung", "Samsung" }));
        QCOMPARE(AddItemSuggestions::match(AddItemSuggestions::forms(), "").size(), 14);
    }

    // formatEditUpdate returns the accepted text: next as typed, or a repaired next, or else
    // previous when the edit is refused. Months 00 and 13 are refused, and so are a February day
    // starting with 3 and April 31. February 29 is kept only in a leap year. A single day digit
    // that cannot start a two-digit day is zero-padded. Eight pasted digits gain dashes, while
    // pasted slashes, letters and an eleventh character are refused.
    void expiryFormatter_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("kept");
        QTest::newRow("month 13") << "2026-1"
                                  << "2026-13"
                                  << "2026-1";
        QTest::newRow("month 00") << "2026-0"
                                  << "2026-00"
                                  << "2026-0";
        QTest::newRow("february 3x") << "2026-02-"
                                     << "2026-02-3"
                                     << "2026-02-";
        QTest::newRow("29 in 2026") << "2026-02-2"
                                    << "2026-02-29"
                                    << "2026-02-2";
        QTest::newRow("29 in 2028") << "2028-02-2"
                                    << "2028-02-29"
                                    << "2028-02-29";
        QTest::newRow("april 31") << "2026-04-3"
                                  << "2026-04-31"
                                  << "2026-04-3";
        QTest::newRow("5 over the day") << "2026-08-31"
                                        << "2026-08-5"
                                        << "2026-08-05";
        QTest::newRow("pasted digits") << ""
                                       << "20260820"
                                       << "2026-08-20";
        QTest::newRow("pasted slash") << ""
                                      << "2026/08/20"
                                      << "";
        QTest::newRow("letter") << "2026"
                                << "2026a"
                                << "2026";
        QTest::newRow("ninth digit") << "2026-08-20"
                                     << "2026-08-201"
                                     << "2026-08-20";
        QTest::newRow("year and month") << "2026-0"
                                        << "2026-08"
                                        << "2026-08";
    }
    void expiryFormatter()
    {
        QFETCH(QString, previous);
        QFETCH(QString, next);
        QFETCH(QString, kept);
        QCOMPARE(ExpireDateFormatter::formatEditUpdate(previous, next), kept);
    }

    void expiryChange()
    {
        // A complete year and month is filled out to that month's last day, leap years included,
        // and asks for the day to be selected.
        auto c = ExpireDateEntry::handleChanged("2026-08");
        QCOMPARE(c.text, QStringLiteral("2026-08-31"));
        QVERIFY(c.selectDay && c.valid);
        QCOMPARE(ExpireDateEntry::handleChanged("2028-02").text, QStringLiteral("2028-02-29"));
        QCOMPARE(ExpireDateEntry::handleChanged("2026-02").text, QStringLiteral("2026-02-28"));
        // A one-digit day is incomplete and so invalid, while an empty entry is valid. Unlike form
        // validation, the entry rejects a day its month does not have.
        QVERIFY(!ExpireDateEntry::handleChanged("2026-08-2").valid);
        QVERIFY(ExpireDateEntry::handleChanged("2026-08-20").valid);
        QVERIFY(ExpireDateEntry::handleChanged("").valid);
        QVERIFY(!ExpireDateEntry::handleChanged("2026-02-30").valid);
        QVERIFY(AddItemRules::isValidExpireDate(""));
        // A one-digit month fails the shape check even though the date is real.
        QVERIFY(!AddItemRules::isValidExpireDate("2026-8-20"));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstItemRules)
#include "tst_item_rules.moc"
