#pragma once

#include "sales_records/saved_memo_list_model.h"
#include "views/sales_records/saved_memo_row_delegate.h"

#include <QList>
#include <QListView>
#include <QTest>
#include <QWidget>

/// A row of the saved memo list as the user sees it, and the taps a user makes on it.
struct ShownMemoRow
{
    QListView* list = nullptr;
    int row = -1;
    SavedMemoRow memo;

    /// A left click on the row's texts.
    void tap() const
    {
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 20, rect.center().y()));
    }
    /// A left click on the row's delete button.
    void tapDelete() const
    {
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        const QPoint at = SavedMemoRowDelegate::deleteButtonRect(list->visualRect(index)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
};

/// The saved memo list's rows in the order shown; none while the list gives way to a message.
inline QList<ShownMemoRow> shownMemoRows(QWidget* page)
{
    QList<ShownMemoRow> rows;
    auto* list = page->findChild<QListView*>(QStringLiteral("memoListView"));
    if (!list || list->isHidden())
        return rows;
    auto* model = qobject_cast<SavedMemoListModel*>(list->model());
    for (int i = 0; model && i < model->memoCount(); ++i)
        rows << ShownMemoRow { list, i, *model->memoAt(i) };
    return rows;
}
