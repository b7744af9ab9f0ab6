#pragma once

#include "core_export.h"
#include "printing/printer_system.h"

/// The Windows print spooler (EnumPrintersW, raw jobs through OpenPrinterW and WritePrinter).
class CORVANTA_CORE_EXPORT WindowsPrinterSystem : public PrinterSystem
{
public:
    QList<WindowsPrinterDevice> installedPrinters() override;
    void printRaw(const QString& printerName, const QByteArray& bytes, const QString& jobName) override;
};
