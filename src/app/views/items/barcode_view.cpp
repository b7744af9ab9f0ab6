/*
 * Shows the account's items a page at a time, either the newest or those matching a search of
 * three or more characters, and lets the user pick items whose barcodes then appear, drawn as Code
 * 128, in a side panel for printing. Picked items live in `m_selection` in pick order, and three
 * maps keyed by item id (`m_barcodes`, `m_generating`, `m_errors`) hold each one's barcode state.
 * Items without their own barcode ask the backend procedure `ensure_item_barcode` for one, either
 * on picking or before Print All. Every change to that state is followed by `refreshList` or
 * `refreshSelection`, which rebuild the widgets from it. `m_listGeneration` numbers each list
 * request so that answers to superseded requests are dropped.
 */
#include "views/items/barcode_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "items/item_pages.h"
#include "printing/code128_encoder.h"
#include "printing/print_error.h"
#include "services/corvanta_barcode_print_service.h"
#include "shared/item_record.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "utils/plain_text.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Shown instead of results when the trimmed search text is one or two characters long.
const QString minimumMessage = QStringLiteral("Type minimum 3 character");
constexpr int listWidth = 400;
// The narrowest the picked barcodes stand beside the list (in the default window they do); a narrower page puts
// them under the list.
constexpr int selectionMinWidth = 280;
constexpr int pageMargin = 16;
// 16 + 400 + 16 + 280 + 16 = 728: a page narrower than this stacks the list above the picked
// barcodes.
constexpr int sideBySideWidth = pageMargin + listWidth + pageMargin + selectionMinWidth + pageMargin;
constexpr int cardHeight = 82;
// The box is a little taller than the drawing it holds, so the busy indicator, the error text and
// the drawing all fit one fixed height.
constexpr int barcodeBoxHeight = 90;
constexpr int barcodeDrawingHeight = 78;
constexpr int barcodeDrawingWidth = 300;

// These values are stack indices, so they must follow the order in which `buildLayout` adds the
// busy, items and message pages to `m_listStack`.
enum BarcodeListPage { BarcodeBusyPage, BarcodeItemsPage, BarcodeMessagePage };

// The exception is caught by the barcode coroutines' own catch blocks, which turn it into error
// text on the item's card.
[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

QString itemIdOf(const StockItem& item)
{
    return item.id;
}

// Trimmed, so a barcode of only spaces counts as none and makes `beginBarcodeEntry` ask the
// backend for one.
QString ownBarcode(const StockItem& item)
{
    return item.barcode.trimmed();
}

// With a null role the label keeps the default theme.
QLabel* label(const QString& text, const QString& objectName, const char* role = nullptr)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    if (role)
        AppTheme::setRole(l, role);
    return l;
}

/// A text of the item's own (name, company, code): as many lines as given and no wider than its card, ending in an
/// ellipsis with the whole text as the tooltip; control characters never show as boxes.
QLabel* barcodeItemText(const QString& text, const QString& objectName, int lines, const char* role = nullptr)
{
    auto* l = new WrapLabel(text, lines);
    l->setObjectName(objectName);
    if (role)
        AppTheme::setRole(l, role);
    return l;
}

} // namespace

BarcodeView::BarcodeView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("barcodeView"));
    // The widgets must exist before the refresh calls below, because both refresh calls write into
    // them.
    buildLayout();
    refreshList();
    refreshSelection();
    // The returned task is not awaited: the coroutine runs until its first wait and carries on
    // when the rows arrive.
    loadInitialItems();
}

BarcodeView::~BarcodeView() = default;

QList<StockItem> BarcodeView::mapRows(const QJsonArray& rows)
{
    return ItemPages::mapRows(rows);
}

QString BarcodeView::nameLine(const StockItem& item)
{
    const QString line = item.nameLine();
    // An item whose name line is empty is shown as "No Name", both on list cards and on picked
    // cards.
    return line.isEmpty() ? QStringLiteral("No Name") : line;
}

bool BarcodeView::hasEntryFor(const QString& itemId) const
{
    // True as soon as any of the three maps has a key for the id, even if the stored barcode is
    // empty or the error is empty.
    return m_barcodes.contains(itemId) || m_generating.contains(itemId) || m_errors.contains(itemId);
}

QString BarcodeView::accountId() const
{
    // Without a client the id is empty, and `fetchItems` treats an empty id as "User not found".
    if (!m_client)
        return {};
    return m_client->auth().currentUserId();
}

int BarcodeView::selectionIndex(const QString& itemId) const
{
    // Linear search in pick order; -1 means the item is not picked.
    for (int i = 0; i < m_selection.size(); ++i) {
        if (itemIdOf(m_selection[i]) == itemId)
            return i;
    }
    return -1;
}

