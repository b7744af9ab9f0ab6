/*
 * Shows the account's low-stock items a page at a time, for all suppliers or one, with a selector
 * that lists each supplier and its count of low items. At construction loadCompanies fetches the
 * suppliers and then starts the first page through loadInitialItems. A scroll near the list's end
 * asks for further pages through loadMoreItems, and choosing a supplier or pressing Refresh starts
 * the list over. Each load takes a number from m_list, so a late answer for an older list is
 * dropped. showState is the one place that turns m_loading, m_error, m_items and the page cursor
 * into what the body shows, and buildCards adds only the cards not yet shown.
 */
#include "views/items/low_stock_list_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "platform/clock.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/snack_bar.h"
#include "views/widgets/card_list_area.h"
#include "views/widgets/item_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// Indexes of the end row's pages, matching the order the constructor adds them in (busy, blank,
// "No more items"); adding or moving a page there must move these too.
enum EndPage { EndBusy = 0, EndGap = 1, EndText = 2 };

// Cards of this list: expiry judged by month, stock read and printed as a whole number, an "Exp"
// badge but no "Expired" badge, and the bottom line.
ItemCard::Options cardOptions()
{
    ItemCard::Options o;
    o.layout = ItemCard::Options::Layout::Stock;
    o.expiryMode = ExpiryRule::Mode::ByMonth;
    o.stockReading = ItemCard::Options::StockReading::WholeNumber;
    o.stockText = ItemCard::Options::StockText::WholeNumber;
    o.priceText = ItemCard::Options::PriceText::NumberText;
    o.expiredBadge = false;
    o.expBadge = true;
    o.bottomLine = true;
    return o;
}

} // namespace

LowStockListView::LowStockListView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("lowStockListView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Low Stock Products"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    layout->addWidget(title);

    // The selector calls fetchCompanies for each search; the row chosen in it reloads the list for
    // that supplier.
    m_selector = new SupplierSelector([this](QString search) { return fetchCompanies(std::move(search)); }, this);
    layout->addWidget(m_selector);
    connect(m_selector, &SupplierSelector::chosen, this, [this](const SupplierRow& row) { chooseSupplier(row); });
    // Hidden until loadCompanies fails; showState shows it whenever m_companyError has text.
    m_companyErrorLabel = new QLabel(this);
    m_companyErrorLabel->setObjectName(QStringLiteral("lowStockCompanyError"));
    AppTheme::setRole(m_companyErrorLabel, AppTheme::Role::alertText);
    m_companyErrorLabel->setWordWrap(true);
    m_companyErrorLabel->setVisible(false);
    layout->addWidget(m_companyErrorLabel);

    // kNearEnd sets how close to the list's end a scroll must come before nearEnd fires and
    // onScroll asks for the next page.
    CardListArea::Layout bodyLayout;
    bodyLayout.nearEndDistance = kNearEnd;
    bodyLayout.pullMessage = false;
    m_body = new CardListArea({ QStringLiteral("lowStockBody"), QStringLiteral("lowStockBusy"),
                                QStringLiteral("lowStockList"), QStringLiteral("lowStockMessageScroll"),
                                QStringLiteral("lowStockMessage") },
                              bodyLayout, this);
    connect(m_body, &CardListArea::nearEnd, this, &LowStockListView::onScroll);
    // Pulling the list and the Refresh button both start over from the first page of the current
    // selection.
    connect(m_body, &CardListArea::refreshRequested, this, [this] { loadInitialItems(); });
    // The footer under the cards: a spinner while a further page loads, a blank while more can
    // come, and the end text once the list has ended.
    m_endRow = new QStackedWidget;
    m_endRow->setObjectName(QStringLiteral("lowStockEndRow"));
    m_endRow->setFixedHeight(48);
    auto* endBusy = new BusyIndicator;
    endBusy->setObjectName(QStringLiteral("lowStockMoreBusy"));
    auto* endBusyPage = new QWidget;
    auto* endBusyLayout = new QHBoxLayout(endBusyPage);
    endBusyLayout->addWidget(endBusy, 0, Qt::AlignCenter);
    m_endRow->addWidget(endBusyPage);
    m_endRow->addWidget(new QWidget);
    m_endLabel = new QLabel(QStringLiteral("No more items"));
    m_endLabel->setObjectName(QStringLiteral("lowStockEndText"));
    m_endLabel->setAlignment(Qt::AlignCenter);
    m_endRow->addWidget(m_endLabel);
    m_body->addFooter(m_endRow);
    layout->addWidget(m_body, 1);

    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("lowStockRefresh"));
    layout->addWidget(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] { loadInitialItems(); });

    // m_loading starts true, so the body shows the spinner until the supplier list and the first
    // page have been asked for.
    showState();
    // Started without waiting for it: it runs up to its first backend call and then goes on to
    // load the first page.
    loadCompanies();
}

LowStockListView::~LowStockListView() = default;

backend::SupabaseClient& LowStockListView::client() const
{
    return *m_client;
}

