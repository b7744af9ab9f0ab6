#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

#include <qcorotask.h>

class BusyIndicator;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// The parts of a list of saved memos that the archive and the sales return page share: the search bar with its
/// clear and refresh buttons, the memo row and the centred list message.
namespace MemoListParts {

/// How a page prints a memo with its lines (the archive's reprint).
using PrintAction = std::function<QCoro::Task<>(QObject* context, QVariantMap memo, QList<QVariantMap> items)>;

/// Prints `memo` through `print` unless a print of `page` runs already (`*printing`, a member of `page`); a failure
/// is shown as "Alert". Once `page` is gone nothing of it is touched.
QCoro::Task<> printOnce(QWidget* page, bool* printing, PrintAction print, QVariantMap memo, QList<QVariantMap> items);

/// A memo row: a tap (a left click released inside it) runs `onTap`.
class TapFrame : public QFrame
{
public:
    explicit TapFrame(std::function<void()> onTap);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

/// A grey message centred in the list or the preview pane.
QLabel* centredMessage(const QString& text, const QString& objectName);

/// The row's texts one under the other: the title (the shown memo id when the record has that field, even a blank
/// one, else the memo id), the date, and "Name: " and "Mobile: " when not blank.
void addRowTexts(QVBoxLayout* texts, const QVariantMap& memo);

/// The list's style for its rows (white, light blue and bold when selected), set once on the list's body.
QString rowStyleSheet();

struct SearchBar
{
    QWidget* bar = nullptr;
    QLineEdit* input = nullptr;
    QToolButton* clear = nullptr; // empties the input; shown while it holds text
    QPushButton* refresh = nullptr; // 48 by 48
    BusyIndicator* busy = nullptr; // inside the refresh button while loading
};

/// The search bar; its parts are named `prefix` + "SearchInput", "SearchClear" and "RefreshButton".
SearchBar searchBar(const QString& prefix, const QString& hint);
/// Loading: the refresh button disabled with a small progress indicator; otherwise its refresh icon.
void setRefreshLoading(const SearchBar& bar, bool loading);

} // namespace MemoListParts
