#pragma once

#include "app_export.h"
#include "printing/corvanta_printer_device.h"
#include "printing/print_ui.h"

#include <QDateTime>
#include <QDialog>

#include <qcorotask.h>

#include <optional>

class Clock;
class Preferences;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// "Print Preview": the receipt as it will print, the printer and its status, the paper size and Print.
class CORVANTA_APP_EXPORT PrintPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    struct ColumnWidths
    {
        double qty = 0;
        double up = 0;
        double tp = 0;
    };

    /// The receipt's date and time is what `clock` answers as the dialog opens; the printed one what it answers
    /// at Print. The printer and paper chosen here are kept in `prefs`. Both must outlive the dialog.
    PrintPreviewDialog(QWidget* parent, ReceiptPreviewRequest request, Preferences& prefs, const Clock& clock);

    static int fontSizeFor(int paperSize) { return paperSize == 58 ? 10 : 13; }
    static int panelWidthFor(int paperSize) { return paperSize == 58 ? 300 : 380; }
    /// The three number columns: the widest of head and cells at the font size, plus a margin.
    static ColumnWidths calculatePreviewColumnWidths(const QList<QVariantMap>& lines, int paperSize, int fontSize);

    int paperSize() const { return m_paperSize; }
    /// Where Print sends the receipt.
    QString printerType() const { return m_request.printerType; }
    QString printerAddress() const { return m_request.printerAddress; }

signals:
    /// After Print: whether the receipt reached the printer, and the error when it did not.
    void printFinished(bool ok, const QString& error);
    void printerStatusChecked(bool connected);

private:
    void buildContent(QVBoxLayout* layout);
    void buildTable(QVBoxLayout* layout);
    void buildPrinterBlock();
    QLabel* label(const QString& text, bool bold = false, Qt::Alignment align = Qt::AlignLeft);
    QLabel* cell(const QString& text, bool bold, bool right);
    void headerRow(QGridLayout* grid);
    void previewRow(QGridLayout* grid, int row, const QVariantMap& line);
    QWidget* simpleRow(const QString& label, double value, bool bold);
    void refreshPrinterButton();
    void showSnackBar(const QString& text);
    QCoro::Task<void> checkStatus();
    QCoro::Task<void> changePrinter();
    QCoro::Task<void> print();

    Preferences& m_prefs;
    const Clock& m_clock;
    ReceiptPreviewRequest m_request;
    int m_paperSize;
    int m_fontSize;
    QDateTime m_openedAt;
    std::optional<CorvantaPrinterDevice> m_savedPrinter;

    QWidget* m_printerBlock = nullptr;
    QVBoxLayout* m_printerBlockLayout = nullptr;
    QLabel* m_statusLabel = nullptr;
    QComboBox* m_paperCombo = nullptr;
    QPushButton* m_printerButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QLabel* m_snackBar = nullptr;
    int m_statusGeneration = 0;
    int m_nameColumnWidth = 0;
};
