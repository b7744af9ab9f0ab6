#pragma once

#include "core_export.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <qcorotask.h>

/// Prints one Code 128 label per code on the selected thermal printer. Shares the selected printer,
/// the printer selection, the paper size and the raw spooler job with the receipt service.
class Preferences;

class CORVANTA_CORE_EXPORT CorvantaBarcodePrintService
{
public:
    /// Trims the codes, drops empty ones, makes sure a printer is selected in `prefs` (asking with the
    /// printer selection over `context` when none is saved) and sends all labels as one stream with one
    /// cut, sized by the paper saved there. Completes once the bytes were handed over; throws PrintError
    /// otherwise. The store must outlive the print.
    static QCoro::Task<void> printBarcodes(Preferences& prefs, QStringList codes, QObject* context);

    /// The narrowest bar a scanner still reads on a thermal label, in dots.
    static constexpr int minModuleDots = 2;

    /// Refuses a code whose bars would be narrower than minModuleDots on this paper size, naming the
    /// longest value that fits; also refuses what Code 128 can't hold. Throws PrintError.
    static void checkReadable(const QString& code, int paperSize);

    /// 560 x 150 for 80 mm paper, 380 x 130 for any other size.
    static QSize labelSize(int paperSize);
    /// One label's image: the bars only, white background.
    static QImage labelImage(const QString& code, int paperSize);
    /// The whole stream for the codes (already trimmed, none empty), each checked by checkReadable
    /// first. Throws PrintError.
    static QByteArray buildLabels(const QStringList& codes, int paperSize);
};
