/*
 * Checks the two text forms ValueText gives for a JSON value or a QVariant. The exact form must
 * read back to the same value. The shown form is for people and drops floating-point noise. Every
 * data row goes through both the QJsonValue and the QVariant overloads, so the two paths must
 * agree. A separate case checks that the text written for null or undefined is the one the caller
 * passes.
 */
#include "backend/value_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class TstValueText : public QObject
{
    Q_OBJECT
private slots:
    // The columns are the input, the text expected from of() and the text expected from shown().
    // Most rows expect the same text from both, so only the rows where they differ test the
    // rounding done by shown().
    void writesJson_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("exact");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QJsonValue("Napa 500") << "Napa 500"
                              << "Napa 500";
        QTest::newRow("true") << QJsonValue(true) << "true"
                              << "true";
        QTest::newRow("whole number") << QJsonValue(42.0) << "42"
                                      << "42";
        QTest::newRow("negative whole") << QJsonValue(-7.0) << "-7"
                                        << "-7";
        // A 13-digit barcode or memo id stays digits, not 8.90123456789e+12.
        QTest::newRow("long whole number") << QJsonValue(8901234567890.0) << "8901234567890"
                                           << "8901234567890";
        QTest::newRow("fraction") << QJsonValue(12.5) << "12.5"
                                  << "12.5";
        // Filters must read back to the same double; people must not see the binary noise.
        QTest::newRow("sum with noise") << QJsonValue(0.1 + 0.2) << "0.30000000000000004"
                                        << "0.3";
        // 1e20 is far above 2^53, the point past which a double no longer holds every whole
        // number. Both functions are expected to fall back to exponent form here instead of a
        // digit string.
        QTest::newRow("beyond exact wholes") << QJsonValue(1e20) << "1e+20"
                                             << "1e+20";
        QTest::newRow("array") << QJsonValue(QJsonArray { 1, "a" }) << "[1,\"a\"]"
                               << "[1,\"a\"]";
        QTest::newRow("object") << QJsonValue(QJsonObject { { "k", 2.5 } }) << "{\"k\":2.5}"
                                << "{\"k\":2.5}";
        // A default QJsonValue is null. With no fallback argument, both functions are expected to
        // give an empty string.
        QTest::newRow("null") << QJsonValue() << ""
                              << "";
    }
    void writesJson()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, exact);
        QFETCH(QString, shown);
        QCOMPARE(ValueText::of(value), exact);
        QCOMPARE(ValueText::shown(value), shown);
        // A value written from a variant reads the same as from JSON.
        QCOMPARE(ValueText::of(value.toVariant()), exact);
        QCOMPARE(ValueText::shown(value.toVariant()), shown);
    }

    void nullTextIsTheCallersChoice()
    {
        QCOMPARE(ValueText::of(QJsonValue(), QStringLiteral("null")), QString("null"));
        // Undefined is handled like null: both take the caller's text.
        QCOMPARE(ValueText::of(QJsonValue(QJsonValue::Undefined), QStringLiteral("null")), QString("null"));
        // An invalid QVariant counts as null for shown() as well, and gives back the fallback "0".
        QCOMPARE(ValueText::shown(QVariant(), QStringLiteral("0")), QString("0"));
    }

    void variantsOfEveryKind_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << QVariant(3) << "3";
        // 9007199254740993 is 2^53 + 1, which no double can hold. The exact digits show that an
        // integer variant is written from its integer value, not through a double.
        QTest::newRow("long long") << QVariant(qlonglong(9007199254740993)) << "9007199254740993";
        QTest::newRow("whole double") << QVariant(2.0) << "2";
        // The trailing zero stays, because a string variant is written as it stands and is not
        // read as a number.
        QTest::newRow("string") << QVariant(QStringLiteral("2.50")) << "2.50";
        QTest::newRow("bool") << QVariant(false) << "false";
    }
    void variantsOfEveryKind()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ValueText::of(value), text);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstValueText)
#include "tst_value_text.moc"
