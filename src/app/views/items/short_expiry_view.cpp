/*
 * Shows the account's items expiring on one chosen day or in one chosen calendar month, loaded
 * whole through ShortExpiryList::load with no paging. Two buttons open menus: the type menu
 * switches between day and month, and the window menu, rebuilt on each opening, picks how far
 * ahead. Either choice, or pulling the list, calls loadExpiryItems, and each load takes a number
 * from m_load so an answer for an older choice is dropped. showState turns m_loading, m_error and
 * m_records into the buttons' text and the body's busy, message or card view, and the choice
 * buttons are disabled while a load runs.
 */
#include "views/items/short_expiry_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "platform/clock.h"
#include "platform/freed_memory.h"
#include "ui/app_theme.h"
#include "views/widgets/card_list_area.h"
#include "views/widgets/item_card.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

ItemCard::Options ShortExpiryView::cardOptions()
{
    ItemCard::Options o;
    o.layout = ItemCard::Options::Layout::Stock;
    o.expiryMode = ExpiryRule::Mode::ExactDay;
    o.stockReading = ItemCard::Options::StockReading::WholeNumber;
    o.stockText = ItemCard::Options::StockText::WholeNumber;
    o.priceText = ItemCard::Options::PriceText::NumberText;
    o.expiredBadge = true;
    o.expBadge = true;
    o.bottomLine = true;
    return o;
}

ShortExpiryView::ShortExpiryView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("shortExpiryView"));
    buildLayout();
    showState();
    // m_loading starts true, so the body is busy until this first load settles, with the defaults
    // type Month and count 1.
    loadExpiryItems();
}

ShortExpiryView::~ShortExpiryView()
{
    // The cards and records go with the page: their memory goes back to the system, not to the next page.
    FreedMemory::handBack();
}

backend::SupabaseClient* ShortExpiryView::client() const
{
    return m_client;
}

// Empty without a client or a signed-in user; loadExpiryItems then shows "User not logged in."
QString ShortExpiryView::accountId() const
{
    backend::SupabaseClient* c = client();
    return c ? c->auth().currentUserId() : QString();
}

// The label of the current type's own count: the day count for Day, the month count for Month.
QString ShortExpiryView::currentExpiringButtonText() const
{
    return ShortExpiryList::label(m_type, m_type == WindowType::Day ? m_dayCount : m_monthCount);
}

// Choosing the current type again does nothing, and neither does any choice while a load runs.
// Switching from Month with count 3 to Day sets the day count to 0 and loads; switching back sets
// the month count to 1.
void ShortExpiryView::chooseType(WindowType type)
{
    if (type == m_type || m_loading)
        return;
    m_type = type;
    if (type == WindowType::Day)
        m_dayCount = 0;
    else
        m_monthCount = 1;
    loadExpiryItems();
}

// Clamped into the type's range: days 0 to 10, months 1 to 7, so a day value of 12 becomes 10 and
// a month value of 0 becomes 1.
void ShortExpiryView::chooseWindow(int value)
{
    if (m_loading)
        return;
    if (m_type == WindowType::Day)
        m_dayCount = qBound(0, value, 10);
    else
        m_monthCount = qBound(1, value, 7);
    loadExpiryItems();
}

QCoro::Task<> ShortExpiryView::loadExpiryItems()
{
    // The new number makes any load still on its way stale.
    const quint64 load = m_load.start();
    m_loading = true;
    m_error.clear();
    showState();
    const QString uid = accountId();
    if (uid.isEmpty()) {
        m_error = QStringLiteral("User not logged in.");
        m_records.clear();
        m_loading = false;
        showState();
        emit listSettled();
        co_return;
    }
    // Type and count are read before the request, so the answer belongs to the window it was asked
    // for.
    const WindowType type = m_type;
    const int count = type == WindowType::Day ? m_dayCount : m_monthCount;
    QPointer<ShortExpiryView> self(this);
    try {
        // Today's date from m_clock is passed with the chosen window.
        QList<StockItem> got = co_await ShortExpiryList::load(*client(), uid, type, count, m_clock.now().date());
        if (!self || !m_load.isLatest(load))
            co_return;
        m_records = std::move(got);
    } catch (const std::exception& e) {
        if (!self || !m_load.isLatest(load))
            co_return;
        qCWarning(lcItems) << "short-expiry load failed:" << FailureText::of(e);
        m_error = QStringLiteral("Failed to load expiry items: ") + FailureText::of(e);
        m_records.clear();
    }
    // The whole account passed through this read a range at a time; what it held is free now.
    FreedMemory::handBack();
    m_loading = false;
    showState();
    emit listSettled();
}

// --- menus ---------------------------------------------------------------------------------------

void ShortExpiryView::showFilterTypeOptions()
{
    // Opens under the button's bottom-left corner.
    m_typeMenu->popup(m_typeButton->mapToGlobal(QPoint(0, m_typeButton->height())));
}

