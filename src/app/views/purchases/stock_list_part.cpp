/*
 * Runs the left search column and the right list of lines of a stock-updating page, and opens the
 * add panel over the list for a picked item. Typing runs searchItems, which fills m_results and
 * the message; setSearchBusy then calls showResults, which rebuilds the result cards and picks the
 * busy, results or message page. Tapping a card runs onCardTapped, which checks the item against
 * the store and the page's accepts hook. After that, selectItem sets m_picked and
 * m_showRightOverlay, and updatePanel shows or hides the overlay from those two. The page hands in
 * lines through setLines, and adding and deleting go back to it through m_actions.
 */
#include "views/purchases/stock_list_part.h"

#include "core/log_categories.h"
#include "counter/counter_search.h"
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "platform/clock.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_lines.h"
#include "purchases/purchase_search.h"
#include "shared/item_record.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shown when the query is too short or the search is cleared; the length actually checked is
// PurchaseSearch::kMinQueryLength.
const QString kMinimumMessage = QStringLiteral("Type minimum 3 character");
// Width in pixels below which resizeEvent stacks the two halves vertically.
constexpr int kNarrowWidth = 760;

// Takes items off the front until the layout is empty, which also frees spacers and stretches.
// Widgets are removed with deleteLater, so a card whose click handler leads back here is not
// destroyed while that handler is still running.
void clearLayout(QVBoxLayout* layout)
{
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

/// Whether two lists show the same cards: a card shows a line's id, name and quantity.
bool showsSameCards(const QList<StockListLine>& a, const QList<StockListLine>& b)
{
    // The four-iterator std::equal also compares lengths, so lists of different sizes never match.
    // Order counts too, so reordered lines rebuild the cards.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const StockListLine& x, const StockListLine& y) {
        return x.id == y.id && x.fullName == y.fullName && x.qtyText == y.qtyText;
    });
}

} // namespace

