#pragma once

// Plain C++ without Qt, so that the spooler code builds and is tested on its own with mingw-w64.

#include <string>
#include <vector>

/// One printer as the Windows spooler lists it.
struct SpoolerPrinter
{
    std::wstring name;
    std::wstring port;
};

/// The Windows print spooler: printer enumeration and raw print jobs. Off Windows there are no
/// printers and every job fails.
class WindowsSpooler
{
public:
    /// The printer type word ("usb", "bluetooth", "wifi", "parallel", "windows") for a port name.
    static std::string detectPrinterType(const std::wstring& portName);

    /// Local printers and connections in the spooler's order; empty when the spooler can't list them.
    static std::vector<SpoolerPrinter> installedPrinters();

    /// Sends the bytes as one raw job. Returns an empty text on success, otherwise what failed.
    static std::string printRaw(const std::wstring& printerName, const std::string& bytes,
                                const std::wstring& documentName);

    /// The printers held in an EnumPrintersW level-2 buffer (an array of PRINTER_INFO_2W).
    static std::vector<SpoolerPrinter> printersFromInfo2(const void* info, unsigned long count);
};
