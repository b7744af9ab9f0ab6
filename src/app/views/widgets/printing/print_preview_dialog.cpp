/*
 * Shows a receipt preview for a touch screen: a fixed-width white panel laid out like the paper
 * receipt, a printer block with a connection status, a message line, and a row with paper size,
 * printer choice and Print. The constructor reads the saved printer, builds the content once from
 * the request, then starts an asynchronous connection check. Changing the printer saves it,
 * rebuilds only the printer block and starts a new check; a generation counter drops the answers
 * of older checks. Print copies what it needs, closes the dialog, then awaits the print service
 * and reports a failure on the parent window and through printFinished.
 */
#include "views/widgets/printing/print_preview_dialog.h"

#include "core/log_categories.h"
#include "platform/clock.h"
#include "printing/esc_pos_generator.h"
#include "printing/print_error.h"
#include "services/corvanta_print_service.h"
#include "ui/app_theme.h"
#include "utils/plain_text.h"
#include "views/widgets/printing/outside_click_closer.h"

#include <QComboBox>
#include <QDebug>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// A horizontal rule; made without a parent, it is taken by the widget of the layout it is added
// to.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName("previewDivider");
    return line;
}

// Counts the lines `text` wraps to at `width` pixels in `font`. It breaks at word boundaries, or
// inside a word longer than the width, and gives every line the full width.
int linesNeeded(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The text as it fits on `lines` lines of `width` pixels, cut with an ellipsis where it does not:
// a cell shows at most two lines, and a line cut in half would be unreadable.
QString fitLines(const QString& text, const QFont& font, int width, int lines)
{
    // A zero or negative width returns the text uncut.
    if (width <= 0 || linesNeeded(text, font, width) <= lines)
        return text;
    // Binary search for the longest prefix that, trimmed and followed by "…", still fits: `keep`
    // is a length known to fit and `upTo` the longest not yet ruled out. For 40 characters the
    // first try is mid = (0 + 40 + 1) / 2 = 20; it either raises keep to 20 or lowers upTo to 19.
    // Rounding mid up keeps the loop moving when keep = upTo − 1.
    qsizetype keep = 0;
    qsizetype upTo = text.size();
    while (keep < upTo) {
        const qsizetype mid = (keep + upTo + 1) / 2;
        if (linesNeeded(text.left(mid).trimmed() + QChar(0x2026), font, width) <= lines)
            keep = mid;
        else
            upTo = mid - 1;
    }
    // When not even one character fits beside the ellipsis, keep stays 0 and the cell shows "…"
    // alone.
    return text.left(keep).trimmed() + QChar(0x2026);
}

} // namespace

