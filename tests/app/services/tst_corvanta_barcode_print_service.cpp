/*
 * Tests CorvantaBarcodePrintService, which turns barcode values into an ESC/POS label stream and
 * sends it to the saved or chosen printer. Each test installs a RecordingPrinterSystem and a
 * FakePrintUi as the current printer system and UI, so that spooler jobs and printer prompts can
 * be inspected. Golden bytes are rebuilt here independently of the service. Printed output is
 * rendered by EscPosRenderer and decoded by BarcodeReader to prove the bars scan back to their
 * value. Network printers are stood in for by local QTcpServer listeners.
 */
#include "barcode_reader.h"
#include "esc_pos_renderer.h"
#include "recording_printer_system.h"
#include "task_error.h"
#include "test_env.h"

#include "platform/preferences.h"
#include "printing/code128_encoder.h"
#include "printing/print_ui.h"
#include "services/corvanta_barcode_print_service.h"
#include "services/corvanta_print_service.h"

#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Answers every printer prompt with choice, which is empty unless a test sets it, and counts the
// prompts in asked. Previews are ignored.
class FakePrintUi : public PrintUi
{
public:
    std::optional<CorvantaPrinterDevice> choice;
    int asked = 0;
    QCoro::Task<std::optional<CorvantaPrinterDevice>> selectPrinter(QObject*) override
    {
        ++asked;
        // QCoro 0.8 moves from what co_return names, even a member: hand it a copy.
        std::optional<CorvantaPrinterDevice> answer = choice;
        co_return answer;
    }
    void showPreview(QObject*, const ReceiptPreviewRequest&, Preferences&) override { }
};

// Each value is truncated to one char, so raw({ 380 % 256, 380 / 256 }) yields 0x7C 0x01.
QByteArray raw(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// 24-dot double-density packing written out independently: per column three bytes, top pixel in the
// highest bit, rows past the image white.
QByteArray stripes(const QImage& image)
{
    // ESC 3 0 sets the line spacing to zero so that stripes butt together; ESC 2 at the end
    // restores the default spacing.
    QByteArray out = raw({ 0x1B, '3', 0 });
    for (int top = 0; top < image.height(); top += 24) {
        // ESC * 33 is followed by the width as low and high byte: 380 dots gives 124 then 1.
        out += raw({ 0x1B, '*', 33, image.width() % 256, image.width() / 256 });
        for (int x = 0; x < image.width(); ++x) {
            for (int b = 0; b < 3; ++b) {
                int byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int y = top + b * 8 + bit;
                    // A pixel counts as printed when its grey level is below 128.
                    if (y < image.height() && qGray(image.pixel(x, y)) < 128)
                        byte |= 0x80 >> bit;
                }
                out += char(byte);
            }
        }
        out += '\n';
    }
    return out + raw({ 0x1B, '2' });
}

// Starts at dot 0 with ESC $ 0 0 and sends ESC E 1 only when boldChanges is set. Bold stays on
// afterwards, so later labels need no command of their own. FS . comes before the text, and the
// line ends with LF.
QByteArray boldCentredText(const QByteArray& text, bool boldChanges)
{
    QByteArray out = raw({ 0x1B, '$', 0, 0 });
    if (boldChanges)
        out += raw({ 0x1B, 'E', 1 });
    return out + raw({ 0x1C, '.' }) + text + '\n';
}

// What a scanner reads from the printed paper: the stream drawn as the printer would, with the
// paper's blank edge around the print area, decoded by zbar.
QString scanPrinted(const QByteArray& stream, int lineDots, const QString& folder)
{
    EscPosRenderer renderer(lineDots);
    if (!renderer.render(stream))
        return "<render: " + renderer.error() + ">";
    return BarcodeReader::read(renderer.image(), folder);
}

} // namespace