bool BarcodeView::everyPageItemPicked() const
{
    // An item without an id can never be picked, so it does not keep the page from counting as
    // all picked (else pick all could never unpick such a page).
    bool any = false;
    for (const StockItem& item : m_pageItems) {
        const QString id = itemIdOf(item);
        if (id.isEmpty())
            continue;
        any = true;
        if (selectionIndex(id) < 0)
            return false;
    }
    // False for an empty page, or for a page whose items all lack an id. Example: ids A and B plus
    // one item without an id, with A and B picked, gives true.
    return any;
}

// --- loading -------------------------------------------------------------------------------------

void BarcodeView::takeRows(const QJsonArray& rows, const QString& emptyMessage)
{
    // Any previous `m_listMessage` is kept when rows arrive; it only matters when the page turns
    // out empty.
    m_pageItems = mapRows(rows);
    // A full page (rows equal to `pageSize`) is taken to have a successor, so a list whose length
    // is an exact multiple of the page size still enables Next once more.
    m_hasNextPage = rows.size() == pageSize;
    m_loading = false;
    if (rows.isEmpty())
        m_listMessage = emptyMessage;
}

QCoro::Task<> BarcodeView::loadInitialItems()
{
    // Bumping the generation makes any list answer still in flight stale. Picks are not cleared
    // here, so they survive a reload or a new search.
    const int generation = ++m_listGeneration;
    m_loading = true;
    m_hasNextPage = true;
    m_pageIndex = 0;
    m_pageItems.clear();
    refreshList();
    co_await fetchItems(ListRequest::Newest, 0, generation);
}

QCoro::Task<> BarcodeView::searchItems(QString text)
{
    // The stored query is trimmed and lowercased, and `fetchItems` and `reload` read it later.
    m_query = text.trimmed().toLower();
    if (m_query.isEmpty()) {
        co_await loadInitialItems();
        co_return;
    }
    // The number is taken even for too-short text, so a slower answer to an earlier, longer search
    // cannot replace the minimum message.
    const int generation = ++m_listGeneration;
    // Example: "ab" shows the minimum message without asking the backend, while "abc" starts a
    // search.
    if (m_query.size() < 3) {
        m_pageItems.clear();
        m_pageIndex = 0;
        m_hasNextPage = false;
        m_loading = false;
        m_listMessage = minimumMessage;
        refreshList();
        emit itemsSettled();
        co_return;
    }
    m_loading = true;
    m_hasNextPage = true;
    m_pageIndex = 0;
    m_pageItems.clear();
    m_listMessage.clear();
    refreshList();
    co_await fetchItems(ListRequest::Search, 0, generation);
}

QCoro::Task<> BarcodeView::loadPage(int index)
{
    // The guard ignores turns while any list is loading, Previous on the first page (index -1) and
    // Next past the last page. Going back is allowed even when there is no next page.
    if (m_loading || index < 0 || (index > m_pageIndex && !m_hasNextPage))
        co_return;
    // A real page change drops every pick along with its barcode state. Asking for the current
    // index again keeps them.
    if (index != m_pageIndex) {
        m_selection.clear();
        m_barcodes.clear();
        m_generating.clear();
        m_errors.clear();
        refreshSelection();
    }
    const int generation = ++m_listGeneration;
    // `m_pageItems` is left in place so that a failed turn can keep showing it (see the catch in
    // `fetchItems`).
    m_loading = true;
    refreshList();
    co_await fetchItems(ListRequest::PageTurn, index, generation);
}

