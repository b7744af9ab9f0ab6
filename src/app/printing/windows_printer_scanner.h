#pragma once

#include "core_export.h"
#include "printing/windows_printer_device.h"

#include <QList>

/// Finds the printers installed in the system's print spooler.
class CORVANTA_CORE_EXPORT WindowsPrinterScanner
{
public:
    /// Synchronous, like the spooler call behind it; empty when the spooler can't list printers.
    static QList<WindowsPrinterDevice> getInstalledPrinters();
    /// The printer type a port name stands for; the first matching rule wins.
    static QString detectPrinterType(const QString& portName);
};