// Empty without a client or with no one signed in; every load treats an empty id as not logged in.
QString LowStockListView::accountId() const
{
    if (!m_client)
        return {};
    return client().auth().currentUserId();
}

// A row without a `data` object fails the whole page with a runtime_error, which loadInitialItems
// shows as the list's error and loadMoreItems as a snack bar; no row is skipped.
QList<StockItem> LowStockListView::mapRows(const QJsonArray& rows)
{
    QList<StockItem> out;
    out.reserve(rows.size());
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QJsonValue data = row.value(QStringLiteral("data"));
        if (!data.isObject())
            throw std::runtime_error("a low stock row has no data object");
        out.append(StockItem::fromRow(row, StockItem::Reading::Whole));
    }
    return out;
}

// Missing stock counts as 0, so it sorts before any positive stock: stocks 5, none, 2 become none,
// 2, 5. Each page is sorted on its own, so a further page can start with lower stock than the last
// card above it.
void LowStockListView::sortPage(QList<StockItem>& page)
{
    std::stable_sort(page.begin(), page.end(),
                     [](const StockItem& a, const StockItem& b) { return a.stock.value_or(0) < b.stock.value_or(0); });
}

// A null search sends no p_search; an empty but non-null string is sent as it is. Throws with no
// signed-in user; loadCompanies checks the id before calling it.
QCoro::Task<QList<SupplierRow>> LowStockListView::fetchCompanies(QString search)
{
    const QString uid = accountId();
    if (uid.isEmpty())
        throw std::runtime_error("User not logged in.");
    QJsonObject params { { QStringLiteral("p_owner_uid"), uid } };
    if (!search.isNull())
        params.insert(QStringLiteral("p_search"), search);
    const QJsonArray rows
        = backend::SupabaseClient::asArray(co_await client().rpc(QStringLiteral("get_company_list"), params));
    QList<SupplierRow> out;
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        // low_count is read through a QVariant and handed to Amounts::toInt for the count.
        out.append({ r.value(QStringLiteral("cname")).toVariant().toString(),
                     Amounts::toInt(r.value(QStringLiteral("low_count")).toVariant()) });
    }
    co_return out;
}

// Without a signed-in user no request is made and the selector offers only "All Company"; the
// first page load that follows then shows "User not logged in."
QCoro::Task<> LowStockListView::loadCompanies()
{
    QPointer<LowStockListView> self(this);
    QList<SupplierRow> rows;
    if (accountId().isEmpty()) {
        m_companyError.clear();
    } else {
        try {
            rows = co_await fetchCompanies(QString());
            // The page may have been closed while the request ran; none of its members may be
            // touched then.
            if (!self)
                co_return;
            m_companyError.clear();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            // The list of all suppliers still works: the selector offers "All Company" alone.
            m_companyError = QStringLiteral("Failed to load companies: ") + FailureText::of(e);
            qCWarning(lcItems).noquote() << "low stock: supplier list failed:" << FailureText::of(e);
        }
    }
    // withAllCompany adds the All Company row, and the selection goes back to it on every call, so
    // reloading the suppliers also resets the choice.
    m_companies = SupplierSelector::withAllCompany(rows);
    m_selection = SupplierSelector::kAllCompany;
    m_selector->setRows(m_companies, m_selection);
    qCDebug(lcItems).noquote() << "Selected = " + m_selection;
    showState();
    co_await loadInitialItems();
}

// The rows are mapped and sorted before the caller sees them, so a bad row throws from here into
// the caller's catch.
QCoro::Task<QList<StockItem>> LowStockListView::readPage(QString uid, QString company, int offset)
{
    const QJsonObject params { { QStringLiteral("p_owner_uid"), uid },
                               { QStringLiteral("p_search"), company },
                               { QStringLiteral("p_offset"), offset },
                               { QStringLiteral("p_limit"), kPageSize } };
    const QJsonValue answer = co_await client().rpc(QStringLiteral("get_low_stock_items"), params);
    QList<StockItem> page = mapRows(backend::SupabaseClient::asArray(answer));
    sortPage(page);
    co_return page;
}

