#include "services/corvanta_print_service.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "printing/esc_pos_generator.h"
#include "printing/print_error.h"
#include "printing/printer_system.h"
#include "printing/tcp_printer_client.h"
#include "printing/windows_printer_scanner.h"

#include <QDebug>

#include <cmath>

const QString CorvantaPrintService::selectedPrinterKey = QStringLiteral("corvanta_selected_printer");
const QString CorvantaPrintService::paperSizeKey = QStringLiteral("corvanta_paper_size");
const QString CorvantaPrintService::jobName = QStringLiteral("Corvanta Receipt");

namespace {

std::shared_ptr<PrintUi>& uiSlot()
{
    static std::shared_ptr<PrintUi> ui;
    return ui;
}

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

const QStringList spoolerTypes { "windows", "bluetooth", "usb", "parallel" };

} // namespace

ReceiptGridWidths CorvantaPrintService::convertPixelToEscWidth(const QMap<QString, double>& raw)
{
    const double q = raw.value("qty", 40);
    const double u = raw.value("up", 50);
    const double t = raw.value("tp", 60);
    const double s = q + u + t;
    ReceiptGridWidths grid;
    if (!(s > 0) || !std::isfinite(s))
        return grid;
    grid.qty = int(std::lround(q / s * 6));
    grid.up = int(std::lround(u / s * 6));
    // Very lopsided screen columns would leave a number column with no room at all and make every
    // receipt fail; each keeps at least one unit, taken from the widest of the others.
    grid.qty = std::max(grid.qty, 1);
    grid.up = std::max(grid.up, 1);
    while (grid.qty + grid.up > 5) {
        if (grid.qty >= grid.up)
            --grid.qty;
        else
            --grid.up;
    }
    grid.tp = 6 - grid.qty - grid.up;
    return grid;
}

CorvantaPrintService::Figures CorvantaPrintService::previewFigures(const ReceiptContent& c)
{
    Figures f;
    f.payable = std::floor(c.totalPrice - c.discount + c.previousDue);
    f.due = std::max(0.0, f.payable - c.paid);
    return f;
}

CorvantaPrintService::Figures CorvantaPrintService::directFigures(const ReceiptContent& c)
{
    Figures f;
    f.payable = c.totalPrice - c.discount + c.previousDue;
    f.due = std::max(0.0, c.totalPrice - c.discount + c.previousDue - c.paid);
    return f;
}

QCoro::Task<void> CorvantaPrintService::printReceipt(QObject* context, ReceiptContent content, int paperSize,
                                                     QMap<QString, double> rawColumnWidths)
{
    PrintUi* dialogs = ui();
    if (!dialogs) {
        qWarning() << "CORVANTA PRINT: no print dialogs installed";
        co_return;
    }
    std::optional<CorvantaPrinterDevice> printer = loadSelectedPrinter();
    if (!printer) {
        printer = co_await showPrinterSelectionDialog(context);
        if (!printer)
            co_return;
        saveSelectedPrinter(*printer);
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
    dialogs->showPreview(context, request);
}

QCoro::Task<void> CorvantaPrintService::printDirect(ReceiptGridWidths grid, ReceiptContent content, int paperSize,
                                                    QString printerType, QString printerAddress)
{
    const Figures f = directFigures(content);
    co_await printNow(std::move(content), f.due, f.payable, grid, paperSize, std::move(printerType),
                      std::move(printerAddress));
}

int CorvantaPrintService::loadPaperSize() { return int(Preferences::instance().intOr(paperSizeKey, 58)); }

void CorvantaPrintService::savePaperSize(int paperSize) { Preferences::instance().setInt(paperSizeKey, paperSize); }

std::optional<CorvantaPrinterDevice> CorvantaPrintService::loadSelectedPrinter()
{
    const std::optional<QString> text = Preferences::instance().getString(selectedPrinterKey);
    if (!text)
        return std::nullopt;
    return CorvantaPrinterDevice::fromJsonText(text->toUtf8());
}

void CorvantaPrintService::saveSelectedPrinter(const CorvantaPrinterDevice& printer)
{
    Preferences::instance().setString(selectedPrinterKey, QString::fromUtf8(printer.toJsonText()));
}

void CorvantaPrintService::printRawBytes(const QString& printerName, const QByteArray& bytes)
{
    windowsRawPrint(printerName, bytes);
}

void CorvantaPrintService::windowsRawPrint(const QString& printerName, const QByteArray& bytes)
{
    PrinterSystem::current()->printRaw(printerName, bytes, jobName);
}

QList<CorvantaPrinterDevice> CorvantaPrintService::scanPrinters()
{
    QList<CorvantaPrinterDevice> out;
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
    for (const WindowsPrinterDevice& p : WindowsPrinterScanner::getInstalledPrinters()) {
        if (p.name == name)
            return true;
    }
    return false;
}

QCoro::Task<bool> CorvantaPrintService::checkPrinterConnection(CorvantaPrinterDevice printer)
{
    if (spoolerTypes.contains(printer.type))
        co_return true;
    if (printer.type != "wifi")
        co_return false;
    // A network printer installed in the spooler is reached through the spooler, as it is printed.
    if (isSpoolerPrinter(printer.address))
        co_return true;
    const std::optional<TcpPrinterClient::Address> address = TcpPrinterClient::splitAddress(printer.address);
    if (!address)
        co_return false;
    co_return co_await TcpPrinterClient::probe(address->host, address->port, std::chrono::milliseconds(800));
}

QString CorvantaPrintService::formatDateTime(const QDateTime& at)
{
    return at.toString(QStringLiteral("dd-MM-yyyy  HH:mm"));
}

QString CorvantaPrintService::quantityText(const QVariant& qty)
{
    switch (qty.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = qty.toDouble();
        QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
        if (std::isfinite(v) && !s.contains('.') && !s.contains('e'))
            s += QStringLiteral(".0");
        return s;
    }
    case QMetaType::Bool:
        return qty.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QStringLiteral("null");
    default:
        return qty.toString();
    }
}

