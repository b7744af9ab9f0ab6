/*
 * Turns text into Code 128 bar modules through zint and draws modules as black bars on a white
 * image. modules() validates and encodes the text, render() passes its result to renderModules(),
 * and renderModules() works only from the module list, so it can also draw modules kept from an
 * earlier encoding.
 */
#include "printing/code128_encoder.h"

#include "printing/print_error.h"

#include <QPainter>

#include <zint.h>

#include <cmath>
#include <memory>

namespace {

// Lets unique_ptr free the zint symbol with ZBarcode_Delete on every exit, including the throws
// that follow its creation.
struct SymbolDeleter
{
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

} // namespace

QList<bool> Code128Encoder::modules(const QString& code)
{
    if (code.isEmpty())
        throw PrintError(QStringLiteral("No barcode text to encode"));
    // A code unit above 0xFF can't be Latin-1, so the text is refused before zint sees it.
    for (const QChar c : code) {
        if (c.unicode() > 0xFF)
            throw PrintError(QStringLiteral("Barcode value can only hold Latin letters, digits and symbols"));
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw PrintError(QStringLiteral("Barcode encoder unavailable"));
    symbol->symbology = BARCODE_CODE128;
    // UTF-8 in, Latin-1 on the bars: zint refuses what Latin-1 can't hold instead of guessing.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray utf8 = code.toUtf8();
    const int rc
        = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    // Codes below ZINT_ERROR still leave a usable symbol and are let through.
    if (rc >= ZINT_ERROR)
        throw PrintError(
            QStringLiteral("Could not encode barcode %1: %2").arg(code, QString::fromLatin1(symbol->errtxt)));
    QList<bool> out;
    out.reserve(symbol->width);
    for (int x = 0; x < symbol->width; ++x)
        out.append(((symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1) != 0);
    return out;
}

QImage Code128Encoder::render(const QString& code, QSize size)
{
    return renderModules(modules(code), size);
}

QImage Code128Encoder::renderModules(const QList<bool>& modules, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const qsizetype count = modules.size();
    if (count == 0 || size.isEmpty())
        return image;
    const double moduleWidth = double(size.width()) / double(count);
    QPainter painter(&image);
    for (qsizetype i = 0; i < count;) {
        if (!modules[i]) {
            ++i;
            continue;
        }
        // A run of bar modules is drawn as one rectangle.
        qsizetype end = i;
        while (end < count && modules[end])
            ++end;
        // Both edges are rounded from module positions, so neighbouring bars and gaps share edges.
        // For example, 3 modules across 10 pixels are 3.333 pixels each, and a bar over modules 1
        // and 2 runs from pixel 3 to pixel 10.
        const int x0 = int(std::lround(double(i) * moduleWidth));
        const int x1 = int(std::lround(double(end) * moduleWidth));
        painter.fillRect(x0, 0, x1 - x0, size.height(), Qt::black);
        i = end;
    }
    return image;
}
