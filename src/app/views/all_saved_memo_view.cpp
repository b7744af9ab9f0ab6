/*
 * Names the widget allSavedMemoView and fills it through PagePlaceholder::build with the All Saved
 * Memo title and a one-line description.
 */
#include "views/all_saved_memo_view.h"

#include "views/widgets/page_placeholder.h"

AllSavedMemoView::AllSavedMemoView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("allSavedMemoView"));
    PagePlaceholder::build(this, QStringLiteral("All Saved Memo"),
                           QStringLiteral("The archive of saved memos: preview, reprint and return."));
}
