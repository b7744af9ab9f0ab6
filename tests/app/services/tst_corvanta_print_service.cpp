/*
 * Tests CorvantaPrintService's receipt printing from layout to delivery. Receipts built by
 * buildReceipt are compared with golden ESC/POS streams spelled out through the Bytes helper, and
 * also rendered back by EscPosRenderer to check columns, wrapping and encoding. printDirect is
 * driven against a RecordingPrinterSystem installed in init, a local PrinterListener or QTcpServer
 * for network printers, and a MockClock for dating. Further tests cover figures, quantity and text
 * encoding, the stored printer preference, and how printer types are read from Windows port names
 * and CUPS device URIs.
 */
#include "esc_pos_renderer.h"
#include "mock_clock.h"
#include "recording_printer_system.h"
#include "task_error.h"
#include "test_env.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "printing/cups_printer_system.h"
#include "printing/esc_pos_generator.h"
#include "printing/print_error.h"
#include "printing/receipt_table.h"
#include "printing/tcp_printer_client.h"
#include "printing/windows_printer_scanner.h"
#include "services/corvanta_print_service.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <qcorotask.h>

namespace {

// Expected streams are spelled out command by command with positions worked out by hand, so that
// the generator is checked against the receipt's rules and not against itself.
struct Bytes
{
    QByteArray b;
    // Each value becomes one byte, and the builder is returned so that commands chain in printing
    // order.
    Bytes& raw(std::initializer_list<int> v)
    {
        for (int x : v)
            b += char(x);
        return *this;
    }
    // ESC $ takes an absolute position in dots as low then high byte; 342 gives 0x56 0x01.
    Bytes& at(int dots) { return raw({ 0x1B, '$', dots & 0xFF, dots >> 8 }); }
    Bytes& left() { return raw({ 0x1B, 'a', 0 }); }
    Bytes& centre() { return raw({ 0x1B, 'a', 1 }); }
    Bytes& right() { return raw({ 0x1B, 'a', 2 }); }
    Bytes& boldOn() { return raw({ 0x1B, 'E', 1 }); }
    Bytes& boldOff() { return raw({ 0x1B, 'E', 0 }); }
    // FS . comes before each run of text in every expected stream.
    Bytes& kanjiOff() { return raw({ 0x1C, '.' }); }
    Bytes& txt(const char* s)
    {
        b += s;
        return *this;
    }
    Bytes& lf() { return raw({ '\n' }); }
};

// Builds one item line with the keys buildReceipt reads; any value type may be passed, so bad
// lines can be made too.
QVariantMap line(const QVariant& name, const QVariant& qty, const QVariant& up, const QVariant& tp)
{
    return { { "name", name }, { "qty", qty }, { "up", up }, { "tp", tp } };
}

// Figures chosen so that 10.5 less 0.5 makes 10.00 payable and, with 5 paid, 5.00 due.
ReceiptContent sample()
{
    ReceiptContent c;
    c.shopInfo = "Corvanta Pharmacy\n\nDhanmondi, Dhaka";
    c.memoId = "ADMIN-00042";
    c.lines = { line("Paracetamol 500mg Tablet Strip", 3, 2.5, 7.5), line("Napa", 1.5, 2.0, 3.0) };
    c.totalPrice = 10.5;
    c.discount = 0.5;
    c.previousDue = 0;
    c.paid = 5;
    return c;
}

// The time is at minute precision, as receipts print it.
const QDateTime printedAt(QDate(2026, 3, 5), QTime(9, 7));

// The item table of a decoded receipt: the lines between the rule under the head and the next rule.
QStringList tableLines(const QStringList& lines)
{
    QStringList out;
    int rules = 0;
    for (const QString& l : lines) {
        // A rule is a non-empty line made only of dashes. The first rule sits above the head and
        // the second below it, so the lines counted while two rules have been seen form the table
        // body.
        if (!l.isEmpty() && l.count('-') == l.size()) {
            ++rules;
            continue;
        }
        if (rules == 2)
            out << l;
    }
    return out;
}

bool isNumberToken(const QString& token)
{
    static const QRegularExpression number("^[0-9]+(\\.[0-9]+)?$");
    return number.match(token).hasMatch();
}

QByteArray rule(int n)
{
    return QByteArray(n, '-');
}

// A stand-in network printer: everything every connection sends, in order.
class PrinterListener
{
public:
    // Listens on localhost, on port 0 unless a port is given, so the system picks a free one.
    // Every pending connection is counted, and its bytes are appended to received as they arrive.
    bool listen(quint16 port = 0)
    {
        if (!m_server.listen(QHostAddress::LocalHost, port))
            return false;
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
            }
        });
        return true;
    }
    quint16 port() const { return m_server.serverPort(); }

    // Bytes from all connections, in arrival order.
    QByteArray received;
    int connections = 0;

private:
    QTcpServer m_server;
};

} // namespace

