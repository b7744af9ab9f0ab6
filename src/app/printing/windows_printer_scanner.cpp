/*
 * Qt wrappers: listing goes through the current PrinterSystem, and port typing uses the spooler's
 * rules.
 */
#include "printing/windows_printer_scanner.h"

#include "printing/printer_system.h"
#include "printing/win/windows_spooler.h"

QList<WindowsPrinterDevice> WindowsPrinterScanner::getInstalledPrinters()
{
    return PrinterSystem::current()->installedPrinters();
}

QString WindowsPrinterScanner::detectPrinterType(const QString& portName)
{
    return QString::fromStdString(WindowsSpooler::detectPrinterType(portName.toStdWString()));
}