// Starts the list again for the current selection: the new number from m_list makes any first or
// further page still on its way stale.
QCoro::Task<> LowStockListView::loadInitialItems()
{
    qCDebug(lcItems).noquote() << "LoadInitial = " + m_selection;
    const quint64 list = m_list.start();
    m_loading = true;
    m_pages.loadingMore = false;
    m_error.clear();
    // -1 makes buildCards clear the cards and build them again rather than append.
    m_shownCards = -1;
    showState();
    const QString uid = accountId();
    if (uid.isEmpty()) {
        m_error = QStringLiteral("User not logged in.");
        // The cursor is reset and the items cleared so the error message is shown alone.
        m_pages.restart(true);
        m_items.clear();
        m_loading = false;
        showState();
        emit listSettled();
        co_return;
    }
    // All Company becomes a null company; any other selection is sent as the supplier's name.
    const QString company = m_selection == SupplierSelector::kAllCompany ? QString() : m_selection;
    QPointer<LowStockListView> self(this);
    try {
        const QList<StockItem> page = co_await readPage(uid, company, 0);
        // An answer for a list restarted since, or for a closed page, is dropped unseen.
        if (!self || !m_list.isLatest(list))
            co_return;
        // Taken into m_items as a first page (true); loadMoreItems passes false for a further
        // page.
        m_pages.take(m_items, page, true);
        m_shownCards = -1;
        m_loading = false;
    } catch (const std::exception& e) {
        if (!self || !m_list.isLatest(list))
            co_return;
        m_error = QStringLiteral("Failed to load low stock items: ") + FailureText::of(e);
        m_items.clear();
        m_loading = false;
    }
    showState();
    emit listSettled();
    // The body's paging check runs once the first page is shown; it is skipped when the list has
    // ended or failed.
    if (m_pages.hasMore && m_error.isEmpty())
        m_body->paging()->check();
}

// A nearEnd while the page is hidden or shows a message instead of cards asks for nothing.
void LowStockListView::onScroll()
{
    if (m_body->cardsShown() && isVisible())
        loadMoreItems();
}

QCoro::Task<> LowStockListView::loadMoreItems()
{
    // One further page at a time, none during a first page, and none once the list has ended.
    if (m_loading || m_pages.loadingMore || !m_pages.hasMore)
        co_return;
    // Taking a number here means a restart during this request makes its answer stale, so it is
    // never appended to the new list.
    const quint64 list = m_list.start();
    m_pages.loadingMore = true;
    showState();
    const QString uid = accountId();
    if (uid.isEmpty()) {
        // With no user the list is marked ended, so the footer shows the end text and scrolling
        // asks for no more.
        m_pages.end();
        showState();
        emit listSettled();
        co_return;
    }
    const QString company = m_selection == SupplierSelector::kAllCompany ? QString() : m_selection;
    QPointer<LowStockListView> self(this);
    try {
        // m_pages.offset is where the next page starts.
        const QList<StockItem> page = co_await readPage(uid, company, m_pages.offset);
        if (!self || !m_list.isLatest(list))
            co_return;
        m_pages.take(m_items, page, false);
    } catch (const std::exception& e) {
        if (!self || !m_list.isLatest(list))
            co_return;
        // The items already shown stay and the failure goes to a snack bar; hasMore is left as it
        // was, so a later scroll can ask again.
        m_pages.loadingMore = false;
        SnackBar::show(this, QStringLiteral("Failed to load more items: ") + FailureText::of(e), SnackBar::Kind::Error);
    }
    showState();
    emit listSettled();
}

// The old supplier's items are cleared at once and the selector is told the new choice so it
// redraws it.
QCoro::Task<> LowStockListView::chooseSupplier(SupplierRow row)
{
    m_selection = row.cname;
    m_pages.restart(true);
    m_items.clear();
    m_selector->setRows(m_companies, m_selection);
    co_await loadInitialItems();
}

QString LowStockListView::endRowText() const
{
    // Gives the label's text only when the footer shows it, the EndText case of showState.
    return (!m_pages.loadingMore && !m_pages.hasMore) ? m_endLabel->text() : QString();
}

// Precedence: spinner while a first page loads, then the error, then the empty text, then the
// cards with the footer. The supplier error label and Refresh are set in every case, Refresh
// staying disabled while loading.
void LowStockListView::showState()
{
    m_companyErrorLabel->setText(m_companyError);
    m_companyErrorLabel->setVisible(!m_companyError.isEmpty());
    m_refresh->setEnabled(!m_loading);
    if (m_loading) {
        m_body->showBusy();
        return;
    }
    if (!m_error.isEmpty()) {
        m_body->showMessage(m_error, AppTheme::Role::alertText);
        return;
    }
    if (m_items.isEmpty()) {
        m_body->showMessage(QStringLiteral("No low stock item found."));
        return;
    }
    buildCards();
    // Spinner while a further page loads, blank while more can come, end text once the list has
    // ended.
    m_endRow->setCurrentIndex(m_pages.loadingMore ? EndBusy : m_pages.hasMore ? EndGap : EndText);
    m_body->showCards();
}

// With 10 cards shown and 20 items after a further page, only items 10 to 19 get new cards.
// m_shownCards of -1, or above the item count, means the list was replaced, so it is built from 0.
void LowStockListView::buildCards()
{
    // Cards already shown stay when a further page is appended; a first page starts the list again.
    if (m_shownCards < 0 || m_shownCards > m_items.size()) {
        m_body->clearCards();
        m_shownCards = 0;
    }
    // Today is read once, so every card of the pass judges expiry against the same date.
    const QDate today = m_clock.now().date();
    for (int i = m_shownCards; i < m_items.size(); ++i)
        m_body->appendCard(new ItemCard(m_items.at(i), today, cardOptions()));
    m_shownCards = int(m_items.size());
}