QCoro::Task<> BarcodeView::fetchItems(ListRequest request, int index, int generation)
{
    const QString uid = accountId();
    // With no signed-in user no query is made, and the message page says so.
    if (uid.isEmpty()) {
        m_loading = false;
        m_hasNextPage = false;
        m_listMessage = QStringLiteral("User not found");
        refreshList();
        emit itemsSettled();
        co_return;
    }
    const bool turningPage = request == ListRequest::PageTurn;
    // A page turn reuses the current search only if it is at least three characters long. A Newest
    // request is always unfiltered, whatever `m_query` holds.
    const bool searching = request != ListRequest::Newest && m_query.size() >= 3;
    const backend::TableQuery query
        = ItemPages::pageQuery(*m_client, uid, searching ? m_query : QString(), index * pageSize, pageSize);
    QPointer<BarcodeView> self(this);
    try {
        const QJsonArray rows = co_await query.execute();
        // The view may have been destroyed, or a newer list started, while waiting. In either case
        // the rows are dropped and no signal is emitted.
        if (!self || generation != m_listGeneration)
            co_return;
        // A search that finds nothing says "No item found", while an empty newest list or page
        // says "No items found".
        takeRows(rows,
                 request == ListRequest::Search ? QStringLiteral("No item found") : QStringLiteral("No items found"));
        // The index moves only on success, so a failed turn stays on the page that is shown.
        m_pageIndex = index;
        refreshList();
        // After a turn the new page is shown from its top. The scroll position is reset after
        // `refreshList` has put in the new cards.
        if (turningPage)
            m_listScroll->verticalScrollBar()->setValue(0);
    } catch (const std::exception& e) {
        if (!self || generation != m_listGeneration)
            co_return;
        m_loading = false;
        // A page that fails to come keeps the page shown; a new list that fails has nothing to show.
        if (!turningPage) {
            m_hasNextPage = false;
            m_listMessage = QStringLiteral("Error loading items");
        }
        QString failure = QStringLiteral("Failed to load page: ");
        // The snack bar's prefix names which kind of request failed.
        if (request == ListRequest::Newest)
            failure = QStringLiteral("Failed to load items: ");
        else if (request == ListRequest::Search)
            failure = QStringLiteral("Failed to search items: ");
        SnackBar::show(this, failure + FailureText::of(e), SnackBar::Kind::Error);
        refreshList();
    }
    // Reached after both success and failure; a stale or orphaned answer returns earlier without
    // emitting.
    emit itemsSettled();
}

QCoro::Task<> BarcodeView::reload()
{
    // Reruns whichever list is current. A too-short stored query goes back through `searchItems`
    // and shows the minimum message again.
    if (m_query.isEmpty())
        co_await loadInitialItems();
    else
        co_await searchItems(m_query);
}

void BarcodeView::clearSearch()
{
    // The blocker stops `clear()` from firing `textChanged`, which would call `searchItems` and
    // start a second load. The icon and clear button are therefore toggled here by hand.
    const QSignalBlocker block(m_search);
    m_search->clear();
    m_query.clear();
    m_listMessage = minimumMessage;
    m_searchIcon->setVisible(true);
    m_clearButton->setVisible(false);
    loadInitialItems();
}

// --- picking -------------------------------------------------------------------------------------

void BarcodeView::toggleItemSelection(const StockItem& item)
{
    const QString id = itemIdOf(item);
    // Items without an id can never be picked, so clicking them does nothing.
    if (id.isEmpty())
        return;
    const int at = selectionIndex(id);
    if (at >= 0) {
        // A single unpick keeps the item's entries in the three maps. A later pick resets them
        // through `beginBarcodeEntry`.
        m_selection.removeAt(at);
        refreshList();
        refreshSelection();
        return;
    }
    m_selection.append(item);
    const bool request = beginBarcodeEntry(id, item);
    // The panel is refreshed before the request starts, so the new card already shows its busy
    // indicator.
    refreshList();
    refreshSelection();
    if (request)
        ensureSelectedItemBarcode(item);
}

// Returns true when the backend must be asked for a barcode. The item's own barcode is used when
// it has one; otherwise the entry starts empty and marked as generating. Any earlier error is
// cleared either way.
bool BarcodeView::beginBarcodeEntry(const QString& itemId, const StockItem& item)
{
    const QString barcode = ownBarcode(item);
    if (!barcode.isEmpty()) {
        m_barcodes[itemId] = barcode;
        m_generating[itemId] = false;
    } else {
        m_barcodes[itemId] = QString();
        m_generating[itemId] = true;
    }
    m_errors[itemId] = std::nullopt;
    return barcode.isEmpty();
}

QCoro::Task<> BarcodeView::toggleSelectAllCurrentPage()
{
    if (m_pageItems.isEmpty())
        co_return;
    // The page is copied so that the loops still walk the items that were shown when the box was
    // clicked, even if a new list replaces `m_pageItems` during the awaits.
    const QList<StockItem> page = m_pageItems;
    // When every picked-capable item on the page is already picked, the click unpicks them all.
    // Unlike a single unpick, this also forgets their barcode state.
    if (everyPageItemPicked()) {
        for (const StockItem& item : page) {
            const QString id = itemIdOf(item);
            const int at = selectionIndex(id);
            if (at >= 0)
                m_selection.removeAt(at);
            m_barcodes.remove(id);
            m_generating.remove(id);
            m_errors.remove(id);
        }
        refreshList();
        refreshSelection();
        co_return;
    }
    // Only items not yet picked are appended, so pick order stays as it was for the ones already
    // picked.
    for (const StockItem& item : page) {
        const QString id = itemIdOf(item);
        if (!id.isEmpty() && selectionIndex(id) < 0)
            m_selection.append(item);
    }
    QList<StockItem> missing;
    for (const StockItem& item : page) {
        const QString id = itemIdOf(item);
        if (id.isEmpty())
            continue;
        // This runs for every item on the page, including ones picked before, so their state is
        // reset from the page copy. An item that failed before is therefore asked for again.
        if (beginBarcodeEntry(id, item))
            missing.append(m_selection.value(selectionIndex(id)));
    }
    refreshList();
    refreshSelection();
    QPointer<BarcodeView> self(this);
    // Requests go one at a time, each awaited, and the loop stops if the view is destroyed.
    for (const StockItem& entry : missing) {
        co_await ensureSelectedItemBarcode(entry);
        if (!self)
            co_return;
    }
}

