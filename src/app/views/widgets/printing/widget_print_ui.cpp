/*
 * Gives the print service widget dialogs. install registers a shared instance, selectPrinter
 * awaits a selection dialog's result, and showPreview opens a preview that deletes itself and
 * returns at once.
 */
#include "views/widgets/printing/widget_print_ui.h"

#include "services/corvanta_print_service.h"
#include "views/widgets/printing/print_preview_dialog.h"
#include "views/widgets/printing/printer_selection_dialog.h"

#include <QPointer>
#include <QWidget>

#include <qcorosignal.h>

void WidgetPrintUi::install(const Clock& clock)
{
    CorvantaPrintService::setUi(std::make_shared<WidgetPrintUi>(clock));
}

QCoro::Task<std::optional<CorvantaPrinterDevice>> WidgetPrintUi::selectPrinter(QObject* context)
{
    QPointer<PrinterSelectionDialog> dialog(new PrinterSelectionDialog(qobject_cast<QWidget*>(context)));
    dialog->show(); // modal through its outside-click closer
    dialog->raise();
    dialog->activateWindow();
    // If the dialog is deleted while awaited, for example together with its parent, the pointer is
    // null and no printer is returned.
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<CorvantaPrinterDevice> chosen = dialog->selectedPrinter();
    // The choice is read first, then the dialog is deleted on a later event-loop turn.
    dialog->deleteLater();
    co_return chosen;
}

void WidgetPrintUi::showPreview(QObject* context, const ReceiptPreviewRequest& request, Preferences& prefs)
{
    auto* dialog = new PrintPreviewDialog(qobject_cast<QWidget*>(context), request, prefs, m_clock);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show(); // modal through its outside-click closer
    dialog->raise();
    dialog->activateWindow();
}
