/*
 * Checks that errorFromResponse turns error bodies in the shapes the different server parts send
 * into a BackendError with message, code, details, hint and HTTP status. JSON bodies are read
 * field by field; HTML and empty bodies give a generic server error with the status; plain text is
 * used as the message. A second test checks that asObject, asArray and parseJsonValue accept JSON
 * given as text, as values or encoded twice.
 */
#include "backend/http_transport.h"
#include "test_env.h"

#include <QtTest>

using backend::http::Response;

class TstHttpTransport : public QObject
{
    Q_OBJECT

private slots:
    void errorBodiesOfEveryServerPart_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("hint");

        // A null hint comes out as an empty string.
        QTest::newRow("rest") << 409 << QByteArray("application/json")
                              << QByteArray("{\"code\":\"23505\",\"message\":\"duplicate key value\","
                                            "\"details\":\"Key (id)=(1)\",\"hint\":null}")
                              << "duplicate key value"
                              << "23505"
                              << "Key (id)=(1)"
                              << "";
        // "error" is taken as the code when "error_description" carries the message.
        QTest::newRow("auth old")
            << 400 << QByteArray("application/json")
            << QByteArray("{\"error\":\"invalid_grant\",\"error_description\":\"Invalid login credentials\"}")
            << "Invalid login credentials"
            << "invalid_grant"
            << ""
            << "";
        // The code is taken from "error_code" and the message from "msg"; the numeric "code" 400
        // is not used.
        QTest::newRow("auth new")
            << 400 << QByteArray("application/json")
            << QByteArray("{\"code\":400,\"error_code\":\"invalid_credentials\",\"msg\":\"Invalid login credentials\"}")
            << "Invalid login credentials"
            << "invalid_credentials"
            << ""
            << "";
        // "msg" alone gives the message and leaves the code empty.
        QTest::newRow("auth msg only") << 429 << QByteArray("application/json")
                                       << QByteArray("{\"msg\":\"Email rate limit exceeded\"}")
                                       << "Email rate limit exceeded"
                                       << ""
                                       << ""
                                       << "";
        // A lone "error" becomes the message, not the code.
        QTest::newRow("function error") << 500 << QByteArray("application/json")
                                        << QByteArray("{\"error\":\"User not found\"}") << "User not found"
                                        << ""
                                        << ""
                                        << "";
        // A numeric "code" beside "message" becomes the text "401".
        QTest::newRow("function message") << 401 << QByteArray("application/json")
                                          << QByteArray("{\"message\":\"Invalid JWT\",\"code\":401}") << "Invalid JWT"
                                          << "401"
                                          << ""
                                          << "";
        // HTML is not used as a message; the text names the status instead.
        QTest::newRow("gateway html") << 502 << QByteArray("text/html")
                                      << QByteArray("<html><body>Bad gateway</body></html>")
                                      << "Server error (HTTP 502)"
                                      << ""
                                      << ""
                                      << "";
        // Without a content type or body, the message names the status.
        QTest::newRow("empty 503") << 503 << QByteArray() << QByteArray() << "Server error (HTTP 503)"
                                   << ""
                                   << ""
                                   << "";
        // Plain text becomes the message, with the trailing newline removed.
        QTest::newRow("plain text 400") << 400 << QByteArray("text/plain") << QByteArray("bad request\n")
                                        << "bad request"
                                        << ""
                                        << ""
                                        << "";
    }

    void errorBodiesOfEveryServerPart()
    {
        TestEnv env;
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        Response r;
        r.status = status;
        r.contentType = contentType;
        r.body = body;
        const backend::BackendError e = backend::http::errorFromResponse(r);
        // QTEST compares with the column of that name in the current row.
        QTEST(e.message(), "message");
        QTEST(e.code(), "code");
        QTEST(e.details(), "details");
        QTEST(e.hint(), "hint");
        QCOMPARE(e.httpStatus(), status);
        // An error built from a response is never a network error.
        QVERIFY(!e.isNetworkError());
    }

    void answersAsTextOrJson()
    {
        TestEnv env;
        using backend::SupabaseClient;
        QCOMPARE(SupabaseClient::asObject(QJsonValue("{\"status\":\"ok\"}")).value("status").toString(), "ok");
        QCOMPARE(SupabaseClient::asObject(QJsonObject { { "status", "ok" } }).value("status").toString(), "ok");
        // Double-encoded: a JSON string holding the object's text.
        QCOMPARE(SupabaseClient::asObject(QJsonValue("\"{\\\"status\\\":\\\"ok\\\"}\"")).value("status").toString(),
                 "ok");
        // Text that is not JSON gives an empty object.
        QVERIFY(SupabaseClient::asObject(QJsonValue("staylogin")).isEmpty());
        QCOMPARE(SupabaseClient::asArray(QJsonValue("[1,2]")).size(), 2);
        // Bare scalars such as a number or a quoted string parse too.
        QCOMPARE(backend::http::parseJsonValue("42")->toInt(), 42);
        QCOMPARE(backend::http::parseJsonValue("\"text\"")->toString(), QStringLiteral("text"));
        // Text that is not JSON gives no value at all.
        QVERIFY(!backend::http::parseJsonValue("staylogin").has_value());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstHttpTransport)
#include "tst_http_transport.moc"
