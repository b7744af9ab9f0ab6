#include "ui/common/button_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

void ButtonKeys::install(QApplication& app)
{
    if (app.findChild<ButtonKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new ButtonKeys(&app));
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    // The key as the button gets it, not on its way up: a key sent to another widget presses no button.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isVisible())
        return false;
    // Qt presses these itself, on every press of the key.
    if (const auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
        return false;
    // Held down, Enter presses once; the key goes no further, where it would press another button.
    if (button->isEnabled() && !key->isAutoRepeat())
        button->click();
    return true;
}
