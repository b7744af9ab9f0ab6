/*
 * Shows per-item sales totals of the owner's account as painted cards in a list and, on a tap,
 * opens a panel inside the page with that item's monthly rows. loadItems reads all totals once at
 * construction, and showItems switches a three-page stack between busy, empty or failed, and the
 * list. openMonthDialog, loadMonths and closeMonthDialog set the panel's state fields, and
 * showMonthPanel rebuilds the month cards from them; a request counter decides which month read
 * may update the panel. The header columns, the painted cells and the month cards all get their
 * texts from valueCells, so their columns line up.
 */
#include "views/sales_records/item_based_total_sales_view.h"

#include "backend/failure_text.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "views/widgets/list_states.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Indexes into m_body, which match the order the pages are added in buildLayout; reordering either
// one shows the wrong page.
enum BodyPage { BusyPage, EmptyPage, ListPage };

constexpr int kSvWidth = 44; // the header's "SV:" column, which the cards' value tables leave free
// A list row is kCardHeight + kCardGap tall; the delegate leaves the gap unpainted below the card.
constexpr int kCardHeight = 64;
constexpr int kCardGap = 8;
// The month panel's card is at most this wide.
constexpr int kPanelWidth = 520;

// CellsRole holds the value texts, ItemIdRole the id used for the monthly read, and NameRole the
// raw name; DisplayRole gives the shown name.
enum Role { CellsRole = Qt::UserRole, ItemIdRole, NameRole };

/// One row of cells: an optional first cell of kSvWidth, then equal columns; centred unless told.
QWidget* cellRow(const QStringList& cells, bool header, bool firstIsLabel, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        auto* cell = new QLabel(cells.at(i), row);
        cell->setObjectName(QStringLiteral("cell%1").arg(i));
        const bool label = firstIsLabel && i == 0;
        cell->setAlignment(label ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        // Header cells get the strong role; data cells get no role.
        AppTheme::setRole(cell, header ? AppTheme::Role::strong : nullptr);
        if (label)
            cell->setFixedWidth(kSvWidth);
        else
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(cell, label ? 0 : 1);
    }
    return row;
}

/// Paints an item card: the name, then the value table under the header's columns. Cards are painted, not built
/// from widgets, so a shop with thousands of items opens its list at once and draws only what is in view.
class ItemCardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // As narrow as can be: the list gives every card its whole width, and nothing scrolls sideways.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return { 1, kCardHeight + kCardGap };
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The card is the row inset by 1 px, with the gap cut off the bottom: in a 72 px row it
        // runs from 1 to 63, 62 px tall.
        const QRectF card = QRectF(option.rect.adjusted(1, 1, -1, -kCardGap - 1));
        QPainterPath path;
        path.addRoundedRect(card, 8, 8);
        const bool hover = option.state & QStyle::State_MouseOver;
        p->fillPath(path, Qt::white);
        p->setPen(hover ? AppTheme::accent() : AppTheme::cardBorder());
        p->drawPath(path);

        QFont bold = option.font;
        bold.setBold(true);
        bold.setPointSizeF(option.font.pointSizeF() + 1);
        p->setFont(bold);
        p->setPen(AppTheme::titleText());
        // The name fills the card's upper part, from 6 px below its top to half the card height
        // above its bottom, and is cut with an ellipsis to fit.
        const QRect nameRect = card.toRect().adjusted(10, 6, -10, -kCardHeight / 2);
        p->drawText(
            nameRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));

        p->setFont(option.font);
        const QStringList cells = index.data(CellsRole).toStringList();
        // The value area starts kSvWidth from the card's left edge. The card's left edge sits 1 px
        // inside the row, the same as the header's 1 px margin, so the values start under the
        // header's QTY column, and the header's right margin leaves out the scroll bar the list
        // keeps on.
        const QRect values = card.toRect().adjusted(kSvWidth, kCardHeight / 2, 0, -4);
        const int n = int(cells.size());
        for (int i = 0; i < n; ++i) {
            // Integer division spreads the columns: a 400 px area with 4 cells gives columns at 0,
            // 100, 200 and 300, each 100 wide.
            const QRect cell(values.left() + values.width() * i / n, values.top(), values.width() / n, values.height());
            p->drawText(cell, Qt::AlignCenter,
                        QFontMetrics(option.font).elidedText(cells.at(i), Qt::ElideRight, cell.width()));
        }
        p->restore();
    }
};

} // namespace

