#pragma once

#include "core_export.h"
#include "printing/windows_printer_device.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

/// The operating system's print queues: the Windows spooler on Windows, CUPS elsewhere.
/// Calls are synchronous, as the spooler's own are.
class CORVANTA_CORE_EXPORT PrinterSystem
{
public:
    virtual ~PrinterSystem() = default;

    /// Installed printers in the system's order; empty when they can't be listed.
    virtual QList<WindowsPrinterDevice> installedPrinters() = 0;

    /// Sends the bytes unchanged as one raw job. Throws PrintError when any step fails.
    virtual void printRaw(const QString& printerName, const QByteArray& bytes, const QString& jobName) = 0;

    /// The system in use: the platform's own unless a test put another in place.
    static std::shared_ptr<PrinterSystem> current();
    static void setCurrent(std::shared_ptr<PrinterSystem> system);
};
