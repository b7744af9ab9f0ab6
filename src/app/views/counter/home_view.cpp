#include "views/counter/home_view.h"

#include "backend/supabase_client.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/first_paint.h"
#include "utils/session_guard.h"

#include "common/sqlite_db.h"
#include "counter/counter_backend.h"
#include "counter/counter_item_checks.h"
#include "counter/counter_key_routing.h"
#include "counter/counter_search.h"
#include "counter/counter_search_runner.h"
#include "counter/supabase_counter_backend.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "shared/item_record.h"
#include "shared/sale_numbers.h"
#include "views/widgets/item_card.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr int kMemoColumnWidth = 320;
constexpr int kDialogMargin = 8;
constexpr int kSnackMs = 4000;
// The narrowest result pane a card fits in: its elided title and the memo and stock badges on the right.
constexpr int kResultsMinWidth = 350;
// The widest left inset of the search column (room for the frame's menu button) and its right margin.
constexpr int kSearchColumnInsets = 50 + 8;
// Side by side the two columns need this much; a narrower page puts the memo under the results.
constexpr int kSideBySideWidth = kResultsMinWidth + kSearchColumnInsets + kMemoColumnWidth;
// Stacked, the results keep room for a few cards and the memo takes the rest of the height.
constexpr int kStackedResultsStretch = 2;
constexpr int kStackedMemoStretch = 3;

