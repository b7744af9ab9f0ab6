/*
 * Builds a read-only dialog that lists a dashboard card's sales, return and net values at MRP, BYP
 * and SLP, followed by the sales profit, in a vertically scrolling column with a Close button.
 * Each value label is the caption followed by Amounts::groupedTotal of the card's field. The
 * labels get sequential object names in the order they are added.
 */
#include "views/widgets/sales_return_dialog.h"

#include "shared/amounts.h"
#include "ui/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SalesReturnDialog::SalesReturnDialog(const DashboardCardData& card, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("salesReturnDialog"));
    setWindowTitle(QStringLiteral("Sales & Return"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Sales & Return"), this);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    layout->addWidget(title);

    auto* scroll = new QScrollArea(this);
    // The body is resizable to the viewport's height but fixed at 340 px wide, and the scroll area
    // is kept 20 px wider than the body.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setFixedWidth(340);
    auto* lines = new QVBoxLayout(body);
    const auto heading = [body, lines](const QString& text) {
        auto* l = new QLabel(text, body);
        AppTheme::setRole(l, AppTheme::Role::strong);
        lines->addWidget(l);
    };
    // Captured by reference, so the nine value lines are named salesReturnLine0 to
    // salesReturnLine8 in call order. Reordering or inserting a line renames every line after it.
    int n = 0;
    const auto line = [body, lines, &n](const QString& label, double value) {
        auto* l = new QLabel(label + Amounts::groupedTotal(value), body);
        l->setObjectName(QStringLiteral("salesReturnLine%1").arg(n++));
        lines->addWidget(l);
    };
    const auto divider = [body, lines] {
        auto* d = new QFrame(body);
        d->setFrameShape(QFrame::HLine);
        lines->addWidget(d);
    };
    heading(QStringLiteral("Sales Value"));
    line(QStringLiteral("MRP : "), card.salesMrp);
    line(QStringLiteral("BYP : "), card.salesByp);
    line(QStringLiteral("SLP : "), card.salesSlp);
    divider();
    heading(QStringLiteral("Return Value"));
    line(QStringLiteral("MRP : "), card.returnMrp);
    line(QStringLiteral("BYP : "), card.returnByp);
    line(QStringLiteral("SLP : "), card.returnSlp);
    divider();
    heading(QStringLiteral("Net Value"));
    line(QStringLiteral("MRP : "), card.netMrp);
    line(QStringLiteral("BYP : "), card.netByp);
    // The net SLP line reads card.netSales, not a field with an Slp suffix like the other two
    // groups.
    line(QStringLiteral("SLP : "), card.netSales);
    divider();
    auto* profit = new QLabel(QStringLiteral("Total Sales Profit : ") + Amounts::groupedTotal(card.salesProfit), body);
    profit->setObjectName(QStringLiteral("salesReturnProfit"));
    // Only the profit line has a fixed bold green style, set inline rather than through an
    // AppTheme role.
    profit->setStyleSheet(QStringLiteral("font-weight: 700; color: #2E7D32;"));
    lines->addWidget(profit);
    // The stretch keeps the lines packed at the top when the body is taller than its content.
    lines->addStretch(1);
    scroll->setWidget(body);
    scroll->setMinimumWidth(360);
    layout->addWidget(scroll, 1);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("salesReturnCloseButton"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
