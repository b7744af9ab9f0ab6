/*
 * Runs the All Saved Memo page. A MemoArchive owns the memos, the search and the selection, and
 * this view redraws from it: each archive change is gathered into one refresh on the next turn of
 * the event loop. A refresh rebuilds the list pane (a busy indicator or message in place of the
 * list, or the model's rows with a Load More footer) and rebuilds the preview pane from scratch.
 * Row taps and delete requests arrive from the row delegate as row numbers and are mapped back to
 * memos by key. A deletion waits for the user's confirmation, and printing goes through
 * MemoListParts::printOnce, which is given the m_printing flag.
 */
#include "views/sales_records/all_saved_memo_view.h"

#include "backend/failure_text.h"
#include "sales_records/memo_archive.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/saved_memo_list_model.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/sales_records/saved_memo_row_delegate.h"
#include "views/widgets/list_states.h"
#include "views/widgets/memo_list_parts.h"
#include "views/widgets/memo_preview_blocks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

using Rules = MemoArchiveRules;

/// The preview of one saved memo: the title bar and the four blocks in a scrolling column. Built anew for each
/// selection; it keeps nothing the page reads.
QWidget* buildSavedMemoPreview(const SavedMemo& memo, const QList<SavedMemoItem>& items,
                               const MemoPreviewBlocks::TextMeasure& measure, const std::function<void()>& onPrint)
{
    auto* preview = new QWidget;
    preview->setObjectName(QStringLiteral("memoPreview"));
    // The column scrolls and carries the Print action; the blocks go in as header, items,
    // conditions and summary, and the closing stretch keeps them at the top.
    QVBoxLayout* column = MemoPreviewBlocks::scrollingColumn(preview, onPrint);
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::headerBlock(memo, &Rules::formatDateTime)));
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::itemTable(items, measure)));
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::conditionBlock(memo)));
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::summaryBlock(memo)));
    column->addStretch(1);
    return preview;
}

// The same names go to twoPanes when the panes are made and to placePanes on every resize.
const MemoListParts::PaneNames kPaneNames { QStringLiteral("memoListPane"), QStringLiteral("memoList"),
                                            QStringLiteral("memoListBody") };

} // namespace

// Order matters: the archive exists before build() wires the bar's refresh button to it, and
// refresh() runs once before the first loads so the panes show the archive's state at once.
AllSavedMemoView::AllSavedMemoView(std::shared_ptr<SalesRecordsBackend> backend, MemoListParts::PrintAction print,
                                   QWidget* parent, MemoListParts::TextMeasure measure)
    : QWidget(parent)
    , m_backend(std::move(backend))
    , m_print(std::move(print))
    , m_measure(MemoListParts::measureOrProgram(std::move(measure)))
{
    setObjectName(QStringLiteral("allSavedMemoView"));
    m_archive = new MemoArchive(*m_backend, this);
    // Changes go through scheduleRefresh, so a burst of them redraws the page once.
    connect(m_archive, &MemoArchive::changed, this, &AllSavedMemoView::scheduleRefresh);
    connect(m_archive, &MemoArchive::notice, this, &AllSavedMemoView::showNotice);
    build();
    refresh();
    m_archive->loadMemos();
    m_archive->loadShopCondition();
    connect(m_bar.input, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_archive->onSearchChanged(text); });
}

AllSavedMemoView::~AllSavedMemoView()
{
    // The archive goes first: its pending steps see that it is gone and stop.
    delete m_archive;
    m_archive = nullptr;
}

void AllSavedMemoView::build()
{
    m_bar = MemoListParts::searchBar(QStringLiteral("memo"), QStringLiteral("Search by mobile, name, memo id....)"));
    // Refresh clears the search and then reloads the memos from the start.
    connect(m_bar.refresh, &QPushButton::clicked, this, [this] {
        m_bar.input->clear();
        m_archive->loadMemos();
    });
    m_panes = MemoListParts::twoPanes(this, m_bar.bar, kPaneNames);
    m_model = new SavedMemoListModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("memoListView"));
    m_list->setModel(m_model);
    auto* rows = new SavedMemoRowDelegate(m_list);
    m_list->setItemDelegate(rows);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list neither selects nor takes focus: the selected memo is the archive's, passed to each
    // row through SavedMemoRow::of, and mouse tracking gives the delegate hover events.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->hide();
    // Row numbers go through shownMemoAt, so a tap on a row the archive no longer shows does
    // nothing.
    connect(rows, &SavedMemoRowDelegate::tapped, this, [this](int row) {
        if (auto memo = shownMemoAt(row))
            m_archive->selectMemo(*memo);
    });
    connect(rows, &SavedMemoRowDelegate::deleteRequested, this, [this](int row) {
        if (auto memo = shownMemoAt(row))
            confirmDeleteMemo(*memo);
    });
    m_panes.listLayout->addWidget(m_list, 1);
    // Holds a message at the top while the list is hidden.
    m_panes.listLayout->addStretch(0);
    // Laid out for the current width now; resizeEvent lays the panes out again on each resize.
    MemoListParts::placePanes(m_panes, kPaneNames, width());
}

void AllSavedMemoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    MemoListParts::placePanes(m_panes, kPaneNames, width());
}

void AllSavedMemoView::scheduleRefresh()
{
    // Several changes of one step (a page of memos) are shown together.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // A zero-delay single shot runs once the current event is done. The flag is cleared before
    // refresh() runs, so a change raised during the refresh queues another.
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

// The bar's loading state comes first, then the list, then the preview, all read from the
// archive's current state.
void AllSavedMemoView::refresh()
{
    MemoListParts::setRefreshLoading(m_bar, m_archive->isLoading());
    rebuildList();
    rebuildPreview();
}

// Chooses at most one message, checked in this order: loading, a failed load, an empty archive, a
// one-character query, no match. Example: with memos loaded and the query "a", the list is hidden
// under the two-character hint; with "ab" and no match, "No memo found" shows instead. With no
// message the model gets the shown memos and the list shows.
void AllSavedMemoView::rebuildList()
{
    const MemoArchive& a = *m_archive;
    // The message from the last rebuild is removed each time; the QPointer is null when there was
    // none.
    delete m_listMessage;
    QWidget* message = nullptr;
    if (a.isLoading()) {
        auto* busy = new BusyIndicator;
        busy->setObjectName(QStringLiteral("memoListBusy"));
        m_panes.listLayout->insertWidget(0, busy, 0, Qt::AlignHCenter);
        message = busy;
    } else if (!a.loadFailure().isEmpty()) {
        // A failed load is never read as an archive with nothing in it; the refresh button tries again.
        auto* failure = ListStates::failureLabel(QStringLiteral("memoListError"));
        failure->setText(a.loadFailure());
        message = failure;
    } else if (a.loadedList().isEmpty()) {
        message
            = MemoListParts::centredMessage(QStringLiteral("No saved memo found"), QStringLiteral("memoListMessage"));
    } else if (a.query().size() == 1) {
        message = MemoListParts::centredMessage(QStringLiteral("Type minimum 2 characters to search"),
                                                QStringLiteral("memoListMessage"));
    } else if (a.shownList().isEmpty()) {
        message = MemoListParts::centredMessage(QStringLiteral("No memo found"), QStringLiteral("memoListMessage"));
    }
    if (message) {
        // The busy indicator already sits in the layout with its own alignment; a message not yet
        // in the layout goes in at the top.
        if (message->parent() == nullptr)
            m_panes.listLayout->insertWidget(0, message);
        m_listMessage = message;
        // An empty model with no footer makes placeLoadMore drop the button.
        m_model->show({}, false);
        placeLoadMore();
        m_list->hide();
        return;
    }
    QList<SavedMemoRow> rows;
    rows.reserve(a.shownList().size());
    for (const SavedMemo& memo : a.shownList())
        rows << SavedMemoRow::of(memo, a.isSelected(memo));
    const int scrollPos = m_list->verticalScrollBar()->value();
    // A list that was empty has no place to keep, so its first fill starts at the top.
    const bool wasEmpty = m_model->memoCount() == 0;
    m_model->show(std::move(rows), a.hasMore());
    m_list->show();
    placeLoadMore();
    // A list shown afresh (a search changed) keeps its place where it can.
    if (!wasEmpty)
        m_list->verticalScrollBar()->setValue(scrollPos);
}

// Keeps the Load More button as the index widget of the footer row while the model has one, and
// drops it otherwise; the button's text, enabled state and spinner follow isPageLoading.
void AllSavedMemoView::placeLoadMore()
{
    const MemoArchive& a = *m_archive;
    QWidget* held = m_loadMoreRow;
    // A button no longer on the list goes at once, not when the list gets round to it.
    const auto drop = [](QWidget* row) {
        if (!row)
            return;
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    };
    if (!m_model->hasFooter()) {
        drop(held);
        return;
    }
    // The footer follows the memos, so with 10 memos it is row 10.
    const QModelIndex at = m_model->index(m_model->memoCount());
    // A reset of the list deletes the old index widget, which nulls the QPointer, and a new one is
    // made.
    if (!held || m_list->indexWidget(at) != held) {
        // One row, one button: a reset of the list takes its index widgets with it, so it is made again then.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("loadMoreRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 3, 0, 3);
        auto* more = new QPushButton;
        more->setObjectName(QStringLiteral("loadMoreButton"));
        more->setMinimumHeight(36);
        auto* l = new QHBoxLayout(more);
        l->setContentsMargins(4, 4, 4, 4);
        l->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
        connect(more, &QPushButton::clicked, this, [this] { m_archive->loadMore(); });
        h->addWidget(more);
        drop(held);
        m_list->setIndexWidget(at, row);
        m_loadMoreRow = row;
    }
    auto* more = m_loadMoreRow->findChild<QPushButton*>(QStringLiteral("loadMoreButton"));
    // While a page loads the button shows only its spinner and is disabled, so loadMore cannot be
    // asked for twice.
    more->setText(a.isPageLoading() ? QString() : QStringLiteral("Load More"));
    more->setEnabled(!a.isPageLoading());
    more->findChild<BusyIndicator*>()->setVisible(a.isPageLoading());
}

std::optional<SavedMemo> AllSavedMemoView::shownMemoAt(int row) const
{
    const SavedMemoRow* shown = m_model->memoAt(row);
    if (!shown)
        return std::nullopt;
    for (const SavedMemo& memo : m_archive->shownList())
        if (SavedMemoRow::keyOf(memo) == shown->key)
            return memo;
    return std::nullopt;
}

// The preview is rebuilt whole on every refresh: the placeholder when nothing is selected, else a
// fresh preview of the selected memo.
void AllSavedMemoView::rebuildPreview()
{
    if (m_preview)
        delete m_preview;
    const auto& selected = m_archive->selectedMemo();
    if (!selected) {
        m_preview = MemoListParts::centredMessage(QStringLiteral("Select a memo to preview"),
                                                  QStringLiteral("previewPlaceholder"));
    } else {
        // The Print action calls printSelected, which reads the selection again when the button is
        // pressed.
        m_preview = buildSavedMemoPreview(*selected, selected->items, m_measure, [this] { printSelected(); });
    }
    m_panes.previewLayout->addWidget(m_preview);
}

QCoro::Task<> AllSavedMemoView::printSelected()
{
    const auto& selected = m_archive->selectedMemo();
    if (!selected)
        co_return;
    // The memo and its lines are copied before the await, so the print uses the memo as it was at
    // the press even if the selection changes while it prints.
    SavedMemo memo = *selected;
    QList<SavedMemoItem> lines = memo.items;
    // m_printing is the flag isPrinting reports.
    co_await MemoListParts::printOnce(this, &m_printing, m_print, std::move(memo), std::move(lines));
}

QCoro::Task<> AllSavedMemoView::confirmDeleteMemo(SavedMemo memo)
{
    // Returns without asking when there is no owner id or the memo has no id.
    if (m_backend->ownerUid().trimmed().isEmpty() || memo.id().isEmpty())
        co_return;
    // The dialog's await can outlive the page, so the page is checked through this guard before
    // the archive is touched.
    QPointer<AllSavedMemoView> self(this);
    const bool yes = co_await MessageDialog::confirm(this, QStringLiteral("Delete Memo"),
                                                     QStringLiteral("Are you sure you want to delete this memo?"),
                                                     QStringLiteral("No"), QStringLiteral("Yes"));
    if (!self || !yes)
        co_return;
    co_await m_archive->deleteMemo(memo);
}

// Archive notices become a snack bar with the error or the success style.
void AllSavedMemoView::showNotice(const QString& text, bool isError)
{
    SnackBar::show(this, text, isError ? SnackBar::Kind::Error : SnackBar::Kind::Success, 4000);
}
