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
    if (event->type() == QEvent::FocusIn) {
        m_typedAt = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // The key as the button gets it, not on its way up: a key sent to another widget presses no button.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter) {
        // Space is the button's own key; any other character was meant for a field. Another key (Tab, an arrow)
        // ends what was typed.
        const bool character = key->key() != Qt::Key_Space && !key->text().isEmpty() && key->text().front().isPrint();
        m_typedAt = character ? button : nullptr;
        return false;
    }
    // The end of what was typed at the button is not a press of it, whatever the button: a dialog's default and
    // auto-default buttons (every button of a dialog, unless told otherwise) would press themselves on it, and
    // another button would be pressed in their place (a dialog's main action). The key goes no further.
    if (m_typedAt == button) {
        m_typedAt = nullptr;
        return true;
    }
    m_typedAt = nullptr;
    if ((key->modifiers() & ~Qt::KeypadModifier) || !button->isVisible())
        return false;
    // Qt presses these itself, on every press of the key.
    if (const auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
        return false;
    // Held down, Enter presses once. Either way the key goes no further, where it would press another button.
    if (button->isEnabled() && !key->isAutoRepeat())
        button->click();
    return true;
}