QCoro::Task<> BarcodeView::ensureSelectedItemBarcode(StockItem entry)
{
    const QString id = itemIdOf(entry);
    if (id.isEmpty())
        co_return;
    // Generating is set again here because this coroutine is also reached without
    // `beginBarcodeEntry`.
    m_generating[id] = true;
    m_errors[id] = std::nullopt;
    refreshSelection();
    QPointer<BarcodeView> self(this);
    try {
        QJsonObject params;
        params.insert(QString::fromUtf8("p_item_id"), id);
        const QJsonValue answer = co_await m_client->rpc(QString::fromUtf8("ensure_item_barcode"), params);
        if (!self)
            co_return;
        // A null or missing answer and a blank barcode both take the failure path, and the card
        // then shows "Failed to create barcode".
        if (answer.isNull() || answer.isUndefined())
            fail("Empty response from ensure_item_barcode");
        const QString barcode
            = backend::SupabaseClient::asObject(answer).value(QString::fromUtf8("barcode")).toString();
        if (barcode.trimmed().isEmpty())
            fail("Barcode was not generated");
        const int at = selectionIndex(id);
        // The result is written into the pick state only if the item is still picked. If it was
        // unpicked meanwhile, only the list card below learns of it.
        if (at >= 0) {
            m_selection[at].barcode = barcode;
            m_barcodes[id] = barcode;
            m_generating[id] = false;
            m_errors[id] = std::nullopt;
            qCDebug(lcPrint).noquote() << QString::fromUtf8("BARCODE READY [%1]: %2").arg(id, barcode);
        }
        // Called whether or not the item is still picked, so the list card shows the new barcode
        // either way.
        takeMadeBarcode(id, barcode);
    } catch (const std::exception& e) {
        qCDebug(lcPrint).noquote()
            << QString::fromUtf8("Barcode generation error [%1]: %2").arg(id, FailureText::of(e));
        if (!self)
            co_return;
        // An item unpicked during the request gets no error entry.
        if (selectionIndex(id) >= 0) {
            m_generating[id] = false;
            m_errors[id] = QString::fromUtf8("Failed to create barcode");
        }
    }
    // The panel is refreshed once at the end, after success or failure.
    refreshSelection();
}

void BarcodeView::takeMadeBarcode(const QString& itemId, const QString& barcode)
{
    // The item has this barcode on the backend from now on: its card in the list says so, also after it is
    // unpicked and its entry forgotten.
    bool onPage = false;
    for (StockItem& item : m_pageItems) {
        if (itemIdOf(item) == itemId) {
            item.barcode = barcode;
            onPage = true;
        }
    }
    // While a list is loading the busy page is shown, and the incoming rows replace the page
    // anyway, so no rebuild is needed.
    if (onPage && !m_loading)
        refreshList();
}