// Only m_paperSize follows the combo. The font size, the panel width and the table are set from
// the request's paper size for the dialog's whole life. m_openedAt fixes the date and time shown
// on the preview.
PrintPreviewDialog::PrintPreviewDialog(QWidget* parent, ReceiptPreviewRequest request, Preferences& prefs,
                                       const Clock& clock)
    : QDialog(parent)
    , m_prefs(prefs)
    , m_clock(clock)
    , m_request(std::move(request))
    , m_paperSize(m_request.paperSize)
    , m_fontSize(fontSizeFor(m_request.paperSize))
    , m_openedAt(clock.now())
{
    setObjectName("printPreviewDialog");
    setWindowTitle("Print Preview");
    // Modal, and a click outside the frame closes it without a result.
    new OutsideClickCloser(this);
    // A failing preference read is logged and leaves m_savedPrinter empty, so the dialog opens
    // showing "Printer: Not Selected".
    try {
        m_savedPrinter = CorvantaPrintService::loadSelectedPrinter(m_prefs);
    } catch (const std::exception& e) {
        qCDebug(lcPrint).noquote() << "CORVANTA PRINTER PREFERENCE ERROR: " + QString::fromUtf8(e.what());
    }

    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("previewScroll");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Made without a parent; setWidget below gives it to the scroll area.
    auto* panel = new QWidget;
    panel->setObjectName("previewPanel");
    // 300 px for 58 mm paper and 380 px otherwise, drawn black on white whatever the theme, like
    // paper.
    panel->setFixedWidth(panelWidthFor(m_request.paperSize));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(pal);
    QFont font = panel->font();
    font.setPixelSize(m_fontSize);
    panel->setFont(font);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    // Must come after the margins above: buildTable subtracts this layout's margins when it works
    // out the name column width.
    buildContent(layout);
    scroll->setWidget(panel);
    // With horizontal scrolling off, the scroll area is 24 px wider than the panel to leave room
    // beside it.
    scroll->setFixedWidth(panelWidthFor(m_request.paperSize) + 24);
    outer->addWidget(scroll, 1);

    m_snackBar = new QLabel(this);
    m_snackBar->setObjectName("snackBar");
    m_snackBar->setVisible(false);
    outer->addWidget(m_snackBar);

    auto* actions = new QHBoxLayout;
    m_paperCombo = new QComboBox(this);
    m_paperCombo->setObjectName("paperSizeCombo");
    m_paperCombo->addItem("58 mm", 58);
    m_paperCombo->addItem("80 mm", 80);
    // Any size other than 58 selects the 80 mm entry.
    m_paperCombo->setCurrentIndex(m_paperSize == 58 ? 0 : 1);
    // activated fires only on a user's choice, not on the setCurrentIndex above, so opening the
    // dialog writes nothing. A choice is saved at once, even if the dialog is then dismissed, and
    // the preview is not rebuilt for it.
    connect(m_paperCombo, &QComboBox::activated, this, [this](int index) {
        m_paperSize = m_paperCombo->itemData(index).toInt();
        CorvantaPrintService::savePaperSize(m_prefs, m_paperSize);
    });
    m_printerButton = new QPushButton(this);
    m_printerButton->setObjectName("printerButton");
    // The coroutine's task is started and not awaited; the click handler returns while it waits.
    connect(m_printerButton, &QPushButton::clicked, this, [this] { changePrinter(); });
    m_printButton = new QPushButton("Print", this);
    m_printButton->setObjectName("printButton");
    connect(m_printButton, &QPushButton::clicked, this, [this] { print(); });
    actions->addWidget(m_paperCombo);
    actions->addWidget(m_printerButton);
    actions->addWidget(m_printButton);
    outer->addLayout(actions);
    // Both calls rely on m_savedPrinter loaded above. checkStatus also needs m_statusLabel, which
    // buildContent created through buildPrinterBlock.
    refreshPrinterButton();
    checkStatus();
}

// Each number column is as wide as its widest text, the header or any line's value formatted as
// for printing, plus 6 px on 58 mm paper or 10 px otherwise. For example, if "Qty" measures 17 px
// and the widest quantity 12 px, qty = 17 + 6 = 23. The texts are measured in a default font at
// `fontSize` pixels.
PrintPreviewDialog::ColumnWidths PrintPreviewDialog::calculatePreviewColumnWidths(const QList<QVariantMap>& lines,
                                                                                  int paperSize, int fontSize)
{
    QFont font;
    font.setPixelSize(fontSize);
    const QFontMetricsF metrics(font);
    const double extra = paperSize == 58 ? 6 : 10;
    const auto widest = [&](const QString& head, const auto& textOf) {
        double w = metrics.horizontalAdvance(head);
        for (const QVariantMap& line : lines)
            w = std::max(w, metrics.horizontalAdvance(textOf(line)));
        return w + extra;
    };
    ColumnWidths widths;
    widths.qty = widest("Qty", [](const QVariantMap& l) { return CorvantaPrintService::quantityText(l.value("qty")); });
    widths.up = widest("U.P",
                       [](const QVariantMap& l) { return CorvantaPrintService::amountText(l.value("up").toDouble()); });
    widths.tp = widest("T.P",
                       [](const QVariantMap& l) { return CorvantaPrintService::amountText(l.value("tp").toDouble()); });
    return widths;
}

// Every label gets the dialog's pixel size explicitly and wraps. It has no parent until a layout
// takes it.
QLabel* PrintPreviewDialog::label(const QString& text, bool bold, Qt::Alignment align)
{
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(m_fontSize);
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setWordWrap(true);
    return l;
}

