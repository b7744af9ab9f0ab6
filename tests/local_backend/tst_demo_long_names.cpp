// The demo shop with 300-character names (--demo-long-names): one item, supplier, staff user, shop, payment method and
// employee named in words and once more as one unbroken word, reachable through the calls the pages make; the items
// sold, one brought back and both written off.
#include "local_backend/demo_shop_seeder.h"
#include "local_backend/local_backend.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// The values of `field` (a column, or a key of `data`) among `rows` that are 300 characters long.
QStringList longValues(const QJsonArray& rows, const QString& field)
{
    QStringList out;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString text = row.contains(field) ? row.value(field).toString()
                                                 : row.value(QStringLiteral("data")).toObject().value(field).toString();
        if (text.size() == 300)
            out << text;
    }
    return out;
}

/// One value with blanks between words and one without a blank or tab.
bool oneInWordsOneUnbroken(const QStringList& values)
{
    if (values.size() != 2)
        return false;
    const auto unbroken = [](const QString& s) { return !s.contains(u' ') && !s.contains(u'\t'); };
    return unbroken(values.at(0)) != unbroken(values.at(1));
}

} // namespace

class TstDemoLongNames : public QObject
{
    Q_OBJECT
private slots:
    void everyKindIsNamedBothWays()
    {
        QTemporaryDir dir;
        localbackend::LocalBackend::Options options;
        options.dataDir = dir.path();
        options.passwordIterations = 1000;
        options.demoPastSales = false;
        options.demoLongNames = true;
        localbackend::LocalBackend backend(options);
        QString error;
        QVERIFY2(backend.start(&error), qPrintable(error));
        const localbackend::DemoShop shop = backend.seedDemo();
        const QJsonObject own { { QStringLiteral("owner_uid"), shop.uid } };
        const QJsonObject mine { { QStringLiteral("uid"), shop.uid } };

        const QStringList items = longValues(backend.rows(QStringLiteral("all_client_data"), own), "ans");
        QVERIFY(oneInWordsOneUnbroken(items));
        const QStringList suppliers = longValues(
            backend.rows(QStringLiteral("cli_company"), { { QStringLiteral("won_uid"), shop.uid } }), "cname");
        QVERIFY(oneInWordsOneUnbroken(suppliers));
        QVERIFY(oneInWordsOneUnbroken(longValues(backend.rows(QStringLiteral("control_logusers"), mine), "username")));
        QVERIFY(oneInWordsOneUnbroken(
            longValues(backend.rows(QStringLiteral("client_payment_method"), mine), "method_name")));
        QVERIFY(oneInWordsOneUnbroken(longValues(backend.rows(QStringLiteral("employee"), mine), "emp_name")));

        // The long items are low on stock under the long suppliers: the low-stock supplier menu lists both names.
        const QJsonArray companies = backend
                                         .callProcedure(QStringLiteral("get_company_list"),
                                                        { { QStringLiteral("p_owner_uid"), shop.uid },
                                                          { QStringLiteral("p_search"), QString() } },
                                                        shop.uid)
                                         .toArray();
        QVERIFY(oneInWordsOneUnbroken(longValues(companies, "cname")));

        // The shop and its branch: the account list's names.
        const QString branch = backend.userIdByEmail(QStringLiteral("branch.") + shop.email);
        QStringList shops;
        for (const QString& account : { shop.uid, branch })
            shops << backend.rows(QStringLiteral("control_client"), { { QStringLiteral("uid"), account } })
                         .first()
                         .toObject()
                         .value(QStringLiteral("pplan"))
                         .toObject()
                         .value(QStringLiteral("extra4"))
                         .toString();
        QVERIFY(oneInWordsOneUnbroken(shops));

        // Seeding again adds nothing.
        const qsizetype rows = backend.rows(QStringLiteral("all_client_data"), own).size();
        localbackend::DemoShopSeeder::seedLongNames(backend, shop);
        QCOMPARE(backend.rows(QStringLiteral("all_client_data"), own).size(), rows);
    }

