/*
 * Checks the log writer that ChannelStatusLog::writer builds from a status prefix and an error
 * prefix. Each call logs one line with the prefix and the status name in the "corvanta.backend"
 * category, and a second line with the error prefix when an error text is given. The table runs
 * each status once and uses a second pair of prefixes.
 */
#include "backend/channel_status_log.h"
#include "message_log_capture.h"

#include <QtTest>

// Needed so QTest columns and QFETCH can hold the enum.
Q_DECLARE_METATYPE(backend::SubscribeStatus)

class TstChannelStatusLog : public QObject
{
    Q_OBJECT
private slots:
    void writesStatusAndError_data()
    {
        QTest::addColumn<QString>("statusPrefix");
        QTest::addColumn<QString>("errorPrefix");
        QTest::addColumn<backend::SubscribeStatus>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        const QString access = "ACCESS REALTIME STATUS: ";
        const QString accessError = "ACCESS REALTIME ERROR: ";
        // An empty error gives the status line only.
        QTest::newRow("subscribed") << access << accessError << backend::SubscribeStatus::Subscribed << QString()
                                    << QStringList { "ACCESS REALTIME STATUS: SUBSCRIBED" };
        // A non-empty error adds its own line after the status line.
        QTest::newRow("channel error") << access << accessError << backend::SubscribeStatus::ChannelError
                                       << "join refused"
                                       << QStringList { "ACCESS REALTIME STATUS: CHANNEL_ERROR",
                                                        "ACCESS REALTIME ERROR: join refused" };
        QTest::newRow("timed out") << access << accessError << backend::SubscribeStatus::TimedOut << QString()
                                   << QStringList { "ACCESS REALTIME STATUS: TIMED_OUT" };
        QTest::newRow("closed") << access << accessError << backend::SubscribeStatus::Closed << QString()
                                << QStringList { "ACCESS REALTIME STATUS: CLOSED" };
        // The prefixes are used exactly as passed, trailing blanks included.
        QTest::newRow("live update prefixes")
            << "Realtime status: "
            << "Realtime error: " << backend::SubscribeStatus::TimedOut << "no reply"
            << QStringList { "Realtime status: TIMED_OUT", "Realtime error: no reply" };
    }
    void writesStatusAndError()
    {
        QFETCH(QString, statusPrefix);
        QFETCH(QString, errorPrefix);
        QFETCH(backend::SubscribeStatus, status);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);
        const auto write = ChannelStatusLog::writer(statusPrefix, errorPrefix);
        // The capture starts after the writer is built, so only what write logs is compared.
        MessageLogCapture log({ "corvanta.backend" });
        write(status, error);
        QCOMPARE(log.lines(), lines);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstChannelStatusLog)
#include "tst_channel_status_log.moc"
