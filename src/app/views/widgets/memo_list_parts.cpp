/*
 * Builds the shared pieces of a saved-memo list page: the two-pane layout and its re-orientation
 * by width, the search bar with its clear and refresh buttons, tappable memo rows and their text
 * labels, and the reprint helpers. printOnce keeps a page from running two prints at once through
 * a flag the page owns, awaits the PrintAction, and shows any thrown failure in a dialog only if
 * the page still exists. twoPanes must run before placePanes, which re-orients that same layout
 * each time it is called with a new page width. searchBar calls setRefreshLoading itself, so the
 * refresh button starts enabled and showing its icon.
 */
#include "views/widgets/memo_list_parts.h"

#include "backend/failure_text.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/saved_memo_list_model.h"
#include "services/corvanta_print_service.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/nav_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace MemoListParts {

QCoro::Task<> printOnce(QWidget* page, bool* printing, PrintAction print, SavedMemo memo, QList<SavedMemoItem> items)
{
    // A tap while a print is running, or a page without a print action, returns at once without
    // touching the flag.
    if (*printing || !print)
        co_return;
    // The guarded pointer turns null if the page is destroyed while the print is awaited, and it
    // is checked below before the flag (a member of the page) is written.
    QPointer<QWidget> self(page);
    *printing = true;
    QString error;
    // Any exception from the print is caught and turned into display text, so a failed print still
    // reaches the flag reset below and does not leave the page locked out of printing.
    try {
        co_await print(page, memo, items);
    } catch (...) {
        error = FailureText::shown(std::current_exception());
    }
    // The page went away during the print: neither the flag nor a dialog may be touched.
    if (!self)
        co_return;
    *printing = false;
    // The error text stays empty when the print returned normally, so only a failure opens the
    // dialog.
    if (!error.isEmpty())
        MessageDialog::inform(page, QStringLiteral("Alert"), error);
}

PrintAction programPrint(Preferences& prefs, const Clock& clock)
{
    // Preferences and clock are captured by reference, which is why both must outlive every print
    // this action starts; the memo and its lines arrive by value on each call.
    return [&prefs, &clock](QObject* context, SavedMemo memo, QList<SavedMemoItem> items) {
        QList<QVariantMap> lines;
        lines.reserve(items.size());
        for (const SavedMemoItem& item : std::as_const(items))
            lines.append(item.receiptLine());
        return CorvantaPrintService::printSavedMemo(context, prefs, clock, memo.receiptRecord(), std::move(lines));
    };
}

TextMeasure measureOrProgram(TextMeasure measure)
{
    // An empty function falls back to the print service's own measure, so a caller may pass {} to
    // get the program's widths.
    return measure ? std::move(measure) : TextMeasure(&CorvantaPrintService::measureTextWidth);
}

using Rules = MemoArchiveRules;

TapFrame::TapFrame(std::function<void()> onTap)
    : m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TapFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts as a tap only for the left button and only while the pointer is still
    // inside the frame, so pressing and then dragging off the row cancels the tap; the base
    // handler runs either way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QFrame::mouseReleaseEvent(event);
}

TapFrame* memoRow(const SavedMemoRow& memo, std::function<void()> onTap)
{
    auto* row = new TapFrame(std::move(onTap));
    row->setObjectName(QStringLiteral("memoRow"));
    // The memo id and the selection are stored as dynamic properties on the row, where the
    // memoList styling and other code can read them.
    row->setProperty("memoId", memo.memoId);
    row->setProperty("selected", memo.selected);
    return row;
}

QLabel* centredMessage(const QString& text, const QString& objectName)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setContentsMargins(8, 24, 8, 24);
    AppTheme::setRole(l, AppTheme::Role::secondaryText);
    return l;
}

void addRowTexts(QVBoxLayout* texts, const SavedMemoRow& row)
{
    auto* titleLabel = new QLabel(row.title);
    titleLabel->setObjectName(QStringLiteral("memoRowTitle"));
    texts->addWidget(titleLabel);
    auto* date = new QLabel(row.date);
    date->setObjectName(QStringLiteral("memoRowDate"));
    texts->addWidget(date);
    // The Name and Mobile lines are added only for non-empty fields, so a row holds two to four
    // labels.
    if (!row.customerName.isEmpty()) {
        auto* l = new QLabel(QStringLiteral("Name: ") + row.customerName);
        l->setObjectName(QStringLiteral("memoRowName"));
        texts->addWidget(l);
    }
    if (!row.customerMobile.isEmpty()) {
        auto* l = new QLabel(QStringLiteral("Mobile: ") + row.customerMobile);
        l->setObjectName(QStringLiteral("memoRowMobile"));
        texts->addWidget(l);
    }
}