class TestCorvantaPrintService : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_prefs = std::make_unique<Preferences>(m_env->path() + "/prefs.json");
        m_system = std::make_shared<RecordingPrinterSystem>();
        PrinterSystem::setCurrent(m_system);
    }
    void cleanup() { PrinterSystem::setCurrent(nullptr); }

    void receipt58MatchesGoldenBytes()
    {
        const ReceiptContent c = sample();
        const auto f = CorvantaPrintService::directFigures(c);
        // Passing the direct figures prints the exact payable and due.
        const QByteArray got = CorvantaPrintService::buildReceipt(c, f.due, f.payable, {}, 58, printedAt);

        Bytes e;
        // ESC @ resets the printer, and ESC t 16 selects the code page used for all text.
        e.raw({ 0x1B, '@', 0x1B, 't', 16 }); // WPC1252
        e.at(0).centre().boldOn().kanjiOff().txt("Corvanta Pharmacy").lf();
        e.at(0).kanjiOff().lf(); // the blank middle line of the shop information
        e.at(0).kanjiOff().txt("Dhanmondi, Dhaka").lf();
        e.at(0).boldOff().kanjiOff().txt("Cash Memo ID: ADMIN-00042").lf();
        e.at(0).kanjiOff().txt("Date & Time: 05-03-2026  09:07").lf();
        e.at(0).left().kanjiOff().txt(rule(32)).lf();
        // Columns 6/2/2/2 on 384 dots: number columns end at 250, 314 and 378.
        e.at(0).kanjiOff().txt("Product Name").at(214).right().kanjiOff().txt("Qty");
        // The right-alignment command is sent once before the row's first number; left() is sent
        // again before the next line that starts at the margin.
        e.at(278).kanjiOff().txt("U.P").at(342).kanjiOff().txt("T.P").lf();
        e.at(0).left().kanjiOff().txt(rule(32)).lf();
        // 30 characters in a 15-character column break at blanks; the numbers print on the first line
        // and the lines below hold the name alone.
        e.at(0).kanjiOff().txt("Paracetamol").at(238).right().kanjiOff().txt("3");
        e.at(266).kanjiOff().txt("2.50").at(330).kanjiOff().txt("7.50").lf();
        e.at(0).left().kanjiOff().txt("500mg Tablet").lf();
        e.at(0).kanjiOff().txt("Strip").lf();
        // "1.5" is three characters, so it lands where the "Qty" head did, at 214.
        e.at(0).kanjiOff().txt("Napa").at(214).right().kanjiOff().txt("1.5");
        e.at(266).kanjiOff().txt("2.00").at(330).kanjiOff().txt("3.00").lf();
        e.at(0).left().kanjiOff().txt(rule(32)).lf();
        e.at(0).kanjiOff().txt("Total Tk: 10.50").lf();
        e.at(0).kanjiOff().txt("Discount Tk: 0.50").lf();
        e.at(0).kanjiOff().txt("Previous Due Tk: 0.00").lf();
        e.at(0).kanjiOff().txt(rule(32)).lf();
        // Payable and Due are bold; Paid, between them, is not.
        e.at(0).boldOn().kanjiOff().txt("Payable Tk: 10.00").lf();
        e.at(0).boldOff().kanjiOff().txt("Paid Tk: 5.00").lf();
        e.at(0).boldOn().kanjiOff().txt("Due Tk: 5.00").lf();
        e.at(0).boldOff().kanjiOff().txt(rule(32)).lf();
        // No customer: two rules in a row. No condition text: feed and cut follow.
        e.at(0).kanjiOff().txt(rule(32)).lf();
        // ESC d 2 feeds two lines; then five LFs and GS V 0 cut the paper.
        e.raw({ 0x1B, 'd', 2 });
        e.raw({ '\n', '\n', '\n', '\n', '\n', 0x1D, 'V', 0 });
        QCOMPARE(got.toHex(' '), e.b.toHex(' '));
    }

    void receipt80MatchesGoldenBytes()
    {
        ReceiptContent c = sample();
        c.customerName = "Rahim Uddin";
        c.customerMobile = "01711000000";
        c.conditionText = "Thank you! Come again.";
        c.discount = 0.25;
        c.previousDue = 2;
        c.paid = 20;
        const auto f = CorvantaPrintService::previewFigures(c);
        // These pixel widths give the grid 2/2/2, as gridFromPixelWidths checks.
        const ReceiptGridWidths grid
            = CorvantaPrintService::convertPixelToEscWidth({ { "qty", 35 }, { "up", 45 }, { "tp", 60 } });
        const QByteArray got = CorvantaPrintService::buildReceipt(c, f.due, f.payable, grid, 80, printedAt);

        Bytes e;
        e.raw({ 0x1B, '@', 0x1B, 't', 16 }); // WPC1252
        e.at(0).centre().boldOn().kanjiOff().txt("Corvanta Pharmacy").lf();
        e.at(0).kanjiOff().lf();
        e.at(0).kanjiOff().txt("Dhanmondi, Dhaka").lf();
        e.at(0).boldOff().kanjiOff().txt("Cash Memo ID: ADMIN-00042").lf();
        e.at(0).kanjiOff().txt("Date & Time: 05-03-2026  09:07").lf();
        e.at(0).left().kanjiOff().txt(rule(48)).lf();
        // 576 dots: number columns end at 378, 474 and 570; the name column holds 23 characters.
        e.at(0).kanjiOff().txt("Product Name").at(342).right().kanjiOff().txt("Qty");
        e.at(438).kanjiOff().txt("U.P").at(534).kanjiOff().txt("T.P").lf();
        e.at(0).left().kanjiOff().txt(rule(48)).lf();
        // "Paracetamol 500mg" is 17 characters, and adding " Tablet" would make 24, one more than
        // the 23 the column holds.
        e.at(0).kanjiOff().txt("Paracetamol 500mg").at(366).right().kanjiOff().txt("3");
        e.at(426).kanjiOff().txt("2.50").at(522).kanjiOff().txt("7.50").lf();
        e.at(0).left().kanjiOff().txt("Tablet Strip").lf();
        e.at(0).kanjiOff().txt("Napa").at(342).right().kanjiOff().txt("1.5");
        e.at(426).kanjiOff().txt("2.00").at(522).kanjiOff().txt("3.00").lf();
        e.at(0).left().kanjiOff().txt(rule(48)).lf();
        e.at(0).kanjiOff().txt("Total Tk: 10.50").lf();
        e.at(0).kanjiOff().txt("Discount Tk: 0.25").lf();
        e.at(0).kanjiOff().txt("Previous Due Tk: 2.00").lf();
        e.at(0).kanjiOff().txt(rule(48)).lf();
        // Through the preview 12.25 is payable as 12; paid above it leaves no due.
        e.at(0).boldOn().kanjiOff().txt("Payable Tk: 12.00").lf();
        e.at(0).boldOff().kanjiOff().txt("Paid Tk: 20.00").lf();
        e.at(0).boldOn().kanjiOff().txt("Due Tk: 0.00").lf();
        e.at(0).boldOff().kanjiOff().txt(rule(48)).lf();
        e.at(0).kanjiOff().txt("Name: Rahim Uddin").lf();
        e.at(0).kanjiOff().txt("Mobile: 01711000000").lf();
        e.at(0).kanjiOff().txt(rule(48)).lf();
        // The condition text is centred and follows the customer block's closing rule.
        e.at(0).centre().kanjiOff().txt("Thank you! Come again.").lf();
        e.raw({ 0x1B, 'd', 2 });
        e.raw({ '\n', '\n', '\n', '\n', '\n', 0x1D, 'V', 0 });
        QCOMPARE(got.toHex(' '), e.b.toHex(' '));
    }

    void anyPaperOtherThan58UsesTheWideProfile()
    {
        // The amounts 0, 0 are passed straight in; only the rule length is checked here.
        const QByteArray got = CorvantaPrintService::buildReceipt(sample(), 0, 0, {}, 76, printedAt);
        QVERIFY(got.contains(rule(48)));
        // At 58 mm the rules stay 32 dashes, never longer.
        QVERIFY(!CorvantaPrintService::buildReceipt(sample(), 0, 0, {}, 58, printedAt).contains(rule(33)));
    }

    void gridFromPixelWidths_data()
    {
        QTest::addColumn<QVariantMap>("raw");
        QTest::addColumn<QList<int>>("grid"); // qty, up, tp
        QTest::newRow("35/45/60 rounds 1.5 up")
            << QVariantMap { { "qty", 35 }, { "up", 45 }, { "tp", 60 } } << QList<int> { 2, 2, 2 };
        // Missing widths fall back to 40, 50 and 60 pixels.
        QTest::newRow("none: defaults 40/50/60") << QVariantMap {} << QList<int> { 2, 2, 2 };
        QTest::newRow("wide totals") << QVariantMap { { "qty", 20 }, { "up", 40 }, { "tp", 140 } }
                                     << QList<int> { 1, 1, 4 };
        // The widths not given take their defaults.
        QTest::newRow("only qty given") << QVariantMap { { "qty", 150 } } << QList<int> { 3, 1, 2 };
        // Rounding would leave the total column nothing; it keeps one unit.
        QTest::newRow("tiny totals") << QVariantMap { { "qty", 100 }, { "up", 100 }, { "tp", 1 } }
                                     << QList<int> { 2, 3, 1 };
        QTest::newRow("tiny quantity") << QVariantMap { { "qty", 1 }, { "up", 100 }, { "tp", 100 } }
                                       << QList<int> { 1, 3, 2 };
    }
    void gridFromPixelWidths()
    {
        QFETCH(QVariantMap, raw);
        QFETCH(QList<int>, grid);
        QMap<QString, double> widths;
        for (auto it = raw.cbegin(); it != raw.cend(); ++it)
            widths.insert(it.key(), it.value().toDouble());
        const ReceiptGridWidths g = CorvantaPrintService::convertPixelToEscWidth(widths);
        QCOMPARE(g.name, 6);
        QCOMPARE((QList<int> { g.qty, g.up, g.tp }), grid);
        // Every grid must be printable.
        QVERIFY(!CorvantaPrintService::buildReceipt(sample(), 0, 0, g, 58, printedAt).isEmpty());
    }

    // Every number whole, names broken only at blanks, every line on the paper: read back from the
    // printed stream, not from the generator's own idea of it.
    void receiptTableKeepsNumbersWholeAndNamesAtBlanks_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<int>("layout");
        const QString longName = "Amoxicillin and Clavulanic Acid 625 mg Film Coated Tab Strip";
        const QString oneWord = "AmoxicillinClavulanicAcid625mgFilmCoatedTablets";
        QCOMPARE(longName.size(), 60);
        using L = ReceiptTable::Layout;
        const struct
        {
            const char* name;
            QVariantMap item;
            L at58;
            L at80;
        } cases[] = {
            { "total 12.00", line("Napa 500 mg", 10, 1.2, 12.0), L::Fitted, L::Grid },
            { "total 2,500,000.00", line("Insulin pump", 1, 2500000.0, 2500000.0), L::Stacked, L::Fitted },
            { "60-character name with blanks", line(longName, 2, 3.5, 7.0), L::Grid, L::Grid },
            { "name without blanks", line(oneWord, 1, 9.99, 9.99), L::Grid, L::Grid },
            { "long name and large total", line(longName, 100, 25000.0, 2500000.0), L::Stacked, L::Fitted },
        };
        for (const auto& c : cases) {
            QTest::addRow("58 mm, %s", c.name) << 58 << c.item << int(c.at58);
            QTest::addRow("80 mm, %s", c.name) << 80 << c.item << int(c.at80);
        }
    }
    void receiptTableKeepsNumbersWholeAndNamesAtBlanks()
    {
        QFETCH(int, paper);
        QFETCH(QVariantMap, item);
        QFETCH(int, layout);
        ReceiptContent c = sample();
        c.shopInfo = "Corvanta Pharmacy\nHouse 12, Road 5, Dhanmondi\nDhaka 1209";
        c.lines = { item };
        const QString name = item.value("name").toString();
        const QString qty = CorvantaPrintService::quantityText(item.value("qty"));
        const QString up = CorvantaPrintService::amountText(item.value("up").toDouble());
        // The numbers are formatted with the service's own helpers, so the tokens looked for are
        // the ones printed.
        const QString tp = CorvantaPrintService::amountText(item.value("tp").toDouble());

        EscPosGenerator gen(paper == 58 ? EscPosGenerator::Paper::Mm58 : EscPosGenerator::Paper::Mm80);
        // A table built for the same paper tells which layout the receipt will use.
        const ReceiptTable table(gen, {}, { "Product Name", "Qty", "U.P", "T.P" }, { { name, qty, up, tp } });
        QCOMPARE(int(table.layout()), layout);

        const QByteArray bytes = CorvantaPrintService::buildReceipt(c, 0, 0, {}, paper, printedAt);
        const int width = paper == 58 ? 32 : 48;
        // Twelve dots per character: 32 characters make 384 dots and 48 make 576.
        EscPosRenderer r(width * 12);
        QVERIFY2(r.render(bytes), qPrintable(r.error()));
        QCOMPARE(r.overflows(), 0);
        QCOMPARE(r.overlaps(), 0);
        for (const QString& l : r.lines())
            QVERIFY2(l.size() <= width, qPrintable(l));
        const QString pictures = qEnvironmentVariable("CORVANTA_RECEIPT_PNG");
        if (!pictures.isEmpty())
            QVERIFY(r.image().save(QDir(pictures).filePath(
                QString("receipt-table-%1.png")
                    .arg(QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-")))));
        // The lines after the table are back at the left edge.
        QVERIFY2(r.lines().contains("Total Tk: 10.50"), qPrintable(r.lines().join('\n')));
        // The shop's address keeps its own line break.
        QCOMPARE(r.lines().value(1).trimmed(), QString("House 12, Road 5, Dhanmondi"));
        QCOMPARE(r.lines().value(2).trimmed(), QString("Dhaka 1209"));

        QStringList tokens;
        // Splitting the table body at blanks lets wrapped pieces and numbers be checked as whole
        // tokens.
        for (const QString& l : tableLines(r.lines()))
            tokens << l.split(' ', Qt::SkipEmptyParts);
        // Each number is one whole token.
        for (const QString& number : { qty, up, tp })
            QVERIFY2(tokens.removeOne(number), qPrintable(number + " not whole in: " + tokens.join(' ')));
        if (name.contains(' ')) {
            QStringList expected = name.split(' ');
            expected.sort();
            tokens.sort();
            // Sorting ignores line order, so this checks only that each word survives unbroken.
            QCOMPARE(tokens, expected);
        } else {
            // A word longer than the column is the one thing broken, at the column's edge.
            QCOMPARE(tokens.join(QString()), name);
            // The first piece fills the name column exactly.
            QCOMPARE(tokens.first().size(), table.nameWidth());
        }
        // The head's words are never broken either.
        const QString head = r.lines().value(r.lines().indexOf(QRegularExpression("^-+$")) + 1);
        const QString headBelow = r.lines().value(r.lines().indexOf(QRegularExpression("^-+$")) + 2);
        const QStringList headWords = (head + ' ' + headBelow).split(' ', Qt::SkipEmptyParts);
        for (const char* h : { "Product", "Name", "Qty", "U.P", "T.P" })
            QVERIFY2(headWords.contains(h), qPrintable(head + " / " + headBelow));
    }

    // The receipt the checkout test keeps, read back: the grid gives way to a 12.00 total.
    void keptCheckoutReceiptReadsRight()
    {
        const QString path = QStringLiteral(GOLDEN_DIR "/sale_receipt_58.bin");
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        EscPosRenderer r(384);
        QVERIFY2(r.render(file.readAll()), qPrintable(r.error()));
        QCOMPARE(r.codePage(), 16);
        // Only these four commands appear in the kept stream.
        QCOMPARE(r.commands(), (QStringList { "ESC @", "ESC t 16", "ESC d 2", "GS V 0" }));
        QCOMPARE(r.overflows(), 0);
        QCOMPARE(r.overlaps(), 0);
        const QStringList table = tableLines(r.lines());
        // The first row carries all three numbers; the name's remaining words follow on the lines
        // below.
        QCOMPARE(table.value(0), QString("Seclo 20 mg         2 6.00 12.00"));
        QCOMPARE(table.value(1), QString("Capsule 10x6"));
        QCOMPARE(table.value(2), QString("(pcs)"));
        QCOMPARE(table.value(3), QString("Napa 500 mg         3 1.20  3.60"));
        QVERIFY(r.lines().contains("Total Tk: 15.60"));
        QCOMPARE(r.cuts(), 1);
    }

    // Data may hold any character; only the generator's own commands reach the printer. Each dirty
    // receipt must print exactly as the same receipt with the cleaned text.
    void controlCharactersNeverReachTheStream_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("dirty");
        QTest::addColumn<QString>("clean");
        const struct
        {
            const char* name;
            QString dirty;
            QString clean;
        } controls[] = {
            { "ESC @", QString("Napa\x1B@500"), QString("Napa@500") },
            { "GS V cut", QString("Napa") + QChar(0x1D) + "V" + QChar(0) + "500", QString("NapaV500") },
            { "drawer pulse", QString("Napa\x1Bp") + QChar(0) + QChar(0x19) + QChar(0xFA), QString("Napap\u00FA") },
            { "CR", QString("Napa\r500"), QString("Napa 500") },
            { "LF", QString("Napa\n500"), QString("Napa 500") },
            { "DEL",
              QString("Napa\x7F"
                      "500"),
              QString("Napa500") },
            { "NEL", QString("Napa\u0085500"), QString("Napa 500") },
            { "bidi override", QString("Napa\u202E005"), QString("Napa005") },
        };
        for (const char* field : { "name", "customer", "memo id" }) {
            for (const auto& c : controls)
                QTest::addRow("%s: %s", field, c.name) << QString(field) << c.dirty << c.clean;
        }
        // In the shop's multi-line texts a line break stays one, made by the generator.
        for (const char* field : { "shop", "condition" }) {
            QTest::addRow("%s: ESC @", field) << QString(field) << "Corvanta\x1B@ Pharmacy"
                                              << "Corvanta@ Pharmacy";
            QTest::addRow("%s: GS V", field) << QString(field) << "Corvanta\x1DV\x01"
                                             << "CorvantaV";
            QTest::addRow("%s: DEL", field) << QString(field) << "Dhaka\x7F"
                                            << "Dhaka";
            QTest::addRow("%s: NEL", field) << QString(field) << "Dhaka\u0085Bangladesh"
                                            << "Dhaka Bangladesh";
            QTest::addRow("%s: CR LF", field) << QString(field) << "Line one\r\nLine two"
                                              << "Line one\nLine two";
            QTest::addRow("%s: CR", field) << QString(field) << "Line one\rLine two"
                                           << "Line one\nLine two";
        }
    }
    void controlCharactersNeverReachTheStream()
    {
        QFETCH(QString, field);
        QFETCH(QString, dirty);
        QFETCH(QString, clean);
        const auto receipt = [&field](const QString& text) {
            ReceiptContent c = sample();
            // The second sample line holds the item name.
            if (field == "name")
                c.lines[1]["name"] = text;
            else if (field == "customer")
                c.customerName = text;
            else if (field == "memo id")
                c.memoId = text;
            else if (field == "shop")
                c.shopInfo = text;
            else
                c.conditionText = text;
            return CorvantaPrintService::buildReceipt(c, 0, 0, {}, 58, printedAt);
        };
        const QByteArray printed = receipt(dirty);
        // The dirty receipt must be byte for byte the clean one, not merely similar.
        QCOMPARE(printed.toHex(' '), receipt(clean).toHex(' '));
        EscPosRenderer r(384);
        QVERIFY2(r.render(printed), qPrintable(r.error()));
        // Any command smuggled in through the text would add to this list.
        QCOMPARE(r.commands(), (QStringList { "ESC @", "ESC t 16", "ESC d 2", "GS V 0" }));
    }

    void lettersPrintInTheSelectedCodePage()
    {
        ReceiptContent c = sample();
        c.lines[1]["name"] = QString::fromUtf8("Crème brûlée € – Müller");
        c.customerName = QString::fromUtf8("José Nuñez");
        const QByteArray bytes = CorvantaPrintService::buildReceipt(c, 0, 0, {}, 80, printedAt);
        // Begins with reset and ESC t 16.
        QVERIFY(bytes.startsWith(QByteArray("\x1B@\x1Bt\x10", 5)));
        // The accented letters, the euro sign (0x80) and the en dash (0x96) are each encoded as
        // one byte of that page.
        QVERIFY(bytes.contains("Cr\xE8"
                               "me br\xFB"
                               "l\xE9"
                               "e \x80 \x96 M\xFC"
                               "ller"));
        EscPosRenderer r(576);
        QVERIFY2(r.render(bytes), qPrintable(r.error()));
        QCOMPARE(r.codePage(), 16);
        // Rendering with page 16 decodes the same bytes back to the original text.
        QVERIFY(r.lines().contains(QString::fromUtf8("Name: José Nuñez")));
        QVERIFY(tableLines(r.lines()).join('\n').contains(QString::fromUtf8("Crème brûlée € – Müller")));
    }

    void previewFloorsPayableButDirectKeepsItExact()
    {
        ReceiptContent c;
        c.totalPrice = 105.75;
        c.discount = 0.50;
        c.paid = 100;
        const auto preview = CorvantaPrintService::previewFigures(c);
        const auto direct = CorvantaPrintService::directFigures(c);
        // 105.75 less 0.50 is 105.25: the preview floors it to 105 and leaves 5 due of the 100
        // paid, while direct keeps 105.25 and 5.25.
        QCOMPARE(preview.payable, 105.0);
        QCOMPARE(preview.due, 5.0);
        QCOMPARE(direct.payable, 105.25);
        QCOMPARE(direct.due, 5.25);
        c.paid = 200;
        // Paying more than is owed leaves no due, never a negative one.
        QCOMPARE(CorvantaPrintService::previewFigures(c).due, 0.0);
        QCOMPARE(CorvantaPrintService::directFigures(c).due, 0.0);

        // The preview figures were taken while 100 was paid; buildReceipt prints the figures it is
        // given and does not recompute them from c.
        const QByteArray bytes = CorvantaPrintService::buildReceipt(c, preview.due, preview.payable, {}, 80, printedAt);
        QVERIFY(bytes.contains("Payable Tk: 105.00"));
        QVERIFY(bytes.contains("Due Tk: 5.00"));
    }

    void textIsEncodedForTheCodePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("typographic") << QString::fromUtf8("Rahim\u2019s \u00B4x\u00B4 \u00BB a\u00A0b \u2022")
                                     << QByteArray("Rahim's 'x' \" a b .");
        QTest::newRow("latin-1 kept") << QString::fromUtf8("caf\u00E9 \u00B5g") << QByteArray("caf\xE9 \xB5g");
        QTest::newRow("bengali replaced")
            << QString::fromUtf8("\u09A8\u09BE\u09AA\u09BE 500") << QByteArray("???? 500");
        // A character outside the BMP, two UTF-16 units long, still yields a single '?'.
        QTest::newRow("emoji is one character") << QString::fromUtf8("a\U0001F600b") << QByteArray("a?b");
        QTest::newRow("wpc1252 letters") << QString::fromUtf8("\u20AC \u2013 \u2014 \u201C\u201D \u2026 \u0160")
                                         << QByteArray("\x80 \x96 \x97 \x93\x94 \x85 \x8A");
        QTest::newRow("controls out, breaks blank") << QString("a\x1B\x1D"
                                                               "V\x07"
                                                               "b\tc\nd\u0085e\u200Bf")
                                                    << QByteArray("aVb c d ef");
    }
    void textIsEncodedForTheCodePage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPosGenerator::encode(text), bytes);
    }

    void quantityPrintsInItsPlainForm_data()
    {
        QTest::addColumn<QVariant>("qty");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << QVariant(12) << "12";
        // A double keeps its ".0" even when whole, unlike an int.
        QTest::newRow("whole double") << QVariant(12.0) << "12.0";
        QTest::newRow("fraction") << QVariant(2.5) << "2.5";
        // The shortest form of these is an exponent ("6e-04", "1.5e-05"), which no receipt should carry.
        QTest::newRow("small fraction") << QVariant(0.0006) << "0.0006";
        QTest::newRow("tiny fraction") << QVariant(0.000015) << "0.000015";
        QTest::newRow("text") << QVariant("3 strips") << "3 strips";
    }
    void quantityPrintsInItsPlainForm()
    {
        QFETCH(QVariant, qty);
        QFETCH(QString, text);
        QCOMPARE(CorvantaPrintService::quantityText(qty), text);
    }

    void badLinesFailAndSendNothing_data()
    {
        QTest::addColumn<QVariantMap>("bad");
        QTest::newRow("name not text") << line(42, 1, 1.0, 1.0);
        QTest::newRow("up is text") << line("A", 1, "1.00", 1.0);
        // Any one of these makes printDirect fail before any job is sent.
        QTest::newRow("tp missing") << QVariantMap { { "name", "A" }, { "qty", 1 }, { "up", 1.0 } };
    }
    void badLinesFailAndSendNothing()
    {
        QFETCH(QVariantMap, bad);
        ReceiptContent c = sample();
        c.lines.append(bad);
        // The printer is listed, so only the bad line can make the print fail.
        m_system->printers = { { "Counter", "usb" } };
        QVERIFY(!taskError(CorvantaPrintService::printDirect(Clock::real(), {}, c, 58, "usb", "Counter")).isEmpty());
        QVERIFY(m_system->jobs.isEmpty());
    }

    void bengaliNameStillPrints()
    {
        ReceiptContent c = sample();
        c.lines = { line(QString::fromUtf8("\u09A8\u09BE\u09AA\u09BE"), 1, 2.0, 2.0) };
        QCOMPARE(taskError(CorvantaPrintService::printDirect(Clock::real(), {}, c, 58, "windows", "Counter")),
                 QString());
        QCOMPARE(m_system->jobs.size(), 1);
        // Unencodable letters turn into '?' rather than failing the print.
        QVERIFY(m_system->jobs[0].bytes.contains("????"));
    }

    void spoolerTypesPrintAsOneRawJob_data()
    {
        QTest::addColumn<QString>("type");
        // Every type here goes to the spooler by name.
        for (const char* t : { "windows", "usb", "parallel", "bluetooth" })
            QTest::newRow(t) << QString(t);
    }
    void spoolerTypesPrintAsOneRawJob()
    {
        QFETCH(QString, type);
        QCOMPARE(taskError(CorvantaPrintService::printDirect(Clock::real(), {}, sample(), 58, type, "POS-58 Counter")),
                 QString());
        QCOMPARE(m_system->jobs.size(), 1);
        QCOMPARE(m_system->jobs[0].printer, QString("POS-58 Counter"));
        QCOMPARE(m_system->jobs[0].jobName, QString("Corvanta Receipt"));
        QVERIFY(m_system->jobs[0].bytes.startsWith("\x1B@"));
        // One job holds the whole receipt, from reset to cut.
        QVERIFY(m_system->jobs[0].bytes.endsWith(QByteArray("\x1DV\0", 3)));
    }

    void networkPrinterFoundInSpoolerGoesThroughSpooler()
    {
        // A WSD or IP port gives "wifi", but the address is the spooler's name, not a host.
        m_system->printers = { { "EPSON TM-T20 (Network)", "wifi" } };
        QCOMPARE(taskError(CorvantaPrintService::printDirect(Clock::real(), {}, sample(), 80, "wifi",
                                                             "EPSON TM-T20 (Network)")),
                 QString());
        QCOMPARE(m_system->jobs.size(), 1);
        QCOMPARE(m_system->jobs[0].printer, QString("EPSON TM-T20 (Network)"));
        QVERIFY(QCoro::waitFor(
            CorvantaPrintService::checkPrinterConnection({ "EPSON", "wifi", "EPSON TM-T20 (Network)" })));
    }

    void networkPrinterByHostGetsTheBytesOverTcp()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray received;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, &received] { received += s->readAll(); });
        });
        // The client the service calls for a network printer addressed by host.
        const QByteArray bytes = CorvantaPrintService::buildReceipt(sample(), 0, 0, {}, 58, printedAt);
        // The test drives TcpPrinterClient directly and waits until every byte has arrived.
        QCoro::waitFor(TcpPrinterClient::send("127.0.0.1", server.serverPort(), bytes));
        QTRY_COMPARE(received.size(), bytes.size());
        QCOMPARE(received, bytes);
    }

    void receiptIsDatedByTheClock()
    {
        m_system->printers = { { "Counter", "usb" } };
        {
            // The clock starts 30 seconds before the minute, the day and the year all change.
            MockClock clock(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 30)));
            QCOMPARE(taskError(CorvantaPrintService::printDirect(clock, {}, sample(), 58, "usb", "Counter")),
                     QString());
            // Forty-five seconds later it is another minute, day and year.
            clock.advanceSeconds(45);
            // The same sample printed again must carry the next minute.
            QCOMPARE(taskError(CorvantaPrintService::printDirect(clock, {}, sample(), 58, "usb", "Counter")),
                     QString());
        }
        QCOMPARE(m_system->jobs.size(), 2);
        QVERIFY(m_system->jobs[0].bytes.contains("Date & Time: 31-12-1999  23:59\n"));
        QVERIFY(m_system->jobs[1].bytes.contains("Date & Time: 01-01-2000  00:00\n"));

        // The real clock dates it now.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = Clock::real().now();
        QCOMPARE(taskError(CorvantaPrintService::printDirect(Clock::real(), {}, sample(), 58, "usb", "Counter")),
                 QString());
        const QDateTime after = QDateTime::currentDateTime();
        // The real clock's reading must fall between two readings taken around it.
        QVERIFY2(before <= now && now <= after, qPrintable(now.toString(Qt::ISODateWithMs)));
        const QByteArray printed = m_system->jobs.value(2).bytes;
        // The minute may change during the print, so either bound's formatting is accepted.
        QVERIFY(printed.contains(CorvantaPrintService::formatDateTime(before).toLatin1())
                || printed.contains(CorvantaPrintService::formatDateTime(after).toLatin1()));
    }

    void networkPrinterAddressMayCarryAPort()
    {
        PrinterListener printer;
        QVERIFY(printer.listen());
        const QString address = QStringLiteral("127.0.0.1:%1").arg(printer.port());
        // The seconds are not printed, so expected can be built from the same clock.
        const MockClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 41)));
        const ReceiptGridWidths grid
            = CorvantaPrintService::convertPixelToEscWidth({ { "qty", 20 }, { "up", 40 }, { "tp", 140 } });
        ReceiptContent c = sample();
        c.customerName = "Rahim Uddin";
        const auto f = CorvantaPrintService::directFigures(c);
        const QByteArray expected = CorvantaPrintService::buildReceipt(c, f.due, f.payable, grid, 58, clock.now());

        QCOMPARE(taskError(CorvantaPrintService::printDirect(clock, grid, c, 58, "wifi", address)), QString());
        QTRY_COMPARE(printer.received.size(), expected.size());
        QCOMPARE(printer.received, expected);
        // The receipt goes out over one connection, and the spooler sees nothing.
        QCOMPARE(printer.connections, 1);
        QVERIFY(m_system->jobs.isEmpty());
        QVERIFY(QCoro::waitFor(CorvantaPrintService::checkPrinterConnection({ "Net", "wifi", address })));
    }

    void networkPrinterWithoutAPortIsReachedOn9100()
    {
        PrinterListener printer;
        // Without a port the address goes to TcpPrinterClient::rawPort, so the test needs that
        // port free.
        if (!printer.listen(TcpPrinterClient::rawPort))
            QSKIP("port 9100 is taken on this machine");
        QCOMPARE(taskError(CorvantaPrintService::printDirect(Clock::real(), {}, sample(), 58, "wifi", "127.0.0.1")),
                 QString());
        // The job is complete once the cut arrives at the end.
        QTRY_VERIFY(printer.received.endsWith(QByteArray("\x1DV\0", 3)));
        QVERIFY(QCoro::waitFor(CorvantaPrintService::checkPrinterConnection({ "Net", "wifi", "127.0.0.1" })));
    }

    void badPortIsAnErrorAndNeverFallsBackTo9100_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("zero") << "127.0.0.1:0";
        QTest::newRow("too large") << "127.0.0.1:65536";
        // 4294976396 is 2^32 + 9100, so cutting it to 32 or 16 bits would give 9100.
        QTest::newRow("wraps round to 9100") << "127.0.0.1:4294976396";
        QTest::newRow("not a number") << "127.0.0.1:nine";
        QTest::newRow("empty") << "127.0.0.1:";
    }
    void badPortIsAnErrorAndNeverFallsBackTo9100()
    {
        QFETCH(QString, address);
        // A printer on 9100 would take the job if the bad port were dropped; without one this still
        // checks the error, only not where the job would have gone.
        PrinterListener printer;
        // If 9100 is free, the listener can show that no job went there.
        const bool watching = printer.listen(TcpPrinterClient::rawPort);
        const QString error
            = taskError(CorvantaPrintService::printDirect(Clock::real(), {}, sample(), 58, "wifi", address));
        QVERIFY2(error.startsWith("Invalid printer address"), qPrintable(error));
        QVERIFY(error.contains(address));
        // An address the job refuses is also reported as not connected.
        QVERIFY(!QCoro::waitFor(CorvantaPrintService::checkPrinterConnection({ "Net", "wifi", address })));
        QVERIFY(m_system->jobs.isEmpty());
        if (watching) {
            QTest::qWait(50); // a connection made would have reached the listener by now: none came
            QCOMPARE(printer.connections, 0);
        }
    }

    void spoolerFailureReachesTheCaller()
    {
        m_system->failing.insert("Counter", "Failed to open printer");
        QCOMPARE(taskError(CorvantaPrintService::printDirect(Clock::real(), {}, sample(), 58, "windows", "Counter")),
                 QString("Failed to open printer"));
        // printRawBytes throws PrintError directly, where printDirect returns it as the task's
        // error.
        QVERIFY_THROWS_EXCEPTION(PrintError, CorvantaPrintService::printRawBytes("Counter", "x"));
    }

    void unknownPrinterTypeIsAnError()
    {
        QVERIFY(
            !taskError(CorvantaPrintService::printDirect(Clock::real(), {}, sample(), 58, "serial", "x")).isEmpty());
        QVERIFY(m_system->jobs.isEmpty());
        // The same unknown type also reads as not connected.
        QVERIFY(!QCoro::waitFor(CorvantaPrintService::checkPrinterConnection({ "x", "serial", "x" })));
    }

    void unreachableNetworkPrinterShowsNotConnected()
    {
        // The .invalid domain never resolves, so the check fails without reaching any host.
        QVERIFY(!QCoro::waitFor(
            CorvantaPrintService::checkPrinterConnection({ "Net", "wifi", "no-such-printer.invalid" })));
    }

    void preferencesDefaultAndRoundTrip()
    {
        // With nothing stored, the paper is 58 mm and no printer is selected.
        QCOMPARE(CorvantaPrintService::loadPaperSize(*m_prefs), 58);
        QVERIFY(!CorvantaPrintService::loadSelectedPrinter(*m_prefs));
        CorvantaPrintService::savePaperSize(*m_prefs, 80);
        QCOMPARE(CorvantaPrintService::loadPaperSize(*m_prefs), 80);

        const CorvantaPrinterDevice usb("XP-58 USB", "usb", "XP-58 USB");
        CorvantaPrintService::saveSelectedPrinter(*m_prefs, usb);
        // The device is stored as one JSON string under a single preference key.
        QCOMPARE(m_prefs->stringOr("corvanta_selected_printer"),
                 QString(R"({"name":"XP-58 USB","type":"usb","address":"XP-58 USB"})"));
        QCOMPARE(*CorvantaPrintService::loadSelectedPrinter(*m_prefs), usb);
    }

    void brokenPrinterPreferenceIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << "{name";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("missing address") << R"({"name":"a","type":"usb"})";
        QTest::newRow("number type") << R"({"name":"a","type":3,"address":"a"})";
    }
    void brokenPrinterPreferenceIsReportedAndKept()
    {
        QFETCH(QString, stored);
        m_prefs->setString("corvanta_selected_printer", stored);
        QVERIFY_THROWS_EXCEPTION(PrintError, CorvantaPrintService::loadSelectedPrinter(*m_prefs));
        // A stored value that does not load is reported as an error and left as it was.
        QCOMPARE(m_prefs->stringOr("corvanta_selected_printer"), stored);
    }

    void portNamesGiveTypes_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("type");
        QTest::newRow("usb") << "USB001"
                             << "usb";
        QTest::newRow("lower-case usb") << "usb002"
                                        << "usb";
        QTest::newRow("com") << "COM3:"
                             << "bluetooth";
        QTest::newRow("wsd") << "WSD-4a1c2e0f-0001"
                             << "wifi";
        QTest::newRow("ip port") << "IP_192.168.1.50"
                                 << "wifi";
        QTest::newRow("lpt") << "LPT1:"
                             << "parallel";
        QTest::newRow("file") << "FILE:"
                              << "windows";
        QTest::newRow("bare address") << "192.168.1.50"
                                      << "windows";
    }
    void portNamesGiveTypes()
    {
        QFETCH(QString, port);
        QFETCH(QString, type);
        QCOMPARE(WindowsPrinterScanner::detectPrinterType(port), type);
    }

    // CUPS queues are typed by their device's scheme; Windows port-name rules would read a queue on
    // "capture:/receipt" as an IP printer ("rece-IP-t") and "socket://" as a Windows printer.
    void cupsQueuesAreTypedByDeviceScheme_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("type");
        QTest::newRow("socket") << "socket://192.168.1.50:9100"
                                << "wifi";
        QTest::newRow("ipp") << "ipp://10.0.0.5/ipp/print"
                             << "wifi";
        QTest::newRow("ipps") << "ipps://printer.local/ipp/print"
                              << "wifi";
        QTest::newRow("lpd") << "lpd://10.0.0.7/queue"
                             << "wifi";
        QTest::newRow("dnssd") << "dnssd://EPSON%20TM._pdl-datastream._tcp.local/"
                               << "wifi";
        QTest::newRow("usb") << "usb://EPSON/TM-T20III?serial=X4YF"
                             << "usb";
        QTest::newRow("upper-case usb") << "USB://EPSON/TM-T20"
                                        << "usb";
        QTest::newRow("parallel") << "parallel:/dev/lp0"
                                  << "parallel";
        QTest::newRow("file named receipt") << "file:///tmp/receipt"
                                            << "windows";
        QTest::newRow("capture backend") << "capture:/receipt"
                                         << "windows";
        QTest::newRow("serial") << "serial:/dev/ttyS0?baud=9600"
                                << "windows";
        QTest::newRow("none") << ""
                              << "windows";
    }
    void cupsQueuesAreTypedByDeviceScheme()
    {
        QFETCH(QString, uri);
        QFETCH(QString, type);
        QCOMPARE(CupsPrinterSystem::typeFromDeviceUri(uri), type);
    }

    void scanNamesAndAddressesBySpoolerName()
    {
        m_system->printers = { { "POS-80", "usb" }, { "Microsoft Print to PDF", "windows" } };
        const QList<CorvantaPrinterDevice> found = CorvantaPrintService::scanPrinters();
        QCOMPARE(found.size(), 2);
        // Each spooler queue becomes a device whose name is also its address, in the spooler's
        // order.
        QCOMPARE(found[0], CorvantaPrinterDevice("POS-80", "usb", "POS-80"));
        QCOMPARE(found[1], CorvantaPrinterDevice("Microsoft Print to PDF", "windows", "Microsoft Print to PDF"));
    }

    void printerTypeLabels()
    {
        QCOMPARE(CorvantaPrintService::formatPrinterType("usb"), QString("USB Printer"));
        QCOMPARE(CorvantaPrintService::formatPrinterType("bluetooth"), QString("Bluetooth Printer"));
        QCOMPARE(CorvantaPrintService::formatPrinterType("wifi"), QString("Network Printer"));
        QCOMPARE(CorvantaPrintService::formatPrinterType("parallel"), QString("Parallel Printer"));
        QCOMPARE(CorvantaPrintService::formatPrinterType("windows"), QString("Windows Printer"));
        // Any type without a label of its own gives "Unknown".
        QCOMPARE(CorvantaPrintService::formatPrinterType("serial"), QString("Unknown"));
    }

    void receiptRendersToAPicture()
    {
        ReceiptContent c = sample();
        c.customerName = "Rahim Uddin";
        c.conditionText = "Thank you! Come again.";
        // Due 5 and payable 10 are given directly.
        const QByteArray bytes = CorvantaPrintService::buildReceipt(c, 5, 10, {}, 58, printedAt);
        EscPosRenderer r(384);
        QVERIFY2(r.render(bytes), qPrintable(r.error()));
        const QStringList lines = r.lines();
        QCOMPARE(lines.value(0).trimmed(), QString("Corvanta Pharmacy"));
        QVERIFY(r.boldLines().value(0));
        QCOMPARE(lines.value(1).trimmed(), QString());
        QCOMPARE(lines.value(8), QString("Paracetamol        3  2.50 7.50"));
        QCOMPARE(lines.value(9), QString("500mg Tablet"));
        QCOMPARE(lines.value(10), QString("Strip"));
        QVERIFY(lines.contains("Name: Rahim Uddin"));
        QCOMPARE(r.cuts(), 1);
        QCOMPARE(r.image().width(), 384);
        // Set CORVANTA_RECEIPT_PNG to a folder to keep the picture and look at it.
        const QString dir = qEnvironmentVariable("CORVANTA_RECEIPT_PNG");
        if (!dir.isEmpty())
            QVERIFY(r.image().save(QDir(dir).filePath("receipt-58.png")));
    }

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Preferences> m_prefs; // the printer choice and paper size, fresh for each test
    // Records spooler jobs; printers lists the queues it reports, and failing names the queues
    // that refuse.
    std::shared_ptr<RecordingPrinterSystem> m_system;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TestCorvantaPrintService)
#include "tst_corvanta_print_service.moc"
