#pragma once

#include "sales_records/saved_memo.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

#include <qcorotask.h>

class BusyIndicator;
class Clock;
class Preferences;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
struct SavedMemoRow;

/// The parts of a list of saved memos that the archive and the sales return page share: the two panes, the
/// search bar with its clear and refresh buttons, the memo row and the centred list message.
namespace MemoListParts {

/// How a page prints a memo with its lines (the archive's reprint).
using PrintAction = std::function<QCoro::Task<>(QObject* context, SavedMemo memo, QList<SavedMemoItem> items)>;
/// The one-line width of a text in the preview's item table.
using TextMeasure = std::function<int(const QString&)>;

/// The program's reprint: CorvantaPrintService::printSavedMemo over the printer and paper saved in `prefs`, dated by
/// `clock`; both must outlive every print the action starts. The memo and its lines become the printing service's
/// records there.
PrintAction programPrint(Preferences& prefs, const Clock& clock);
/// `measure`, or the print service's measure when none is given.
TextMeasure measureOrProgram(TextMeasure measure);

/// Prints `memo` through `print` unless a print of `page` runs already (`*printing`, a member of `page`); a failure
/// is shown as "Alert". Once `page` is gone nothing of it is touched.
QCoro::Task<> printOnce(QWidget* page, bool* printing, PrintAction print, SavedMemo memo, QList<SavedMemoItem> items);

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

/// A memo row named "memoRow" with the memo id and whether it is selected (styled by the list body's memoList
/// role) as properties; the page lays out its texts.
TapFrame* memoRow(const SavedMemoRow& memo, std::function<void()> onTap);

/// A grey message centred in the list or the preview pane.
QLabel* centredMessage(const QString& text, const QString& objectName);

/// The row's texts one under the other: the title (the shown memo id when the record has that field, even a blank
/// one, else the memo id), the date, and "Name: " and "Mobile: " when not blank.
void addRowTexts(QVBoxLayout* texts, const SavedMemoRow& memo);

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

/// The page's two panes: the list pane (search bar above the scrolling memo list) and the preview pane.
struct Panes
{
    QBoxLayout* panes = nullptr;
    QScrollArea* listScroll = nullptr;
    QWidget* listBody = nullptr; // takes the memoList role that styles the rows
    QVBoxLayout* listLayout = nullptr;
    QWidget* previewPane = nullptr;
    QVBoxLayout* previewLayout = nullptr;
};

struct PaneNames
{
    QString listPane;
    QString list;
    QString listBody;
    /// The list pane on a light grey ground, its list without a frame.
    bool shadedList = false;
    /// How much of a narrow window's height the preview takes against the list's 1.
    int narrowPreviewStretch = 1;
};

/// Below this width the preview goes under the list.
inline constexpr int kSideBySideWidth = 760;

/// Lays out `page` as the two panes, the search bar `searchBar` on top of the list.
Panes twoPanes(QWidget* page, QWidget* searchBar, const PaneNames& names);
/// Side by side with a preview 400 wide; in a narrow window the preview goes under the list, full width.
void placePanes(const Panes& panes, const PaneNames& names, int pageWidth);

} // namespace MemoListParts
