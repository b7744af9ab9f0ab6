/*
 * Adapts WindowsSpooler to PrinterSystem. It converts between Qt and std strings, types each
 * printer by its port, and turns any non-empty spooler error text into a PrintError.
 */
#include "printing/windows_printer_system.h"

#include "printing/print_error.h"
#include "printing/win/windows_spooler.h"

QList<WindowsPrinterDevice> WindowsPrinterSystem::installedPrinters()
{
    QList<WindowsPrinterDevice> out;
    for (const SpoolerPrinter& p : WindowsSpooler::installedPrinters()) {
        out.append(WindowsPrinterDevice { QString::fromStdWString(p.name),
                                          QString::fromStdString(WindowsSpooler::detectPrinterType(p.port)) });
    }
    return out;
}

void WindowsPrinterSystem::printRaw(const QString& printerName, const QByteArray& bytes, const QString& jobName)
{
    const std::string error
        = WindowsSpooler::printRaw(printerName.toStdWString(), bytes.toStdString(), jobName.toStdWString());
    if (!error.empty())
        throw PrintError(QString::fromStdString(error));
}
