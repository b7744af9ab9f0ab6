#include "views/sales_records/sell_history_base.h"

#include "core/log_categories.h"
#include "platform/clock.h"
#include "sales_records/sell_history_rules.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/wrap_label.h"
#include "views/widgets/scroll_paging.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace {

enum HistoryBodyPage { HistoryBusyPage, HistoryEmptyPage, HistoryListPage };

constexpr int kHistoryCardGap = 10;
// A card's item name takes at most this many lines.
constexpr int kHistoryNameLines = 2;

QLabel* label(const QString& text, const QString& name, const char* role, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    AppTheme::setRole(l, role);
    return l;
}

/// A text of any length in at most `maxLines` lines, the last ending in an ellipsis with the whole text as tooltip.
WrapLabel* wrapLabel(const QString& text, int maxLines, const QString& name, const char* role, QWidget* parent)
{
    auto* l = new WrapLabel(text, maxLines, parent);
    l->setObjectName(name);
    AppTheme::setRole(l, role);
    return l;
}

} // namespace

SellHistoryBase::Config SellHistoryBase::salesRecordsConfig()
{
    Config c;
    c.salesRecords = true;
    c.objectName = QStringLiteral("daySellItemsView");
    c.procedure = QStringLiteral("get_sell_history_page");
    c.todayEmptyText = QStringLiteral("No item sold today");
    c.emptyText = QStringLiteral("No sales record found");
    return c;
}

SellHistoryBase::Config SellHistoryBase::sellHistoryConfig()
{
    Config c;
    c.objectName = QStringLiteral("sellHistoryView");
    c.title = QStringLiteral("Sales History");
    c.procedure = QStringLiteral("get_sell_history_all");
    c.todayEmptyText = QStringLiteral("No sales history found today");
    c.emptyText = QStringLiteral("No sales history found");
    return c;
}

SellHistoryBase::Config SellHistoryBase::returnHistoryConfig()
{
    Config c = sellHistoryConfig();
    c.objectName = QStringLiteral("sellHistoryReturnView");
    c.title = QStringLiteral("Sales Return History");
    c.procedure = QStringLiteral("get_return_history_page");
    c.errorLine = QStringLiteral("Return history load error: ");
    return c;
}

SellHistoryBase::SellHistoryBase(const Config& config, std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock,
                                 QWidget* parent)
    : QWidget(parent)
    , m_config(config)
    , m_backend(std::move(backend))
    , m_clock(clock)
{
    setObjectName(config.objectName);
    if (!config.salesRecords)
        m_selected = m_clock.now();
    buildLayout();
    showBody();
    initialize();
}

SellHistoryBase::~SellHistoryBase()
{
    m_days.cancel();
}

std::optional<QDate> SellHistoryBase::selectedDay() const
{
    if (!m_selected)
        return std::nullopt;
    return m_selected->date();
}