QLabel* PrintPreviewDialog::cell(const QString& text, bool bold, bool right)
{
    QLabel* l = label(text, bold, right ? Qt::AlignRight : Qt::AlignLeft);
    // A cell wraps to at most two lines.
    l->setMaximumHeight(2 * l->fontMetrics().lineSpacing() + 2);
    return l;
}

void PrintPreviewDialog::headerRow(QGridLayout* grid)
{
    grid->addWidget(cell("Product Name", true, false), 0, 0);
    grid->addWidget(cell("Qty", true, true), 0, 1);
    grid->addWidget(cell("U.P", true, true), 0, 2);
    grid->addWidget(cell("T.P", true, true), 0, 3);
}

void PrintPreviewDialog::previewRow(QGridLayout* grid, int row, const QVariantMap& line)
{
    // As on paper: a line break or control character in a name is no part of it.
    const QString fullName = PlainText::singleLine(line.value("name").toString());
    QLabel* name = cell(fullName, false, false);
    // Uses m_nameColumnWidth, which buildTable sets before it adds any row.
    name->setText(fitLines(fullName, name->font(), m_nameColumnWidth, 2));
    // The tooltip is set only when the name was cut.
    if (name->text() != fullName)
        name->setToolTip(fullName);
    name->setObjectName("previewItemName");
    grid->addWidget(name, row, 0);
    grid->addWidget(cell(CorvantaPrintService::quantityText(line.value("qty")), false, true), row, 1);
    grid->addWidget(cell(CorvantaPrintService::amountText(line.value("up").toDouble()), false, true), row, 2);
    grid->addWidget(cell(CorvantaPrintService::amountText(line.value("tp").toDouble()), false, true), row, 3);
}

// A caption on the left and its amount, formatted as for printing, on the right.
QWidget* PrintPreviewDialog::simpleRow(const QString& text, double value, bool bold)
{
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(text, bold));
    QLabel* figure = label(CorvantaPrintService::amountText(value), bold, Qt::AlignRight);
    figure->setObjectName("figure");
    l->addWidget(figure);
    return row;
}

void PrintPreviewDialog::buildTable(QVBoxLayout* layout)
{
    auto* table = new QWidget;
    table->setObjectName("previewTable");
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    // With no spacing between columns, the columns add up exactly to the widths subtracted for the
    // name column below.
    grid->setHorizontalSpacing(0);
    const ColumnWidths w = calculatePreviewColumnWidths(m_request.content.lines, m_request.paperSize, m_fontSize);
    // The name column takes all the width left over; the number columns get at least their
    // measured widths.
    grid->setColumnStretch(0, 1);
    grid->setColumnMinimumWidth(1, int(std::ceil(w.qty)));
    grid->setColumnMinimumWidth(2, int(std::ceil(w.up)));
    grid->setColumnMinimumWidth(3, int(std::ceil(w.tp)));
    const QMargins margins = layout->contentsMargins();
    // Name width = panel width − the panel's left and right margins − the three rounded number
    // columns. On 58 mm paper with 8 px margins and columns of 23, 40 and 45 px: 300 − 16 − 108 =
    // 176 px.
    m_nameColumnWidth = panelWidthFor(m_request.paperSize) - margins.left() - margins.right() - int(std::ceil(w.qty))
        - int(std::ceil(w.up)) - int(std::ceil(w.tp));
    headerRow(grid);
    int row = 1;
    for (const QVariantMap& line : m_request.content.lines)
        previewRow(grid, row++, line);
    layout->addWidget(table);
}

