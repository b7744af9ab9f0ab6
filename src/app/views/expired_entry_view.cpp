/*
 * Expired Products & Entry page: sets its object name and passes its title and a one-line
 * description to PagePlaceholder::build.
 */
#include "views/expired_entry_view.h"

#include "views/widgets/page_placeholder.h"

ExpiredEntryView::ExpiredEntryView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("expiredEntryView"));
    PagePlaceholder::build(this, QStringLiteral("Expired Products & Entry"),
                           QStringLiteral("Write off expired stock and review earlier write-offs."));
}
