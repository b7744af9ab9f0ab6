#include "services/corvanta_barcode_print_service.h"

#include "printing/code128_encoder.h"
#include "printing/esc_pos_generator.h"
#include "printing/print_error.h"
#include "printing/tcp_printer_client.h"
#include "services/corvanta_print_service.h"

#include <QDebug>

namespace {

const QStringList spoolerTypes { "windows", "bluetooth", "usb", "parallel" };

} // namespace

QSize CorvantaBarcodePrintService::labelSize(int paperSize)
{
    return paperSize == 80 ? QSize(560, 150) : QSize(380, 130);
}

QImage CorvantaBarcodePrintService::labelImage(const QString& code, int paperSize)
{
    return Code128Encoder::render(code, labelSize(paperSize));
}

QByteArray CorvantaBarcodePrintService::buildLabels(const QStringList& codes, int paperSize)
{
    using Align = EscPosGenerator::Align;
    EscPosGenerator gen(paperSize == 80 ? EscPosGenerator::Paper::Mm80 : EscPosGenerator::Paper::Mm58);
    QByteArray out = gen.reset();
    for (const QString& code : codes) {
        qDebug().noquote() << "CORVANTA BARCODE PRINT: " + code;
        out += gen.stripedImage(labelImage(code, paperSize), Align::Center);
        out += gen.text(code, EscPosGenerator::Style { Align::Center, true });
        out += gen.feed(8);
    }
    out += gen.cut();
    return out;
}

QCoro::Task<void> CorvantaBarcodePrintService::printBarcodes(QStringList codes, QObject* context)
{
    QStringList cleaned;
    for (const QString& code : codes) {
        const QString trimmed = code.trimmed();
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    if (cleaned.isEmpty())
        throw PrintError(QStringLiteral("No barcode available to print."));

    std::optional<CorvantaPrinterDevice> printer = CorvantaPrintService::loadSelectedPrinter();
    if (!printer) {
        printer = co_await CorvantaPrintService::showPrinterSelectionDialog(context);
        if (!printer)
            throw PrintError(QStringLiteral("No printer selected."));
        CorvantaPrintService::saveSelectedPrinter(*printer);
    }

    const QByteArray bytes = buildLabels(cleaned, CorvantaPrintService::loadPaperSize());
    if (spoolerTypes.contains(printer->type)) {
        CorvantaPrintService::printRawBytes(printer->address, bytes);
        co_return;
    }
    if (printer->type == QLatin1String("wifi")) {
        if (CorvantaPrintService::isSpoolerPrinter(printer->address)) {
            CorvantaPrintService::printRawBytes(printer->address, bytes);
            co_return;
        }
        co_await TcpPrinterClient::send(printer->address, TcpPrinterClient::rawPort, bytes,
                                        std::chrono::milliseconds(5000));
        co_return;
    }
    throw PrintError(QStringLiteral("Unsupported printer type: ") + printer->type);
}