    /// The long-named items were sold (today and before), one sale paid by a split onto both long-named methods,
    /// one unit brought back with its refund on a long-named method, and one unit of each written off, all through
    /// the procedures the program calls: the stock, the methods' money and the lists agree with what was done.
    void longNamedItemsAreSoldReturnedAndWrittenOff()
    {
        QTemporaryDir dir;
        localbackend::LocalBackend::Options options;
        options.dataDir = dir.path();
        options.passwordIterations = 1000;
        options.demoPastSales = false;
        options.demoLongNames = true;
        localbackend::LocalBackend backend(options);
        QString error;
        QVERIFY2(backend.start(&error), qPrintable(error));
        const localbackend::DemoShop shop = backend.seedDemo();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

        // Sold today and on an earlier day, under both names.
        QSet<QString> todays;
        QSet<QString> earlier;
        for (const QJsonValue& v :
             backend.rows(QStringLiteral("sell_history"), { { QStringLiteral("woner_uid"), shop.uid } })) {
            const QJsonObject row = v.toObject();
            const QString name = row.value(QStringLiteral("ans")).toString();
            if (name.size() < 300)
                continue;
            (row.value(QStringLiteral("sell_date")).toString() == today ? todays : earlier) << name.left(20);
        }
        QCOMPARE(todays.size(), 2);
        QCOMPARE(earlier.size(), 1);

        // 5 in stock each: the one in words sold 2 + 1, got 1 back and lost 1 to damage; the unbroken one sold
        // 1 + 1 and 1 expired.
        const QJsonArray items
            = backend.rows(QStringLiteral("all_client_data"), { { QStringLiteral("owner_uid"), shop.uid } });
        QMap<bool, double> stock;
        for (const QJsonValue& v : items) {
            const QJsonObject row = v.toObject();
            const QString name = row.value(QStringLiteral("data")).toObject().value(QStringLiteral("ans")).toString();
            if (name.size() >= 300)
                stock.insert(name.contains(QLatin1Char(' ')), row.value(QStringLiteral("htl")).toDouble());
        }
        QCOMPARE(stock.value(true), 2.0);
        QCOMPARE(stock.value(false), 2.0);

        // The split (50 and 40) and the refund of 45 on the method in words.
        QMap<QString, double> methods;
        for (const QJsonValue& v :
             backend.rows(QStringLiteral("client_payment_method"), { { QStringLiteral("uid"), shop.uid } }))
            methods.insert(v.toObject().value(QStringLiteral("method_key")).toString(),
                           v.toObject().value(QStringLiteral("amount")).toDouble());
        QCOMPARE(methods.value(QStringLiteral("long_name_1")), 5.0);
        QCOMPARE(methods.value(QStringLiteral("long_name_2")), 40.0);

        // The return and the write-offs are listed under the long names.
        const QJsonArray returns
            = backend.rows(QStringLiteral("sales_return_due"), { { QStringLiteral("owner_uid"), shop.uid } });
        QVERIFY(!returns.isEmpty());
        QStringList writtenOff;
        for (const QJsonValue& v :
             backend.rows(QStringLiteral("item_amount_history"), { { QStringLiteral("won_uid"), shop.uid } }))
            if (v.toObject().value(QStringLiteral("item_name")).toString().size() >= 300)
                writtenOff << v.toObject().value(QStringLiteral("item_type")).toString();
        writtenOff.sort();
        QCOMPARE(writtenOff, QStringList({ QStringLiteral("damage"), QStringLiteral("expire") }));

        // Seeding again sells nothing more.
        const qsizetype sold
            = backend.rows(QStringLiteral("sell_history"), { { QStringLiteral("woner_uid"), shop.uid } }).size();
        localbackend::DemoShopSeeder::seedLongNames(backend, shop);
        QCOMPARE(backend.rows(QStringLiteral("sell_history"), { { QStringLiteral("woner_uid"), shop.uid } }).size(),
                 sold);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstDemoLongNames)
#include "tst_demo_long_names.moc"
