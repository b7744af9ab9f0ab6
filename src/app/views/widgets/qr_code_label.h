#pragma once

#include <QImage>
#include <QLabel>

/// Shows a text as a QR code (automatic symbol version, error correction level L), black modules on
/// white, centred in a square box.
class QrCodeLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QrCodeLabel(int boxSize, QWidget* parent = nullptr);

    void setData(const QString& data);
    QString data() const { return m_data; }

    /// The code as an image of `boxSize` × `boxSize` pixels, with a quiet zone when it fits; a null image
    /// when the text is too long for any QR symbol.
    static QImage render(const QString& data, int boxSize);

private:
    int m_boxSize;
    QString m_data;
};
