#pragma once

#include "shared/amounts.h"

#include <QLabel>
#include <QString>

/// Small pieces shared by the memo's line list and price section.
namespace MemoWidgetParts {

/// A sale amount as the memo shows and sums it.
inline double clean(double v)
{
    return Amounts::cleanSale(v);
}

/// A label with an optional object name and style sheet.
inline QLabel* label(const QString& text, const QString& name = {}, const QString& style = {})
{
    auto* l = new QLabel(text);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

} // namespace MemoWidgetParts
