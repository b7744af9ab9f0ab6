#pragma once

#include "app_export.h"
#include "printing/corvanta_printer_device.h"

#include <QDialog>
#include <QList>

#include <optional>

class QLabel;
class QListWidget;
class QProgressBar;

/// "Select Printer": lists the installed printers once per opening; a click chooses one.
/// It does not save the choice, its callers do.
class CORVANTA_APP_EXPORT PrinterSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrinterSelectionDialog(QWidget* parent = nullptr);

    std::optional<CorvantaPrinterDevice> selectedPrinter() const { return m_selected; }
    bool isScanning() const { return m_scanning; }
    QList<CorvantaPrinterDevice> printers() const { return m_printers; }

signals:
    void scanFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scan();
    void refresh();
    QWidget* rowWidget(const CorvantaPrinterDevice& printer) const;

    QList<CorvantaPrinterDevice> m_printers;
    bool m_scanning = true;
    bool m_scanStarted = false;
    std::optional<CorvantaPrinterDevice> m_selected;

    QListWidget* m_list = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progress = nullptr;
};
