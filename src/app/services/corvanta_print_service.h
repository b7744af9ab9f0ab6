#pragma once

#include "core_export.h"
#include "printing/corvanta_printer_device.h"
#include "printing/print_ui.h"
#include "printing/receipt_content.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>

#include <memory>
#include <optional>

class Clock;
class Preferences;

/// Turns one memo into a printed receipt: builds the ESC/POS stream and sends it through the print spooler or over
/// TCP (port 9100 unless the printer address names another). It keeps no state apart from the selected printer and
/// paper size preferences.
class CORVANTA_CORE_EXPORT CorvantaPrintService
{
public:
    static const QString selectedPrinterKey; // "corvanta_selected_printer"
    static const QString paperSizeKey; // "corvanta_paper_size"
    static const QString jobName; // "Corvanta Receipt"

    struct Figures
    {
        double payable = 0;
        double due = 0;
    };

    /// Selection (when no printer is saved in `prefs`) and then the preview, which keeps its choices in `prefs`.
    /// Returns once the preview is on screen or the selection was dismissed; reports no printing failure.
    static QCoro::Task<void> printReceipt(QObject* context, Preferences& prefs, ReceiptContent content, int paperSize,
                                          QMap<QString, double> rawColumnWidths);

    /// The one-line width of a text at font size 13 in the application font: how the memo tables on screen
    /// measure their number columns.
    static int measureTextWidth(const QString& text);
    using TextMeasure = std::function<int(const QString&)>;
    /// {"qty", "up", "tp"} widths of a saved memo's number columns: the widest of the heading and of every
    /// item's value text, plus 10.
    static QMap<QString, double> getSavedMemoRawColumnPixelWidth(const QList<QVariantMap>& items,
                                                                 const TextMeasure& measure = measureTextWidth);
    /// Prints a saved memo again, numbered with its `memo_id`: at once on the printer saved in `prefs`, dated by
    /// `clock`, or through the printer choice and the preview when none is saved. Throws what printReceipt and
    /// printDirect throw. `prefs` and `clock` must outlive the print.
    static QCoro::Task<void> printSavedMemo(QObject* context, Preferences& prefs, const Clock& clock, QVariantMap memo,
                                            QList<QVariantMap> items, TextMeasure measure = {});

    /// Builds and sends at once, dated by `clock`. Throws PrintError when building or sending fails.
    static QCoro::Task<void> printDirect(const Clock& clock, ReceiptGridWidths grid, ReceiptContent content,
                                         int paperSize, QString printerType, QString printerAddress);

    /// The 12-unit grid from the on-screen widths of "qty", "up" and "tp" (40, 50, 60 when missing).
    static ReceiptGridWidths convertPixelToEscWidth(const QMap<QString, double>& rawColumnWidths);

    /// The preview shows a whole payable, a direct print the exact one.
    static Figures previewFigures(const ReceiptContent& content);
    static Figures directFigures(const ReceiptContent& content);

    static int loadPaperSize(const Preferences& prefs);
    static void savePaperSize(Preferences& prefs, int paperSize);
    /// Nothing when no printer is saved; throws PrintError when the stored record can't be decoded.
    static std::optional<CorvantaPrinterDevice> loadSelectedPrinter(const Preferences& prefs);
    static void saveSelectedPrinter(Preferences& prefs, const CorvantaPrinterDevice& printer);

    /// One raw spooler job; the label service prints this way. Throws PrintError.
    static void printRawBytes(const QString& printerName, const QByteArray& bytes);

    /// One record per installed printer, named and addressed by its spooler name.
    static QList<CorvantaPrinterDevice> scanPrinters();
    static QCoro::Task<std::optional<CorvantaPrinterDevice>> showPrinterSelectionDialog(QObject* context);

    static QString formatPrinterType(const QString& type);
    /// Whether the printer looks reachable; the preview's status line.
    static QCoro::Task<bool> checkPrinterConnection(CorvantaPrinterDevice printer);

    /// Builds the stream, dated `printedAt`, and sends it by printer type. Throws PrintError.
    static QCoro::Task<void> printNow(ReceiptContent content, double due, double payable, ReceiptGridWidths grid,
                                      int paperSize, QString printerType, QString printerAddress, QDateTime printedAt);

    /// Sends finished bytes by printer type: the spooler types as one raw job; "wifi" through the spooler
    /// when it knows the address as a printer name, else over TCP to the address ("host", "host:port",
    /// "[IPv6]:port"). False, sending nothing, for any other type. Throws PrintError.
    static QCoro::Task<bool> sendBytes(QString printerType, QString printerAddress, QByteArray bytes,
                                       std::chrono::milliseconds networkTimeout);

    /// The receipt's bytes, dated `at`. Throws PrintError for a receipt line of the wrong shape.
    static QByteArray buildReceipt(const ReceiptContent& content, double due, double payable,
                                   const ReceiptGridWidths& grid, int paperSize, const QDateTime& at);

    /// "05-03-2026  09:07": the receipt's and the preview's date line.
    static QString formatDateTime(const QDateTime& at);
    /// A receipt line's quantity as printed: its plain text form.
    static QString quantityText(const QVariant& qty);
    static QString amountText(double value);

    static void setUi(std::shared_ptr<PrintUi> ui);
    static PrintUi* ui();

    /// Whether the spooler knows a printer of this name. Discovered network printers are addressed
    /// by their spooler name, which is no host name: such a job goes through the spooler.
    static bool isSpoolerPrinter(const QString& name);

private:
    static void windowsRawPrint(const QString& printerName, const QByteArray& bytes);
};