void SellHistoryBase::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 44, 16, 12);
    outer->setSpacing(8);

    auto* bar = new QHBoxLayout;
    m_title = label(m_config.salesRecords ? QStringLiteral("Sales") : m_config.title, QStringLiteral("pageTitle"),
                    AppTheme::Role::panelTitle, this);
    m_dayBox = new QComboBox(this);
    m_dayBox->setObjectName(QStringLiteral("dayDropDown"));
    m_dayBox->setMinimumWidth(150);
    m_dayBox->setMaxVisibleItems(12);
    m_dayBox->hide();
    if (m_config.salesRecords) {
        AppTheme::setRole(m_dayBox, AppTheme::Role::sectionTitle);
        bar->addWidget(m_title);
        bar->addWidget(m_dayBox);
        bar->addStretch(1);
    } else {
        bar->addWidget(m_title, 1);
        bar->addWidget(m_dayBox);
    }
    outer->addLayout(bar);
    connect(m_dayBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_dayOptions.size())
            changeDay(m_dayOptions.at(index));
    });

    m_hint = new QWidget(this);
    m_hint->setObjectName(QStringLiteral("arrangeHint"));
    auto* hint = new QVBoxLayout(m_hint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(0);
    const char* grey = AppTheme::Role::mutedText;
    hint->addWidget(label(QStringLiteral("Item value arrange by-"), QStringLiteral("hintLine1"), grey, m_hint));
    hint->addWidget(label(QStringLiteral("Name"), QStringLiteral("hintLine2"), AppTheme::Role::semiStrong, m_hint));
    hint->addWidget(
        label(QStringLiteral("Qty - Buy Price - MRP - Sale Price"), QStringLiteral("hintLine3"), grey, m_hint));
    outer->addWidget(m_hint);

    m_body = new QStackedWidget(this);
    auto* busy = new QWidget(m_body);
    auto* busyLayout = new QVBoxLayout(busy);
    busyLayout->addWidget(new BusyIndicator(busy), 0, Qt::AlignCenter);
    m_body->addWidget(busy);
    m_empty = label(QString(), QStringLiteral("emptyText"), grey, m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_empty);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("historyList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget(m_scroll);
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 4, 0);
    m_cards->setSpacing(kHistoryCardGap);
    m_scroll->setWidget(cards);
    m_body->addWidget(m_scroll);
    outer->addWidget(m_body, 1);

    m_paging = new ScrollPaging(m_scroll, ScrollPaging::kDefaultDistance);
    connect(m_paging, &ScrollPaging::nearEnd, this, &SellHistoryBase::onScroll);
    // The reader's own scroll (wheel, keys, a drag), also one that cannot move because the list is at its end.
    connect(m_scroll->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        if (!m_nextPageFailed)
            return;
        m_nextPageFailed = false;
        m_paging->check();
    });
}

QCoro::Task<> SellHistoryBase::initialize()
{
    QPointer<SellHistoryBase> self(this);
    co_await loadItemDay();
    if (!self)
        co_return;
    createDateOptions();
    loadItems(false);
}

QCoro::Task<> SellHistoryBase::loadItemDay()
{
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty())
        co_return; // one day, today
    QPointer<SellHistoryBase> self(this);
    const std::shared_ptr<SalesRecordsBackend> backend = m_backend;
    const bool salesRecords = m_config.salesRecords;
    int days = 1;
    try {
        const std::optional<QJsonValue> values = co_await backend->accountValues(owner);
        if (salesRecords) {
            days = SellHistoryRules::salesRecordsItemDay(values);
            if (values)
                qCDebug(lcSalesRecords).noquote() << QStringLiteral("item_day = %1").arg(days);
        } else {
            days = SellHistoryRules::historyItemDay(values);
        }
    } catch (const std::exception& e) {
        qCDebug(lcSalesRecords).noquote() << (salesRecords ? QStringLiteral("control_client values error: ")
                                                           : QStringLiteral("Item day load error: "))
                + QString::fromUtf8(e.what());
        days = 1;
    }
    if (self)
        m_itemDay = days;
}

void SellHistoryBase::createDateOptions()
{
    const QDateTime now = m_clock.now();
    const QDate today = now.date();
    // Calendar days back from today: a day of 23 or 25 hours never repeats or skips a date.
    m_dayOptions = SellHistoryRules::dayOptions(today, m_itemDay);
    m_selected = m_config.salesRecords ? QDateTime(today, QTime(0, 0)) : now;
    m_dayBox->clear();
    int current = 0;
    for (int i = 0; i < m_dayOptions.size(); ++i) {
        const QDate day = m_dayOptions.at(i);
        m_dayBox->addItem(m_config.salesRecords ? SellHistoryRules::salesRecordsOption(day, today)
                                                : SellHistoryRules::historyOption(day, today));
        if (day == m_selected->date() && current == 0)
            current = i;
    }
    m_dayBox->setCurrentIndex(current);
    m_dayBox->show();
    if (m_config.salesRecords)
        m_title->hide(); // the drop-down is the title now
}

