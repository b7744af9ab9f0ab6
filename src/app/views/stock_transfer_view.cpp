/*
 * Builds the Transfer Stock page as a named widget filled by PagePlaceholder with a heading and a
 * one-line description.
 */
#include "views/stock_transfer_view.h"

#include "views/widgets/page_placeholder.h"

StockTransferView::StockTransferView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stockTransferView"));
    PagePlaceholder::build(this, QStringLiteral("Transfer Stock"),
                           QStringLiteral("Move stock out to another shop or branch."));
}
