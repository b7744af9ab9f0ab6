/*
 * Turns codes into ESC/POS label bytes and sends them to a thermal printer. printBarcodes cleans
 * the codes and checks that each fits the label before any printer is asked for. It then takes the
 * saved printer, or asks for one through the receipt service, builds a single stream with
 * buildLabels and hands it to that service's sender.
 */
#include "services/corvanta_barcode_print_service.h"

#include "core/log_categories.h"
#include "platform/preferences.h"
#include "printing/code128_encoder.h"
#include "printing/esc_pos_generator.h"
#include "printing/print_error.h"
#include "printing/tcp_printer_client.h"
#include "services/corvanta_print_service.h"
#include "utils/plain_text.h"

#include <QDebug>

QSize CorvantaBarcodePrintService::labelSize(int paperSize)
{
    // 80 gets the wide label; every other value, 58 included, gets the narrow one.
    return paperSize == 80 ? QSize(560, 150) : QSize(380, 130);
}

void CorvantaBarcodePrintService::checkReadable(const QString& code, int paperSize)
{
    const int width = labelSize(paperSize).width();
    // A code fits when each of its modules can be at least minModuleDots wide within the label
    // width.
    if (Code128Encoder::modules(code).size() * minModuleDots <= width)
        return;
    // Code 128 spends 35 modules on start, check and stop characters and 11 on each symbol; a symbol
    // holds one letter or symbol, or two digits.
    const int symbols = (width / minModuleDots - 35) / 11;
    throw PrintError(QStringLiteral("Barcode %1 is too long to scan on a %2 mm label: it can hold at most %3 "
                                    "characters, or %4 digits")
                         .arg(code, paperSize == 80 ? QStringLiteral("80") : QStringLiteral("58"),
                              QString::number(symbols), QString::number(symbols * 2)));
}

QImage CorvantaBarcodePrintService::labelImage(const QString& code, int paperSize)
{
    return Code128Encoder::render(code, labelSize(paperSize));
}

QByteArray CorvantaBarcodePrintService::buildLabels(const QStringList& codes, int paperSize)
{
    using Align = EscPosGenerator::Align;
    EscPosGenerator gen(paperSize == 80 ? EscPosGenerator::Paper::Mm80 : EscPosGenerator::Paper::Mm58);
    // Every code is checked before any byte is built, so one code that is too long stops the whole
    // batch.
    for (const QString& code : codes)
        checkReadable(code, paperSize);
    QByteArray out = gen.reset();
    for (const QString& code : codes) {
        qCDebug(lcPrint).noquote() << "CORVANTA BARCODE PRINT: " + code;
        out += gen.stripedImage(labelImage(code, paperSize), Align::Center);
        out += gen.text(code, EscPosGenerator::Style { Align::Center, true });
        // Each label is followed by a feed; the stream is cut only once, after the last label.
        out += gen.feed(8);
    }
    out += gen.cut();
    return out;
}

QCoro::Task<void> CorvantaBarcodePrintService::printBarcodes(Preferences& prefs, QStringList codes, QObject* context)
{
    // A control character in a code would be typed by the scanner that reads the label.
    QStringList cleaned;
    for (const QString& code : codes) {
        const QString trimmed = PlainText::withoutControls(code).trimmed();
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    if (cleaned.isEmpty())
        throw PrintError(QStringLiteral("No barcode available to print."));
    // Refused before anyone is asked for a printer.
    for (const QString& code : cleaned)
        checkReadable(code, CorvantaPrintService::loadPaperSize(prefs));

    std::optional<CorvantaPrinterDevice> printer = CorvantaPrintService::loadSelectedPrinter(prefs);
    if (!printer) {
        // A printer chosen here is saved, so later prints skip the selection.
        printer = co_await CorvantaPrintService::showPrinterSelectionDialog(context);
        if (!printer)
            throw PrintError(QStringLiteral("No printer selected."));
        CorvantaPrintService::saveSelectedPrinter(prefs, *printer);
    }

    const QByteArray bytes = buildLabels(cleaned, CorvantaPrintService::loadPaperSize(prefs));
    // sendBytes returns false only for a printer type it does not know; network sends get a
    // five-second limit here.
    if (!co_await CorvantaPrintService::sendBytes(printer->type, printer->address, bytes, std::chrono::seconds(5)))
        throw PrintError(QStringLiteral("Unsupported printer type: ") + printer->type);
}