void SellHistoryBase::changeDay(const QDate& day)
{
    // The history pages keep the day they show; a day whose page failed is fetched again.
    if (!m_config.salesRecords && m_selected && m_selected->date() == day && !m_failed)
        return;
    m_selected = QDateTime(day, QTime(0, 0));
    const qsizetype index = m_dayOptions.indexOf(day);
    if (index >= 0)
        m_dayBox->setCurrentIndex(int(index));
    if (m_config.salesRecords) {
        m_rows = QJsonArray();
        m_offset = 0;
        m_hasMore = true;
        m_loading = true;
        m_loadingMore = false;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    loadItems(false);
}

void SellHistoryBase::onScroll()
{
    // After a failed next page the list shrinks by its progress row, which is no scroll of the reader's: asking
    // again then would ask a failing server over and over while the reader waits at the end.
    if (m_loading || m_loadingMore || !m_hasMore || m_nextPageFailed)
        return;
    loadItems(true);
}

QCoro::Task<> SellHistoryBase::loadItems(bool loadMore)
{
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty() || !m_selected)
        co_return;
    quint64 request = m_dayRequest;
    if (!loadMore) {
        // A new first page: whatever the previous day still had in flight no longer counts.
        request = m_days.start();
        m_dayRequest = request;
        m_offset = 0;
        m_hasMore = true;
        m_loading = true;
        m_loadingMore = false;
        m_failed = false;
        m_nextPageFailed = false;
        m_rows = QJsonArray();
        clearCards();
    } else {
        if (m_loading || m_loadingMore || !m_hasMore)
            co_return;
        m_loadingMore = true;
    }
    showBody();

    QPointer<SellHistoryBase> self(this);
    const std::shared_ptr<SalesRecordsBackend> backend = m_backend;
    const Config config = m_config;
    const QString day = SellHistoryRules::dayText(m_selected->date());
    const int offset = m_offset;
    if (config.salesRecords) {
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("Loading date = ") + day;
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("Offset = %1").arg(offset);
    }
    QJsonArray page;
    bool failed = false;
    try {
        const QJsonValue answer
            = co_await backend->historyPage(config.procedure, day, offset, SellHistoryRules::kPageSize);
        if (!answer.isArray())
            throw std::runtime_error("the answer is not a list of rows");
        page = answer.toArray();
        if (config.salesRecords)
            qCDebug(lcSalesRecords).noquote() << QStringLiteral("Rows = %1").arg(page.size());
    } catch (const std::exception& e) {
        failed = true;
        if (config.salesRecords)
            qCDebug(lcSalesRecords).noquote() << QStringLiteral("get_sell_history_page error: ") + e.what();
        else if (!config.errorLine.isEmpty())
            qCDebug(lcSalesRecords).noquote() << config.errorLine + e.what();
    }
    if (!self || !m_days.isLatest(request))
        co_return; // the page has gone, or another day was chosen meanwhile
    if (failed) {
        if (!loadMore) {
            m_rows = QJsonArray();
            m_failed = true;
        } else {
            m_nextPageFailed = true;
        }
        if (!config.salesRecords)
            m_hasMore = false;
    } else {
        if (!loadMore)
            m_rows = QJsonArray();
        for (const QJsonValue& row : page)
            m_rows.append(row);
        m_offset += int(page.size());
        m_hasMore = page.size() == SellHistoryRules::kPageSize;
    }
    m_loading = false;
    m_loadingMore = false;
    showBody();
}

bool SellHistoryBase::isTodaySelected() const
{
    return m_selected && m_selected->date() == m_clock.now().date();
}

