/*
 * Reads a picture as a barcode scanner would, by running zbarimg on a saved copy; failures come
 * back as bracketed text instead of an error.
 */
#include "barcode_reader.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

bool BarcodeReader::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

QString BarcodeReader::read(const QImage& picture, const QString& folder)
{
    // The picture sits 40 pixels in from every edge of a white sheet 80 pixels larger each way,
    // which is the blank margin around the code.
    QImage paper(picture.width() + 80, picture.height() + 80, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(40, 40, picture);
    const QString png = folder + QStringLiteral("/scanned.png");
    if (!paper.save(png))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), png });
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("<zbarimg hung>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}
