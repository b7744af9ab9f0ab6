/*
 * Builds and sends receipts for saved memos and keeps the printer settings shared with other print
 * services. printSavedMemo derives the content and column widths from a memo. With no saved
 * printer it goes through the installed PrintUi (printer selection, then preview); with one it
 * builds ESC/POS bytes at once via printDirect and printNow. sendBytes routes the bytes either to
 * the system spooler by name or over TCP to a network address. The selected printer and paper size
 * live in Preferences under fixed keys, and the dialogs live in one process-wide slot filled by
 * setUi.
 */
#include "services/corvanta_print_service.h"

#include "core/log_categories.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "printing/esc_pos_generator.h"
#include "printing/print_error.h"
#include "printing/printer_system.h"
#include "printing/receipt_table.h"
#include "printing/tcp_printer_client.h"
#include "printing/windows_printer_scanner.h"
#include "sales_records/memo_archive_rules.h"
#include "shared/amounts.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <QDebug>

#include <cmath>

const QString CorvantaPrintService::selectedPrinterKey = QStringLiteral("corvanta_selected_printer");
const QString CorvantaPrintService::paperSizeKey = QStringLiteral("corvanta_paper_size");
const QString CorvantaPrintService::jobName = QStringLiteral("Corvanta Receipt");

namespace {

// Holds the dialogs installed by setUi; it is empty until then and shared by every caller.
std::shared_ptr<PrintUi>& uiSlot()
{
    static std::shared_ptr<PrintUi> ui;
    return ui;
}

// Only real numeric types count: a string holding digits is refused, so a line whose prices came
// as text fails the receipt.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Printer types that print through the system spooler by name; "wifi" is handled separately, and
// any other type is unknown.
const QStringList spoolerTypes { "windows", "bluetooth", "usb", "parallel" };

} // namespace

ReceiptGridWidths CorvantaPrintService::convertPixelToEscWidth(const QMap<QString, double>& raw)
{
    // Missing columns default to 40, 50 and 60 pixels.
    const double q = raw.value("qty", 40);
    const double u = raw.value("up", 50);
    const double t = raw.value("tp", 60);
    const double s = q + u + t;
    ReceiptGridWidths grid;
    // A zero, negative, NaN or infinite sum returns a default-constructed grid.
    if (!(s > 0) || !std::isfinite(s))
        return grid;
    // Six units are shared out in proportion; for example, 40/50/60 out of 150 gives qty
    // round(1.6) = 2 and up round(2.0) = 2, leaving tp 6 - 2 - 2 = 2.
    grid.qty = int(std::lround(q / s * 6));
    grid.up = int(std::lround(u / s * 6));
    // Very lopsided screen columns would leave a number column with no room at all and make every
    // receipt fail; each keeps at least one unit, taken from the widest of the others.
    grid.qty = std::max(grid.qty, 1);
    grid.up = std::max(grid.up, 1);
    // Leaves at least one unit for tp; for example, qty 6 and up 1 shrink qty to 4, so tp gets 1.
    while (grid.qty + grid.up > 5) {
        if (grid.qty >= grid.up)
            --grid.qty;
        else
            --grid.up;
    }
    grid.tp = 6 - grid.qty - grid.up;
    return grid;
}

int CorvantaPrintService::measureTextWidth(const QString& text)
{
    // Measures with the application font at 13 pixels and normal weight.
    QFont f = QGuiApplication::font();
    f.setPixelSize(13);
    f.setWeight(QFont::Normal);
    return QFontMetrics(f).horizontalAdvance(text);
}

QMap<QString, double> CorvantaPrintService::getSavedMemoRawColumnPixelWidth(const QList<QVariantMap>& items,
                                                                            const TextMeasure& measure)
{
    // A measure given by the caller replaces the font measurement, so widths can be worked out
    // without the application's font.
    return MemoArchiveRules::columnWidths(SavedMemoItem::listOf(items),
                                          measure ? measure : TextMeasure(&measureTextWidth))
        .raw();
}