QCoro::Task<> BarcodeView::printAllSelectedBarcodes()
{
    // `m_printing` stops a second run while one is in progress; the Print All button is also
    // disabled for its duration.
    if (m_selection.isEmpty() || m_printing)
        co_return;
    m_printing = true;
    refreshSelection();
    QPointer<BarcodeView> self(this);
    try {
        // The ids are collected first, because the user can pick or unpick items while each
        // barcode request is awaited.
        QStringList ids;
        for (const StockItem& entry : m_selection)
            ids << itemIdOf(entry);
        for (const QString& id : ids) {
            // Only picked items that still have no barcode are asked for; items whose barcode is
            // already known skip the request.
            if (id.isEmpty() || !m_barcodes.value(id).isEmpty())
                continue;
            m_generating[id] = true;
            refreshSelection();
            try {
                QJsonObject params;
                params.insert(QString::fromUtf8("p_item_id"), id);
                const QJsonValue answer = co_await m_client->rpc(QString::fromUtf8("ensure_item_barcode"), params);
                if (!self)
                    co_return;
                const QString barcode
                    = backend::SupabaseClient::asObject(answer).value(QString::fromUtf8("barcode")).toString();
                // Unlike `ensureSelectedItemBarcode`, a blank answer here records an error instead
                // of throwing, and the loop goes on with the next id.
                if (!barcode.trimmed().isEmpty()) {
                    m_barcodes[id] = barcode;
                    const int at = selectionIndex(id);
                    if (at >= 0)
                        m_selection[at].barcode = barcode;
                    m_errors[id] = std::nullopt;
                    takeMadeBarcode(id, barcode);
                } else {
                    m_errors[id] = QString::fromUtf8("Barcode not generated");
                }
            } catch (const std::exception& e) {
                qCDebug(lcPrint).noquote()
                    << QString::fromUtf8("Barcode generation error [%1]: %2").arg(id, FailureText::of(e));
                if (!self)
                    co_return;
                m_errors[id] = QString::fromUtf8("Barcode generation failed");
            }
            m_generating[id] = false;
            refreshSelection();
        }
        QStringList codes;
        // The codes are read from the current selection, after all the awaits, so picks made or
        // dropped meanwhile count. Items that still have no barcode are left out without comment.
        for (const StockItem& entry : m_selection) {
            const QString code = m_barcodes.value(itemIdOf(entry)).trimmed();
            if (!code.isEmpty())
                codes << code;
        }
        if (codes.isEmpty()) {
            SnackBar::show(this, QString::fromUtf8("No barcode available to print."), SnackBar::Kind::Info, 4000);
        } else {
            co_await CorvantaBarcodePrintService::printBarcodes(m_prefs, codes, this);
            // The count is the number of codes sent. Example: three items picked and one failed
            // gives "2 barcode(s) printed successfully."
            if (self)
                SnackBar::show(this, QString::fromUtf8("%1 barcode(s) printed successfully.").arg(codes.size()),
                               SnackBar::Kind::Success);
        }
    } catch (const std::exception& e) {
        const QString text = FailureText::of(e);
        qCDebug(lcPrint).noquote() << "Print all barcode error: " + text;
        if (self)
            SnackBar::show(this, QString::fromUtf8("Could not prepare barcode print: ") + text, SnackBar::Kind::Error);
    }
    // If the view was destroyed, nothing is reset and no signal is emitted. Otherwise printing is
    // cleared after success and failure alike.
    if (!self)
        co_return;
    m_printing = false;
    refreshSelection();
    emit printSettled();
}

void BarcodeView::showHelp()
{
    // The dialog deletes itself when closed. `open()` shows it window-modal without blocking this
    // call.
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("barcodeHelpDialog"));
    dialog->setWindowTitle(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(label(QStringLiteral("Help"), QStringLiteral("barcodeHelpTitle"), AppTheme::Role::strong));
    layout->addWidget(label(QStringLiteral("Single click to update item"), QStringLiteral("barcodeHelpText")));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("barcodeHelpOk"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->open();
}

// --- display -------------------------------------------------------------------------------------

void BarcodeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus moves to the search field only on the first show, not when the page is shown again.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<QLineEdit> search(m_search);
    // The focus change is deferred until the show has finished. The guarded pointer skips it if
    // the field is gone by then.
    QTimer::singleShot(0, this, [search] {
        if (search)
            search->setFocus();
    });
}