bool isInside(const QWidget* w, const QWidget* ancestor)
{
    for (; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

/// The sale dialog takes its figures as the texts the backend gave ("0" for none).
SaleDialogItem dialogItemOf(const StockItem& stockItem)
{
    const auto orZero = [](const QString& held) { return held.isEmpty() ? QStringLiteral("0") : held; };
    SaleDialogItem item;
    item.itemId = stockItem.id;
    item.company = stockItem.company;
    item.itemName = stockItem.displayName();
    item.unit = stockItem.unit;
    item.stock = orZero(stockItem.stockText);
    // The prices as the price check read them when the item was selected.
    item.mrp = stockItem.salePrice.value_or(0.0);
    item.byp = stockItem.buyPrice.value_or(0.0);
    item.minSell = stockItem.minSell;
    return item;
}

} // namespace

HomeView::HomeView(bool sideNavVisible, CounterServices services, CounterBackend* backend, SessionGuard* session,
                   QWidget* parent)
    : QWidget(parent)
    , m_sideNavVisible(sideNavVisible)
    , m_backend(backend)
    , m_services(services)
    , m_client(services.client)
    , m_session(session)
{
    if (!m_backend) {
        m_ownedBackend = std::make_unique<SupabaseCounterBackend>(m_client);
        m_backend = m_ownedBackend.get();
    }
    setObjectName(QStringLiteral("homeView"));
    m_runner = new CounterSearchRunner(m_backend, this);
    build();

    // 1. Keyboard routing and the memo signal.
    qApp->installEventFilter(this);
    connect(m_services.memoNotifier, &MemoNotifier::notified, this, [this] { reloadMemoItems(); });
    connect(m_runner, &CounterSearchRunner::changed, this, &HomeView::onRunnerChanged);
    connect(m_runner, &CounterSearchRunner::applied, this, &HomeView::onSearchApplied);
    // 2. Which items are on the memo already.
    reloadMemoItems();
    // 3. Without an auth session the page cannot work: hand over to sign-in shortly after it appears.
    m_hadSession = m_backend->hasSession();
    QTimer::singleShot(600, this, [this] {
        if (!m_hadSession)
            emit loginRequired();
    });
    // 4. Once the page is on screen: the search box takes the focus (in time for the first frame to show it), and
    //    session supervision starts afresh once that frame is painted (a start replaces the running supervision;
    //    its channels and first calls need not hold the frame back).
    QTimer::singleShot(0, this, [this] { focusSearch(); });
    FirstPaint::then(this, [this] {
        if (isVisible() && m_client && m_session)
            m_session->start(this);
    });
}

HomeView::~HomeView()
{
    qApp->removeEventFilter(this);
}

void HomeView::build()
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_columns = root;
    // The width picks the columns' direction (placeColumns), so the side-by-side minimum never holds the page wide.
    root->setSizeConstraint(QLayout::SetNoConstraint);

    m_leftColumn = new QWidget;
    auto* left = new QVBoxLayout(m_leftColumn);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchBox"));
    m_search->setPlaceholderText(QStringLiteral("Search item..."));
    m_search->setClearButtonEnabled(true);
    if (auto* clear = m_search->findChild<QAction*>()) {
        clear->setObjectName(QStringLiteral("searchClearAction"));
        connect(clear, &QAction::triggered, this, [this] {
            clearSelection();
            m_runner->clear();
        });
    }
    connect(m_search, &QLineEdit::textChanged, this, &HomeView::onSearchTextChanged);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_runner->submit(m_search->text());
        // Back to the search box after this frame, unless an item was selected meanwhile: its sale dialog
        // holds the focus for the quantity the cashier types next.
        QTimer::singleShot(0, this, [this] {
            if (!m_selected)
                focusSearch();
        });
    });
    left->addWidget(m_search);

    m_resultsArea = new QStackedWidget;
    m_resultsArea->setObjectName(QStringLiteral("resultsArea"));
    m_message = new QLabel(CounterSearchRunner::startMessage());
    m_message->setObjectName(QStringLiteral("resultsMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_message, AppTheme::Role::bigText);
    // A spinner: a scan's search is answered within a few milliseconds, and a bar across the pane costs several
    // to paint, on the window's thread, while the answer waits.
    auto* busy = new BusyIndicator;
    busy->setObjectName(QStringLiteral("searchBusy"));
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    busyLayout->addStretch(1);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    busyLayout->addStretch(1);
    m_resultList = new QScrollArea;
    m_resultList->setObjectName(QStringLiteral("resultList"));
    m_resultList->setWidgetResizable(true);
    // Cards take the pane's width and elide their texts: they never scroll sideways.
    m_resultList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget;
    m_cardsLayout = new QVBoxLayout(cards);
    m_cardsLayout->setSpacing(6);
    m_cardsLayout->addStretch(1);
    m_resultList->setWidget(cards);
    m_resultsArea->addWidget(m_message);
    m_resultsArea->addWidget(busyPage);
    m_resultsArea->addWidget(m_resultList);
    left->addWidget(m_resultsArea, 1);
    root->addWidget(m_leftColumn, 1);

    m_memoColumn = new QWidget;
    m_memoColumn->setObjectName(QStringLiteral("memoColumn"));
    auto* memoLayout = new QVBoxLayout(m_memoColumn);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    m_memoPanel = new MemoBlankPanel(m_services, [this] { focusSearch(); });
    memoLayout->addWidget(m_memoPanel);
    root->addWidget(m_memoColumn);

    m_snack = new QLabel(this);
    m_snack->setObjectName(QStringLiteral("snackBar"));
    m_snack->setMargin(10);
    AppTheme::setRole(m_snack, AppTheme::Role::snack);
    m_snack->setWordWrap(true);
    m_snack->hide();
    m_snackTimer = new QTimer(this);
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer, &QTimer::timeout, m_snack, &QWidget::hide);

    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &HomeView::backRequest);
    applyInsets();
    placeColumns();
}

void HomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumns();
}

