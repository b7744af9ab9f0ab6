/*
 * Tests the CUPS printer system against a private cupsd started in a temporary folder and reached
 * through its own Unix socket. initTestCase writes the configuration and a capture backend that
 * copies every job into out/job-<id>.bin. It then starts cupsd and creates four queues: a raw one,
 * a disabled one, and one each on the socket and usb schemes. The tests list those queues, print a
 * receipt and a block of bytes and compare the captured files, and check the errors for a stopped
 * or missing queue; cleanupTestCase stops the scheduler.
 */
#include "task_error.h"
#include "test_env.h"

#include "platform/clock.h"
#include "printing/cups_printer_system.h"
#include "printing/print_error.h"
#include "printing/printer_system.h"
#include "services/corvanta_print_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A private CUPS scheduler with one raw queue whose backend copies each job into a file.
class TestCupsPrinterSystem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // findExecutable with explicit paths searches only these folders.
        const QString cupsd = QStandardPaths::findExecutable("cupsd", { "/usr/sbin", "/usr/local/sbin", "/sbin" });
        if (cupsd.isEmpty() || QStandardPaths::findExecutable("lpadmin", { "/usr/sbin", "/usr/bin" }).isEmpty())
            QSKIP("cupsd or lpadmin is not installed (Debian packages cups-daemon and cups-client)");
        if (!QFile::exists("/usr/lib/cups/daemon/cups-exec"))
            QSKIP("CUPS helper /usr/lib/cups/daemon/cups-exec is missing");
        QVERIFY(m_dir.isValid());
        const QString root = m_dir.path();
        m_socket = root + "/cups.sock";
        m_out = root + "/out";
        // The ServerRoot layout cupsd needs, with backends under bin/backend, plus out for
        // captured jobs.
        for (const char* d : { "bin/backend", "spool", "cache", "state", "logs", "out" })
            QVERIFY(QDir(root).mkpath(d));
        // The daemon helpers are linked in so ServerBin can point at the temporary bin folder.
        QVERIFY(QFile::link("/usr/lib/cups/daemon", root + "/bin/daemon"));
        // The same capture script stands in for the socket and usb backends, so queues of those schemes exist.
        QFile backend(root + "/bin/backend/capture");
        QVERIFY(backend.open(QIODevice::WriteOnly));
        // Called without arguments, as for device discovery, the script names one capture device;
        // for a job it copies the file named by the sixth argument, or standard input when there
        // is none, into a file named by $1, the job id.
        backend.write("#!/bin/sh\n"
                      "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
                      "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \""
                      + m_out.toUtf8() + "/job-$1.bin\"\n");
        backend.close();
        // Owned by us and private: cupsd then runs the backend as our own user.
        QVERIFY(backend.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (const char* scheme : { "socket", "usb" }) {
            QVERIFY(QFile::copy(backend.fileName(), root + "/bin/backend/" + scheme));
            QVERIFY(QFile(root + "/bin/backend/" + scheme)
                        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QDir(root).mkpath("out");
        QFile(m_out).setPermissions(QFile::Permissions(0x7777));

        // Running as root, the scheduler's User and Group are lp; otherwise both are the current
        // user, or nobody when USER is unset.
        const bool root0 = geteuid() == 0;
        const QString user = root0 ? "lp" : qEnvironmentVariable("USER", "nobody");
        writeFile(root + "/cupsd.conf",
                  "Listen " + m_socket
                      + "\nLogLevel info\nWebInterface No\n"
                        "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                        "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n");
        writeFile(root + "/cups-files.conf",
                  "ServerRoot " + root + "\nServerBin " + root + "/bin\nDataDir /usr/share/cups\nRequestRoot " + root
                      + "/spool\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nTempDir " + root
                      + "/spool\nErrorLog " + root + "/logs/error_log\nAccessLog " + root + "/logs/access_log\n"
                      + "PageLog " + root + "/logs/page_log\nUser " + user + "\nGroup " + (root0 ? "lp" : user)
                      + "\nSandboxing Relaxed\n");
        m_cupsd.setProgram(cupsd);
        // -f keeps cupsd in the foreground so QProcess owns it; -c and -s point at the two files
        // written above.
        m_cupsd.setArguments({ "-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf" });
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        QVERIFY(m_cupsd.waitForStarted());
        // The socket appears once cupsd listens, allowing up to 10 s; a cupsd that has exited by
        // then makes the test case skip rather than fail.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_socket), 10000);
        if (m_cupsd.state() != QProcess::Running)
            QSKIP(qPrintable("private cupsd did not start: " + m_cupsd.readAll()));
        QVERIFY2(lpadmin({ "-p", "rawq", "-E", "-v", "capture:/receipt" }), qPrintable(m_lastOutput));
        QVERIFY2(lpadmin({ "-p", "stoppedq", "-E", "-v", "capture:/stopped" }), qPrintable(m_lastOutput));
        // stoppedq is disabled so that printing to it must fail.
        QVERIFY(run("cupsdisable", { "-h", m_socket, "stoppedq" }));
        // netq and usbq exist only for their device schemes, which listsTheQueuesTypedByDevice
        // maps to printer types.
        QVERIFY2(lpadmin({ "-p", "netq", "-E", "-v", "socket://127.0.0.1:9" }), qPrintable(m_lastOutput));
        QVERIFY2(lpadmin({ "-p", "usbq", "-E", "-v", "usb://EPSON/TM-T20" }), qPrintable(m_lastOutput));
    }

    void cleanupTestCase()
    {
        if (m_cupsd.state() == QProcess::Running) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(5000))
                m_cupsd.kill();
        }
    }

    // Typed by the device's scheme: "capture:/receipt" is a plain queue although "receipt" holds "IP".
    void listsTheQueuesTypedByDevice()
    {
        CupsPrinterSystem cups(m_socket);
        QMap<QString, QString> types;
        for (const WindowsPrinterDevice& p : cups.installedPrinters())
            types.insert(p.name, p.type);
        const QMap<QString, QString> expected {
            { "netq", "wifi" }, { "rawq", "windows" }, { "stoppedq", "windows" }, { "usbq", "usb" }
        };
        // A socket device maps to wifi, usb to usb, and any other scheme to windows.
        QCOMPARE(types, expected);
    }

    void rawJobArrivesByteForByte()
    {
        TestEnv env;
        // The print service uses the current printer system, so it is pointed at the private
        // scheduler and reset afterwards.
        PrinterSystem::setCurrent(std::make_shared<CupsPrinterSystem>(m_socket));
        ReceiptContent c;
        c.shopInfo = "Corvanta Pharmacy";
        c.memoId = "ADMIN-00001";
        c.lines = { { { "name", "Paracetamol 500mg Tablet Strip" }, { "qty", 3 }, { "up", 2.5 }, { "tp", 7.5 } } };
        c.totalPrice = 7.5;
        c.paid = 7.5;
        // taskError answers the task's error text, empty when printing succeeded.
        QCOMPARE(taskError(CorvantaPrintService::printDirect(Clock::real(), {}, c, 58, "usb", "rawq")), QString());
        PrinterSystem::setCurrent(nullptr);

        QDir out(m_out);
        QTRY_VERIFY_WITH_TIMEOUT(!out.entryList(QDir::Files).isEmpty(), 10000);
        QFile job(out.filePath(out.entryList(QDir::Files).first()));
        // The file can exist before the backend has finished writing, so its size is polled.
        QTRY_VERIFY(job.size() > 0);
        QVERIFY(job.open(QIODevice::ReadOnly));
        const QByteArray got = job.readAll();
        // The same receipt built here for the minute the job says it was printed in.
        const int at = got.indexOf("Date & Time: ");
        QVERIFY(at > 0);
        const QDateTime printedAt
            = QDateTime::fromString(QString::fromLatin1(got.mid(at + 13, 17)), "dd-MM-yyyy  HH:mm");
        QVERIFY(printedAt.isValid());
        const QByteArray expected = CorvantaPrintService::buildReceipt(c, 0, 7.5, {}, 58, printedAt);
        // Comparing as hex text gives a readable difference when the bytes disagree.
        QCOMPARE(got.toHex(' '), expected.toHex(' '));
        // Every byte value from 0 to 255 once, to show that raw printing passes each byte through
        // unchanged.
        const QByteArray allBytes = [] {
            QByteArray b;
            for (int i = 0; i < 256; ++i)
                b += char(i);
            return b;
        }();
        CupsPrinterSystem cups(m_socket);
        const int before = out.entryList(QDir::Files).size();
        cups.printRaw("rawq", allBytes, "Corvanta Receipt");
        QTRY_VERIFY_WITH_TIMEOUT(out.entryList(QDir::Files).size() > before, 10000);
        // The test relies on job ids rising by one from 1, so the new job's file is job-(before +
        // 1).bin.
        QFile second(out.filePath(QString("job-%1.bin").arg(before + 1)));
        QTRY_COMPARE(second.size(), qint64(256));
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), allBytes);
    }

    void stoppedQueueIsAFailure()
    {
        CupsPrinterSystem cups(m_socket);
        // A disabled queue throws PrintError.
        QVERIFY_THROWS_EXCEPTION(PrintError, cups.printRaw("stoppedq", "abc", "Corvanta Receipt"));
        try {
            cups.printRaw("missingq", "abc", "Corvanta Receipt");
            QFAIL("a missing queue must fail");
        } catch (const PrintError& e) {
            // An unknown queue fails when the printer is opened.
            QCOMPARE(e.message(), QString("Failed to open printer"));
        }
    }

private:
    static void writeFile(const QString& path, const QString& text)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // Waits up to 20 s; success means a normal exit with code 0, and the merged output is kept for
    // QVERIFY2 messages.
    bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(20000);
        m_lastOutput = p.readAll();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Every lpadmin call targets the private scheduler's socket.
    bool lpadmin(const QStringList& args) { return run("lpadmin", QStringList { "-h", m_socket } + args); }

    // The template places the folder under the system temp path; the socket and all scheduler
    // files live inside it.
    QTemporaryDir m_dir { QDir::tempPath() + "/cups-XXXXXX" };
    QString m_socket;
    QString m_out;
    QString m_lastOutput;
    QProcess m_cupsd;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TestCupsPrinterSystem)
#include "tst_cups_printer_system.moc"