QCoro::Task<void> CorvantaPrintService::printSavedMemo(QObject* context, Preferences& prefs, const Clock& clock,
                                                       QVariantMap memo, QList<QVariantMap> items, TextMeasure measure)
{
    const ReceiptContent content = MemoArchiveRules::receiptContent(SavedMemo::fromRecord(memo), items);
    const std::optional<CorvantaPrinterDevice> printer = loadSelectedPrinter(prefs);
    const int paperSize = loadPaperSize(prefs);
    const QMap<QString, double> widths = getSavedMemoRawColumnPixelWidth(items, measure);
    // With no saved printer, the preview path asks for one and shows the preview; with one, the
    // receipt is built and sent with no dialog.
    if (!printer)
        co_await printReceipt(context, prefs, content, paperSize, widths);
    else
        co_await printDirect(clock, convertPixelToEscWidth(widths), content, paperSize, printer->type,
                             printer->address);
}

CorvantaPrintService::Figures CorvantaPrintService::previewFigures(const ReceiptContent& c)
{
    Figures f;
    // The preview rounds the payable down to a whole amount; for example, 100 - 5.5 + 20.75 =
    // 115.25 gives 115. The due never goes below zero.
    f.payable = std::floor(c.totalPrice - c.discount + c.previousDue);
    f.due = std::max(0.0, f.payable - c.paid);
    return f;
}

CorvantaPrintService::Figures CorvantaPrintService::directFigures(const ReceiptContent& c)
{
    Figures f;
    // No rounding here: the same 115.25 stays 115.25, and paid 200 gives a due of 0.
    f.payable = c.totalPrice - c.discount + c.previousDue;
    f.due = std::max(0.0, c.totalPrice - c.discount + c.previousDue - c.paid);
    return f;
}

QCoro::Task<void> CorvantaPrintService::printReceipt(QObject* context, Preferences& prefs, ReceiptContent content,
                                                     int paperSize, QMap<QString, double> rawColumnWidths)
{
    PrintUi* dialogs = ui();
    // Without installed dialogs, the print is dropped with a warning instead of a throw.
    if (!dialogs) {
        qCWarning(lcPrint) << "CORVANTA PRINT: no print dialogs installed";
        co_return;
    }
    std::optional<CorvantaPrinterDevice> printer = loadSelectedPrinter(prefs);
    if (!printer) {
        printer = co_await showPrinterSelectionDialog(context);
        // Cancelling the printer selection ends the print quietly, with nothing saved.
        if (!printer)
            co_return;
        saveSelectedPrinter(prefs, *printer);
    }
    ReceiptPreviewRequest request;
    request.content = std::move(content);
    request.grid = convertPixelToEscWidth(rawColumnWidths);
    const Figures f = previewFigures(request.content);
    request.payable = f.payable;
    request.due = f.due;
    request.paperSize = paperSize;
    request.printerType = printer->type;
    request.printerAddress = printer->address;
    // The preview receives everything a print needs: content, grid, both figures, paper size and
    // printer.
    dialogs->showPreview(context, request, prefs);
}

QCoro::Task<void> CorvantaPrintService::printDirect(const Clock& clock, ReceiptGridWidths grid, ReceiptContent content,
                                                    int paperSize, QString printerType, QString printerAddress)
{
    // Read before any wait: the clock is the caller's.
    const QDateTime printedAt = clock.now();
    const Figures f = directFigures(content);
    co_await printNow(std::move(content), f.due, f.payable, grid, paperSize, std::move(printerType),
                      std::move(printerAddress), printedAt);
}

int CorvantaPrintService::loadPaperSize(const Preferences& prefs)
{
    // 58 unless a paper size was saved.
    return int(prefs.intOr(paperSizeKey, 58));
}

void CorvantaPrintService::savePaperSize(Preferences& prefs, int paperSize)
{
    prefs.setInt(paperSizeKey, paperSize);
}

std::optional<CorvantaPrinterDevice> CorvantaPrintService::loadSelectedPrinter(const Preferences& prefs)
{
    const std::optional<QString> text = prefs.getString(selectedPrinterKey);
    if (!text)
        return std::nullopt;
    // The printer is stored as JSON text under selectedPrinterKey, and decoding it is left to
    // fromJsonText.
    return CorvantaPrinterDevice::fromJsonText(text->toUtf8());
}

void CorvantaPrintService::saveSelectedPrinter(Preferences& prefs, const CorvantaPrinterDevice& printer)
{
    prefs.setString(selectedPrinterKey, QString::fromUtf8(printer.toJsonText()));
}

void CorvantaPrintService::printRawBytes(const QString& printerName, const QByteArray& bytes)
{
    windowsRawPrint(printerName, bytes);
}