// Built again on each opening, so the checked entry matches the current type and count; each
// entry's object name carries its value.
void ShortExpiryView::showExpiringOptions()
{
    m_windowMenu->clear();
    const int current = m_type == WindowType::Day ? m_dayCount : m_monthCount;
    for (const ShortExpiryList::Option& option : ShortExpiryList::options(m_type)) {
        QAction* action = m_windowMenu->addAction(option.label);
        action->setObjectName(QStringLiteral("shortExpiryWindow%1").arg(option.value));
        action->setCheckable(true);
        action->setChecked(option.value == current);
        // Each action carries its own value, so choosing it loads that window even when it is
        // already the current one.
        connect(action, &QAction::triggered, this, [this, value = option.value] { chooseWindow(value); });
    }
    m_windowMenu->popup(m_windowButton->mapToGlobal(QPoint(0, m_windowButton->height())));
}

// --- state ---------------------------------------------------------------------------------------

void ShortExpiryView::showState()
{
    // The button texts follow the current choice in every state, even while busy.
    m_windowButton->setText(currentExpiringButtonText());
    m_typeButton->setText(m_type == WindowType::Day ? QStringLiteral("Day") : QStringLiteral("Month"));
    m_windowButton->setEnabled(!m_loading);
    m_typeButton->setEnabled(!m_loading);
    if (m_loading) {
        m_body->showBusy();
        return;
    }
    if (!m_error.isEmpty()) {
        m_body->showMessage(m_error, AppTheme::Role::alertText);
        return;
    }
    if (m_records.isEmpty()) {
        // The empty text names the window, using the current type's count.
        m_body->showMessage(ShortExpiryList::emptyText(m_type, m_type == WindowType::Day ? m_dayCount : m_monthCount),
                            AppTheme::Role::strong);
        return;
    }
    showCards();
    m_body->showCards();
}

// Every card is built again on each call; with no paging the whole list is redrawn after each
// load, with the options computed once.
void ShortExpiryView::showCards()
{
    m_body->clearCards();
    const QDate today = m_clock.now().date();
    const ItemCard::Options options = cardOptions();
    for (const StockItem& item : m_records)
        m_body->appendCard(new ItemCard(item, today, options));
}

// --- layout --------------------------------------------------------------------------------------

void ShortExpiryView::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);
    outer->addWidget(buildTopButtons());
    outer->addWidget(buildBody(), 1);
}

// The window button stretches and ignores its text width, so a long label cannot widen the row;
// the type button keeps a fixed size.
QWidget* ShortExpiryView::buildTopButtons()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("shortExpiryTopButtons"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_windowButton = new QPushButton;
    m_windowButton->setObjectName(QStringLiteral("shortExpiryWindowButton"));
    m_windowButton->setFixedHeight(kButtonHeight);
    m_windowButton->setMinimumWidth(0);
    m_windowButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    AppTheme::setRole(m_windowButton, AppTheme::Role::warnButton);
    connect(m_windowButton, &QPushButton::clicked, this, &ShortExpiryView::showExpiringOptions);
    layout->addWidget(m_windowButton, 1);

    m_typeButton = new QPushButton;
    m_typeButton->setObjectName(QStringLiteral("shortExpiryTypeButton"));
    m_typeButton->setFixedSize(kTypeButtonWidth, kButtonHeight);
    connect(m_typeButton, &QPushButton::clicked, this, &ShortExpiryView::showFilterTypeOptions);
    layout->addWidget(m_typeButton);

    // The type menu is built once; only the window menu changes with the type.
    m_typeMenu = new QMenu(this);
    m_typeMenu->setObjectName(QStringLiteral("shortExpiryTypeMenu"));
    QAction* day = m_typeMenu->addAction(QStringLiteral("Day"));
    day->setObjectName(QStringLiteral("shortExpiryTypeDay"));
    connect(day, &QAction::triggered, this, [this] { chooseType(WindowType::Day); });
    QAction* month = m_typeMenu->addAction(QStringLiteral("Month"));
    month->setObjectName(QStringLiteral("shortExpiryTypeMonth"));
    connect(month, &QAction::triggered, this, [this] { chooseType(WindowType::Month); });

    m_windowMenu = new QMenu(this);
    m_windowMenu->setObjectName(QStringLiteral("shortExpiryWindowMenu"));
    return row;
}

QWidget* ShortExpiryView::buildBody()
{
    // Built with CardListArea's default layout, and nearEnd is left unconnected: the list has no
    // further pages.
    m_body = new CardListArea({ QStringLiteral("shortExpiryBody"), QStringLiteral("shortExpiryBusy"),
                                QStringLiteral("shortExpiryList"), QStringLiteral("shortExpiryMessageScroll"),
                                QStringLiteral("shortExpiryMessage") });
    // Pulling the list (or the empty text) down loads it again with the same window.
    connect(m_body, &CardListArea::refreshRequested, this, [this] {
        // Ignored during a load, like the menu choices.
        if (!m_loading)
            loadExpiryItems();
    });
    return m_body;
}
