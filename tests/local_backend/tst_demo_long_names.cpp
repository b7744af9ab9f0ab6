// The demo shop with 300-character names (--demo-long-names): one item, supplier, staff user, shop, payment method and
// employee named in words and once more as one unbroken word, reachable through the calls the pages make.
#include "local_backend/demo_shop_seeder.h"
#include "local_backend/local_backend.h"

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
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstDemoLongNames)
#include "tst_demo_long_names.moc"