class TstCorvantaBarcodePrintService : public QObject
{
    Q_OBJECT
private slots:
    // Each test gets a fresh folder and preferences file, and its own recording system and UI
    // installed as current.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_prefs = std::make_unique<Preferences>(m_env->path() + "/prefs.json");
        m_system = std::make_shared<RecordingPrinterSystem>();
        PrinterSystem::setCurrent(m_system);
        m_ui = std::make_shared<FakePrintUi>();
        CorvantaPrintService::setUi(m_ui);
    }
    void cleanup()
    {
        // Clearing both keeps later tests from reaching this test's fakes.
        PrinterSystem::setCurrent(nullptr);
        CorvantaPrintService::setUi(nullptr);
    }

    void labelImageSizeFollowsPaper_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QSize>("size");
        QTest::newRow("80") << 80 << QSize(560, 150);
        QTest::newRow("58") << 58 << QSize(380, 130);
        // Any width other than 80, here 76, takes the 58 mm size.
        QTest::newRow("other") << 76 << QSize(380, 130);
    }
    void labelImageSizeFollowsPaper()
    {
        QFETCH(int, paper);
        QFETCH(QSize, size);
        QCOMPARE(CorvantaBarcodePrintService::labelImage("200000000017", paper).size(), size);
    }

    void labelStreamMatchesGoldenBytes_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stripeCount");
        // Rows start at 0, 24, 48, 72, 96 and 120; the last stripe covers rows 120 to 143, and
        // rows 130 to 143 are white.
        QTest::newRow("58 mm") << 58 << 380 << 6; // 130 rows: five full stripes and one padded
        QTest::newRow("80 mm") << 80 << 560 << 7; // 150 rows: six full stripes and one padded
    }
    void labelStreamMatchesGoldenBytes()
    {
        QFETCH(int, paper);
        QFETCH(int, width);
        QFETCH(int, stripeCount);
        const QStringList codes { "200000000017", "Napa-500" };
        // Two labels go into one stream to check what is shared between them and what repeats per
        // label.
        const QByteArray got = CorvantaBarcodePrintService::buildLabels(codes, paper);

        QByteArray expected = raw({ 0x1B, '@', 0x1B, 't', 16 });
        expected += raw({ 0x1B, 'a', 1 }); // centred from the first image on
        for (int i = 0; i < codes.size(); ++i) {
            const QImage image = Code128Encoder::render(codes[i], CorvantaBarcodePrintService::labelSize(paper));
            QCOMPARE(image.width(), width);
            const QByteArray part = stripes(image);
            QCOMPARE(part.count(raw({ 0x1B, '*', 33, width % 256, width / 256 })), stripeCount);
            expected += part;
            expected += boldCentredText(codes[i].toLatin1(), i == 0);
            // Each label ends with ESC d 8; five LFs and a single GS V 0 cut follow only after the
            // last label.
            expected += raw({ 0x1B, 'd', 8 });
        }
        expected += QByteArray(5, '\n') + raw({ 0x1D, 'V', 0 });
        // Comparing hex text shows a mismatch byte by byte.
        QCOMPARE(got.toHex(' '), expected.toHex(' '));
        QCOMPARE(got.count(raw({ 0x1D, 'V' })), 1);
    }

    void printedLabelScansBackToItsCode_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("code");
        QTest::newRow("58 mm digits") << 58 << "200000000017";
        QTest::newRow("80 mm mixed") << 80 << "Ab-1234567";
        QTest::newRow("58 mm odd digits") << 58 << "1234567";
    }
    void printedLabelScansBackToItsCode()
    {
        QFETCH(int, paper);
        QFETCH(QString, code);
        const QByteArray stream = CorvantaBarcodePrintService::buildLabels({ code }, paper);
        // A 58 mm stream is rendered 384 dots wide and an 80 mm one 576 dots wide.
        QCOMPARE(scanPrinted(stream, paper == 80 ? 576 : 384, m_env->path()), code);
    }

    void printsOnTheSavedSpoolerPrinter()
    {
        // The device's address, not its name, is the spooler queue the job must reach.
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "Label", "usb", "XP-80 Label" });
        CorvantaPrintService::savePaperSize(*m_prefs, 80);
        // Values are trimmed, and blank ones are dropped, so only "111" and "222" are printed.
        QCOMPARE(taskError(CorvantaBarcodePrintService::printBarcodes(*m_prefs, { " 111 ", "", "  ", "222" }, nullptr)),
                 QString());
        // A saved printer means the UI is never asked.
        QCOMPARE(m_ui->asked, 0);
        QCOMPARE(m_system->jobs.size(), 1);
        QCOMPARE(m_system->jobs[0].printer, QString("XP-80 Label"));
        QCOMPARE(m_system->jobs[0].jobName, QString("Corvanta Receipt"));
        QCOMPARE(m_system->jobs[0].bytes, CorvantaBarcodePrintService::buildLabels({ "111", "222" }, 80));
    }

    // With nothing saved, the UI's choice is used and also stored, so the next print need not ask.
    void asksForAPrinterWhenNoneIsSaved()
    {
        m_ui->choice = CorvantaPrinterDevice("Counter", "windows", "Counter");
        QCOMPARE(taskError(CorvantaBarcodePrintService::printBarcodes(*m_prefs, { "111" }, nullptr)), QString());
        QCOMPARE(m_ui->asked, 1);
        const auto saved = CorvantaPrintService::loadSelectedPrinter(*m_prefs);
        QVERIFY(saved);
        QCOMPARE(saved->toJsonText(), m_ui->choice->toJsonText());
        QCOMPARE(m_system->jobs.size(), 1);
    }

    void failuresCarryTheirMessages_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("printerType");
        QTest::addColumn<QString>("error");
        QTest::newRow("no code") << QStringList { " ", "" } << "windows"
                                 << "No barcode available to print.";
        QTest::newRow("selection dismissed") << QStringList { "111" } << ""
                                             << "No printer selected.";
        QTest::newRow("unsupported") << QStringList { "111" } << "serial"
                                     << "Unsupported printer type: serial";
        QTest::newRow("spooler refuses") << QStringList { "111" } << "parallel"
                                         << "Failed to open printer";
    }
    void failuresCarryTheirMessages()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, printerType);
        QFETCH(QString, error);
        if (!printerType.isEmpty())
            CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "Shelf", printerType, "Shelf" });
        // Every row marks "Shelf" as failing, and only a spooler print reaches that failure.
        m_system->failing.insert("Shelf", "Failed to open printer");
        QCOMPARE(taskError(CorvantaBarcodePrintService::printBarcodes(*m_prefs, codes, nullptr)), error);
        QVERIFY(m_system->jobs.isEmpty());
        // A printer stays saved exactly when the row saved one; a failure does not clear it, and a
        // dismissed prompt stores nothing.
        QVERIFY(!CorvantaPrintService::loadSelectedPrinter(*m_prefs) == printerType.isEmpty());
    }

    // A network printer behind another port than 9100, given as host:port: the label reaches it and
    // scans back to its code.
    void printsThroughHostAndPortToANetworkPrinter()
    {
        // Listening on port 0 lets the system pick a free port.
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QByteArray received;
        bool closed = false;
        connect(&printer, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* s = printer.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, &received] { received += s->readAll(); });
            // Bytes still buffered when the peer disconnects are read here, so received is
            // complete once closed is set.
            connect(s, &QTcpSocket::disconnected, s, [s, &received, &closed] {
                received += s->readAll();
                closed = true;
            });
        });
        CorvantaPrintService::saveSelectedPrinter(
            *m_prefs, { "Shelf", "wifi", QString("127.0.0.1:%1").arg(printer.serverPort()) });
        CorvantaPrintService::savePaperSize(*m_prefs, 58);
        QCOMPARE(taskError(CorvantaBarcodePrintService::printBarcodes(*m_prefs, { "200000000017" }, nullptr)),
                 QString());
        // Waits until the service has closed its connection, which marks the end of the label.
        QTRY_VERIFY(closed);
        QCOMPARE(received, CorvantaBarcodePrintService::buildLabels({ "200000000017" }, 58));
        QCOMPARE(scanPrinted(received, 384, m_env->path()), QString("200000000017"));
        // A host address goes over TCP, so the spooler sees no job.
        QVERIFY(m_system->jobs.isEmpty());
    }

    // Bars narrower than two dots don't scan: the longest value that still gets them is printed and
    // read back, one character more is refused before anything is sent, with a message saying what fits.
    void labelsTooLongToScanAreRefused_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        const QString refused58
            = " is too long to scan on a 58 mm label: it can hold at most 14 characters, or 28 digits";
        const QString refused80
            = " is too long to scan on a 80 mm label: it can hold at most 22 characters, or 44 digits";
        QTest::newRow("58 mm, 14 letters") << 58 << "ABCDEFGHIJKLMN"
                                           << "";
        QTest::newRow("58 mm, 15 letters") << 58 << "ABCDEFGHIJKLMNO"
                                           << "Barcode ABCDEFGHIJKLMNO" + refused58;
        QTest::newRow("58 mm, 28 digits") << 58 << QString("1234567890123456789012345678") << "";
        QTest::newRow("58 mm, 30 digits")
            << 58 << QString("123456789012345678901234567890") << "Barcode 123456789012345678901234567890" + refused58;
        QTest::newRow("80 mm, 22 letters") << 80 << "ABCDEFGHIJKLMNOPQRSTUV"
                                           << "";
        QTest::newRow("80 mm, 23 letters") << 80 << "ABCDEFGHIJKLMNOPQRSTUVW"
                                           << "Barcode ABCDEFGHIJKLMNOPQRSTUVW" + refused80;
        QTest::newRow("not Latin-1") << 58 << QString::fromUtf8("\u09A8\u09BE\u09AA\u09BE")
                                     << "Barcode value can only hold Latin letters, digits and symbols";
    }
    void labelsTooLongToScanAreRefused()
    {
        QFETCH(int, paper);
        QFETCH(QString, code);
        QFETCH(QString, error);
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "Label", "usb", "XP-58 Label" });
        CorvantaPrintService::savePaperSize(*m_prefs, paper);
        QCOMPARE(taskError(CorvantaBarcodePrintService::printBarcodes(*m_prefs, { code }, nullptr)), error);
        // A refused value must leave the printer untouched.
        if (!error.isEmpty()) {
            QVERIFY(m_system->jobs.isEmpty());
            return;
        }
        QCOMPARE(m_system->jobs.size(), 1);
        // The code scans back as it was given, so the longest accepted value is still readable.
        QCOMPARE(scanPrinted(m_system->jobs[0].bytes, paper == 80 ? 576 : 384, m_env->path()), code);
    }

    // A control character in a code would reach the printer in the text line and the counter through
    // the scanner that reads the bars: the label carries the code without it.
    void controlCharactersLeaveCodes_data()
    {
        QTest::addColumn<QString>("dirty");
        QTest::newRow("ESC") << QString("2000\x1B@00017");
        QTest::newRow("GS V") << QString("2000\x1DV00017");
        QTest::newRow("CR LF") << QString("2000\r\n00017");
        QTest::newRow("DEL") << QString("2000\x7F"
                                        "00017");
        QTest::newRow("NEL") << QString("2000\u0085"
                                        "00017");
    }
    void controlCharactersLeaveCodes()
    {
        QFETCH(QString, dirty);
        // No paper size is saved, so the label is built for 58 mm.
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "Label", "usb", "XP-58 Label" });
        QCOMPARE(taskError(CorvantaBarcodePrintService::printBarcodes(*m_prefs, { dirty }, nullptr)), QString());
        QCOMPARE(m_system->jobs.size(), 1);
        QString clean = dirty;
        // Strips C0 controls, DEL and U+0085, which is what the service must drop.
        clean.remove(QRegularExpression("[\\x00-\\x1F\\x7F\\x{85}]"));
        QCOMPARE(m_system->jobs[0].bytes, CorvantaBarcodePrintService::buildLabels({ clean }, 58));
        EscPosRenderer r(384);
        QVERIFY2(r.render(m_system->jobs[0].bytes), qPrintable(r.error()));
        // The ESC and GS bytes in the value must not show up as a second init or cut.
        QCOMPARE(r.commands().count("GS V 0"), 1);
        QCOMPARE(r.commands().count("ESC @"), 1);
        QCOMPARE(scanPrinted(m_system->jobs[0].bytes, 384, m_env->path()), clean);
    }

    void unreachableNetworkPrinterFails()
    {
        // Nothing listens on that port: the refusal, with host and port, reaches the caller.
        QTcpServer gone;
        // Listening and then closing yields a local port on which nothing listens.
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const QString address = QString("127.0.0.1:%1").arg(gone.serverPort());
        gone.close();
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, { "Net", "wifi", address });
        const QString error = taskError(CorvantaBarcodePrintService::printBarcodes(*m_prefs, { "111" }, nullptr));
        QCOMPARE(error, "Could not connect to printer " + address + ": Connection refused");
    }

private:
    // Owns the folder that holds the preferences file and BarcodeReader's working files.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Preferences> m_prefs; // the printer choice and paper size, fresh for each test
    // Records every spooler job, and makes printers named in its failing map refuse theirs.
    std::shared_ptr<RecordingPrinterSystem> m_system;
    std::shared_ptr<FakePrintUi> m_ui;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCorvantaBarcodePrintService)
#include "tst_corvanta_barcode_print_service.moc"
