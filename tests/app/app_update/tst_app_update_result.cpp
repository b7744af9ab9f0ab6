/*
 * Checks how AppUpdateResult::fromMap reads the access-check answer. Version codes may come as
 * numbers or as numeric text, while flags and texts are taken only when their JSON type is exact.
 * The tests then check the three rules derived from these fields: blocked, forced while running,
 * and optional update. Each data-driven test feeds a JSON row through parse and compares either
 * the fields or the predicates.
 */
#include "app_update/app_update_result.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

QJsonObject parse(const char* json)
{
    // Invalid JSON, or a top level that is not an object, yields an empty object, which fromMap
    // treats as every key absent.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TstAppUpdateResult : public QObject
{
    Q_OBJECT

private slots:
    void readsVersionCodes_data();
    void readsVersionCodes();
    void rules_data();
    void rules();
    void textsAndFlagsReadStrictly();
};

void TstAppUpdateResult::readsVersionCodes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("code");
    QTest::newRow("integer") << QByteArray(R"({"current_version_code": 20})") << qint64(20);
    // Reals are cut toward zero: 7.9 gives 7 and -2.5 gives -2. Unreadable text, null and an
    // absent key all give 0.
    QTest::newRow("real truncated") << QByteArray(R"({"current_version_code": 7.9})") << qint64(7);
    QTest::newRow("negative real toward zero") << QByteArray(R"({"current_version_code": -2.5})") << qint64(-2);
    QTest::newRow("text") << QByteArray(R"({"current_version_code": "12"})") << qint64(12);
    QTest::newRow("not a number") << QByteArray(R"({"current_version_code": "abc"})") << qint64(0);
    QTest::newRow("null") << QByteArray(R"({"current_version_code": null})") << qint64(0);
    QTest::newRow("absent") << QByteArray(R"({})") << qint64(0);
}

void TstAppUpdateResult::readsVersionCodes()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, code);
    QCOMPARE(AppUpdateResult::fromMap(parse(json.constData())).currentVersionCode, code);
}

void TstAppUpdateResult::rules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("forcedWhileRunning");
    QTest::addColumn<bool>("optional");

    QTest::newRow("may run, nothing new")
        << QByteArray(R"({"can_use": true, "current_version_code": 5, "latest_version_code": 5, "show_notice": true})")
        << false << false << false;
    // Maintenance blocks the app and forces the update even when can_use holds and the current
    // code is above the minimum.
    QTest::newRow("maintenance whatever the codes")
        << QByteArray(R"({"can_use": true, "maintenance_mode": true, "current_version_code": 9,
                         "min_version_code": 1})")
        << true << true << false;
    // can_use must be a JSON bool: the text "true" leaves it false, so the app is blocked but not
    // forced.
    QTest::newRow("can_use as text is not can use")
        << QByteArray(R"({"can_use": "true", "current_version_code": 5})") << true << false << false;
    // With must_update, 3 below a minimum of 4 blocks and forces; 4 at the minimum passes.
    QTest::newRow("must update below minimum")
        << QByteArray(R"({"can_use": true, "must_update": true, "current_version_code": 3, "min_version_code": 4})")
        << true << true << false;
    QTest::newRow("must update at minimum")
        << QByteArray(R"({"can_use": true, "must_update": true, "current_version_code": 4, "min_version_code": 4})")
        << false << false << false;
    // A missing current code reads as 0, which is below a minimum of 1.
    QTest::newRow("no current code with a minimum")
        << QByteArray(R"({"can_use": true, "must_update": true, "min_version_code": 1})") << true << true << false;
    QTest::newRow("optional update 5 to 6")
        << QByteArray(R"({"can_use": true, "show_notice": true, "current_version_code": 5,
                         "latest_version_code": 6})")
        << false << false << true;
    // An optional update needs both show_notice and a latest code above the current one; a blocked
    // result never offers one.
    QTest::newRow("newer but no notice") << QByteArray(
        R"({"can_use": true, "current_version_code": 5, "latest_version_code": 6})")
                                         << false << false << false;
    QTest::newRow("blocked never offers")
        << QByteArray(R"({"can_use": false, "show_notice": true, "current_version_code": 5,
                         "latest_version_code": 6})")
        << true << false << false;
}

void TstAppUpdateResult::rules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, blocked);
    QFETCH(bool, forcedWhileRunning);
    QFETCH(bool, optional);
    const AppUpdateResult r = AppUpdateResult::fromMap(parse(json.constData()));
    QCOMPARE(r.isBlocked(), blocked);
    QCOMPARE(r.isForcedWhileRunning(), forcedWhileRunning);
    QCOMPARE(r.hasOptionalUpdate(), optional);
}

void TstAppUpdateResult::textsAndFlagsReadStrictly()
{
    const AppUpdateResult r
        = AppUpdateResult::fromMap(parse(R"({"must_update": 1, "show_notice": "true", "title": null, "message": "Hi",
                  "latest_version_name": "2.1.0", "update_url": " https://x/y.exe ", "extra": true})"));
    QVERIFY(!r.mustUpdate);
    QVERIFY(!r.showNotice);
    QVERIFY(!r.canUse);
    QCOMPARE(r.title, QString());
    QCOMPARE(r.message, QString("Hi"));
    QCOMPARE(r.latestVersionName, QString("2.1.0"));
    QCOMPARE(r.updateUrl, QString(" https://x/y.exe "));
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstAppUpdateResult)
#include "tst_app_update_result.moc"
