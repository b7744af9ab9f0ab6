/*
 * Builds the Short Date Products page as a placeholder: an object name, a title and a one-line
 * description of its content.
 */
#include "views/short_expiry_view.h"

#include "views/widgets/page_placeholder.h"

ShortExpiryView::ShortExpiryView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shortExpiryView"));
    PagePlaceholder::build(this, QStringLiteral("Short Date Products"),
                           QStringLiteral("Items whose expiry date is near."));
}
