#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

/// The program's line icons, drawn as small SVGs in one colour. Names: settings, dashboard, box,
/// plus, list, cart, undo, alert, clock, truck, swap, receipt, broken, people, cash, bank, wallet, card,
/// refresh, check, shield, back, edit, eye, eyeOff, history, chart, calendar, trend, building, badge, document,
/// help, info, menu, chevronUp, chevronDown, chevronRight, returnKey, user, barcode, phone, lock, mail, play.
class NavIcons
{
public:
    static QIcon icon(const QString& name, const QColor& color);
    /// The same, drawn in a second colour for the selected state.
    static QIcon icon(const QString& name, const QColor& color, const QColor& selectedColor);
    /// The product mark drawn in place of the product image when that cannot be loaded.
    static QPixmap productMark(int size, qreal devicePixelRatio = 1.0);
    static bool has(const QString& name);
};