void SellHistoryBase::showBody()
{
    m_hint->setVisible(!m_loading && (!m_config.salesRecords || !m_rows.isEmpty()));
    if (m_loading) {
        m_body->setCurrentIndex(HistoryBusyPage);
        return;
    }
    if (m_rows.isEmpty()) {
        clearCards();
        // A failed read is not a day without sales: saying "No item sold today" then would be false.
        if (m_failed)
            m_empty->setText(QStringLiteral("Could not load this day's records.\nChoose the day again to retry."));
        else
            m_empty->setText(isTodaySelected() ? m_config.todayEmptyText : m_config.emptyText);
        m_body->setCurrentIndex(HistoryEmptyPage);
        return;
    }
    if (m_cardRows > m_rows.size())
        clearCards();
    // A next page's cards go under those already shown. Building the whole list again would empty it for a
    // moment: the reader would be thrown back to its top, and the empty list would read as its end.
    while (m_cards->count() > m_cardRows) {
        QLayoutItem* item = m_cards->takeAt(m_cards->count() - 1); // the progress row and the closing stretch
        delete item->widget();
        delete item;
    }
    m_moreRow = nullptr;
    QWidget* parent = m_cards->parentWidget();
    const int shownBefore = m_cardRows;
    for (; m_cardRows < m_rows.size(); ++m_cardRows)
        m_cards->addWidget(buildItemCard(m_rows.at(m_cardRows).toObject(), parent));
    if (m_loadingMore) {
        m_moreRow = new QWidget(parent);
        m_moreRow->setObjectName(QStringLiteral("loadingMoreRow"));
        auto* h = new QHBoxLayout(m_moreRow);
        h->addWidget(new BusyIndicator(m_moreRow), 0, Qt::AlignCenter);
        m_cards->addWidget(m_moreRow);
    }
    m_cards->addStretch(1);
    m_body->setCurrentIndex(HistoryListPage);
    // A page that leaves the end of the list in view asks for the next one as a scroll there would: the list may
    // not be able to scroll at all. A page that brought nothing new waits for the next scroll. The new cards are
    // laid out first, so the end before them does not count as the end.
    if (m_cardRows > shownBefore)
        m_paging->checkLaidOut();
}

void SellHistoryBase::clearCards()
{
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_moreRow = nullptr;
    m_cardRows = 0;
}

double SellHistoryBase::readNum(const QJsonValue& value)
{
    // Amounts reads null, true and false as 0, and a text that is not a number ("FALSE", "null") as 0.
    return Amounts::toDouble(value.toVariant());
}

QString SellHistoryBase::nameText(const QJsonObject& row) const
{
    const QJsonValue name = row.value(QStringLiteral("ans"));
    const QString text = name.isString() ? name.toString() : (name.isDouble() ? QString::number(name.toDouble()) : "");
    if (!m_config.salesRecords)
        return text;
    return text.trimmed().isEmpty() ? QStringLiteral("Unnamed Item") : text.trimmed();
}

QStringList SellHistoryBase::valueTexts(const QJsonObject& row) const
{
    QStringList out;
    // Money is shown to the cent on every page, so a sale reads the same here as on Sales History; a quantity
    // of "Sales Records" keeps its three decimals.
    const double qty = readNum(row.value(QStringLiteral("aqn")));
    out << (m_config.salesRecords ? Amounts::reportText(qty) : Amounts::historyText(qty));
    for (const char* key : { "bby", "bmp", "csp" })
        out << Amounts::historyText(readNum(row.value(QLatin1String(key))));
    return out;
}

QWidget* SellHistoryBase::buildItemCard(const QJsonObject& row, QWidget* parent) const
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("historyCard"));
    AppTheme::setRole(card, AppTheme::Role::card);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(4);
    // A name of any length keeps the card to the list's width: it wraps, inside a word too, and ends in an
    // ellipsis with the whole name as its tooltip, so the figures under it stay in view.
    v->addWidget(
        wrapLabel(nameText(row), kHistoryNameLines, QStringLiteral("itemName"), AppTheme::Role::sectionTitle, card));
    auto* values = new QWidget(card);
    auto* h = new QHBoxLayout(values);
    h->setContentsMargins(0, 0, 0, 0);
    const QStringList texts = valueTexts(row);
    for (int i = 0; i < texts.size(); ++i) {
        auto* cell = label(texts.at(i), QStringLiteral("value%1").arg(i), nullptr, values);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(cell, 1);
    }
    v->addWidget(values);
    if (!m_config.salesRecords) {
        QString seller = row.value(QStringLiteral("snm")).toString();
        QString date = row.value(QStringLiteral("date_time")).toString();
        if (date.isEmpty())
            date = row.value(QStringLiteral("history_date")).toString();
        v->addWidget(wrapLabel(QStringLiteral("Sold by: ") + seller, 1, QStringLiteral("soldBy"),
                               AppTheme::Role::strongErrorText, card));
        v->addWidget(
            wrapLabel(QStringLiteral("Date: ") + date, 1, QStringLiteral("dateText"), AppTheme::Role::caption, card));
    }
    return card;
}