void HomeView::placeColumns()
{
    // The threshold leaves the result pane at least as wide as a card can be (elided title, the memo and stock
    // badges on the right), so no card is ever cut.
    m_stacked = width() < kSideBySideWidth;
    m_columns->setDirection(m_stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_columns->setStretchFactor(m_leftColumn, m_stacked ? kStackedResultsStretch : 1);
    m_columns->setStretchFactor(m_memoColumn, m_stacked ? kStackedMemoStretch : 0);
    // Stacked, the memo spans the page so that product names keep what room there is.
    for (QWidget* memo : { static_cast<QWidget*>(m_memoColumn), static_cast<QWidget*>(m_memoPanel) }) {
        memo->setMinimumWidth(kMemoColumnWidth);
        memo->setMaximumWidth(m_stacked ? QWIDGETSIZE_MAX : kMemoColumnWidth);
    }
    placeDialog();
}

void HomeView::placeDialog()
{
    if (!m_dialog)
        return;
    const int memoWidth = m_stacked ? std::max(kMemoColumnWidth, width()) : kMemoColumnWidth;
    m_dialog->move(memoWidth - SaleDialogPanel::kWidth - kDialogMargin, kDialogMargin);
}

void HomeView::applyInsets()
{
    // Room for the frame's show-menu button while the side navigation is hidden.
    const int inset = m_sideNavVisible ? 10 : 50;
    m_leftColumn->layout()->setContentsMargins(inset, 8, 8, 8);
}

void HomeView::setSideNavVisible(bool visible)
{
    m_sideNavVisible = visible;
    applyInsets();
}

QList<StockItem> HomeView::results() const
{
    return m_runner->results();
}

void HomeView::focusSearch()
{
    m_search->setFocus(Qt::OtherFocusReason);
    m_search->setCursorPosition(m_search->text().size());
}

void HomeView::onSearchTextChanged(const QString& text)
{
    clearSelection();
    m_runner->textChanged(text);
}

void HomeView::onRunnerChanged()
{
    clearSelection();
    if (m_runner->busy()) {
        m_resultsArea->setCurrentIndex(1);
        return;
    }
    rebuildResults();
}

void HomeView::rebuildResults()
{
    for (auto* c : std::as_const(m_cards))
        c->deleteLater();
    m_cards.clear();
    const auto results = m_runner->results();
    if (results.isEmpty()) {
        m_message->setText(m_runner->message());
        m_resultsArea->setCurrentIndex(0);
        return;
    }
    const QDate today = QDate::currentDate();
    for (int i = 0; i < results.size(); ++i) {
        auto* card = makeCard(results.at(i), today);
        m_cardsLayout->insertWidget(m_cardsLayout->count() - 1, card);
        m_cards << card;
    }
    restyleCards();
    m_resultsArea->setCurrentIndex(2);
}

ItemCard* HomeView::makeCard(const StockItem& item, const QDate& today)
{
    auto* card = new ItemCard(item, today);
    connect(card, &ItemCard::clicked, this, [this, card] {
        const int index = m_cards.indexOf(card);
        if (index < 0)
            return;
        [](HomeView* self, int i) -> QCoro::Task<> {
            try {
                co_await self->selectAt(i, true);
            } catch (const std::exception& e) {
                qCDebug(lcCounter).noquote() << "Item click error: " + QString::fromUtf8(e.what());
            }
        }(this, index);
    });
    return card;
}

void HomeView::restyleCards()
{
    const auto results = m_runner->results();
    for (int i = 0; i < m_cards.size() && i < results.size(); ++i) {
        m_cards.at(i)->setState(i == m_selectedIndex, m_onMemo.contains(results.at(i).id));
    }
}

void HomeView::onSearchApplied(const QString& query)
{
    // Taken whatever follows: a check sent ahead serves this search's own selection or nothing.
    std::shared_ptr<PriceReadAhead> ahead = m_runner->takePriceReadAhead();
    if (query.size() < CounterSearch::kAutoSelectLength || m_runner->results().isEmpty())
        return;
    int index = -1;
    try {
        index = m_runner->firstNotOnMemo();
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << "Auto select error: " + QString::fromUtf8(e.what());
    }
    if (index >= 0)
        selectAt(index, false, std::move(ahead));
}

void HomeView::clearSelection()
{
    m_selected.reset();
    m_selectedIndex = -1;
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
        m_dialog.clear();
    }
    restyleCards();
}

