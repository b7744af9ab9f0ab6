#pragma once

#include <QList>
#include <QWidget>

#include <algorithm>

/// The saved memo list's rows in the order shown. Rows are reused and rows the search leaves out stay built but
/// hidden, so neither the creation order nor findChildren alone says what the list shows.
inline QList<QWidget*> shownMemoRows(QWidget* view)
{
    QList<QWidget*> rows;
    for (QWidget* row : view->findChildren<QWidget*>(QStringLiteral("memoRow")))
        if (!row->isHidden())
            rows << row;
    std::sort(rows.begin(), rows.end(),
              [](QWidget* a, QWidget* b) { return a->property("rowIndex").toInt() < b->property("rowIndex").toInt(); });
    return rows;
}
