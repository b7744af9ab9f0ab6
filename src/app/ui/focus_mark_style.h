#pragma once

#include <QProxyStyle>

/// The program's style over Fusion: a push button that has the keyboard focus wears a ring of its own, whatever
/// its look (a plain button, one styled by its role, a flat arrow), also when a click gave it the focus. Fusion
/// marks the focus only after Tab and, on a plain button, with the same edge as a dialog's default button, so a
/// focused button and the default one looked alike; here the edge shows the default alone and the ring the focus.
/// Enter and a scanner's code go to the button the ring shows.
class FocusMarkStyle : public QProxyStyle
{
public:
    /// Takes `base` (Fusion) over.
    explicit FocusMarkStyle(QStyle* base);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    static void drawRing(QPainter* painter, const QWidget* button);
};
