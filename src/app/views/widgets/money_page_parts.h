#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class BusyButton;
class QBoxLayout;
class QDialog;
class QFrame;
class QVBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

/// Pieces the money and staff pages (suppliers, costs, customer dues, cash out/in, employees) build alike: card and
/// dialog labels, a titled dialog and its Close + action button row.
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

/// A dialog that deletes itself when closed, `width` wide where its window has room (DialogFrame::fitWidth): its
/// title as a bold heading on top of a vertical layout.
QDialog* titledDialog(QWidget* parent, const QString& title, const QString& name, int width);

struct CloseAndAction
{
    QPushButton* close = nullptr;
    BusyButton* action = nullptr;
};

/// A right-aligned row of "Close" (or `closeText`; it rejects the dialog) and a busy action button, added to the
/// dialog's layout. The action is the dialog's main one: Enter in a field presses it (DialogKeys).
CloseAndAction addCloseAndAction(QDialog* dialog, const QString& closeName, const QString& actionText,
                                 const QString& actionName, const QString& closeText = QStringLiteral("Close"));

/// The line a dialog shows above its locked fields while it finishes an earlier record that stopped part-way.
QLabel* unfinishedNote(QWidget* parent);
/// The lines a money page shows, hidden while empty, of its actions that stay unfinished after it tried to finish
/// them as it opened.
QLabel* unfinishedBanner(QWidget* parent);
/// Shows the non-empty notices (UnfinishedActions::notice) in the banner, or hides it.
void showUnfinished(QLabel* banner, const QStringList& notices);

/// While a step runs its action button spins and neither button can be pressed.
void setCloseAndActionBusy(BusyButton* action, QPushButton* close, bool busy);

/// Sets a page's flag for the length of a scope and clears it at the end, unless the page went away meanwhile: the
/// mark of an action that must not run twice at once.
class ScopedFlag
{
public:
    ScopedFlag(QObject* page, bool* flag)
        : m_page(page)
        , m_flag(flag)
    {
        *m_flag = true;
    }
    ~ScopedFlag()
    {
        if (m_page)
            *m_flag = false;
    }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    QPointer<QObject> m_page;
    bool* m_flag;
};

} // namespace MoneyPageParts
