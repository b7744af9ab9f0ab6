/*
 * Runs an application-wide event filter. On each show or resize of a top-level dialog it lays an
 * edge frame over the dialog's whole rect and raises it. On show it also dims the window behind a
 * modal dialog or one marked with the heldModal property. fitWidth, called apart from the filter,
 * caps a dialog's width at its parent window.
 */
#include "ui/common/dialog_frame.h"

#include "ui/common/modal_shade.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>

#include <algorithm>

namespace {

const QString kEdgeName = QStringLiteral("dialogEdge");
constexpr char kHeldModal[] = "heldModal";

// A line over the dialog's border, above its content: the dialog's own background may be the page's colour.
QFrame* edge(QDialog* dialog)
{
    // Reuses the frame made on an earlier event, so each dialog keeps one edge.
    if (auto* found = dialog->findChild<QFrame*>(kEdgeName, Qt::FindDirectChildrenOnly))
        return found;
    auto* line = new QFrame(dialog);
    line->setObjectName(kEdgeName);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    return line;
}

} // namespace

void DialogFrame::install(QApplication& app)
{
    if (app.findChild<DialogFrame*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new DialogFrame(&app));
}

QWidget* DialogFrame::edgeOf(const QDialog* dialog)
{
    return dialog ? dialog->findChild<QFrame*>(kEdgeName, Qt::FindDirectChildrenOnly) : nullptr;
}

void DialogFrame::markHeldModal(QDialog* dialog)
{
    dialog->setProperty(kHeldModal, true);
    if (dialog->isVisible())
        ModalShade::cover(dialog);
}

void DialogFrame::fitWidth(QDialog* dialog, int wanted)
{
    // Below this even a narrow window's dialog keeps its buttons side by side.
    constexpr int kNarrowest = 240;
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const int room = over ? over->width() - 2 * kWindowMargin : wanted;
    // With wanted 400 and a 300-wide window, room is 284 and the width is 284; a 200-wide window
    // gives 184, which is raised to 240.
    dialog->setFixedWidth(std::max(kNarrowest, std::min(wanted, room)));
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize)
        return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow())
        return false;
    QFrame* line = edge(dialog);
    // Set again on every Resize as well, so the edge keeps following the dialog's border.
    line->setGeometry(dialog->rect());
    line->show();
    line->raise();
    if (type == QEvent::Show && (dialog->windowModality() != Qt::NonModal || dialog->property(kHeldModal).toBool()))
        ModalShade::cover(dialog);
    return false;
}
