/*
 * Checks http::RequestHeadParser. parse() turns a complete request head into an http::RequestHead
 * holding the method, version, raw target, decoded path, raw query and headers. On failure parse()
 * returns false and writes a fixed error text. problem() looks at bytes still arriving and returns
 * an empty text while they may yet form a valid head. Both take a numeric limit, and the error
 * rows compare the exact error strings, so renaming any of them breaks these tests.
 */
#include "common/http_request_head.h"

#include <QtTest>

class TstHttpRequestHead : public QObject
{
    Q_OBJECT
private slots:
    void readsAValidHead()
    {
        http::RequestHead request;
        QByteArray error;
        // The head is passed without its closing blank line. Header names are matched without
        // regard to case, so "host" finds "Host".
        QVERIFY(http::RequestHeadParser::parse("GET /rest/v1/memo%20lines?select=*&id=eq.5 HTTP/1.1\r\n"
                                               "Host: 127.0.0.1\r\nConnection: keep-alive, Upgrade\r\n"
                                               "X-Tag:  one \r\nx-tag: two",
                                               1024, request, &error));
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.version, QByteArray("HTTP/1.1"));
        // The target stays exactly as received. The path has %20 decoded to a space and has the
        // query cut off, while the query keeps its raw bytes.
        QCOMPARE(request.target, QByteArray("/rest/v1/memo%20lines?select=*&id=eq.5"));
        QCOMPARE(request.path, QString("/rest/v1/memo lines"));
        QCOMPARE(request.rawQuery, QByteArray("select=*&id=eq.5"));
        QCOMPARE(request.header("host"), QByteArray("127.0.0.1"));
        // Tokens are split on commas, trimmed and lower-cased, so "Upgrade" comes back as
        // "upgrade".
        QCOMPARE(request.headerTokens("connection"), (QList<QByteArray> { "keep-alive", "upgrade" }));
        // A header sent twice is one list, as HTTP defines it.
        QCOMPARE(request.header("x-tag"), QByteArray("one, two"));
    }

    void http10ClosesAndNeedsNoHost()
    {
        http::RequestHead request;
        QByteArray error;
        // An HTTP/1.0 request is accepted without a Host header, and it reports connection "close"
        // even though no Connection header was sent.
        QVERIFY(http::RequestHeadParser::parse("GET / HTTP/1.0", 1024, request, &error));
        QCOMPARE(request.header("connection"), QByteArray("close"));
    }

    // Each row is refused rather than guessed at. The refused cases are a lower-case method, an
    // absolute target, a repeated Host or Content-Length, a length together with chunking, any
    // coding other than chunked, a folded line, a line with no colon, and a name with a space.
    void refusesWhatCouldBeReadTwoWays_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no version") << QByteArray("GET /") << QByteArray("bad request line");
        QTest::newRow("lower-case method") << QByteArray("get / HTTP/1.1\r\nHost: x") << QByteArray("bad request line");
        QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\nHost: x")
                                         << QByteArray("bad request target");
        QTest::newRow("no host") << QByteArray("GET / HTTP/1.1") << QByteArray("missing host header");
        QTest::newRow("two hosts") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b")
                                   << QByteArray("duplicate host header");
        QTest::newRow("two lengths") << QByteArray(
            "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2")
                                     << QByteArray("duplicate content-length header");
        QTest::newRow("length and chunks")
            << QByteArray("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nTransfer-Encoding: chunked")
            << QByteArray("both content length and transfer encoding");
        QTest::newRow("other coding") << QByteArray("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip")
                                      << QByteArray("unsupported transfer encoding");
        QTest::newRow("folded line") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n x")
                                     << QByteArray("folded header line");
        QTest::newRow("no colon") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nbroken") << QByteArray("bad header line");
        QTest::newRow("bad name") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nBad Name: x")
                                  << QByteArray("bad header name");
        // The 20-character query is longer than the limit of 16 passed in the slot below, so this
        // row is refused as too long.
        QTest::newRow("long query") << QByteArray("GET /?" + QByteArray(20, 'q') + " HTTP/1.1\r\nHost: a")
                                    << QByteArray("query string too long");
    }
    void refusesWhatCouldBeReadTwoWays()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, error);
        http::RequestHead request;
        QByteArray got;
        QVERIFY(!http::RequestHeadParser::parse(head, 16, request, &got));
        QCOMPARE(got, error);
    }

    void seesBadBytesBeforeTheHeadEnds_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("problem");
        // An empty problem means "wait for more bytes": a request line cut short, or a head ending
        // in a lone carriage return, could still become valid.
        QTest::newRow("half a request line") << QByteArray("GET /index") << QByteArray();
        QTest::newRow("carriage return last") << QByteArray("GET / HTTP/1.1\r") << QByteArray();
        // Bytes that cannot start a method are refused at once, before any line has ended.
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02", 4) << QByteArray("bad request line");
        QTest::newRow("bare line feed") << QByteArray("GET / HTTP/1.1\nHost: a")
                                        << QByteArray("bare line feed in request");
        QTest::newRow("bare line feed in a header")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\nX: y") << QByteArray("bare line feed in request");
        QTest::newRow("bare carriage return")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\rX: y") << QByteArray("bare carriage return in request");
        QTest::newRow("control character")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\x01") << QByteArray("control character in request head");
        // A request line that has not ended yet but already passes the limit of 32 is refused with
        // the same text used for an over-long query.
        QTest::newRow("request line too long")
            << QByteArray("GET /" + QByteArray(40, 'a')) << QByteArray("query string too long");
    }
    void seesBadBytesBeforeTheHeadEnds()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, problem);
        // No row contains a blank line, so indexOf returns -1 for every row; this is how the slot
        // tells problem() the head is not finished.
        QCOMPARE(http::RequestHeadParser::problem(received, received.indexOf("\r\n\r\n"), 32), problem);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstHttpRequestHead)
#include "tst_http_request_head.moc"