bool BarcodeView::eventFilter(QObject* watched, QEvent* event)
{
    // Only list cards carry the property; every other watched object goes to the base filter.
    if (event->type() == QEvent::MouseButtonRelease && watched->property("barcodeItemCard").toBool()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* card = qobject_cast<QWidget*>(watched);
        // A release outside the card, after the press was dragged off it, does not count as a
        // click.
        if (mouse->button() == Qt::LeftButton && card && card->rect().contains(mouse->position().toPoint())) {
            const QString id = watched->property("itemId").toString();
            for (const StockItem& item : m_pageItems) {
                if (itemIdOf(item) == id) {
                    // The item is copied because `m_pageItems` may have been replaced by the time
                    // the deferred call runs.
                    const StockItem picked = item;
                    // Rebuilding the list deletes this card: do it after the event is done with it.
                    QTimer::singleShot(0, this, [this, picked] { toggleItemSelection(picked); });
                    break;
                }
            }
            // A left release inside a card is consumed even if its id is no longer on the page.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BarcodeView::buildLayout()
{
    auto* outer = new QHBoxLayout(this);
    // The page margin is applied on three sides, with a larger fixed top margin.
    outer->setContentsMargins(pageMargin, 44, pageMargin, pageMargin);
    outer->setSpacing(pageMargin);
    m_columns = outer;
    // The width picks the columns' direction (placeColumns), so the side-by-side minimum never holds the page wide.
    outer->setSizeConstraint(QLayout::SetNoConstraint);

    // Left column: search and the items of the page.
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("barcodeListColumn"));
    m_listColumn = left;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(label(QStringLiteral("Select and Print Barcode"), QStringLiteral("barcodeHeading"),
                                AppTheme::Role::pageHeading));

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("barcodeSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search item..."));
    m_searchIcon = label(QString::fromUtf8("\u2315"), QStringLiteral("barcodeSearchIcon"));
    m_clearButton = new QToolButton(left);
    m_clearButton->setObjectName(QStringLiteral("barcodeSearchClear"));
    m_clearButton->setText(QString::fromUtf8("\u2715"));
    m_clearButton->setVisible(false);
    auto* refresh = new QToolButton(left);
    refresh->setObjectName(QStringLiteral("barcodeRefreshButton"));
    refresh->setText(QString::fromUtf8("\u21BB"));
    refresh->setToolTip(QStringLiteral("Reload"));
    auto* help = new QToolButton(left);
    help->setObjectName(QStringLiteral("barcodeHelpButton"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchIcon);
    searchRow->addWidget(m_clearButton);
    searchRow->addWidget(refresh);
    searchRow->addWidget(help);
    leftLayout->addLayout(searchRow);
    // Each keystroke starts a new request. Because each takes a new generation number, only the
    // answer for the latest text is shown.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchIcon->setVisible(text.isEmpty());
        m_clearButton->setVisible(!text.isEmpty());
        searchItems(text);
    });
    connect(m_clearButton, &QToolButton::clicked, this, [this] { clearSearch(); });
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    connect(help, &QToolButton::clicked, this, [this] { showHelp(); });

    m_listStack = new QStackedWidget(left);
    m_listStack->setObjectName(QStringLiteral("barcodeListStack"));
    // The three pages are added in the order of `BarcodeListPage`: busy, items, message.
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    auto* busy = new BusyIndicator(busyPage);
    busy->setObjectName(QStringLiteral("barcodeListBusy"));
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_listStack->addWidget(busyPage);

    auto* itemsPage = new QWidget;
    auto* itemsLayout = new QVBoxLayout(itemsPage);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    auto* selectBar = new QHBoxLayout;
    m_selectAll = new QCheckBox(QStringLiteral("Select All"), itemsPage);
    m_selectAll->setObjectName(QStringLiteral("barcodeSelectAll"));
    // `clicked` fires only on user clicks, so the `setChecked` call in `refreshList` does not
    // start a toggle.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { toggleSelectAllCurrentPage(); });
    m_itemCount = label(QString(), QStringLiteral("barcodeItemCount"));
    selectBar->addWidget(m_selectAll);
    selectBar->addStretch();
    selectBar->addWidget(m_itemCount);
    itemsLayout->addLayout(selectBar);
    m_listScroll = new QScrollArea(itemsPage);
    m_listScroll->setObjectName(QStringLiteral("barcodeItemList"));
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget;
    m_cardsLayout = new QVBoxLayout(cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    // This trailing stretch stays last. `refreshList` removes everything before it and inserts the
    // cards ahead of it.
    m_cardsLayout->addStretch();
    m_listScroll->setWidget(cards);
    itemsLayout->addWidget(m_listScroll, 1);
    auto* pageBar = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("Previous"), itemsPage);
    m_previous->setObjectName(QStringLiteral("barcodePreviousButton"));
    m_pageLabel = label(QString(), QStringLiteral("barcodePageLabel"));
    m_next = new QPushButton(QStringLiteral("Next"), itemsPage);
    m_next->setObjectName(QStringLiteral("barcodeNextButton"));
    // Out-of-range indices are rejected inside `loadPage`, so these handlers pass them on
    // unchecked.
    connect(m_previous, &QPushButton::clicked, this, [this] { loadPage(m_pageIndex - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { loadPage(m_pageIndex + 1); });
    pageBar->addWidget(m_previous);
    pageBar->addStretch();
    pageBar->addWidget(m_pageLabel);
    pageBar->addStretch();
    pageBar->addWidget(m_next);
    itemsLayout->addLayout(pageBar);
    m_listStack->addWidget(itemsPage);

    auto* messagePage = new QWidget;
    auto* messageLayout = new QVBoxLayout(messagePage);
    messageLayout->setContentsMargins(0, 120, 0, 0);
    m_listMessageLabel = label(QString(), QStringLiteral("barcodeListMessage"));
    m_listMessageLabel->setAlignment(Qt::AlignHCenter);
    messageLayout->addWidget(m_listMessageLabel);
    messageLayout->addStretch();
    m_listStack->addWidget(messagePage);
    leftLayout->addWidget(m_listStack, 1);
    outer->addWidget(left);

    // Right panel: the barcodes of the picked items.
    auto* right = new QFrame(this);
    right->setObjectName(QStringLiteral("barcodeSelectionPanel"));
    auto* rightLayout = new QVBoxLayout(right);
    auto* heading = new QHBoxLayout;
    heading->addWidget(
        label(QString::fromUtf8("\u25A6"), QStringLiteral("barcodeQrIcon"), AppTheme::Role::screenTitle));
    heading->addStretch();
    m_selectedCount = label(QString(), QStringLiteral("barcodeSelectedCount"));
    m_printAll = new QPushButton(QStringLiteral("Print All"), right);
    m_printAll->setObjectName(QStringLiteral("barcodePrintAllButton"));
    connect(m_printAll, &QPushButton::clicked, this, [this] { printAllSelectedBarcodes(); });
    heading->addWidget(m_selectedCount);
    heading->addWidget(m_printAll);
    rightLayout->addLayout(heading);
    auto* divider = new QFrame(right);
    divider->setFrameShape(QFrame::HLine);
    rightLayout->addWidget(divider);
    m_selectionScroll = new QScrollArea(right);
    m_selectionScroll->setObjectName(QStringLiteral("barcodeSelectionList"));
    m_selectionScroll->setWidgetResizable(true);
    m_selectionScroll->setFrameShape(QFrame::NoFrame);
    m_selectionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightLayout->addWidget(m_selectionScroll, 1);
    outer->addWidget(right, 1);
    m_selectionPanel = right;
    // Arranges the columns for the current width; `resizeEvent` repeats this for every later
    // width.
    placeColumns();
}

void BarcodeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumns();
}

void BarcodeView::placeColumns()
{
    // Example: at 700 pixels the columns stack. At 1000 pixels the list is fixed at 400, and the
    // panel gets the remaining 1000 - 48 - 400 = 552.
    const bool stacked = width() < sideBySideWidth;
    m_columns->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Stacked, the list takes the page's width and more of its height than the picked barcodes.
    if (stacked) {
        // Both bounds are reset because the fixed width set in the side-by-side case would
        // otherwise remain.
        m_listColumn->setMinimumWidth(0);
        m_listColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_listColumn->setFixedWidth(listWidth);
    }
    // Stacked, the height is shared 3:2 between the list and the picked barcodes; side by side,
    // the panel alone stretches.
    m_columns->setStretchFactor(m_listColumn, stacked ? 3 : 0);
    m_columns->setStretchFactor(m_selectionPanel, stacked ? 2 : 1);
}

void BarcodeView::refreshList()
{
    // Loading takes precedence over content: the busy page shows even while the old items are
    // still held.
    if (m_loading) {
        m_listStack->setCurrentIndex(BarcodeBusyPage);
        return;
    }
    if (m_pageItems.isEmpty()) {
        m_listMessageLabel->setText(m_listMessage);
        m_listStack->setCurrentIndex(BarcodeMessagePage);
        return;
    }
    m_listStack->setCurrentIndex(BarcodeItemsPage);
    {
        // The blocker keeps the `setChecked` call below from emitting the box's signals.
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(everyPageItemPicked());
    }
    m_itemCount->setText(QStringLiteral("%1 items").arg(m_pageItems.size()));
    // Every card is deleted and rebuilt on each refresh. This is why `eventFilter` defers the
    // toggle until after the event.
    while (m_cardsLayout->count() > 1) {
        QLayoutItem* item = m_cardsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const StockItem& item : m_pageItems)
        m_cardsLayout->insertWidget(at++, buildItemCard(item));
    m_previous->setEnabled(m_pageIndex > 0);
    m_next->setEnabled(m_hasNextPage);
    // `m_pageIndex` is zero-based, and the label shows it one-based.
    m_pageLabel->setText(QStringLiteral("Page %1").arg(m_pageIndex + 1));
}

QWidget* BarcodeView::buildItemCard(const StockItem& item)
{
    const QString id = itemIdOf(item);
    const bool picked = !id.isEmpty() && selectionIndex(id) >= 0;
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("barcodeItemCard"));
    // `eventFilter` reads these properties to recognise a card and find its item; "picked" is also
    // available to styling.
    card->setProperty("barcodeItemCard", true);
    card->setProperty("itemId", id);
    card->setProperty("picked", picked);
    card->setFixedHeight(cardHeight);
    card->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(card, picked ? AppTheme::Role::selectedCard : AppTheme::Role::card);
    card->installEventFilter(this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    layout->addWidget(barcodeItemText(nameLine(item), QStringLiteral("barcodeItemName"), 1, AppTheme::Role::strong));
    const QString company = item.company.trimmed();
    layout->addWidget(barcodeItemText(company.isEmpty() ? QStringLiteral("No Company") : company,
                                      QStringLiteral("barcodeItemCompany"), 1));
    // A barcode in `m_barcodes` wins over the item's own. An item given a barcode while picked
    // shows it even if its own field is empty.
    QString barcode = m_barcodes.value(id);
    if (barcode.isEmpty())
        barcode = ownBarcode(item);
    layout->addWidget(barcode.isEmpty() ? label(QStringLiteral("Barcode not available"),
                                                QStringLiteral("barcodeItemCode"), AppTheme::Role::mutedText)
                                        : barcodeItemText(barcode.trimmed(), QStringLiteral("barcodeItemCode"), 1));
    return card;
}

void BarcodeView::refreshSelection()
{
    const bool any = !m_selection.isEmpty();
    m_selectedCount->setVisible(any);
    m_printAll->setVisible(any);
    // The count text is set even when hidden, so it is right as soon as it shows.
    m_selectedCount->setText(QStringLiteral("%1 Selected").arg(m_selection.size()));
    m_printAll->setEnabled(!m_printing);

    // The whole panel content is rebuilt on every call and replaces the old one.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    if (!any) {
        auto* empty = label(QStringLiteral("Select item(s) to view barcode"), QStringLiteral("barcodeSelectionEmpty"),
                            AppTheme::Role::mutedText);
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    } else {
        for (const StockItem& entry : m_selection)
            layout->addWidget(buildSelectedCard(entry));
        layout->addStretch();
    }
    // The scroll position is saved before the content is replaced and restored after, so a rebuild
    // does not jump to the top.
    const int scroll = m_selectionScroll->verticalScrollBar()->value();
    delete m_selectionScroll->takeWidget();
    m_selectionScroll->setWidget(content);
    m_selectionScroll->verticalScrollBar()->setValue(scroll);
}