// The backend and clock are held by reference, so they must outlive the part.
StockListPart::StockListPart(PurchaseBackend& backend, const Clock& clock, Options options, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_clock(clock)
    , m_options(std::move(options))
{
    // One box layout holds both halves so that resizeEvent can turn them from side by side to
    // stacked.
    auto* halves = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_halves = halves;
    halves->setContentsMargins(8, 8, 8, 8);
    halves->setSpacing(8);

    auto* left = new QWidget;
    m_leftCol = new QVBoxLayout(left);
    m_leftCol->setContentsMargins(0, 0, 0, 0);
    m_leftCol->addWidget(buildSearchBar());
    m_resultsArea = new QStackedWidget;
    m_resultsArea->setObjectName(QStringLiteral("purchaseResultsArea"));
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    auto* busy = new BusyIndicator;
    busy->setObjectName(QStringLiteral("purchaseSearchBusy"));
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    // The results stack is used by index: 0 is the busy page, 1 the results scroll, 2 the message.
    // showResults selects the first two by index, so these addWidget calls must stay in this
    // order.
    m_resultsArea->addWidget(busyPage);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("purchaseResultsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget;
    m_resultsList = new QVBoxLayout(listHost);
    m_resultsList->setContentsMargins(0, 0, 4, 0);
    m_resultsList->setSpacing(6);
    auto* listOuter = new QWidget;
    auto* listOuterLayout = new QVBoxLayout(listOuter);
    listOuterLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch under the card host keeps a few cards at the top of the scroll instead of
    // spreading them over its height.
    listOuterLayout->addWidget(listHost);
    listOuterLayout->addStretch(1);
    scroll->setWidget(listOuter);
    m_resultsArea->addWidget(scroll);
    m_message = new QLabel(kMinimumMessage);
    m_message->setObjectName(QStringLiteral("purchaseSearchMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_resultsArea->addWidget(m_message);
    m_resultsArea->setCurrentWidget(m_message);
    m_leftCol->addWidget(m_resultsArea, 1);
    halves->addWidget(left, 1);

    m_rule = new QFrame;
    m_rule->setFrameShape(QFrame::VLine);
    AppTheme::setRole(m_rule, AppTheme::Role::divider);
    halves->addWidget(m_rule);

    auto* right = new QWidget;
    m_rightCol = new QVBoxLayout(right);
    m_rightCol->setContentsMargins(0, 0, 0, 0);
    m_rightCol->addWidget(buildRightPanel(), 1);
    halves->addWidget(right, 1);
}

StockListPart::~StockListPart()
{
    // Cancelling the request means no search still in flight counts as the latest.
    m_searchRequest.cancel();
}

QWidget* StockListPart::buildSearchBar()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("purchaseSearchInput"));
    m_search->setPlaceholderText(QStringLiteral("Search item..."));
    m_search->setMinimumHeight(34);
    auto* searchIcon
        = m_search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    auto* clearAction
        = m_search->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    clearAction->setObjectName(QStringLiteral("purchaseSearchClear"));
    clearAction->setVisible(false);
    // The search icon and the clear action share the trailing position, and exactly one of them is
    // visible: the icon for empty text, the clear action otherwise. Every change, including one to
    // empty text, starts a search, and an empty search resets the results.
    connect(m_search, &QLineEdit::textChanged, this, [this, searchIcon, clearAction](const QString& text) {
        searchIcon->setVisible(text.isEmpty());
        clearAction->setVisible(!text.isEmpty());
        searchItems(text);
    });
    connect(clearAction, &QAction::triggered, this, &StockListPart::clearSearch);
    row->addWidget(m_search, 1);
    auto* help = new QToolButton;
    help->setObjectName(QStringLiteral("purchaseHelpButton"));
    help->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    help->setToolTip(m_options.helpTooltip);
    connect(help, &QToolButton::clicked, this, &StockListPart::showHelp);
    row->addWidget(help);
    return bar;
}

QWidget* StockListPart::buildRightPanel()
{
    // A grid is used so that the overlay can sit in the same cell as the lines area and cover it
    // when shown.
    m_rightBox = new QFrame;
    m_rightBox->setObjectName(QStringLiteral("purchaseLinesBox"));
    AppTheme::setRole(m_rightBox, AppTheme::Role::edgedPanel);
    auto* grid = new QGridLayout(m_rightBox);
    grid->setContentsMargins(4, 4, 4, 4);
    m_linesArea = new QStackedWidget;
    auto* empty = new QLabel(m_options.emptyListText);
    empty->setObjectName(QStringLiteral("purchaseEmptyList"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    // The lines stack is also used by index: 0 is the empty-list text, 1 the line cards, 2 the
    // invoice preview. setLines chooses among them by these numbers.
    m_linesArea->addWidget(empty);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("purchaseLinesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QWidget;
    m_linesList = new QVBoxLayout(lines);
    m_linesList->setContentsMargins(0, 0, 0, 0);
    m_linesList->setSpacing(4);
    hostLayout->addWidget(lines);
    hostLayout->addStretch(1);
    scroll->setWidget(host);
    m_linesArea->addWidget(scroll);
    auto* previewScroll = new QScrollArea;
    previewScroll->setObjectName(QStringLiteral("purchasePreviewScroll"));
    previewScroll->setWidgetResizable(true);
    previewScroll->setFrameShape(QFrame::NoFrame);
    m_previewCard = new QFrame;
    m_previewCard->setObjectName(QStringLiteral("purchaseInvoicePreview"));
    new QVBoxLayout(m_previewCard);
    previewScroll->setWidget(m_previewCard);
    m_linesArea->addWidget(previewScroll);
    grid->addWidget(m_linesArea, 0, 0);

    m_overlay = new QWidget;
    m_overlay->setObjectName(QStringLiteral("purchasePanelOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(m_overlay, AppTheme::Role::shade);
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->setContentsMargins(4, 8, 4, 4);
    overlayLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_overlay->hide();
    // The overlay shares cell (0, 0) with the lines area, so it is drawn over the lines. It starts
    // hidden until updatePanel shows it.
    grid->addWidget(m_overlay, 0, 0);
    return m_rightBox;
}

// Blocks added with hideWithResults are hidden whenever any search results are listed. Their
// visibility is set straight away from the current results.
void StockListPart::addLeftBottom(QWidget* block, bool hideWithResults)
{
    m_leftCol->addWidget(block);
    if (hideWithResults)
        m_hiddenWithResults << block;
    updateBottomVisibility();
}

void StockListPart::addRightBottom(QWidget* block, bool hideWithResults)
{
    m_rightCol->addWidget(block);
    if (hideWithResults)
        m_hiddenWithResults << block;
    updateBottomVisibility();
}

void StockListPart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A narrow window puts the list under the search instead of beside it, so the panel and the money block keep
    // their width.
    const bool narrow = width() < kNarrowWidth;
    m_halves->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_rule->setFrameShape(narrow ? QFrame::HLine : QFrame::VLine);
}

void StockListPart::focusSearch()
{
    m_search->setFocus();
}

QString StockListPart::searchMessage() const
{
    return m_message->text();
}

// Empty when nothing is picked; otherwise it returns the picked item's record by value.
std::optional<QVariantMap> StockListPart::selectedItem() const
{
    if (!m_picked)
        return std::nullopt;
    return m_picked->record;
}

// ---------------------------------------------------------------- search

void StockListPart::setSearchBusy(bool busy)
{
    // Every change of the busy state redraws the result cards, so m_results has to be set before
    // this is called for the new results to show.
    m_searchBusy = busy;
    emit searchBusyChanged(busy);
    showResults();
}

void StockListPart::clearSearch()
{
    // Does the same reset as after an add, then gives focus back to the search field for the next
    // query.
    clearSearchAfterAdd();
    m_search->setFocus();
}

void StockListPart::clearSearchAfterAdd()
{
    // The overlay flag is cleared first, so the updatePanel call at the end hides the panel.
    m_showRightOverlay = false;
    m_searchRequest.cancel();
    // Signals are blocked so that clearing the text does not start searchItems. The action
    // visibility the text handler would have set is restored by hand: every action except the
    // clear one is shown.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    for (QAction* a : m_search->actions())
        a->setVisible(a->objectName() != QStringLiteral("purchaseSearchClear"));
    m_results.clear();
    m_message->setText(kMinimumMessage);
    setSearchBusy(false);
    updatePanel();
}

QCoro::Task<> StockListPart::searchItems(QString text)
{
    // A prefix search only trims and lower-cases the text; other searches go through
    // CounterSearch::cleanQuery. The length check uses this processed query, so spaces typed
    // around the text do not count toward the minimum.
    const QString query = m_options.prefixSearch ? text.trimmed().toLower() : CounterSearch::cleanQuery(text);
    // With no signed-in owner, or a query that is too short, any running search is cancelled so
    // its late answer is dropped, and the matching message replaces the results.
    if (m_ownerUid.isEmpty() || query.size() < PurchaseSearch::kMinQueryLength) {
        m_searchRequest.cancel();
        m_results.clear();
        m_message->setText(m_ownerUid.isEmpty() ? QStringLiteral("User not found") : kMinimumMessage);
        setSearchBusy(false);
        co_return;
    }
    // Each search takes a new request number, and after every await only the latest number may
    // write results. Fast typing therefore never shows an older answer over a newer one.
    const quint64 request = m_searchRequest.start();
    m_results.clear();
    m_message->setText(QString());
    setSearchBusy(true);
    // The coroutine can resume after the part is destroyed. The QPointer is null then, and every
    // resume checks it before touching members.
    QPointer<StockListPart> self(this);
    // The owner is copied, so a change of m_ownerUid during the await does not alter this request.
    const QString owner = m_ownerUid;
    // A list whose cards compare whole numbers reads its items so.
    const auto reading = m_options.cardOptions.stockReading == ItemCard::Options::StockReading::WholeNumber
        ? StockItem::Reading::Whole
        : StockItem::Reading::Decimal;
    QList<StockItem> found;
    QString failure;
    try {
        if (m_options.prefixSearch) {
            const QJsonArray rows = co_await m_backend.searchItemsByPrefix(owner, query, m_options.searchLimit);
            if (!self || !self->m_searchRequest.isLatest(request))
                co_return; // a newer search owns the results and the busy state
            for (const QJsonValue& v : rows)
                found << StockItem::fromRecord(ItemRecord::fromBackendRow(v.toObject()), reading);
        } else {
            // The cache is read while the backend answers.
            auto backendRows = m_backend.searchItems(owner, query);
            // The backend task is created before the cache is read, so the cache read overlaps the
            // backend's wait. PurchaseSearch then merges both sets of rows and caches the result.
            const QList<AllItemRow> cached = AllItemDB::searchItems(owner, query);
            const QJsonArray rows = co_await std::move(backendRows);
            if (!self || !self->m_searchRequest.isLatest(request))
                co_return; // a newer search owns the results and the busy state
            found = PurchaseSearch::mergeAndCache(owner, rows, cached, reading);
        }
    } catch (const std::exception& e) {
        // A failure is only recorded here. It is reported after the latest-request check below, so
        // a failing search that is no longer the latest shows no error.
        failure = QString::fromUtf8(e.what());
    }
    // This check also covers the throwing path, which skipped the checks inside the try.
    if (!self || !self->m_searchRequest.isLatest(request))
        co_return;
    if (!failure.isEmpty()) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("Purchase item search error: ") + failure;
        m_results.clear();
        m_message->setText(QStringLiteral("Error loading items"));
    } else {
        m_results = found;
        // A successful search with no rows shows "No item found" on the message page; rows leave
        // the message blank.
        m_message->setText(found.isEmpty() ? QStringLiteral("No item found") : QString());
    }
    setSearchBusy(false);
}

void StockListPart::showResults()
{
    // Each call rebuilds every card from m_results and marks the one whose id equals the picked
    // item's.
    clearLayout(m_resultsList);
    const QDate today = m_clock.now().date();
    for (const StockItem& item : std::as_const(m_results)) {
        auto* card = new ItemCard(item, today, m_options.cardOptions);
        card->setState(m_picked && m_picked->itemId == item.id, false);
        // The card captures its item by value, so a tap still has that item after m_results
        // changes.
        connect(card, &ItemCard::clicked, this, [this, item] { onCardTapped(item); });
        m_resultsList->addWidget(card);
    }
    // Busy takes priority over results, so the spinner shows even while older results are still
    // listed.
    if (m_searchBusy)
        m_resultsArea->setCurrentIndex(0);
    else if (!m_results.isEmpty())
        m_resultsArea->setCurrentIndex(1);
    else
        m_resultsArea->setCurrentWidget(m_message);
    updateBottomVisibility();
}

void StockListPart::updateBottomVisibility()
{
    // Bottom blocks show only when there are no results, which includes the whole busy time, since
    // searchItems clears m_results before it sets busy.
    for (QWidget* block : std::as_const(m_hiddenWithResults))
        block->setVisible(m_results.isEmpty());
}

// ---------------------------------------------------------------- selection

QCoro::Task<> StockListPart::onCardTapped(StockItem item)
{
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QPointer<StockListPart> self(this);
    const QString itemId = item.id;
    try {
        // An item without an id cannot be read or checked. A dialog says so, opens without
        // blocking and deletes itself on close.
        if (itemId.isEmpty()) {
            auto* dialog = new MessageDialog(window(), QStringLiteral("Item Click Problem"),
                                             QStringLiteral("Item ID is empty. Dialog cannot open."));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
            co_return;
        }
        // An id that is already in the page's store cannot get a second line.
        if (m_options.store().isItemExists(itemId)) {
            MessageDialog::inform(window(), QStringLiteral("Item Already Added"),
                                  QStringLiteral("This item is already in the %1.\n\nDelete it first to add it again.")
                                      .arg(m_options.listName));
            co_return;
        }
        // The page's accepts hook, when set, can refuse the item; a refusal returns with no
        // message from here.
        if (m_actions.accepts && !m_actions.accepts(item))
            co_return;
        // A page that opens the panel at once has opened it before its re-read is awaited; by the time the re-read
        // answers the user may have added the line or closed the panel, which is no failure to open.
        QCoro::Task<> selecting = selectItem(item);
        // This is read right after the task starts. selectItemAtOnce sets the flag and m_picked
        // before its first await, so the opened state is caught before the re-read can finish.
        const bool openedAtOnce = m_showRightOverlay && m_picked;
        co_await std::move(selecting);
        if (!self)
            co_return;
        // For a page that opens at once, "opened" is judged at the start; otherwise it is judged
        // after the read, which is what sets the overlay flag.
        const bool opened = m_options.selectAtOnce ? openedAtOnce : m_showRightOverlay && m_picked.has_value();
        if (!opened)
            MessageDialog::inform(window(), QStringLiteral("Dialog Open Problem"),
                                  QStringLiteral("Item selected, but dialog overlay did not open.\n\nPossible reason:\n"
                                                 "- _showRightOverlay is false\n- _selectedItem is null\n- UI overlay "
                                                 "is blocked\n\nItem ID: ")
                                      + itemId);
    } catch (const std::exception& e) {
        // The failure is always logged, but the dialog is shown only while the part still exists,
        // since it uses the part's window.
        qCWarning(lcPurchases).noquote() << QStringLiteral("Item click error: ") + QString::fromUtf8(e.what());
        if (self)
            MessageDialog::inform(window(), QStringLiteral("Item Click Error"),
                                  QStringLiteral("Dialog could not open because an error happened.\n\nError:\n")
                                      + QString::fromUtf8(e.what()) + QStringLiteral("\n\nStack:\n")
                                      + QStringLiteral("(not available)"));
    }
}

// Chooses between opening at once from the search row and opening only after the backend has
// confirmed the item.
QCoro::Task<> StockListPart::selectItem(StockItem item)
{
    if (m_options.selectAtOnce)
        co_await selectItemAtOnce(std::move(item));
    else
        co_await selectItemAfterRead(std::move(item));
}

QCoro::Task<> StockListPart::selectItemAfterRead(StockItem item)
{
    const QString itemId = item.id;
    // With no owner or no id nothing is read and the panel stays closed, which onCardTapped then
    // reports as not opened.
    if (m_ownerUid.isEmpty() || itemId.isEmpty())
        co_return;
    QPointer<StockListPart> self(this);
    try {
        const QJsonArray rows = co_await m_backend.readItem(m_ownerUid, itemId);
        if (!self)
            co_return;
        if (rows.isEmpty()) {
            emit refused(QStringLiteral("Database-এ item পাওয়া যায়নি। Select করা হয়নি।"));
        } else if (auto picked = PickedItem::checkedFromBackend(item, itemId, rows.first().toObject())) {
            m_picked = std::move(picked);
            m_showRightOverlay = true;
        } else {
            emit refused(QStringLiteral("Database-এ DPR/SFX missing বা invalid।"));
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        qCDebug(lcPurchases).noquote() << QStringLiteral("Purchase item selection validation error: ")
                + QString::fromUtf8(e.what());
        emit refused(QStringLiteral("Database থেকে price যাচাই করা যায়নি। আবার চেষ্টা করুন।"));
    }
    // Every outcome that still has the part redraws: the cards show the current pick, and the
    // panel follows the flag.
    if (self) {
        showResults();
        updatePanel();
    }
}

QCoro::Task<> StockListPart::selectItemAtOnce(StockItem item)
{
    // The panel opens with the search row's values; the backend's current row, when it answers, replaces them.
    m_picked = PickedItem::fromSearch(item);
    m_showRightOverlay = true;
    showResults();
    updatePanel();
    // With no owner, the panel keeps the search row's values and no re-read is made.
    if (m_ownerUid.isEmpty())
        co_return;
    // The id is kept so it can be compared after the await, since m_picked may change in the
    // meantime.
    const QString itemId = m_picked->itemId;
    QPointer<StockListPart> self(this);
    try {
        const QJsonArray rows = co_await m_backend.readItem(m_ownerUid, itemId);
        if (!self || rows.isEmpty())
            co_return;
        // A late answer for an item no longer in the open panel (added, closed or another picked meanwhile) must
        // not become the current stock and prices of whatever is selected now.
        if (!m_showRightOverlay || !m_picked || m_picked->itemId != itemId)
            co_return;
        // Only the values taken from the backend row change; updatePanel below rebuilds the
        // panel's parameters from them.
        m_picked->refreshFrom(rows.first().toObject());
    } catch (const std::exception& e) {
        // A failed re-read only logs, and the panel keeps the search values.
        if (self)
            qCDebug(lcPurchases).noquote() << QStringLiteral("Item re-read failed: ") + QString::fromUtf8(e.what());
        co_return;
    }
    updatePanel();
}

void StockListPart::updatePanel()
{
    // The panel shows only when the overlay flag is set and an item is picked. If either is
    // missing the overlay is hidden, and the panel widget stays in it for reuse.
    if (!m_showRightOverlay || !m_picked) {
        m_overlay->hide();
        return;
    }
    StockUpdatePanelParams p;
    p.itemId = m_picked->itemId;
    p.fullName = m_picked->displayName();
    p.currentHtl = m_picked->htl;
    p.currentDpr = m_picked->dpr;
    p.currentSfx = m_picked->sfx;
    // The panel's callbacks hold a QPointer, since they may run after the part is gone.
    QPointer<StockListPart> self(this);
    // Adding passes the panel's quantity, MRP, total buy and mode to the page's addLine action; if
    // no action is set it does nothing.
    p.onPerform = [self](QString qty, QString mrp, QString totalBuy, bool mode) -> QCoro::Task<> {
        if (self && self->m_actions.addLine)
            co_await self->m_actions.addLine(qty, mrp, totalBuy, mode);
    };
    // Closing clears only the flag. The pick stays, so selectedItem still returns it.
    p.onClose = [self] {
        if (!self)
            return;
        self->m_showRightOverlay = false;
        self->updatePanel();
    };
    // The lines already in the list decide, through PurchaseLines, whether the panel's total-buy
    // mode is fixed.
    p.hasItems = !m_lines.isEmpty();
    // A list without the total-buy choice never fixes the panel's mode.
    p.fixedHasTotalBuyMode = m_options.hideTotalBuyOption ? std::nullopt : PurchaseLines::fixedHasTotalBuyMode(m_lines);
    p.buttonText = m_options.addButtonText;
    p.noteText = m_options.noteText;
    p.mrpEditable = m_options.mrpEditable;
    p.hideTotalBuyOption = m_options.hideTotalBuyOption;
    // The panel is created on its first show and later updated with setParams, so the same widget
    // stays in the overlay.
    if (!m_panel) {
        m_panel = new StockUpdateDialogPanel(std::move(p));
        m_overlay->layout()->addWidget(m_panel);
    } else {
        m_panel->setParams(std::move(p));
    }
    m_overlay->show();
    // Raised so that it draws above the lines area it shares a grid cell with.
    m_overlay->raise();
}

// ---------------------------------------------------------------- lines

void StockListPart::setLines(const QList<StockListLine>& lines, bool previewShown)
{
    // m_lines is replaced on every call, even when the cards are kept, so the panel's mode check
    // always sees the latest lines.
    m_lines = lines;
    // With no lines, the invoice preview (index 2) shows when previewShown is set, and the empty
    // text (0) otherwise. Any lines show the cards (1).
    m_linesArea->setCurrentIndex(lines.isEmpty() ? (previewShown ? 2 : 0) : 1);
    // A card shows the id's name and quantity only: a reload that changed neither (a new percent) keeps the cards.
    if (showsSameCards(lines, m_shownLines))
        return;
    m_shownLines = lines;
    clearLayout(m_linesList);
    for (const StockListLine& line : lines) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("purchaseLineCard"));
        AppTheme::setRole(card, AppTheme::Role::edgedPanel);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 4, 4, 4);
        auto* label = new QLabel(line.fullName + QStringLiteral(" | Qty: ") + line.qtyText);
        label->setObjectName(QStringLiteral("purchaseLineText"));
        AppTheme::setRole(label, AppTheme::Role::semiStrong);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("purchaseLineDelete"));
        remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        remove->setToolTip(QStringLiteral("Delete"));
        // Buttons built while the list is locked start disabled; setLinesLocked handles the ones
        // that already exist.
        remove->setEnabled(!m_locked);
        // The id is captured by value, so each button deletes the line it was built for through
        // the page's deleteLine action.
        connect(remove, &QToolButton::clicked, this, [this, id = line.id] {
            if (m_actions.deleteLine)
                m_actions.deleteLine(id);
        });
        row->addWidget(remove);
        m_linesList->addWidget(card);
    }
}

void StockListPart::setLinesLocked(bool locked)
{
    m_locked = locked;
    // The buttons are found by object name, so every delete button has to keep
    // "purchaseLineDelete".
    for (auto* b : m_rightBox->findChildren<QToolButton*>(QStringLiteral("purchaseLineDelete")))
        b->setEnabled(!locked);
}

void StockListPart::showHelp()
{
    // Each click builds a new dialog, which is deleted on close. open() shows it window-modal and
    // returns at once.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("purchaseHelpDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(m_options.helpTitle);
    dialog->setMinimumSize(360, 420);
    auto* col = new QVBoxLayout(dialog);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(22, 22));
    titleRow->addWidget(icon);
    auto* title = new QLabel(m_options.helpTitle);
    title->setObjectName(QStringLiteral("purchaseHelpTitle"));
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);
    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("purchaseHelpText"));
    text->setReadOnly(true);
    text->setPlainText(m_options.helpText);
    col->addWidget(text, 1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("purchaseHelpClose"));
    // Accepting closes the dialog, and WA_DeleteOnClose then deletes it.
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    col->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}