void PrintPreviewDialog::buildContent(QVBoxLayout* layout)
{
    const ReceiptContent& c = m_request.content;
    // Every text as the printer gets it: its lines kept, control characters left out.
    for (const QString& line : EscPosGenerator::printedLines(c.shopInfo)) {
        QLabel* l = label(line, true, Qt::AlignHCenter);
        l->setObjectName("previewShopLine");
        layout->addWidget(l);
    }
    layout->addSpacing(4);
    // The memo ID is kept to a single line.
    QLabel* memo = label(PlainText::singleLine("Cash Memo ID: " + c.memoId), false, Qt::AlignHCenter);
    memo->setObjectName("previewMemoId");
    layout->addWidget(memo);
    // The preview shows the time the dialog opened; the printed receipt gets the time of Print.
    QLabel* date = label("Date & Time: " + CorvantaPrintService::formatDateTime(m_openedAt), false, Qt::AlignHCenter);
    date->setObjectName("previewDateTime");
    layout->addWidget(date);
    layout->addWidget(divider(nullptr));
    buildTable(layout);
    layout->addWidget(divider(nullptr));
    // Each entry is a caption, an amount and whether it is bold; only Payable and Due are bold,
    // and both come from the request rather than the content.
    const std::pair<const char*, std::pair<double, bool>> figures[] = {
        { "Total Tk:", { c.totalPrice, false } },
        { "Discount Tk:", { c.discount, false } },
        { "Previous Due Tk:", { c.previousDue, false } },
        { "Payable Tk:", { m_request.payable, true } },
        { "Paid Tk:", { c.paid, false } },
        { "Due Tk:", { m_request.due, true } },
    };
    for (const auto& [text, figure] : figures) {
        QWidget* row = simpleRow(text, figure.first, figure.second);
        // The object name is the caption without spaces and colons, e.g. "Previous Due Tk:" gives
        // "previewFigure_PreviousDueTk".
        row->setObjectName(QString("previewFigure_") + QString(text).remove(' ').remove(':'));
        layout->addWidget(row);
    }
    layout->addWidget(divider(nullptr));
    // The name and mobile rows appear only when their text is non-empty; the dividers around them
    // are always added.
    if (!c.customerName.isEmpty()) {
        QLabel* l = label(PlainText::singleLine("Name: " + c.customerName));
        l->setObjectName("previewCustomerName");
        layout->addWidget(l);
    }
    if (!c.customerMobile.isEmpty()) {
        QLabel* l = label(PlainText::singleLine("Mobile: " + c.customerMobile));
        l->setObjectName("previewCustomerMobile");
        layout->addWidget(l);
    }
    layout->addWidget(divider(nullptr));
    if (!c.conditionText.isEmpty()) {
        // The condition text keeps its line breaks, one label line for each printed line.
        QLabel* l = label(EscPosGenerator::printedLines(c.conditionText).join('\n'), false, Qt::AlignHCenter);
        l->setObjectName("previewCondition");
        layout->addWidget(l);
    }
    layout->addSpacing(4);
    // The container stays in place; buildPrinterBlock empties and refills only its layout.
    m_printerBlock = new QWidget;
    m_printerBlock->setObjectName("printerBlock");
    m_printerBlockLayout = new QVBoxLayout(m_printerBlock);
    m_printerBlockLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_printerBlock);
    buildPrinterBlock();
    // The stretch keeps the content at the top when the panel is taller than it.
    layout->addStretch();
}