/// The item totals as the list's rows; a row's texts are made when it is drawn, so thousands of items show at once.
class ItemBasedTotalSalesView::TotalsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A model reset: the list drops its rows and asks for them again.
    void setTotals(QList<ItemTotal> totals)
    {
        beginResetModel();
        m_totals = std::move(totals);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_totals.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row outside the list gives an empty value instead of reading past the end.
        if (!index.isValid() || index.row() >= m_totals.size())
            return {};
        const ItemTotal& t = m_totals.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return ItemTotals::shownName(t.name);
        case CellsRole:
            // The value texts are made each time the view asks for a row.
            return ItemBasedTotalSalesView::valueCells(t);
        case ItemIdRole:
            return t.itemId;
        case NameRole:
            return t.name;
        default:
            return {};
        }
    }

private:
    QList<ItemTotal> m_totals;
};

// showItems runs before loadItems so the stack shows a page at once. Without an owner loadItems
// changes nothing, and the empty page stays.
ItemBasedTotalSalesView::ItemBasedTotalSalesView(std::shared_ptr<DashboardBackend> backend, QWidget* parent)
    : QWidget(parent)
    , m_backend(std::move(backend))
{
    setObjectName(QStringLiteral("itemBasedTotalSalesView"));
    buildLayout();
    buildMonthPanel();
    showItems();
    loadItems();
}

// Four texts in the header's order after SV: the quantity, then bmp, bby and csp under MRP, BYP
// and SLP; both the painted cards and the month cards use them.
QStringList ItemBasedTotalSalesView::valueCells(const ItemTotal& total)
{
    // Money to the cent, as Sales Records and Sales History show it.
    return { QString::number(total.qty), Amounts::historyText(total.bmp), Amounts::historyText(total.bby),
             Amounts::historyText(total.csp) };
}

void ItemBasedTotalSalesView::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 44, 16, 12);
    outer->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Item Based Total Sales"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    AppTheme::setRole(title, AppTheme::Role::panelTitle);
    outer->addWidget(title);
    auto* heading = new QLabel(QStringLiteral("Item Based Total Sales\nClick to show Monthly Sales Records"), this);
    heading->setObjectName(QStringLiteral("itemTotalsHeading"));
    heading->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(heading, AppTheme::Role::mutedText);
    outer->addWidget(heading);

    // The pages are added in BodyPage order: busy, empty, list.
    m_body = new QStackedWidget(this);
    auto* busy = new QWidget(m_body);
    auto* busyLayout = new QVBoxLayout(busy);
    busyLayout->addWidget(new BusyIndicator(busy), 0, Qt::AlignCenter);
    m_body->addWidget(busy);
    // Kept as m_empty so showItems can switch its text between no sales and a failed read.
    auto* empty = m_empty = new QLabel(QStringLiteral("No item based total sales found"), m_body);
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(empty);
    auto* listPage = new QWidget(m_body);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(4);
    QWidget* header = cellRow({ QStringLiteral("SV:"), QStringLiteral("QTY"), QStringLiteral("MRP"),
                                QStringLiteral("BYP"), QStringLiteral("SLP") },
                              true, true, listPage);
    header->setObjectName(QStringLiteral("itemTotalsHeader"));
    // The cards' columns end where the list's scroll bar begins.
    header->setContentsMargins(1, 0, 1 + style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    listLayout->addWidget(header);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("itemTotalsList"));
    m_model = new TotalsModel(m_list);
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new ItemCardDelegate(m_list));
    // Every row has the same height, so the view need not ask each row for its size.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeping the scroll bar on holds the viewport width fixed, matching the header's right margin
    // taken from the scroll bar extent.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    AppTheme::setRole(m_list, AppTheme::Role::clear);
    listLayout->addWidget(m_list, 1);
    m_body->addWidget(listPage);
    outer->addWidget(m_body, 1);
    // A tap opens the month panel with the item id and the shown name.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        openMonthDialog(index.data(ItemIdRole).toString(), ItemTotals::shownName(index.data(NameRole).toString()));
    });
}

