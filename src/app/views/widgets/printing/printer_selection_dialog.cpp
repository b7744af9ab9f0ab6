/*
 * Lists the printers found so the cashier can pick one. The constructor builds a fixed 320 × 300
 * panel and draws it in the scanning state. The first show queues a single synchronous scan for
 * the next event-loop turn. refresh redraws the list, the empty label and the status line from
 * m_printers and m_scanning. A click on a row stores that printer and accepts; nothing is saved
 * here.
 */
#include "views/widgets/printing/printer_selection_dialog.h"

#include "core/log_categories.h"
#include "services/corvanta_print_service.h"
#include "ui/app_theme.h"
#include "views/widgets/printing/outside_click_closer.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

PrinterSelectionDialog::PrinterSelectionDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("printerSelectionDialog");
    setWindowTitle("Select Printer");
    // Modal, and a click outside the frame closes it without a result.
    new OutsideClickCloser(this);

    auto* content = new QWidget(this);
    content->setObjectName("printerSelectionContent");
    content->setFixedSize(320, 300);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    m_list = new QListWidget(content);
    m_list->setObjectName("printerList");
    m_emptyLabel = new QLabel("No printer found", content);
    m_emptyLabel->setObjectName("noPrinterLabel");
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_emptyLabel, AppTheme::Role::mutedText);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_emptyLabel, 1);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch();
    m_progress = new QProgressBar(content);
    m_progress->setObjectName("printerScanProgress");
    // A range of 0 to 0 turns the bar into a busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setFixedSize(16, 16);
    m_progress->setTextVisible(false);
    m_statusLabel = new QLabel(content);
    m_statusLabel->setObjectName("printerScanStatus");
    statusRow->addWidget(m_progress);
    statusRow->addWidget(m_statusLabel);
    statusRow->addStretch();
    layout->addLayout(statusRow);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(content);

    // A row index matches m_printers because refresh adds one item per printer in the same order;
    // an index out of range is ignored.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = m_list->row(item);
        if (index < 0 || index >= m_printers.size())
            return;
        m_selected = m_printers.at(index);
        accept();
    });
    // At this point m_scanning is true, so the first drawing shows the spinner and "Checking
    // printers...".
    refresh();
}

void PrinterSelectionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show scans; a dialog hidden and shown again keeps its list.
    if (m_scanStarted)
        return;
    m_scanStarted = true;
    // The enumeration holds the event loop; let the dialog paint first.
    QPointer<PrinterSelectionDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scan();
    });
}

void PrinterSelectionDialog::scan()
{
    try {
        // A failed scan is logged and treated as no printers found.
        m_printers = CorvantaPrintService::scanPrinters();
    } catch (const std::exception& e) {
        qCDebug(lcPrint).noquote() << "CORVANTA PRINTER SCAN ERROR: " + QString::fromUtf8(e.what());
        m_printers.clear();
    }
    m_scanning = false;
    refresh();
    emit scanFinished();
}

QWidget* PrinterSelectionDialog::rowWidget(const CorvantaPrinterDevice& printer) const
{
    auto* row = new QWidget;
    row->setObjectName("printerRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* icon = new QLabel(row);
    icon->setObjectName("printerRowIcon");
    const bool bluetooth = printer.type == "bluetooth";
    const QIcon themed = QIcon::fromTheme(bluetooth ? "bluetooth" : "printer");
    // Uses the theme's icon when there is one and otherwise a standard style icon.
    icon->setPixmap((themed.isNull()
                         ? style()->standardIcon(bluetooth ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon)
                         : themed)
                        .pixmap(20, 20));
    icon->setProperty("iconKind", bluetooth ? "bluetooth" : "printer");
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(row);
    name->setObjectName("printerRowName");
    // The name is elided at 250 px, with the full name in the tooltip.
    name->setText(name->fontMetrics().elidedText(printer.name, Qt::ElideRight, 250));
    name->setToolTip(printer.name);
    // A type other than bluetooth or wifi is shown in upper case.
    QString kind = printer.type.toUpper();
    if (bluetooth)
        kind = "Bluetooth Printer";
    else if (printer.type == "wifi")
        kind = "Network Printer";
    auto* sub = new QLabel(kind, row);
    sub->setObjectName("printerRowType");
    texts->addWidget(name);
    texts->addWidget(sub);
    layout->addWidget(icon);
    layout->addLayout(texts, 1);
    return row;
}

void PrinterSelectionDialog::refresh()
{
    m_list->clear();
    for (const CorvantaPrinterDevice& p : m_printers) {
        auto* item = new QListWidgetItem(m_list);
        QWidget* row = rowWidget(p);
        item->setSizeHint(row->sizeHint());
        item->setData(Qt::UserRole, p.name);
        m_list->setItemWidget(item, row);
    }
    // While scanning, the list stays visible even when empty; the "No printer found" label
    // replaces it only after a scan that found nothing.
    const bool showList = !m_printers.isEmpty() || m_scanning;
    m_list->setVisible(showList);
    m_emptyLabel->setVisible(!showList);
    m_progress->setVisible(m_scanning);
    if (m_scanning)
        m_statusLabel->setText("Checking printers...");
    else if (m_printers.isEmpty())
        m_statusLabel->setText("No printer found");
    else
        m_statusLabel->setText(QString::number(m_printers.size()) + " printer(s) found");
}
