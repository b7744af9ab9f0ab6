#pragma once

#include "shared/amounts.h"
#include "ui/app_theme.h"

#include <QLabel>
#include <QString>

/// Small pieces shared by the memo's line list and price section.
namespace MemoWidgetParts {

/// A sale amount as the memo shows and sums it.
inline double clean(double v)
{
    return Amounts::cleanSale(v);
}

/// A label with an optional object name and look (one of AppTheme::Role).
inline QLabel* label(const QString& text, const QString& name = {}, const char* role = nullptr)
{
    auto* l = new QLabel(text);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (role)
        AppTheme::setRole(l, role);
    return l;
}

} // namespace MemoWidgetParts
