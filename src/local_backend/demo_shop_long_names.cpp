#include "local_backend/demo_shop_seeder.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

namespace localbackend {

namespace {

constexpr int kDemoLongNameLength = 300;

/// `phrase` said over and over until the text is exactly 300 characters: with blanks between the words, or run
/// together as one word ("ParacetamolExtended...") when `blanks` is false. It never ends on a blank.
QString longDemoName(const QString& phrase, bool blanks)
{
    QString unit;
    if (blanks) {
        unit = phrase + QLatin1Char(' ');
    } else {
        for (const QString& word : phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            unit += word.left(1).toUpper() + word.mid(1);
    }
    QString out;
    while (out.size() < kDemoLongNameLength)
        out += unit;
    out.truncate(kDemoLongNameLength);
    if (out.endsWith(QLatin1Char(' ')))
        out[out.size() - 1] = QLatin1Char('x');
    return out;
}

/// Lower-case letters and digits only: the supplier key both the add-item form and the purchase pages make of
/// these names (they hold letters and blanks alone).
QString longDemoSupplierKey(const QString& name)
{
    QString key;
    for (const QChar c : name.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            key += c;
    return key;
}

} // namespace

QStringList DemoShopSeeder::longNames(bool blanks)
{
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
    if (!backend
             .rows(QStringLiteral("all_client_data"),
                   { { QStringLiteral("owner_uid"), uid }, { QStringLiteral("item_id"), itemIdSpaced } })
             .isEmpty())
        return;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);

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
        if (n == 0)
            name.replace(11, 1, QLatin1Char('\t'));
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
        backend.insertRow(QStringLiteral("all_client_data"),
                          { { QStringLiteral("owner_uid"), uid },
                            { QStringLiteral("item_id"), id },
                            { QStringLiteral("htl"), 5 },
                            { QStringLiteral("jfx"), QString() },
                            { QStringLiteral("data"), data } });

        backend.insertRow(QStringLiteral("control_logusers"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("username"), names.at(2) },
                            { QStringLiteral("name"), names.at(2).toLower() },
                            { QStringLiteral("role"), QStringLiteral("salesman") },
                            { QStringLiteral("active"), true },
                            { QStringLiteral("user_key"), QUuid::createUuid().toString(QUuid::Id128) } });

        backend.insertRow(QStringLiteral("client_payment_method"),
                          { { QStringLiteral("uid"), uid },
                            { QStringLiteral("method_key"), QStringLiteral("long_name_%1").arg(n + 1) },
                            { QStringLiteral("method_name"), names.at(4) },
                            { QStringLiteral("amount"), 0 },
                            { QStringLiteral("count"), 0 } });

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
        const QJsonObject match { { QStringLiteral("uid"), account } };
        const QJsonArray rows = backend.rows(QStringLiteral("control_client"), match);
        if (rows.isEmpty())
            return;
        QJsonObject plan = rows.first().toObject().value(QStringLiteral("pplan")).toObject();
        plan.insert(QStringLiteral("extra4"), name);
        backend.updateRows(QStringLiteral("control_client"), match, { { QStringLiteral("pplan"), plan } });
    };
    rename(uid, spaced.at(3));
    rename(backend.userIdByEmail(QStringLiteral("branch.") + shop.email), unbroken.at(3));
}

} // namespace localbackend
