/*
 * Sets the page's object name, then has PagePlaceholder::build put the "Damaged Products & Entry"
 * title and a one-line description on the page.
 */
#include "views/damage_entry_view.h"

#include "views/widgets/page_placeholder.h"

DamageEntryView::DamageEntryView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("damageEntryView"));
    PagePlaceholder::build(this, QStringLiteral("Damaged Products & Entry"),
                           QStringLiteral("Write off damaged stock and review earlier write-offs."));
}
