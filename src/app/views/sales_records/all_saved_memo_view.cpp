#include "views/sales_records/all_saved_memo_view.h"

#include "backend/failure_text.h"
#include "sales_records/memo_archive.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/sales_records_backend.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/nav_icons.h"
#include "views/widgets/memo_list_parts.h"
#include "views/widgets/memo_preview_blocks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

using Rules = MemoArchiveRules;

/// The preview of one saved memo: the title bar and the four blocks in a scrolling column. Built anew for each
/// selection; it keeps nothing the page reads.
QWidget* buildSavedMemoPreview(const QVariantMap& memo, const QList<QVariantMap>& items,
                               const MemoPreviewBlocks::TextMeasure& measure, const std::function<void()>& onPrint)
{
    auto* preview = new QWidget;
    preview->setObjectName(QStringLiteral("memoPreview"));
    QVBoxLayout* column = MemoPreviewBlocks::scrollingColumn(preview, onPrint);
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::headerBlock(memo, &Rules::formatDateTime)));
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::itemTable(items, measure)));
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::conditionBlock(memo)));
    column->addWidget(MemoPreviewBlocks::framed(MemoPreviewBlocks::summaryBlock(memo)));
    column->addStretch(1);
    return preview;
}

const MemoListParts::PaneNames kPaneNames { QStringLiteral("memoListPane"), QStringLiteral("memoList"),
                                            QStringLiteral("memoListBody") };

} // namespace

