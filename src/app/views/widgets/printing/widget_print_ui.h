#pragma once

#include "app_export.h"
#include "printing/print_ui.h"

/// The printing service's dialogs as widgets. Install once at start-up with install().
class CORVANTA_APP_EXPORT WidgetPrintUi : public PrintUi
{
public:
    static void install();

    QCoro::Task<std::optional<CorvantaPrinterDevice>> selectPrinter(QObject* context) override;
    void showPreview(QObject* context, const ReceiptPreviewRequest& request) override;
};
