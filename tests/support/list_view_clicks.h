#pragma once

// Taps on a row of an item view as a user does: scrolled into sight, then clicked in the middle of its rectangle.

#include <QAbstractItemView>
#include <QListView>
#include <QtTest>

/// The row whose display text is `text`, or an invalid index.
inline QModelIndex rowWithText(const QAbstractItemView* view, const QString& text)
{
    const QAbstractItemModel* model = view->model();
    for (int r = 0; model && r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        if (index.data().toString() == text)
            return index;
    }
    return {};
}

/// Clicks the row shown as `text`; false when no row shows it.
inline bool clickRowWithText(QAbstractItemView* view, const QString& text)
{
    const QModelIndex index = rowWithText(view, text);
    if (!index.isValid())
        return false;
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    return true;
}
