#include "ui/common/dialog_keys.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

void DialogKeys::install(QDialog* dialog, QPushButton* mainAction)
{
    // No button becomes the default by taking the focus, and none but the main action is the default at all.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    if (mainAction)
        mainAction->setDefault(true);
    if (!dialog->findChild<DialogKeys*>(QString(), Qt::FindDirectChildrenOnly))
        dialog->installEventFilter(new DialogKeys(dialog));
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    // Here when the focused widget left Enter to the dialog: a button that is not the default does so.
    auto* dialog = static_cast<QDialog*>(watched);
    auto* focused = qobject_cast<QAbstractButton*>(dialog->focusWidget());
    if (!focused || !focused->isVisible())
        return false;
    if (focused->isEnabled())
        focused->click();
    return true;
}
