// Checks of the Windows spooler code that need no real printer; built with mingw-w64 and run under
// wine by scripts/test-windows-printing.sh. Plain C++: no Qt on the Windows side of this test.

#include "check_report.h"
#include "printing/win/windows_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>

int main()
{
    check(WindowsSpooler::detectPrinterType(L"USB001") == "usb", "USB001 is usb");
    check(WindowsSpooler::detectPrinterType(L"COM3:") == "bluetooth", "COM3: is bluetooth");
    check(WindowsSpooler::detectPrinterType(L"WSD-4a1c2e0f-0001") == "wifi", "WSD port is wifi");
    check(WindowsSpooler::detectPrinterType(L"IP_192.168.1.50") == "wifi", "IP_ port is wifi");
    check(WindowsSpooler::detectPrinterType(L"LPT1:") == "parallel", "LPT1: is parallel");
    check(WindowsSpooler::detectPrinterType(L"FILE:") == "windows", "FILE: is windows");
    check(WindowsSpooler::detectPrinterType(L"192.168.1.50") == "windows", "bare address is windows");

    // Records are read from the level-2 entries in the spooler's order, nothing left out.
    PRINTER_INFO_2W info[3] {};
    wchar_t n1[] = L"POS-80 Counter", p1[] = L"USB001";
    wchar_t n2[] = L"Microsoft Print to PDF", p2[] = L"PORTPROMPT:";
    wchar_t n3[] = L"EPSON TM-T20 (Network)", p3[] = L"WSD-1234";
    info[0].pPrinterName = n1;
    info[0].pPortName = p1;
    info[1].pPrinterName = n2;
    info[1].pPortName = p2;
    info[2].pPrinterName = n3;
    info[2].pPortName = p3;
    const auto printers = WindowsSpooler::printersFromInfo2(info, 3);
    check(printers.size() == 3, "three records");
    check(printers.size() == 3 && printers[0].name == n1 && printers[0].port == p1, "first record");
    check(printers.size() == 3 && printers[1].name == n2, "virtual printer kept");
    check(printers.size() == 3 && printers[2].port == p3, "third record port");

    // Wine has no printers of ours: the enumeration must simply answer.
    const auto installed = WindowsSpooler::installedPrinters();
    std::printf("INFO: %u installed printer(s)\n", unsigned(installed.size()));

    const std::string error
        = WindowsSpooler::printRaw(L"No Such Printer 4711", std::string("\x1b@abc", 5), L"Corvanta Receipt");
    check(error == "Failed to open printer", "a printer that does not open is an error");

    std::printf("%d failure(s)\n", failedChecks());
    return failedChecks() == 0 ? 0 : 1;
}