void CorvantaPrintService::windowsRawPrint(const QString& printerName, const QByteArray& bytes)
{
    // The bytes go out as one raw job named jobName through the platform's printer system.
    PrinterSystem::current()->printRaw(printerName, bytes, jobName);
}

QList<CorvantaPrinterDevice> CorvantaPrintService::scanPrinters()
{
    QList<CorvantaPrinterDevice> out;
    // Each installed printer's name serves as both its device name and its address.
    for (const WindowsPrinterDevice& p : WindowsPrinterScanner::getInstalledPrinters())
        out.append(CorvantaPrinterDevice(p.name, p.type, p.name));
    return out;
}

QCoro::Task<std::optional<CorvantaPrinterDevice>> CorvantaPrintService::showPrinterSelectionDialog(QObject* context)
{
    PrintUi* dialogs = ui();
    if (!dialogs)
        co_return std::nullopt;
    co_return co_await dialogs->selectPrinter(context);
}

QString CorvantaPrintService::formatPrinterType(const QString& type)
{
    if (type == "usb")
        return QStringLiteral("USB Printer");
    if (type == "bluetooth")
        return QStringLiteral("Bluetooth Printer");
    if (type == "wifi")
        return QStringLiteral("Network Printer");
    if (type == "parallel")
        return QStringLiteral("Parallel Printer");
    if (type == "windows")
        return QStringLiteral("Windows Printer");
    return QStringLiteral("Unknown");
}

bool CorvantaPrintService::isSpoolerPrinter(const QString& name)
{
    // Asks the system for its installed printers on every call; an exact name match means the
    // spooler can take the job.
    for (const WindowsPrinterDevice& p : WindowsPrinterScanner::getInstalledPrinters()) {
        if (p.name == name)
            return true;
    }
    return false;
}

QCoro::Task<bool> CorvantaPrintService::checkPrinterConnection(CorvantaPrinterDevice printer)
{
    // Spooler types count as connected without a probe; only wifi printers missing from the
    // spooler are probed, for 800 ms.
    if (spoolerTypes.contains(printer.type))
        co_return true;
    if (printer.type != "wifi")
        co_return false;
    // A network printer installed in the spooler is reached through the spooler, as it is printed.
    if (isSpoolerPrinter(printer.address))
        co_return true;
    co_return co_await TcpPrinterClient::probeAddress(printer.address, std::chrono::milliseconds(800));
}

QString CorvantaPrintService::formatDateTime(const QDateTime& at)
{
    // Day-month-year, two spaces, then 24-hour time.
    return at.toString(QStringLiteral("dd-MM-yyyy  HH:mm"));
}

QString CorvantaPrintService::quantityText(const QVariant& qty)
{
    switch (qty.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = qty.toDouble();
        // A whole quantity such as 2.0 prints as "2.0", 1.5 stays "1.5", and 0.00004 prints in
        // plain decimals. Infinity and NaN keep their own text.
        QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
        // The shortest form of a small quantity is an exponent ("4e-04"); a receipt writes it out.
        if (std::isfinite(v) && s.contains('e'))
            s = QString::number(v, 'f', QLocale::FloatingPointShortest);
        if (std::isfinite(v) && !s.contains('.'))
            s += QStringLiteral(".0");
        return s;
    }
    case QMetaType::Bool:
        // Booleans and nulls print as JSON-style words; any other type, such as an integer 3, uses
        // its plain string form with no ".0".
        return qty.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QStringLiteral("null");
    default:
        return qty.toString();
    }
}

QString CorvantaPrintService::amountText(double value)
{
    return Amounts::receiptAmount(value);
}