QCoro::Task<bool> HomeView::selectAt(int index, bool warnDuplicate, std::shared_ptr<PriceReadAhead> ahead)
{
    QPointer<HomeView> self(this);
    const auto results = m_runner->results();
    if (index < 0 || index >= results.size())
        co_return false;
    StockItem copy = results.at(index);
    const QString itemId = copy.id;
    if (itemId.isEmpty())
        co_return false;
    if (CounterSearchRunner::onMemo(itemId)) {
        if (warnDuplicate)
            showMessage(
                QStringLiteral("Item Already in Memo"),
                QStringLiteral("This item already exists in memo list.\n\nPlease update or delete it from memo."));
        co_return false;
    }
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty())
        co_return false;

    CounterItemChecks::Prices prices;
    QString error;
    try {
        if (ahead && ahead->itemId() == itemId)
            prices = co_await ahead->prices();
        else
            prices = co_await CounterItemChecks::checkPrices(m_backend, owner, itemId);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return false;
    if (!error.isNull()) {
        qCDebug(lcCounter).noquote() << "Database price validation error: " + error;
        showSnack(CounterItemChecks::snackFailed());
        co_return false;
    }
    if (prices.outcome == CounterItemChecks::PriceOutcome::NoRow) {
        showSnack(CounterItemChecks::snackNoRow());
        co_return false;
    }
    if (prices.outcome == CounterItemChecks::PriceOutcome::Invalid) {
        showSnack(CounterItemChecks::snackInvalid());
        co_return false;
    }
    // The results may have been replaced while the prices were read: the item must still be at its place.
    const auto now = m_runner->results();
    if (index >= now.size() || now.at(index).id != itemId)
        co_return false;
    // The texts as the backend gave them for the card, the numbers as the check read them for the sale.
    copy.salePriceText = prices.dpr;
    copy.buyPriceText = prices.sfx;
    copy.salePrice = prices.mrp;
    copy.buyPrice = prices.buy;
    m_runner->replaceResult(copy);
    m_selected = copy;
    m_selectedIndex = index;
    openDialogFor(copy);
    restyleCards();
    // A scan's search has just cached the row as the backend holds it: asking again would only race the SALE
    // the cashier presses next for the same server.
    if (CounterItemChecks::cacheCurrent(owner, itemId, prices.updatedAt))
        co_return true;
    // The search has just read the item's whole row: as of the price check, it is the record the freshness check
    // would read once more. It is cached and shown once the dialog is on screen.
    if (const std::optional<QJsonObject> row = m_runner->backendRow(itemId)) {
        QTimer::singleShot(0, this, [this, owner, itemId, row = *row, prices, copy] {
            if (const auto fresh = CounterItemChecks::refreshFromRow(owner, itemId, row, prices))
                showFresh(StockItem::fromRecord(*fresh));
            else
                refreshInBackground(copy);
        });
        co_return true;
    }
    refreshInBackground(copy);
    co_return true;
}

void HomeView::openDialogFor(const StockItem& stockItem)
{
    const SaleDialogItem item = dialogItemOf(stockItem);
    if (m_dialog && m_dialog->itemId() == item.itemId) {
        m_dialog->updateItem(item);
        return;
    }
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
    }
    MemoNotifier* notifier = m_services.memoNotifier;
    m_dialog = new SaleDialogPanel(
        item, m_backend, m_services, [this] { closeDialogToSearch(); }, [notifier] { notifier->notify(); },
        m_memoColumn);
    connect(this, &HomeView::numpadKey, m_dialog, &SaleDialogPanel::typeKey);
    placeDialog();
    m_dialog->adjustSize();
    m_dialog->show();
    m_dialog->raise();
}

QCoro::Task<> HomeView::refreshInBackground(StockItem item)
{
    QPointer<HomeView> self(this);
    const QString owner = m_backend->ownerUid();
    // The check reads and writes the item cache, which holds records.
    const StockItem fresh
        = StockItem::fromRecord(co_await CounterItemChecks::refresh(m_backend, owner, item.toRecord()));
    if (self)
        showFresh(fresh);
}