void PrintPreviewDialog::buildPrinterBlock()
{
    // Deletes every widget and layout item in the block, including the divider, so a rebuild
    // starts from an empty layout.
    while (QLayoutItem* item = m_printerBlockLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old status label was deleted above. Clearing the pointer tells checkStatus that no label
    // exists until one is made again.
    m_statusLabel = nullptr;
    m_printerBlockLayout->addWidget(divider(nullptr));
    // Without a printer only the alert is shown and m_statusLabel stays null.
    if (!m_savedPrinter) {
        QLabel* none = label("Printer: Not Selected", true);
        none->setObjectName("printerNotSelectedLabel");
        AppTheme::setRole(none, AppTheme::Role::alertText);
        m_printerBlockLayout->addWidget(none);
        return;
    }
    auto* nameRow = new QWidget;
    auto* nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->addWidget(label("Printer:", true));
    QLabel* name = label(m_savedPrinter->name);
    name->setObjectName("printerNameLabel");
    nameLayout->addWidget(name, 1);
    m_printerBlockLayout->addWidget(nameRow);
    QLabel* type = label("Type: " + CorvantaPrintService::formatPrinterType(m_savedPrinter->type));
    type->setObjectName("printerTypeLabel");
    m_printerBlockLayout->addWidget(type);
    // Starts as "Not Connected" until checkStatus gets an answer.
    m_statusLabel = label(QString::fromUtf8("\u25CF Not Connected"));
    m_statusLabel->setObjectName("printerStatusLabel");
    AppTheme::setRole(m_statusLabel, AppTheme::Role::alertText);
    m_printerBlockLayout->addWidget(m_statusLabel);
}

void PrintPreviewDialog::refreshPrinterButton()
{
    m_printerButton->setText(m_savedPrinter ? "Change Printer Device" : "Select Printer Device");
}

void PrintPreviewDialog::showSnackBar(const QString& text)
{
    m_snackBar->setText(text);
    m_snackBar->setVisible(true);
    // Each call starts its own 4 s timer, which hides the bar only if it still shows that call's
    // text. With "A" at 0 s and "B" at 3 s, A's timer at 4 s sees "B" and leaves it, and B's timer
    // hides it at 7 s.
    QPointer<QLabel> bar(m_snackBar);
    QTimer::singleShot(4000, m_snackBar, [bar, text] {
        if (bar && bar->text() == text)
            bar->setVisible(false);
    });
}

QCoro::Task<void> PrintPreviewDialog::checkStatus()
{
    // With no printer there is nothing to check, and printerStatusChecked is not emitted.
    if (!m_savedPrinter)
        co_return;
    // Each check takes a new generation number. `self` detects the dialog being deleted while the
    // check is awaited.
    const int generation = ++m_statusGeneration;
    QPointer<PrintPreviewDialog> self(this);
    const bool connected = co_await CorvantaPrintService::checkPrinterConnection(*m_savedPrinter);
    // A later printer choice started its own test; this answer is about the old printer.
    if (!self || generation != m_statusGeneration || !m_statusLabel)
        co_return;
    m_statusLabel->setText(QString::fromUtf8(connected ? "\u25CF Connected" : "\u25CF Not Connected"));
    AppTheme::setRole(m_statusLabel, connected ? AppTheme::Role::fineText : AppTheme::Role::alertText);
    // Emitted only for an answer that still applies to the printer shown.
    emit printerStatusChecked(connected);
}

QCoro::Task<void> PrintPreviewDialog::changePrinter()
{
    QPointer<PrintPreviewDialog> self(this);
    const std::optional<CorvantaPrinterDevice> chosen = co_await CorvantaPrintService::showPrinterSelectionDialog(this);
    // A cancelled selection, or a dialog deleted while the selection was open, changes nothing.
    if (!self || !chosen)
        co_return;
    CorvantaPrintService::saveSelectedPrinter(m_prefs, *chosen);
    // Print goes to the printer the cashier just chose, and the block says so.
    m_savedPrinter = chosen;
    m_request.printerType = chosen->type;
    m_request.printerAddress = chosen->address;
    showSnackBar("Printer Selected: " + chosen->name);
    refreshPrinterButton();
    // The rebuild makes a new status label. checkStatus then raises the generation, so an earlier
    // check still running is ignored when it ends.
    buildPrinterBlock();
    checkStatus();
}

QCoro::Task<void> PrintPreviewDialog::print()
{
    QPointer<PrintPreviewDialog> self(this);
    // Taken now because the parent cannot be read from the dialog once it is gone.
    QPointer<QWidget> owner(parentWidget());
    // Copies of the request and of the paper size chosen in the combo, since the members may be
    // gone after the await.
    const ReceiptPreviewRequest request = m_request;
    const int paperSize = m_paperSize;
    // Read before the dialog closes: the clock is the caller's and the dialog goes with accept().
    const QDateTime printedAt = m_clock.now();
    // The preview closes before printing starts, so the cashier is not held while the print runs.
    accept();
    QString error;
    try {
        co_await CorvantaPrintService::printNow(request.content, request.due, request.payable, request.grid, paperSize,
                                                request.printerType, request.printerAddress, printedAt);
    } catch (const PrintError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        qCDebug(lcPrint).noquote() << "CORVANTA PRINT ERROR: " + error;
        // The preview is gone; the cashier still has to know that no receipt came out.
        if (owner) {
            // The box belongs to the parent window, deletes itself when closed, and open() does
            // not block.
            auto* box = new QMessageBox(QMessageBox::Warning, "Error", error, QMessageBox::Ok, owner);
            box->setObjectName("printErrorBox");
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    }
    // Emitted only if the dialog still exists; otherwise the result is only logged and shown in
    // the box.
    if (self)
        emit self->printFinished(error.isEmpty(), error);
}