AllSavedMemoView::AllSavedMemoView(std::shared_ptr<SalesRecordsBackend> backend, MemoListParts::PrintAction print,
                                   QWidget* parent, MemoListParts::TextMeasure measure)
    : QWidget(parent)
    , m_backend(std::move(backend))
    , m_print(std::move(print))
    , m_measure(MemoListParts::measureOrProgram(std::move(measure)))
{
    setObjectName(QStringLiteral("allSavedMemoView"));
    m_archive = new MemoArchive(*m_backend, this);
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
    connect(m_bar.refresh, &QPushButton::clicked, this, [this] {
        m_bar.input->clear();
        m_archive->loadMemos();
    });
    m_panes = MemoListParts::twoPanes(this, m_bar.bar, kPaneNames);
    m_trashIcon = NavIcons::icon(QStringLiteral("trash"), QColor("#c62828"));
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
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void AllSavedMemoView::refresh()
{
    MemoListParts::setRefreshLoading(m_bar, m_archive->isLoading());
    rebuildList();
    rebuildPreview();
}

namespace {

/// What a row shows; a row whose signature is unchanged is kept as it is.
QString rowSignature(const QVariantMap& memo, bool selected)
{
    QStringList parts;
    for (const char* key :
         { "display_memo_id", "memo_id", "created_at", "memo_date", "customer_name", "customer_mobile" }) {
        const QString k = QString::fromLatin1(key);
        parts << (memo.contains(k) ? QStringLiteral("+") + Rules::valueText(memo.value(k)) : QStringLiteral("-"));
    }
    parts << (selected ? QStringLiteral("1") : QStringLiteral("0"));
    return parts.join(QChar(0x1F));
}

QString rowKey(const QVariantMap& memo)
{
    return Rules::memoKey(Rules::valueText(memo.value(QStringLiteral("uid"))), Rules::memoIdOf(memo));
}

} // namespace

bool AllSavedMemoView::appendRows()
{
    // The usual changes of a long list: "Load More" pressed, then its memos added after those listed. The rows on the
    // list stay in the layout as they are (taking a thousand rows out and back measures each of them again); only the
    // new rows, the button and the closing stretch are laid out.
    const MemoArchive& a = *m_archive;
    if (m_rowOrder.isEmpty() || a.isLoading() || a.query().size() == 1 || a.shownList().size() < m_rowOrder.size())
        return false;
    const QList<QVariantMap>& shown = a.shownList();
    for (qsizetype i = 0; i < m_rowOrder.size(); ++i) {
        const QVariantMap& memo = shown.at(i);
        const QString key = rowKey(memo);
        QWidget* row = m_rows.value(key);
        if (key != m_rowOrder.at(i) || !row
            || row->property("signature").toString() != rowSignature(memo, a.isSelected(memo)))
            return false;
    }
    while (m_panes.listLayout->count() > m_rowOrder.size()) {
        QLayoutItem* item = m_panes.listLayout->takeAt(m_panes.listLayout->count() - 1);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = m_rowOrder.size(); i < shown.size(); ++i) {
        const QVariantMap& memo = shown.at(i);
        const QString key = rowKey(memo);
        QWidget* row = keptOrNewRow(memo, a.isSelected(memo), m_hiddenRows.take(key));
        m_rows.insert(key, row);
        m_rowOrder << key;
        row->setProperty("rowIndex", int(i));
        m_panes.listLayout->addWidget(row);
        row->show();
    }
    addLoadMore();
    m_panes.listLayout->addStretch(1);
    return true;
}

void AllSavedMemoView::addLoadMore()
{
    const MemoArchive& a = *m_archive;
    if (!a.hasMore())
        return;
    auto* more = new QPushButton(a.isPageLoading() ? QString() : QStringLiteral("Load More"));
    more->setObjectName(QStringLiteral("loadMoreButton"));
    more->setMinimumHeight(36);
    more->setEnabled(!a.isPageLoading());
    if (a.isPageLoading()) {
        auto* l = new QHBoxLayout(more);
        l->setContentsMargins(4, 4, 4, 4);
        l->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    }
    connect(more, &QPushButton::clicked, this, [this] { m_archive->loadMore(); });
    m_panes.listLayout->addWidget(more);
}

void AllSavedMemoView::rebuildList()
{
    if (appendRows())
        return;
    m_rowOrder.clear();
    const int scrollPos = m_panes.listScroll->verticalScrollBar()->value();
    // Rows are taken out of the layout and kept; everything else in it goes.
    while (QLayoutItem* item = m_panes.listLayout->takeAt(0)) {
        QWidget* w = item->widget();
        if (w && w->objectName() != QLatin1String("memoRow"))
            delete w;
        delete item;
    }
    const MemoArchive& a = *m_archive;
    QHash<QString, QWidget*> unused = std::exchange(m_rows, {});
    unused.insert(std::exchange(m_hiddenRows, {}));
    if (a.isLoading()) {
        auto* busy = new BusyIndicator;
        busy->setObjectName(QStringLiteral("memoListBusy"));
        m_panes.listLayout->addWidget(busy, 0, Qt::AlignHCenter);
    } else if (a.loadedList().isEmpty()) {
        m_panes.listLayout->addWidget(
            MemoListParts::centredMessage(QStringLiteral("No saved memo found"), QStringLiteral("memoListMessage")));
    } else if (a.query().size() == 1) {
        m_panes.listLayout->addWidget(MemoListParts::centredMessage(
            QStringLiteral("Type minimum 2 characters to search"), QStringLiteral("memoListMessage")));
    } else if (a.shownList().isEmpty()) {
        m_panes.listLayout->addWidget(
            MemoListParts::centredMessage(QStringLiteral("No memo found"), QStringLiteral("memoListMessage")));
    } else {
        for (const QVariantMap& memo : a.shownList()) {
            const QString key = rowKey(memo);
            QWidget* row = keptOrNewRow(memo, a.isSelected(memo), unused.take(key));
            m_rows.insert(key, row);
            m_rowOrder << key;
            // Its place on the list (rows are reused, so their creation order says nothing).
            row->setProperty("rowIndex", int(m_rows.size()) - 1);
            m_panes.listLayout->addWidget(row);
            row->show();
        }
        addLoadMore();
    }
    // Rows of loaded memos that the search leaves out are kept hidden for the next change of the search; only
    // rows of memos gone from the loaded list are deleted.
    QSet<QString> loadedKeys;
    for (const QVariantMap& memo : a.loadedList())
        loadedKeys.insert(rowKey(memo));
    for (auto it = unused.begin(); it != unused.end(); ++it) {
        if (loadedKeys.contains(it.key())) {
            it.value()->hide();
            m_hiddenRows.insert(it.key(), it.value());
        } else {
            delete it.value();
        }
    }
    m_panes.listLayout->addStretch(1);
    QTimer::singleShot(0, m_panes.listScroll,
                       [scroll = m_panes.listScroll, scrollPos] { scroll->verticalScrollBar()->setValue(scrollPos); });
}

// A kept row serves again while it shows the same memo the same way; otherwise a new one is built.
QWidget* AllSavedMemoView::keptOrNewRow(const QVariantMap& memo, bool selected, QWidget* kept)
{
    const QString signature = rowSignature(memo, selected);
    if (kept && kept->property("signature").toString() == signature)
        return kept;
    delete kept;
    QWidget* row = buildRow(memo);
    row->setProperty("signature", signature);
    return row;
}

QWidget* AllSavedMemoView::buildRow(const QVariantMap& memo)
{
    auto* row
        = MemoListParts::memoRow(memo, m_archive->isSelected(memo), [this, memo] { m_archive->selectMemo(memo); });
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 6, 4, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    MemoListParts::addRowTexts(texts, memo);
    h->addLayout(texts, 1);
    auto* del = new QToolButton;
    del->setObjectName(QStringLiteral("memoDeleteButton"));
    del->setToolTip(QStringLiteral("Delete"));
    del->setIcon(m_trashIcon);
    del->setIconSize(QSize(20, 20));
    del->setAutoRaise(true);
    connect(del, &QToolButton::clicked, this, [this, memo] { confirmDeleteMemo(memo); });
    h->addWidget(del, 0, Qt::AlignVCenter);
    return row;
}

void AllSavedMemoView::rebuildPreview()
{
    if (m_preview)
        delete m_preview;
    const auto& selected = m_archive->selectedMemo();
    if (!selected) {
        m_preview = MemoListParts::centredMessage(QStringLiteral("Select a memo to preview"),
                                                  QStringLiteral("previewPlaceholder"));
    } else {
        m_preview
            = buildSavedMemoPreview(*selected, m_archive->selectedItems(), m_measure, [this] { printSelected(); });
    }
    m_panes.previewLayout->addWidget(m_preview);
}

QCoro::Task<> AllSavedMemoView::printSelected()
{
    const auto& selected = m_archive->selectedMemo();
    if (!selected)
        co_return;
    QVariantMap memo = *selected;
    QList<QVariantMap> lines = m_archive->selectedItems();
    co_await MemoListParts::printOnce(this, &m_printing, m_print, std::move(memo), std::move(lines));
}

QCoro::Task<> AllSavedMemoView::confirmDeleteMemo(QVariantMap memo)
{
    if (m_backend->ownerUid().trimmed().isEmpty() || Rules::memoIdOf(memo).isEmpty())
        co_return;
    QPointer<AllSavedMemoView> self(this);
    const bool yes = co_await MessageDialog::confirm(this, QStringLiteral("Delete Memo"),
                                                     QStringLiteral("Are you sure you want to delete this memo?"),
                                                     QStringLiteral("No"), QStringLiteral("Yes"));
    if (!self || !yes)
        co_return;
    co_await m_archive->deleteMemo(memo);
}

void AllSavedMemoView::showNotice(const QString& text, bool isError)
{
    SnackBar::show(this, text, isError ? SnackBar::Kind::Error : SnackBar::Kind::Success, 4000);
}
