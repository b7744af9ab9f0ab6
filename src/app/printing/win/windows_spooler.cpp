/*
 * Wraps the Windows print spooler in plain C++. It classifies a port name into a printer type
 * word, lists local and connected printers, and sends one raw job with every spooler step checked.
 * Off Windows the list is empty and printRaw reports failure, while detectPrinterType works on
 * every platform.
 */
#include "printing/win/windows_spooler.h"

#include <algorithm>
#include <cwctype>

#ifdef _WIN32
#include <windows.h>
#include <winspool.h>
#endif

std::string WindowsSpooler::detectPrinterType(const std::wstring& portName)
{
    std::wstring port = portName;
    // Upper-cased first, so "usb001" and "USB001" match alike.
    std::transform(port.begin(), port.end(), port.begin(), [](wchar_t c) { return wchar_t(std::towupper(c)); });
    const auto startsWith = [&](const wchar_t* prefix) { return port.rfind(prefix, 0) == 0; };
    const auto contains = [&](const wchar_t* part) { return port.find(part) != std::wstring::npos; };
    // The order decides overlaps: "USB001" gives usb, "COM3" bluetooth, and a WSD or IP port wifi
    // even if it also looks like another rule. "LPT1" gives parallel, and anything else, such as
    // "FILE:", gives windows.
    if (startsWith(L"USB"))
        return "usb";
    if (startsWith(L"COM"))
        return "bluetooth";
    if (contains(L"WSD"))
        return "wifi";
    if (contains(L"IP"))
        return "wifi";
    if (startsWith(L"LPT"))
        return "parallel";
    return "windows";
}

#ifdef _WIN32

// A null name or port pointer leaves that field empty instead of skipping the entry.
std::vector<SpoolerPrinter> WindowsSpooler::printersFromInfo2(const void* info, unsigned long count)
{
    std::vector<SpoolerPrinter> printers;
    const auto* entries = static_cast<const PRINTER_INFO_2W*>(info);
    for (unsigned long i = 0; i < count; ++i) {
        SpoolerPrinter p;
        if (entries[i].pPrinterName)
            p.name = entries[i].pPrinterName;
        if (entries[i].pPortName)
            p.port = entries[i].pPortName;
        printers.push_back(std::move(p));
    }
    return printers;
}

std::vector<SpoolerPrinter> WindowsSpooler::installedPrinters()
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    // A sizing call with no buffer, only to learn how many bytes the level-2 data needs; 0 means
    // there is nothing to list or the call failed.
    EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return {};
    std::vector<BYTE> buffer(needed);
    // The second call fills the buffer, and returned gives the entry count handed to
    // printersFromInfo2.
    if (!EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &returned))
        return {};
    return printersFromInfo2(buffer.data(), returned);
}

std::string WindowsSpooler::printRaw(const std::wstring& printerName, const std::string& bytes,
                                     const std::wstring& documentName)
{
    HANDLE printer = nullptr;
    std::wstring name = printerName; // OpenPrinterW takes a non-const name
    // When opening fails there is no handle, so nothing needs closing.
    if (!OpenPrinterW(name.data(), &printer, nullptr) || !printer)
        return "Failed to open printer";

    // Each step's result is checked: a job the spooler refused must never look printed.
    std::string error;
    std::wstring docName = documentName;
    // The RAW data type makes the spooler pass the bytes to the printer as they are.
    std::wstring dataType = L"RAW";
    DOC_INFO_1W doc {};
    doc.pDocName = docName.data();
    doc.pOutputFile = nullptr;
    doc.pDatatype = dataType.data();
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
        error = "Failed to start print job";
    } else {
        if (!StartPagePrinter(printer)) {
            error = "Failed to start print page";
        } else {
            DWORD written = 0;
            // WritePrinter takes a non-const buffer, hence the cast; a partial write counts as a
            // failure.
            const BOOL ok = WritePrinter(printer, const_cast<char*>(bytes.data()), DWORD(bytes.size()), &written);
            if (!ok || written != DWORD(bytes.size()))
                error = "Failed to write to printer";
            // The page is ended even after a failed write, and the first error text is kept.
            if (!EndPagePrinter(printer) && error.empty())
                error = "Failed to end print page";
        }
        // EndDocPrinter runs only for a job that started.
        if (!EndDocPrinter(printer) && error.empty())
            error = "Failed to end print job";
    }
    // Reached on every path after a successful open, so the handle is always released.
    ClosePrinter(printer);
    return error;
}

#else

std::vector<SpoolerPrinter> WindowsSpooler::printersFromInfo2(const void*, unsigned long)
{
    return {};
}

std::vector<SpoolerPrinter> WindowsSpooler::installedPrinters()
{
    return {};
}

std::string WindowsSpooler::printRaw(const std::wstring&, const std::string&, const std::wstring&)
{
    return "Failed to open printer";
}

#endif
