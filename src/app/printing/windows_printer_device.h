#pragma once

#include <QString>

/// One installed printer as the system's print spooler lists it.
struct WindowsPrinterDevice
{
    QString name; // the spooler's name of the printer
    QString type; // from the port name, see WindowsPrinterScanner::detectPrinterType
};