void ItemBasedTotalSalesView::buildMonthPanel()
{
    // The panel is part of the page: a shade over all of it that takes every tap, and a card in the middle.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("monthPanel"));
    // A plain QWidget paints its styled background only with this attribute; without it the shade
    // would not be drawn.
    m_panel->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(m_panel, AppTheme::Role::shade);
    m_panelCard = new QFrame(m_panel);
    m_panelCard->setObjectName(QStringLiteral("monthPanelCard"));
    AppTheme::setRole(m_panelCard, AppTheme::Role::raisedCard);
    auto* v = new QVBoxLayout(m_panelCard);
    v->setContentsMargins(14, 10, 10, 12);
    v->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    m_panelTitle = new QLabel(m_panelCard);
    m_panelTitle->setObjectName(QStringLiteral("monthPanelTitle"));
    m_panelTitle->setWordWrap(true);
    AppTheme::setRole(m_panelTitle, AppTheme::Role::sectionTitle);
    texts->addWidget(m_panelTitle);
    for (const QString& line : { QStringLiteral("Monthly sell record"), QStringLiteral("Order by QTY-MRP-BYP-SLP") }) {
        auto* l = new QLabel(line, m_panelCard);
        AppTheme::setRole(l, AppTheme::Role::mutedText);
        texts->addWidget(l);
    }
    header->addLayout(texts, 1);
    auto* close = new QToolButton(m_panelCard);
    close->setObjectName(QStringLiteral("monthPanelClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &ItemBasedTotalSalesView::closeMonthDialog);
    header->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(header);

    // ListStates shows one of loading, empty, error or the month list; showMonthPanel picks which.
    m_panelBody = new ListStates({}, {}, m_panelCard);
    m_panelBody->addEmpty(QStringLiteral("No monthly record found for this item"), QStringLiteral("monthPanelEmpty"));
    m_panelBody->addError(QStringLiteral("monthPanelError"));
    auto* scroll = new QScrollArea(m_panelBody);
    scroll->setObjectName(QStringLiteral("monthList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget(scroll);
    cards->setObjectName(QStringLiteral("monthCards"));
    AppTheme::setRole(scroll, AppTheme::Role::surface);
    AppTheme::setRole(cards, AppTheme::Role::surface);
    m_monthCards = new QVBoxLayout(cards);
    m_monthCards->setContentsMargins(0, 0, 4, 0);
    m_monthCards->setSpacing(8);
    scroll->setWidget(cards);
    m_panelBody->addList(scroll);
    v->addWidget(m_panelBody, 1);
    // Stays hidden until showMonthPanel opens it.
    m_panel->hide();
}

void ItemBasedTotalSalesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMonthPanel();
}

// The shade covers the whole page; the card is centred, as wide as the page less 24 px up to
// kPanelWidth, and as tall as the page less 24 px up to 85% of the window. Example: a page of 800
// by 600 in a window 700 tall gives a card of 520 by 576 at 140, 12.
void ItemBasedTotalSalesView::placeMonthPanel()
{
    m_panel->setGeometry(rect());
    const int width = std::min(kPanelWidth, std::max(0, this->width() - 24));
    const int maxHeight = int(window()->height() * 0.85);
    const int height = std::min(maxHeight, std::max(0, this->height() - 24));
    m_panelCard->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

QCoro::Task<> ItemBasedTotalSalesView::loadItems()
{
    const QString owner = m_backend->ownerUid();
    // Without an owner nothing is read and the page keeps what it shows.
    if (owner.isEmpty())
        co_return;
    m_loading = true;
    m_totals.clear();
    // Totals are cleared and the busy page is shown before the read.
    showItems();
    QPointer<ItemBasedTotalSalesView> self(this);
    // The shared backend copy keeps the backend alive across the await even if the page is
    // destroyed.
    const std::shared_ptr<DashboardBackend> backend = m_backend;
    QList<ItemTotal> totals;
    bool failed = false;
    try {
        // Every row of the account, however many reads the server's row cap makes that: a total summed from
        // part of the rows would be too small.
        totals = co_await backend->itemTotals(owner);
    } catch (const std::exception&) {
        totals.clear();
        failed = true;
    }
    // If the page was destroyed during the read, no member is touched.
    if (!self)
        co_return;
    m_totals = totals;
    m_loadFailed = failed;
    m_loading = false;
    showItems();
}

void ItemBasedTotalSalesView::showItems()
{
    if (m_loading) {
        m_body->setCurrentIndex(BusyPage);
        return;
    }
    // The model is set even when there are no totals, so old rows do not stay in the list.
    m_model->setTotals(m_totals);
    if (m_totals.isEmpty()) {
        // A failed read is not a shop without sales: the empty text would say so falsely.
        m_empty->setText(m_loadFailed ? QStringLiteral("Could not load the item totals.\nOpen the page again to retry.")
                                      : QStringLiteral("No item based total sales found"));
        m_body->setCurrentIndex(EmptyPage);
        return;
    }
    m_body->setCurrentIndex(ListPage);
}

// Without an owner no panel opens. Otherwise the panel is reset and shown as loading before the
// read starts, and start() numbers this request.
void ItemBasedTotalSalesView::openMonthDialog(const QString& itemId, const QString& name)
{
    if (m_backend->ownerUid().isEmpty())
        return;
    m_panelOpen = true;
    m_panelLoading = true;
    m_panelName = name;
    m_monthRows.clear();
    m_panelFailure.clear();
    showMonthPanel();
    loadMonths(itemId, m_monthRequests.start());
}

QCoro::Task<> ItemBasedTotalSalesView::loadMonths(QString itemId, quint64 request)
{
    QPointer<ItemBasedTotalSalesView> self(this);
    const std::shared_ptr<DashboardBackend> backend = m_backend;
    const QString owner = backend->ownerUid();
    QList<ItemTotal> rows;
    QString failure;
    try {
        for (const QJsonValue& v : co_await backend->monthItemRows(owner, itemId))
            rows.append(ItemTotals::monthRow(v.toObject()));
    } catch (...) {
        // Not an item without sales: the panel says the months could not be read.
        rows.clear();
        failure = QStringLiteral("Failed to load monthly records: ") + FailureText::of(std::current_exception());
    }
    // The read only lands if the page still exists and isLatest accepts its number, so the reply
    // to an earlier tap cannot overwrite the panel opened by a later one.
    if (!self || !m_monthRequests.isLatest(request))
        co_return;
    m_monthRows = rows;
    m_panelFailure = failure;
    m_panelLoading = false;
    showMonthPanel();
}

// Cancels the outstanding request, clears all panel state and hides the panel.
void ItemBasedTotalSalesView::closeMonthDialog()
{
    m_monthRequests.cancel();
    m_panelOpen = false;
    m_panelLoading = false;
    m_panelName.clear();
    m_monthRows.clear();
    m_panelFailure.clear();
    showMonthPanel();
}

// Rebuilds the whole panel from the state fields: when closed it only hides; when open it sets the
// title, clears the old cards and shows either loading or the month cards.
void ItemBasedTotalSalesView::showMonthPanel()
{
    if (!m_panelOpen) {
        m_panel->hide();
        return;
    }
    m_panelTitle->setText(m_panelName);
    // Empties the card layout, including the stretch added last time, whose item has no widget;
    // deleting a null widget does nothing.
    while (QLayoutItem* item = m_monthCards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_panelLoading) {
        m_panelBody->showLoading();
    } else {
        QWidget* parent = m_monthCards->parentWidget();
        for (const ItemTotal& row : m_monthRows) {
            auto* card = new QFrame(parent);
            card->setObjectName(QStringLiteral("monthCard"));
            AppTheme::setRole(card, AppTheme::Role::greyCard);
            auto* v = new QVBoxLayout(card);
            v->setContentsMargins(8, 6, 8, 6);
            auto* month = new QLabel(row.name, card);
            month->setObjectName(QStringLiteral("monthKey"));
            month->setAlignment(Qt::AlignCenter);
            AppTheme::setRole(month, AppTheme::Role::strong);
            v->addWidget(month);
            QWidget* values = cellRow(valueCells(row), false, false, card);
            values->setObjectName(QStringLiteral("monthValues"));
            v->addWidget(values);
            m_monthCards->addWidget(card);
        }
        // The stretch keeps the cards at the top of the scroll area.
        m_monthCards->addStretch(1);
        // The row count and the failure text decide between the list, the empty text and the error
        // text.
        m_panelBody->showRows(m_monthRows.size(), m_panelFailure);
    }
    placeMonthPanel();
    m_panel->show();
    // Raised above the page's other children, so the shade takes every tap while the panel is
    // open.
    m_panel->raise();
}