QByteArray CorvantaPrintService::buildReceipt(const ReceiptContent& c, double due, double payable,
                                              const ReceiptGridWidths& grid, int paperSize, const QDateTime& at)
{
    using Align = EscPosGenerator::Align;
    using Style = EscPosGenerator::Style;
    // Here 58 picks the narrow paper and every other size the wide one, the opposite default of
    // the barcode label size.
    EscPosGenerator gen(paperSize == 58 ? EscPosGenerator::Paper::Mm58 : EscPosGenerator::Paper::Mm80);
    const Style plain {};
    const Style centred { Align::Center, false };

    QByteArray out = gen.reset();
    out += gen.textBlock(c.shopInfo, Style { Align::Center, true });
    out += gen.text("Cash Memo ID: " + c.memoId, centred);
    out += gen.text("Date & Time: " + formatDateTime(at), centred);
    out += gen.rule();

    QList<ReceiptTable::Row> rows;
    for (const QVariantMap& line : c.lines) {
        const QVariant name = line.value("name");
        // Each line needs a string name and numeric unit and total prices; any failure throws
        // before a byte is sent.
        if (name.typeId() != QMetaType::QString)
            throw PrintError(QStringLiteral("A receipt line has no item name"));
        if (!isNumber(line.value("up")) || !isNumber(line.value("tp")))
            throw PrintError(QStringLiteral("A receipt line of %1 has no unit or total price").arg(name.toString()));
        rows.append({ name.toString(), quantityText(line.value("qty")), amountText(line.value("up").toDouble()),
                      amountText(line.value("tp").toDouble()) });
    }
    // The table lays out the header and each row by the grid's column widths.
    ReceiptTable table(gen, grid, { "Product Name", "Qty", "U.P", "T.P" }, rows);
    out += table.head();
    out += gen.rule();
    for (const ReceiptTable::Row& row : rows)
        out += table.row(row);
    out += gen.rule();
    out += gen.text("Total Tk: " + amountText(c.totalPrice), plain);
    out += gen.text("Discount Tk: " + amountText(c.discount), plain);
    out += gen.text("Previous Due Tk: " + amountText(c.previousDue), plain);
    out += gen.rule();
    // Payable and due are passed in, so preview and direct prints can differ in rounding.
    out += gen.text("Payable Tk: " + amountText(payable), Style { Align::Left, true });
    out += gen.text("Paid Tk: " + amountText(c.paid), plain);
    out += gen.text("Due Tk: " + amountText(due), Style { Align::Left, true });
    out += gen.rule();
    // Customer lines appear only when they are filled; the rule after them is always printed.
    if (!c.customerName.isEmpty())
        out += gen.text("Name: " + c.customerName, plain);
    if (!c.customerMobile.isEmpty())
        out += gen.text("Mobile: " + c.customerMobile, plain);
    out += gen.rule();
    if (!c.conditionText.isEmpty())
        out += gen.textBlock(c.conditionText, centred);
    out += gen.feed(2);
    out += gen.cut();
    return out;
}

QCoro::Task<void> CorvantaPrintService::printNow(ReceiptContent content, double due, double payable,
                                                 ReceiptGridWidths grid, int paperSize, QString printerType,
                                                 QString printerAddress, QDateTime printedAt)
{
    // The whole receipt is built before sending, so a bad line throws before anything reaches the
    // printer.
    const QByteArray bytes = buildReceipt(content, due, payable, grid, paperSize, printedAt);
    // Saying nothing for an unknown type would let the memo look printed when no byte left the machine.
    if (!co_await sendBytes(printerType, printerAddress, bytes, TcpPrinterClient::sendTimeout))
        throw PrintError(QStringLiteral("Unknown printer type \"%1\"").arg(printerType));
}

QCoro::Task<bool> CorvantaPrintService::sendBytes(QString printerType, QString printerAddress, QByteArray bytes,
                                                  std::chrono::milliseconds networkTimeout)
{
    // Spooler types go straight to the system by name; networkTimeout applies only to the TCP
    // path.
    if (spoolerTypes.contains(printerType)) {
        windowsRawPrint(printerAddress, bytes);
        co_return true;
    }
    if (printerType != QLatin1String("wifi"))
        co_return false;
    // Every discovered printer is addressed by its spooler name, network printers included: such a
    // name is no host name, so the job goes to the spooler that knows the port.
    if (isSpoolerPrinter(printerAddress)) {
        windowsRawPrint(printerAddress, bytes);
        co_return true;
    }
    // Otherwise the address is treated as a network address and sent to within the given timeout;
    // a send failure comes from TcpPrinterClient.
    co_await TcpPrinterClient::sendToAddress(printerAddress, bytes, networkTimeout);
    co_return true;
}

void CorvantaPrintService::setUi(std::shared_ptr<PrintUi> ui)
{
    // Replaces the shared dialogs; passing null removes them, after which printReceipt only warns
    // and the selection returns no printer.
    uiSlot() = std::move(ui);
}

PrintUi* CorvantaPrintService::ui()
{
    // The slot keeps ownership, so the raw pointer is valid only while the slot still holds that
    // object.
    return uiSlot().get();
}