void HomeView::showFresh(const StockItem& fresh)
{
    try {
        if (!m_runner->replaceResult(fresh))
            return;
        const QString& id = fresh.id;
        const auto results = m_runner->results();
        for (int i = 0; i < results.size(); ++i) {
            if (results.at(i).id != id)
                continue;
            // Redraw the card in place with the fresh values.
            if (i < m_cards.size()) {
                auto* old = m_cards.at(i);
                auto* card = makeCard(fresh, QDate::currentDate());
                m_cardsLayout->replaceWidget(old, card);
                old->deleteLater();
                m_cards[i] = card;
            }
            if (m_selected && m_selected->id == id) {
                m_selected = fresh;
                m_selectedIndex = i;
                openDialogFor(fresh);
            }
            break;
        }
        restyleCards();
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << "Background item refresh error: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> HomeView::stepSelection(int direction)
{
    QPointer<HomeView> self(this);
    int i = m_selectedIndex;
    while (true) {
        i += direction;
        if (i < 0 || i >= m_runner->results().size())
            co_return;
        const bool ok = co_await selectAt(i, false);
        if (!self || ok)
            co_return;
    }
}

void HomeView::reloadMemoItems()
{
    try {
        QSet<QString> ids;
        for (const auto& row : MemoDB::database().query(QStringLiteral("SELECT item_id FROM memo_draft")))
            ids.insert(row.value(QStringLiteral("item_id")).toString());
        m_onMemo = ids;
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << "Memo items load error: " + QString::fromUtf8(e.what());
    }
    restyleCards();
}

void HomeView::showSnack(const QString& text)
{
    m_snack->setText(text);
    m_snack->setFixedWidth(qMax(200, width() - 40));
    m_snack->adjustSize();
    m_snack->move(20, height() - m_snack->height() - 20);
    m_snack->show();
    m_snack->raise();
    m_snackTimer->start(kSnackMs);
}

void HomeView::showMessage(const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("homeMessage"));
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void HomeView::closeDialogToSearch()
{
    clearSelection();
    // SALE, MEMO ONLY or Esc: the counter is ready for the next scan, which replaces what was searched. Set
    // here rather than left to where the focus falls when the dialog hides: the focus may still be in the
    // search box (a key typed before the dialog took it), which would keep its caret and append the scan.
    m_search->setFocus(Qt::OtherFocusReason);
    m_search->selectAll();
}

void HomeView::backRequest()
{
    if (m_selected || m_dialog) {
        closeDialogToSearch();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Exit App"),
                                QStringLiteral("Are you sure you want to close the app?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("exitAppDialog"));
    auto* no = box->addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    no->setObjectName(QStringLiteral("exitNoButton"));
    auto* yes = box->addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("exitYesButton"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(yes, &QPushButton::clicked, this, [this] {
        emit exitRequested();
        if (QWidget* top = window(); top && top != this)
            top->close();
    });
    box->open();
}

bool HomeView::focusInCounter() const
{
    const QWidget* f = QApplication::focusWidget();
    if (!f || f == this)
        return true;
    return f == m_search || isInside(f, m_resultList) || (m_dialog && isInside(f, m_dialog));
}

bool HomeView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);

    // Arrow keys move through the results while the focus is anywhere in the counter.
    if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && !key->isAutoRepeat()
        && isInside(QApplication::focusWidget(), this) && !m_runner->results().isEmpty()) {
        stepSelection(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    }

    CounterKeyRouting::Key k;
    k.key = key->key();
    k.keypad = key->modifiers().testFlag(Qt::KeypadModifier);
    k.modified = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    k.autoRepeat = key->isAutoRepeat();
    k.text = key->text();
    const CounterKeyRouting::Situation situation { m_selected.has_value(), m_search->hasFocus(), focusInCounter() };
    const auto decision = CounterKeyRouting::decide(k, situation);
    switch (decision.action) {
    case CounterKeyRouting::Action::Pass:
        return QWidget::eventFilter(watched, event);
    case CounterKeyRouting::Action::ClearSearch:
        m_search->clear();
        QTimer::singleShot(0, this, &HomeView::focusSearch);
        return true;
    case CounterKeyRouting::Action::Keypad:
        if (m_search->hasFocus() && m_dialog)
            m_dialog->setFocus(Qt::OtherFocusReason);
        emit numpadKey(decision.text);
        return true;
    case CounterKeyRouting::Action::AppendToSearch:
        // Appended at once rather than a frame later, so a scanner's following keys keep their order.
        m_search->setFocus(Qt::OtherFocusReason);
        m_search->setText(m_search->text() + decision.text);
        m_search->setCursorPosition(m_search->text().size());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
