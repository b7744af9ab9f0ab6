#include "ui/focus_mark_style.h"

#include "ui/app_theme.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

namespace {

bool isFocusedPushButton(const QStyleOption* option, const QWidget* widget)
{
    return option && (option->state & QStyle::State_HasFocus) && qobject_cast<const QPushButton*>(widget);
}

} // namespace

FocusMarkStyle::FocusMarkStyle(QStyle* base)
    : QProxyStyle(base)
{
}

void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion draws no focus frame on a plain push button: the ring goes over the whole of it.
    if (element == CE_PushButton && isFocusedPushButton(option, widget))
        drawRing(painter, widget);
}

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (isFocusedPushButton(option, widget)) {
        // The edge Fusion gives a focused button is the default button's: the panel is drawn as if unfocused.
        if (element == PE_PanelButtonCommand) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                QStyleOptionButton unfocused = *button;
                unfocused.state &= ~State_HasFocus;
                QProxyStyle::drawPrimitive(element, &unfocused, painter, widget);
                return;
            }
        }
        // A button styled by the application's style sheet asks for its focus frame here.
        if (element == PE_FrameFocusRect) {
            drawRing(painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusMarkStyle::drawRing(QPainter* painter, const QWidget* button)
{
    // Dark outside (the text colour), white inside: it shows on a white button and on a coloured one alike.
    const QRectF outer = QRectF(button->rect()).adjusted(1, 1, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(AppTheme::titleText(), 2));
    painter->drawRoundedRect(outer, 3, 3);
    painter->setPen(QPen(Qt::white, 1));
    painter->drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    painter->restore();
}
