/*
 * Builds the widgets the money pages share, and updates some of them in place. Every label here
 * goes through wrappingLabel, which the card label, the banner and the note build on. The dialog
 * helpers expect a QVBoxLayout on the dialog, as titledDialog installs, before addCloseAndAction
 * appends its row below what is already there. showUnfinished and setCloseAndActionBusy then
 * change the labels and buttons made here without rebuilding them.
 */
#include "views/widgets/money_page_parts.h"

#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/dialog_frame.h"
#include "ui/common/dialog_keys.h"
#include "ui/common/grow_to_fit.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace MoneyPageParts {

QLabel* wrappingLabel(const QString& value, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QLabel* cardLabel(const QString& value, const QString& name, QWidget* parent)
{
    auto* label = wrappingLabel(value, name, parent);
    // A minimum width of 1 lets the layout shrink the label below its text's width instead of
    // holding the card wide.
    label->setMinimumWidth(1);
    return label;
}

QFrame* listCard(QWidget* parent, const QString& name, bool selected)
{
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    AppTheme::setRole(card, selected ? AppTheme::Role::selectedCard : AppTheme::Role::card);
    return card;
}

void takeOutWidgets(QBoxLayout* layout, int keepLast)
{
    // Always taking index 0 removes the first count − keepLast items and keeps the last keepLast.
    // A keepLast of 0 empties the layout; one at or above the count removes nothing.
    while (layout->count() > keepLast) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            // Unparenting takes the widget out of the tree at once, so a search by name no longer
            // finds it even before deleteLater runs.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // After takeAt the item belongs to this code. Deleting it leaves the widget to
        // deleteLater, and spacer items are freed here.
        delete item;
    }
}

QDialog* titledDialog(QWidget* parent, const QString& title, const QString& name, int width)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogFrame::fitWidth(dialog, width);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    AppTheme::setRole(heading, AppTheme::Role::sectionTitle);
    layout->addWidget(heading);
    return dialog;
}

CloseAndAction addCloseAndAction(QDialog* dialog, const QString& closeName, const QString& actionText,
                                 const QString& actionName, const QString& closeText)
{
    CloseAndAction row;
    auto* buttons = new QHBoxLayout;
    row.close = new QPushButton(closeText, dialog);
    row.close->setObjectName(closeName);
    row.action = new BusyButton(actionText, actionText, dialog);
    row.action->setObjectName(actionName);
    buttons->addStretch();
    buttons->addWidget(row.close);
    buttons->addWidget(row.action);
    // Needs a QVBoxLayout already set on the dialog, as titledDialog and MoneyActionDialog
    // install. The row goes below everything added so far.
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(buttons);
    QObject::connect(row.close, &QPushButton::clicked, dialog, &QDialog::reject);
    DialogKeys::install(dialog, row.action);
    return row;
}

void setCloseAndActionBusy(BusyButton* action, QPushButton* close, bool busy)
{
    if (action) {
        action->setBusy(busy);
        // Disabled as well as spinning, so the step cannot be started again while it runs.
        action->setEnabled(!busy);
    }
    if (close)
        close->setEnabled(!busy);
}

} // namespace MoneyPageParts

QLabel* MoneyPageParts::unfinishedBanner(QWidget* parent)
{
    auto* banner = wrappingLabel(QString(), QStringLiteral("unfinishedActionsNote"), parent);
    AppTheme::setRole(banner, AppTheme::Role::pendingText);
    // Starts hidden; showUnfinished shows it once a notice is non-empty.
    banner->hide();
    return banner;
}

void MoneyPageParts::showUnfinished(QLabel* banner, const QStringList& notices)
{
    QStringList lines;
    // Empty notices are dropped so they leave no blank lines: {"A", "", "B"} shows "A\nB", and
    // {"", ""} hides the banner.
    for (const QString& notice : notices)
        if (!notice.isEmpty())
            lines << notice;
    banner->setText(lines.join(u'\n'));
    banner->setVisible(!lines.isEmpty());
}

QLabel* MoneyPageParts::unfinishedNote(QWidget* parent)
{
    auto* note = wrappingLabel(QStringLiteral("An earlier record is being finished with the amounts it started with."),
                               QStringLiteral("unfinishedNote"), parent);
    AppTheme::setRole(note, AppTheme::Role::pendingText);
    // It shows up on an open dialog when a save ends without an answer: the dialog makes room for it.
    GrowToFit::watch(note);
    return note;
}
