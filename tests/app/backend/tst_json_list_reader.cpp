// A JSON list read one element at a time gives what decoding the whole text gives: the same elements for a list,
// and a refusal wherever the whole decode refuses the text or finds no list in it.
#include "backend/json_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TstJsonListReader : public QObject
{
    Q_OBJECT
private slots:
    void readsWhatTheWholeDecodeReads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("records") << QByteArray(
            "[{\"memo_id\":\"M-1\",\"payable\":120.5},{\"memo_id\":\"M-2\",\"uid\":null}]");
        QTest::newRow("empty list") << QByteArray("[]");
        QTest::newRow("blanks everywhere") << QByteArray(" \n[ {\"a\" : 1} ,\t{ } ,[ ] ]\r\n");
        QTest::newRow("brackets and quotes inside texts")
            << QByteArray("[{\"n\":\"a]b}c,d\\\"e{[\",\"m\":\"\\\\\"},\"]\",{\"k\":\"\\u0995\\\"}\"}]");
        QTest::newRow("nested lists and records") << QByteArray("[[1,[2,{\"x\":[3]}]],{\"y\":{\"z\":[{}]}}]");
        QTest::newRow("texts, numbers and literals") << QByteArray("[\"a\",1,-2.5e3,true,false,null,\"\\n\"]");
        QTest::newRow("Bengali") << QByteArray("[{\"name\":\"\xe0\xa6\x95\xe0\xa6\xbe\"}]");
        QTest::newRow("not a list") << QByteArray("{\"code\":\"42501\",\"message\":\"denied\"}");
        QTest::newRow("a text") << QByteArray("\"[1,2]\"");
        QTest::newRow("nothing") << QByteArray("  ");
        QTest::newRow("cut short in a record") << QByteArray("[{\"memo_id\":\"M-1\"},{\"memo_id\":\"M");
        QTest::newRow("cut short after a comma") << QByteArray("[{\"a\":1},");
        QTest::newRow("unclosed list") << QByteArray("[{\"a\":1}");
        QTest::newRow("trailing comma") << QByteArray("[{\"a\":1},]");
        QTest::newRow("missing comma") << QByteArray("[{\"a\":1} {\"a\":2}]");
        QTest::newRow("text after the list") << QByteArray("[{\"a\":1}] x");
        QTest::newRow("a bad record among good ones") << QByteArray("[{\"a\":1},{\"a\":},{\"a\":3}]");
        QTest::newRow("a bad number") << QByteArray("[1,2x,3]");
        QTest::newRow("brackets that do not pair") << QByteArray("[{\"a\":[1}]");
        QTest::newRow("bad UTF-8 in a text") << QByteArray("[{\"a\":\"\xff\"}]");
    }
    void readsWhatTheWholeDecodeReads()
    {
        QFETCH(QByteArray, text);
        QJsonParseError error {};
        const QJsonDocument whole = QJsonDocument::fromJson(text.trimmed(), &error);
        const bool isList = error.error == QJsonParseError::NoError && whole.isArray();

        QJsonArray read;
        const bool ok = JsonListReader::forEach(text, [&read](const QJsonValue& v) { read.append(v); });

        QCOMPARE(ok, isList);
        if (isList)
            QCOMPARE(read, whole.array());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstJsonListReader)
#include "tst_json_list_reader.moc"
