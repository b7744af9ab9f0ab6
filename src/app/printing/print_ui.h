#pragma once

#include "core_export.h"
#include "printing/corvanta_printer_device.h"
#include "printing/receipt_content.h"

#include <QObject>

#include <qcorotask.h>

#include <optional>

class Preferences;

/// What the preview needs to show one receipt and print it later.
struct ReceiptPreviewRequest
{
    ReceiptContent content;
    double due = 0;
    double payable = 0;
    ReceiptGridWidths grid;
    int paperSize = 58;
    QString printerType;
    QString printerAddress;
};

/// The dialogs of printing. The printing service is widget-free; the application module installs
/// the implementation that shows real dialogs.
class CORVANTA_CORE_EXPORT PrintUi
{
public:
    virtual ~PrintUi() = default;
    /// The "Select Printer" dialog; nothing when the cashier dismissed it.
    virtual QCoro::Task<std::optional<CorvantaPrinterDevice>> selectPrinter(QObject* context) = 0;
    /// Opens the "Print Preview" and returns once it is on screen. The preview keeps the printer and paper
    /// chosen in it in `prefs`, which must outlive it.
    virtual void showPreview(QObject* context, const ReceiptPreviewRequest& request, Preferences& prefs) = 0;
};
