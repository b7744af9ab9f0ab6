/*
 * Builds the update-method dialog and asks for a choice. Each button ends the dialog with the
 * integer value of its Choice as the result code. ask opens the dialog, awaits finished, and maps
 * that code back to a Choice. Any other code becomes Cancel: Escape rejects with 0, which equals
 * Choice::Cancel. A Manual click gives 1, which is also QDialog::Accepted.
 */
#include "app_update/pages/update_method_dialog.h"
#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

UpdateMethodDialog::UpdateMethodDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updateMethodDialog"));
    setWindowTitle(QStringLiteral("Choose Update Method"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Choose Update Method"), this);
    AppTheme::setRole(title, AppTheme::Role::dialogHeading);
    layout->addWidget(title);
    layout->addWidget(
        new QLabel(QStringLiteral("1. Manual Download & Install using Browser\n\n2. In-App Download & Install"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Captures by reference; it is called only inside this constructor, while `buttons` and `this`
    // are both valid.
    const auto add = [&](const QString& text, const char* name, Choice choice) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        // Focusing a button therefore does not make it the default that Enter would press.
        button->setAutoDefault(false);
        // The choice is copied into the lambda, so each button ends the dialog with its own code.
        connect(button, &QPushButton::clicked, this, [this, choice] { done(static_cast<int>(choice)); });
        buttons->addWidget(button);
    };
    add(QStringLiteral("Cancel"), "updateMethodCancelButton", Choice::Cancel);
    add(QStringLiteral("Manual"), "updateMethodManualButton", Choice::Manual);
    add(QStringLiteral("In-App"), "updateMethodInAppButton", Choice::InApp);
    layout->addLayout(buttons);
}

QCoro::Task<UpdateMethodDialog::Choice> UpdateMethodDialog::ask(QWidget* context)
{
    // The dialog is parented to the context's top-level window. A null context gives a parentless
    // dialog.
    QPointer<UpdateMethodDialog> dialog = new UpdateMethodDialog(context ? context->window() : nullptr);
    dialog->open();
    // Deleted after the answer arrived: QCoro delivers the signal on a later turn of the loop.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog can be destroyed during the wait, for example together with its parent window;
    // the QPointer then reads null.
    if (dialog)
        dialog->deleteLater();
    // Manual is 1 and InApp is 2; every other code, including a rejection's 0, falls to Cancel.
    if (result == static_cast<int>(Choice::Manual))
        co_return Choice::Manual;
    if (result == static_cast<int>(Choice::InApp))
        co_return Choice::InApp;
    co_return Choice::Cancel;
}