QString CorvantaPrintService::amountText(double value) { return QString::number(value, 'f', 2); }

QByteArray CorvantaPrintService::buildReceipt(const ReceiptContent& c, double due, double payable,
                                              const ReceiptGridWidths& grid, int paperSize, const QDateTime& at)
{
    using Align = EscPosGenerator::Align;
    using Style = EscPosGenerator::Style;
    using Column = EscPosGenerator::Column;
    EscPosGenerator gen(paperSize == 58 ? EscPosGenerator::Paper::Mm58 : EscPosGenerator::Paper::Mm80);
    const Style plain {};
    const Style centred { Align::Center, false };
    const Style right { Align::Right, false };

    QByteArray out = gen.reset();
    for (const QString& line : c.shopInfo.split('\n'))
        out += gen.text(line, Style { Align::Center, true });
    out += gen.text("Cash Memo ID: " + c.memoId, centred);
    out += gen.text("Date & Time: " + formatDateTime(at), centred);
    out += gen.rule();

    const auto makeRow = [&](const QString& name, const QString& qty, const QString& up, const QString& tp) {
        return gen.row({ Column { EscPosGenerator::encode(name), grid.name, plain },
                         Column { EscPosGenerator::encode(qty), grid.qty, right },
                         Column { EscPosGenerator::encode(up), grid.up, right },
                         Column { EscPosGenerator::encode(tp), grid.tp, right } });
    };
    out += makeRow("Product Name", "Qty", "U.P", "T.P");
    out += gen.rule();
    for (const QVariantMap& line : c.lines) {
        const QVariant name = line.value("name");
        if (name.typeId() != QMetaType::QString)
            throw PrintError(QStringLiteral("A receipt line has no item name"));
        if (!isNumber(line.value("up")) || !isNumber(line.value("tp")))
            throw PrintError(QStringLiteral("A receipt line of %1 has no unit or total price").arg(name.toString()));
        out += makeRow(name.toString(), quantityText(line.value("qty")), amountText(line.value("up").toDouble()),
                       amountText(line.value("tp").toDouble()));
    }
    out += gen.rule();
    out += gen.text("Total Tk: " + amountText(c.totalPrice), plain);
    out += gen.text("Discount Tk: " + amountText(c.discount), plain);
    out += gen.text("Previous Due Tk: " + amountText(c.previousDue), plain);
    out += gen.rule();
    out += gen.text("Payable Tk: " + amountText(payable), Style { Align::Left, true });
    out += gen.text("Paid Tk: " + amountText(c.paid), plain);
    out += gen.text("Due Tk: " + amountText(due), Style { Align::Left, true });
    out += gen.rule();
    if (!c.customerName.isEmpty())
        out += gen.text("Name: " + c.customerName, plain);
    if (!c.customerMobile.isEmpty())
        out += gen.text("Mobile: " + c.customerMobile, plain);
    out += gen.rule();
    if (!c.conditionText.isEmpty())
        out += gen.text(c.conditionText, centred);
    out += gen.feed(2);
    out += gen.cut();
    return out;
}

QCoro::Task<void> CorvantaPrintService::printNow(ReceiptContent content, double due, double payable,
                                                 ReceiptGridWidths grid, int paperSize, QString printerType,
                                                 QString printerAddress)
{
    const QByteArray bytes = buildReceipt(content, due, payable, grid, paperSize, Clock::currentDateTime());
    if (spoolerTypes.contains(printerType)) {
        windowsRawPrint(printerAddress, bytes);
        co_return;
    }
    if (printerType == "wifi") {
        // Every discovered printer is addressed by its spooler name, network printers included:
        // such a name is no host name, so the job goes to the spooler that knows the port.
        if (isSpoolerPrinter(printerAddress)) {
            windowsRawPrint(printerAddress, bytes);
            co_return;
        }
        const std::optional<TcpPrinterClient::Address> address = TcpPrinterClient::splitAddress(printerAddress);
        if (!address)
            throw PrintError(QStringLiteral("Invalid printer address \"%1\"").arg(printerAddress));
        co_await TcpPrinterClient::send(address->host, address->port, bytes);
        co_return;
    }
    // Saying nothing here would let the memo look printed when no byte left the machine.
    throw PrintError(QStringLiteral("Unknown printer type \"%1\"").arg(printerType));
}

void CorvantaPrintService::setUi(std::shared_ptr<PrintUi> ui) { uiSlot() = std::move(ui); }

PrintUi* CorvantaPrintService::ui() { return uiSlot().get(); }
