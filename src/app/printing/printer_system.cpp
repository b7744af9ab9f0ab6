/*
 * Holds the process-wide PrinterSystem. current() creates the platform's implementation on first
 * use and returns that shared instance afterwards, while setCurrent() replaces it for every later
 * caller.
 */
#include "printing/printer_system.h"

#include "printing/print_error.h"

#ifdef _WIN32
#include "printing/windows_printer_system.h"
#elif defined(CORVANTA_HAVE_CUPS)
#include "printing/cups_printer_system.h"
#endif

namespace {

// Used where the platform has no print system of ours at all.
class NoPrinterSystem final : public PrinterSystem
{
public:
    QList<WindowsPrinterDevice> installedPrinters() override { return {}; }
    void printRaw(const QString&, const QByteArray&, const QString&) override
    {
        throw PrintError(QStringLiteral("Failed to open printer"));
    }
};

std::shared_ptr<PrinterSystem>& slot()
{
    // setCurrent(nullptr) empties the slot, so the next current() creates the platform default
    // again.
    static std::shared_ptr<PrinterSystem> system;
    return system;
}

} // namespace

std::shared_ptr<PrinterSystem> PrinterSystem::current()
{
    auto& s = slot();
    if (!s) {
#ifdef _WIN32
        s = std::make_shared<WindowsPrinterSystem>();
#elif defined(CORVANTA_HAVE_CUPS)
        s = std::make_shared<CupsPrinterSystem>();
#else
        s = std::make_shared<NoPrinterSystem>();
#endif
    }
    return s;
}

void PrinterSystem::setCurrent(std::shared_ptr<PrinterSystem> system)
{
    slot() = std::move(system);
}
