/*
 * Shows a QR code of the last text given to setData, drawn into a fixed square of boxSize pixels.
 * The static render does the encoding and drawing and returns a white image with black modules
 * centred in it.
 */
#include "views/widgets/qr_code_label.h"

#include <QPainter>

#include <qrcodegen/qrcodegen.hpp>

#include <optional>
#include <stdexcept>

QrCodeLabel::QrCodeLabel(int boxSize, QWidget* parent)
    : QLabel(parent)
    , m_boxSize(boxSize)
{
    setFixedSize(boxSize, boxSize);
    setAlignment(Qt::AlignCenter);
}

void QrCodeLabel::setData(const QString& data)
{
    m_data = data;
    setPixmap(QPixmap::fromImage(render(data, m_boxSize)));
}

QImage QrCodeLabel::render(const QString& data, int boxSize)
{
    std::optional<qrcodegen::QrCode> code;
    try {
        code = qrcodegen::QrCode::encodeText(data.toUtf8().constData(), qrcodegen::QrCode::Ecc::LOW);
    } catch (const std::exception&) {
        return {};
    }
    const int modules = code->getSize();
    // Readers want four blank modules around the symbol; narrower when the box cannot hold them.
    int quiet = 4;
    // The blank border shrinks until at least one pixel per module fits. For 97 modules in a 100
    // px box, a border of 4, 3 or 2 needs 105, 103 or 101 px, so it settles at 1 (99 px, scale 1).
    while (quiet > 0 && boxSize / (modules + 2 * quiet) < 1)
        --quiet;
    // The scale is never below 1 pixel, so a symbol wider than the box is still drawn and its
    // edges are cut off.
    const int scale = std::max(1, boxSize / (modules + 2 * quiet));
    // Centres the symbol; the space left around it on each side forms the blank border. For 25
    // modules in 100 px the scale is 3 and the offset is (100 − 75) / 2 = 12.
    const int offset = (boxSize - modules * scale) / 2;

    QImage image(boxSize, boxSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code->getModule(x, y))
                painter.fillRect(offset + x * scale, offset + y * scale, scale, scale, Qt::black);
        }
    }
    return image;
}
