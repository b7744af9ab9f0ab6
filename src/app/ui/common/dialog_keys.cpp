#include "ui/common/dialog_keys.h"

#include "ui/common/button_keys.h"

#include <QApplication>
#include <QDialog>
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
    // A focused button that is not the default leaves Enter to the program's handling, which presses it; it is
    // in place wherever a dialog is, also in a dialog built before start-up made it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ButtonKeys::install(*app);
}
