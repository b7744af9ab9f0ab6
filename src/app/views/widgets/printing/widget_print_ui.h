#pragma once

#include "app_export.h"
#include "printing/print_ui.h"

class Clock;

/// The printing service's dialogs as widgets. Install once at start-up with install().
class CORVANTA_APP_EXPORT WidgetPrintUi : public PrintUi
{
public:
    /// The preview shows the time `clock` answers when it opens; the clock must outlive the service.
    explicit WidgetPrintUi(const Clock& clock)
        : m_clock(clock)
    {
    }
    static void install(const Clock& clock);

    QCoro::Task<std::optional<CorvantaPrinterDevice>> selectPrinter(QObject* context) override;
    void showPreview(QObject* context, const ReceiptPreviewRequest& request, Preferences& prefs) override;

private:
    const Clock& m_clock;
};
