/*
 * Checks that ClientFrameCheck, fed an HTTP upgrade request followed by WebSocket frames, lets
 * every byte through up to the first frame whose mask bit is clear, and then reports failure. Each
 * stream is fed once whole and once in seven-byte pieces. The counts returned must agree, except
 * where a piece ends right after an unmasked frame's first byte. Once the check has failed,
 * nothing more is let through.
 */
#include "services/client_frame_check.h"

#include <QtTest>

namespace {

const QByteArray kHead = "GET /?token=t HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n";

// Builds a final frame with the given opcode. The length takes 7 bits below 126; up to 65535 it is
// 126 plus a 16-bit big-endian length, so 300 gives 0x7E 0x01 0x2C; beyond that it is 127 plus 64
// bits. A masked frame gets a four-byte key, then payloadSize 'x' bytes follow.
QByteArray frame(qsizetype payloadSize, bool masked, char opcode = 0x1)
{
    QByteArray f;
    f.append(char(0x80 | opcode));
    const char mask = masked ? char(0x80) : char(0);
    if (payloadSize < 126) {
        f.append(char(mask | char(payloadSize)));
    } else if (payloadSize < 65536) {
        f.append(char(mask | 126));
        f.append(char(payloadSize >> 8));
        f.append(char(payloadSize & 0xFF));
    } else {
        f.append(char(mask | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            f.append(char((quint64(payloadSize) >> shift) & 0xFF));
    }
    if (masked)
        f.append("\x01\x02\x03\x04", 4);
    f.append(QByteArray(payloadSize, 'x'));
    return f;
}

} // namespace

class TstClientFrameCheck : public QObject
{
    Q_OBJECT

private slots:
    void findsTheFirstUnmaskedFrame_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qsizetype>("passed"); // -1: everything passes

        QTest::newRow("masked frames") << kHead + frame(5, true) + frame(0, true) + frame(125, true) << qsizetype(-1);
        QTest::newRow("16-bit length") << kHead + frame(300, true) + frame(3, true) << qsizetype(-1);
        QTest::newRow("64-bit length") << kHead + frame(70000, true) + frame(3, true) << qsizetype(-1);
        // The unmasked frame starts right after the head, so exactly the head's bytes pass.
        QTest::newRow("unmasked first") << kHead + frame(3, false) << kHead.size();
        QTest::newRow("unmasked after masked")
            << kHead + frame(300, true) + frame(3, false) << kHead.size() + frame(300, true).size();
        QTest::newRow("unmasked ping") << kHead + frame(0, false, 0x9) << kHead.size();
        // A payload that looks like an unmasked header is skipped as payload.
        QTest::newRow("header-like payload")
            << kHead + frame(2, true).left(6) + QByteArray("\x81\x03", 2) << qsizetype(-1);
    }

    void findsTheFirstUnmaskedFrame()
    {
        QFETCH(QByteArray, stream);
        QFETCH(qsizetype, passed);
        // A passing stream is accepted whole, so -1 turns into the stream's full length.
        const qsizetype expected = passed < 0 ? stream.size() : passed;

        ClientFrameCheck whole;
        QCOMPARE(whole.feed(stream.constData(), stream.size()), expected);
        QCOMPARE(whole.failed(), passed >= 0);

        // The same stream arriving a few bytes at a time.
        ClientFrameCheck pieces;
        qsizetype total = 0;
        // Feeding stops at the first failure, so total holds only what the pieces fed before it
        // returned.
        for (qsizetype at = 0; at < stream.size() && !pieces.failed(); at += 7) {
            const qsizetype n = std::min<qsizetype>(7, stream.size() - at);
            total += pieces.feed(stream.constData() + at, n);
        }
        // The frame's first byte may have ended an earlier piece, before its second byte told it was unmasked.
        const bool firstByteEndedAPiece = passed >= 0 && passed % 7 == 6;
        QCOMPARE(total, expected + (firstByteEndedAPiece ? 1 : 0));
        QCOMPARE(pieces.failed(), passed >= 0);
        // After a failure nothing more passes. Otherwise the stream ended on a frame boundary, and
        // a masked text frame header (0x81, then mask bit with length 3) passes in full.
        QCOMPARE(pieces.feed("\x81\x83", 2), qsizetype(passed >= 0 ? 0 : 2));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstClientFrameCheck)
#include "tst_client_frame_check.moc"
