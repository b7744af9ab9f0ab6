#pragma once

#include <QImage>
#include <QString>

/// What a scanner reads from a picture: the picture on a blank white margin, decoded by zbarimg. Answers the
/// decoded text, or a text in angle brackets saying what went wrong.
class BarcodeReader
{
public:
    static bool available();
    /// `folder` receives the picture file zbarimg reads.
    static QString read(const QImage& picture, const QString& folder);
};