QWidget* BarcodeView::buildSelectedCard(const StockItem& entry)
{
    const QString id = itemIdOf(entry);
    const QString barcode = m_barcodes.value(id).trimmed();
    // Missing keys give false and no error, so an item with no entries shows its barcode or
    // "Barcode not available".
    const bool generating = m_generating.value(id);
    const std::optional<QString> error = m_errors.value(id);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("barcodeSelectedCard"));
    card->setProperty("itemId", id);
    AppTheme::setRole(card, AppTheme::Role::card);
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(
        barcodeItemText(nameLine(entry), QStringLiteral("barcodeSelectedName"), 2, AppTheme::Role::strong));
    auto* box = new QWidget(card);
    box->setObjectName(QStringLiteral("barcodeBox"));
    box->setFixedHeight(barcodeBoxHeight);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // Precedence in the box: generating, then error, then the drawing, then "not available".
    if (generating) {
        auto* busy = new BusyIndicator(box);
        busy->setObjectName(QStringLiteral("barcodeGenerating"));
        boxLayout->addWidget(busy, 0, Qt::AlignCenter);
    } else if (error) {
        boxLayout->addWidget(label(*error, QStringLiteral("barcodeError"), AppTheme::Role::alertText), 0,
                             Qt::AlignCenter);
    } else if (!barcode.isEmpty()) {
        QLabel* drawing = nullptr;
        try {
            // The label is made before rendering, so the catch below must delete it when rendering
            // throws.
            drawing = label(QString(), QStringLiteral("barcodeDrawing"));
            drawing->setPixmap(
                QPixmap::fromImage(Code128Encoder::render(barcode, QSize(barcodeDrawingWidth, barcodeDrawingHeight))));
            // In a narrow panel the drawing narrows with it (every bar alike) instead of pushing the list sideways.
            drawing->setScaledContents(true);
            drawing->setMinimumSize(1, barcodeDrawingHeight);
            drawing->setMaximumSize(barcodeDrawingWidth, barcodeDrawingHeight);
        } catch (const PrintError& e) {
            // Say why: a code with letters Code 128 can't hold never prints either.
            delete drawing;
            drawing = label(e.message(), QStringLiteral("barcodeUnavailable"), AppTheme::Role::mutedText);
        }
        boxLayout->addWidget(drawing, 0, Qt::AlignCenter);
    } else {
        boxLayout->addWidget(label(QStringLiteral("Barcode not available"), QStringLiteral("barcodeUnavailable"),
                                   AppTheme::Role::mutedText),
                             0, Qt::AlignCenter);
    }
    layout->addWidget(box);
    // The line under the box says "Generating barcode..." while busy; otherwise it shows the
    // barcode, or "Barcode not available" when there is none, including the error case.
    const QString line = generating ? QStringLiteral("Generating barcode...")
        : barcode.isEmpty()         ? QStringLiteral("Barcode not available")
                                    : barcode;
    auto* lineLabel = barcodeItemText(line, QStringLiteral("barcodeSelectedLine"), 1);
    lineLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(lineLabel);
    return card;
}