SearchBar searchBar(const QString& prefix, const QString& hint)
{
    SearchBar s;
    s.bar = new QWidget;
    auto* h = new QHBoxLayout(s.bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    s.input = new QLineEdit;
    s.input->setObjectName(prefix + QStringLiteral("SearchInput"));
    s.input->setPlaceholderText(hint);
    s.input->setMinimumHeight(36);
    s.input->addAction(NavIcons::icon(QStringLiteral("search"), QColor("#57606a")), QLineEdit::LeadingPosition);
    h->addWidget(s.input, 1);
    s.clear = new QToolButton;
    s.clear->setObjectName(prefix + QStringLiteral("SearchClear"));
    s.clear->setText(QStringLiteral("\u2715"));
    s.clear->setToolTip(QStringLiteral("Clear"));
    s.clear->setAutoRaise(true);
    s.clear->setFixedSize(32, 36);
    // The clear button starts hidden; the textChanged handler below shows it only for text with
    // something besides whitespace, so a field of spaces shows no clear button.
    s.clear->hide();
    h->addWidget(s.clear);
    // Clearing the input emits textChanged with empty text, which hides the button again through
    // the handler below.
    QObject::connect(s.clear, &QToolButton::clicked, s.input, &QLineEdit::clear);
    QObject::connect(s.input, &QLineEdit::textChanged, s.clear,
                     [clear = s.clear](const QString& text) { clear->setVisible(!text.trimmed().isEmpty()); });

    s.refresh = new QPushButton;
    s.refresh->setObjectName(prefix + QStringLiteral("RefreshButton"));
    s.refresh->setFixedSize(48, 48);
    s.refresh->setIconSize(QSize(22, 22));
    s.refresh->setToolTip(QStringLiteral("Refresh"));
    // A layout inside the button holds the busy indicator on the button's face, in the icon's
    // place.
    auto* rl = new QHBoxLayout(s.refresh);
    rl->setContentsMargins(6, 6, 6, 6);
    s.busy = new BusyIndicator(s.refresh);
    s.busy->hide();
    rl->addWidget(s.busy);
    h->addWidget(s.refresh);
    setRefreshLoading(s, false);
    return s;
}

void setRefreshLoading(const SearchBar& bar, bool loading)
{
    bar.refresh->setEnabled(!loading);
    // The icon is removed while loading so only the progress indicator shows on the disabled
    // button.
    bar.refresh->setIcon(loading ? QIcon() : NavIcons::icon(QStringLiteral("refresh"), QColor("#1565c0")));
    bar.busy->setVisible(loading);
}

Panes twoPanes(QWidget* page, QWidget* searchBar, const PaneNames& names)
{
    Panes p;
    // The layout is installed on the page itself; placePanes later only flips its direction, so
    // the same two widgets serve both arrangements.
    p.panes = new QBoxLayout(QBoxLayout::LeftToRight, page);
    p.panes->setContentsMargins(8, 8, 8, 8);
    p.panes->setSpacing(8);

    auto* left = new QWidget;
    left->setObjectName(names.listPane);
    left->setMinimumWidth(150);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(6);
    lv->addWidget(searchBar);
    p.listScroll = new QScrollArea;
    p.listScroll->setObjectName(names.list);
    p.listScroll->setWidgetResizable(true);
    // With horizontal scrolling off, the rows must fit the pane's width.
    p.listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p.listBody = new QWidget;
    p.listBody->setObjectName(names.listBody);
    if (names.shadedList) {
        left->setAttribute(Qt::WA_StyledBackground);
        AppTheme::setRole(left, AppTheme::Role::insetBox);
        lv->setContentsMargins(6, 6, 6, 6);
        p.listScroll->setFrameShape(QFrame::NoFrame);
    }
    // On a shaded pane the body lets the shade show through.
    p.listBody->setProperty("shaded", names.shadedList);
    AppTheme::setRole(p.listBody, AppTheme::Role::memoList);
    p.listLayout = new QVBoxLayout(p.listBody);
    // The 4-pixel right margin leaves a gap between the rows and the vertical scroll bar.
    p.listLayout->setContentsMargins(0, 0, 4, 0);
    p.listLayout->setSpacing(2);
    p.listScroll->setWidget(p.listBody);
    lv->addWidget(p.listScroll, 1);
    // List and preview both stretch 1 here; placePanes changes the preview's factor in a narrow
    // window.
    p.panes->addWidget(left, 1);

    p.previewPane = new QWidget;
    p.previewPane->setObjectName(QStringLiteral("previewPane"));
    p.previewPane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    p.previewLayout = new QVBoxLayout(p.previewPane);
    p.previewLayout->setContentsMargins(0, 0, 0, 0);
    p.panes->addWidget(p.previewPane, 1);
    return p;
}

void placePanes(const Panes& panes, const PaneNames& names, int pageWidth)
{
    // For example a page 759 wide is narrow: panes stacked, preview width unbounded, preview
    // stretch narrowPreviewStretch; at 760 they sit side by side, the preview at most 400 wide
    // with stretch 1.
    const bool narrow = pageWidth < kSideBySideWidth;
    panes.panes->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    panes.previewPane->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : 400);
    panes.panes->setStretchFactor(panes.previewPane, narrow ? names.narrowPreviewStretch : 1);
}

} // namespace MemoListParts
