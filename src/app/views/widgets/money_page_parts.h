#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <qcorotask.h>

class BusyButton;
class QBoxLayout;
class QDialog;
class QFrame;
class QVBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

/// Pieces the money pages (suppliers, costs, customer dues, cash out/in) build alike: row texts, card and dialog
/// labels, a titled dialog, the methods a dialog offers and its Close + action button row.
namespace backend {
class SupabaseClient;
}

namespace MoneyPageParts {

/// A word-wrapping label with an object name.
QLabel* wrappingLabel(const QString& value, const QString& name, QWidget* parent);

/// A word-wrapping label for a card: the card's width is the list's, so a long unbroken text is cut at the card's
/// edge instead of widening every card past the page and hiding their buttons and amounts.
QLabel* cardLabel(const QString& value, const QString& name, QWidget* parent);

/// A list card named `name`: a white frame with rounded corners and a thin grey border, or the look of the
/// chosen card.
QFrame* listCard(QWidget* parent, const QString& name, bool selected = false);

/// Takes every item of `layout` but its last `keepLast` out. Their widgets leave the tree at once (a search by
/// name finds only what replaces them) but are deleted later: the event that rebuilds a list may still be
/// delivered to one of them.
void takeOutWidgets(QBoxLayout* layout, int keepLast = 0);

/// A dialog that deletes itself when closed: its title as a bold heading on top of a vertical layout.
QDialog* titledDialog(QWidget* parent, const QString& title, const QString& name, int minimumWidth);

/// Loads the payment methods from `client` into `methods` when it holds none yet. False when `owner`, which holds
/// `methods`, went away meanwhile (`methods` is then left alone); a failed load leaves `methods` empty.
QCoro::Task<bool> methodsReady(backend::SupabaseClient* client, QPointer<QObject> owner, QList<QVariantMap>* methods);

/// The payment methods that get an amount field: only those with a key.
QList<QVariantMap> keyedMethods(const QList<QVariantMap>& methods);

struct CloseAndAction
{
    QPushButton* close = nullptr;
    BusyButton* action = nullptr;
};

/// A right-aligned row of "Close" (or `closeText`; it rejects the dialog) and a busy action button, added to the
/// dialog's layout.
CloseAndAction addCloseAndAction(QDialog* dialog, const QString& closeName, const QString& actionText,
                                 const QString& actionName, const QString& closeText = QStringLiteral("Close"));

/// The line a dialog shows above its locked fields while it finishes an earlier record that stopped part-way.
QLabel* unfinishedNote(QWidget* parent);

/// While a step runs its action button spins and neither button can be pressed.
void setCloseAndActionBusy(BusyButton* action, QPushButton* close, bool busy);

} // namespace MoneyPageParts
