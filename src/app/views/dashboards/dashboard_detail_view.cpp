/*
 * Lists the account's record keys (days, months or years, chosen by the mode's RecordLists config)
 * as drawn tiles, and opens an overlay over the window with one key's figures. openAllList reads
 * every row through the backend, turns them into keys, and showList picks the busy, empty or list
 * page from m_loading, m_listFailed and m_keys. A tile tap goes to showSelectedDashboardDetail,
 * which builds the shade and card and schedules loadSelectedRecord; that coroutine loads the card
 * through DashboardLoader and rebuildDialogBody turns it into category cards. m_recordRequests
 * hands each dialog load a ticket, so closing or replacing the dialog stops an older answer from
 * being shown. Both coroutines copy what they need and check a QPointer after awaiting, because
 * the page can be destroyed while a read is pending.
 */
#include "views/dashboards/dashboard_detail_view.h"

#include "core/log_categories.h"
#include "dashboard/dashboard_category.h"
#include "dashboard/dashboard_loader.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/nav_icons.h"
#include "views/widgets/dashboard_category_card.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

// These values are stack indexes, so they must follow the order buildLayout adds the pages to
// m_body: busy, empty, list.
enum DetailBodyPage { DetailBusyPage, DetailEmptyPage, DetailListPage };
// Must follow the order showSelectedDashboardDetail adds pages to m_dialogBody: busy, "No record
// found", scrolled cards.
enum DialogPage { DialogBusyPage, DialogEmptyPage, DialogCardsPage };

// Empty space under each tile: it is counted in the row height from sizeHint and cut off the rect
// that paint fills.
constexpr int kTileGap = 10;

/// Summary figures for the record dialog: a result that is not a finite number shows as 0.
DashboardCardData finiteFigures(DashboardCardData card)
{
    for (double* v : { &card.profitPercent, &card.netProfit, &card.cashBox }) {
        if (!std::isfinite(*v))
            *v = 0;
    }
    // Unlike the three figures above, which keep any finite value, both stock figures are set to 0
    // whatever the loader returned.
    card.stockMrp = 0;
    card.stockByp = 0;
    return card;
}

// Options for DashboardCategories::build in the record dialog only; the summary page builds its
// cards with DashboardCategories::summary() instead.
DashboardCategories::Options dialogOptions()
{
    DashboardCategories::Options o;
    o.percentText = [](double v) { return Amounts::reportText(v); };
    o.cashFlowLabels = true;
    o.cashBoxCategory = true;
    return o;
}

/// One record tile drawn by the list: a calendar, the day, month or year, and a chevron. A shop with years of days
/// has a thousand tiles and more, so none of them is a widget of its own.
class RecordTileDelegate : public QStyledItemDelegate
{
public:
    // Both icons are rendered to pixmaps once, at 20 and 18 logical pixels, so paint only has to
    // draw them.
    explicit RecordTileDelegate(QObject* parent)
        : QStyledItemDelegate(parent)
        , m_calendar(NavIcons::icon(QStringLiteral("calendar"), AppTheme::accent()).pixmap(20, 20))
        , m_chevron(NavIcons::icon(QStringLiteral("chevronRight"), AppTheme::mutedText()).pixmap(18, 18))
    {
    }

    // The list lays the tiles out as wide as its viewport, and no wider: a width asked for here would make the list
    // as wide as the widest hint, which before the vertical scroll bar showed was wider than the room beside it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return { kNarrowestTile, kTileHeight + kTileGap };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The right 4 px and the bottom gap are cut off, then the rect shrinks by half a pixel so
        // the 1-px antialiased border falls on whole pixels; e.g. a 300x58 row becomes a 296x48
        // box, drawn as 295x47 from (0.5, 0.5).
        const QRectF tile = QRectF(option.rect.adjusted(0, 0, -4, -kTileGap)).adjusted(0.5, 0.5, -0.5, -0.5);
        // MouseOver only arrives because buildLayout turns on mouse tracking; the focused tile is
        // marked the same way for keyboard use.
        const bool hot = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
        painter->setPen(QPen(hot ? AppTheme::accent() : AppTheme::cardBorder(), 1));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(tile, 8, 8);
        const QRect inner = tile.toRect().adjusted(12, 6, -12, -6);
        // A pixmap's size is in device pixels; dividing by its ratio gives the logical size used
        // for placing it, e.g. 40x40 at ratio 2 places as 20x20. max(1, …) keeps the divisor at
        // least 1.
        const int iconDpr = int(m_calendar.devicePixelRatio());
        const QSize iconSize = m_calendar.size() / std::max(1, iconDpr);
        painter->drawPixmap(inner.left(), inner.center().y() - iconSize.height() / 2, m_calendar);
        const QSize chevronSize = m_chevron.size() / std::max(1, int(m_chevron.devicePixelRatio()));
        painter->drawPixmap(inner.right() - chevronSize.width(), inner.center().y() - chevronSize.height() / 2,
                            m_chevron);
        QFont font = option.font;
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(AppTheme::titleText());
        // The text runs between the calendar and the chevron with 8 px on each side, and a key too
        // long for that width is cut with an ellipsis at the right.
        const QRect text = inner.adjusted(iconSize.width() + 8, 0, -(chevronSize.width() + 8), 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        // Restoring undoes the pen, brush, font and render hint set above, so the next tile starts
        // from the list's own painter state.
        painter->restore();
    }

    // Each row is kTileHeight + kTileGap = 58 px high, the same for every key.
    static constexpr int kTileHeight = 48;
    static constexpr int kNarrowestTile = 160;

private:
    QPixmap m_calendar;
    QPixmap m_chevron;
};

// True when the style emits activated on a single click; the two handlers in buildLayout use it so
// one tap opens a record once.
bool activatesOnClick(const QWidget* view)
{
    return view->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, view) != 0;
}

} // namespace

// m_config is empty when RecordLists::mode does not know the mode string; then openAllList returns
// at once and the page keeps its progress indicator.
DashboardDetailView::DashboardDetailView(const QString& mode, std::shared_ptr<DashboardBackend> backend,
                                         QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_config(RecordLists::mode(mode))
    , m_backend(std::move(backend))
{
    setObjectName(QStringLiteral("dashboardDetailView"));
    // The stack and its pages must exist before showList switches between them; m_loading starts
    // true, so the first showList shows the busy page.
    buildLayout();
    showList();
    openAllList();
}

DashboardDetailView::~DashboardDetailView()
{
    // The dialog lives on the window, which outlives the page.
    m_recordRequests.cancel();
    // m_dialog is a QPointer, so if the window has already deleted the shade this deletes null,
    // which does nothing.
    delete m_dialog.data();
}

void DashboardDetailView::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 44, 16, 12);
    outer->setSpacing(10);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_title);

    // Pages are added in DetailBodyPage order; inserting another page here would shift those
    // indexes.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("recordListBody"));
    auto* busy = new QWidget(m_body);
    auto* busyLayout = new QVBoxLayout(busy);
    busyLayout->addWidget(new BusyIndicator(busy), 0, Qt::AlignCenter);
    m_body->addWidget(busy);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_empty);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("recordList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // With uniform sizes the view measures one row and uses that height for all, which holds
    // because the delegate's sizeHint is constant.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The tiles act as buttons: with no selection, no tile stays marked after a tap.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    AppTheme::setRole(m_list, AppTheme::Role::clear);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setItemDelegate(new RecordTileDelegate(m_list));
    m_model = new QStringListModel(m_list);
    m_list->setModel(m_model);
    // A tap on a tile, or Enter on the focused one, opens its record (once: a style that activates on a single
    // click reports the tap as both).
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        // With a single-click style the activated signal opens the record and clicked is ignored.
        // Otherwise clicked opens it, and activated only does so when no mouse button is held, as
        // when Enter is pressed.
        if (QGuiApplication::mouseButtons() == Qt::NoButton || activatesOnClick(m_list))
            showSelectedDashboardDetail(index.data().toString());
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!activatesOnClick(m_list))
            showSelectedDashboardDetail(index.data().toString());
    });
    m_body->addWidget(m_list);
    outer->addWidget(m_body, 1);
    // The empty text is set from the config here; showList can replace it with a failure message
    // and puts this text back after a successful read.
    if (m_config)
        m_empty->setText(m_config->emptyText);
}

void DashboardDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The title style follows the window's width, not the page's: 600 px or more gives
    // pageHeading, e.g. 599 gives sectionTitle. The role is only set when it changes, not on every
    // resize.
    const char* role = window()->width() >= 600 ? AppTheme::Role::pageHeading : AppTheme::Role::sectionTitle;
    if (m_title->property("role").toString() != QLatin1String(role))
        AppTheme::setRole(m_title, role);
}

QCoro::Task<> DashboardDetailView::openAllList()
{
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty() || !m_config)
        co_return; // the page keeps its progress indicator
    // Old keys are dropped and the busy page shows until the read returns, so a reload never shows
    // the previous list as current.
    m_loading = true;
    m_keys.clear();
    m_title->setText(m_config->title);
    showList();
    // The backend and config are copied into the coroutine, and self turns null if the page is
    // destroyed during the await, so nothing below touches a dead page.
    QPointer<DashboardDetailView> self(this);
    const std::shared_ptr<DashboardBackend> backend = m_backend;
    const RecordLists::Mode config = *m_config;
    QStringList keys;
    bool failed = false;
    try {
        // All of the account's rows, however many reads the server's row cap makes that.
        const QJsonArray rows = co_await backend->recordListRows(config.table, owner);
        keys = RecordLists::keys(rows, config);
    } catch (const std::exception& e) {
        keys.clear();
        failed = true;
        qCWarning(lcDashboard).noquote() << "record list load error:" << e.what();
    }
    // The page may have been destroyed while the read was pending; its members must not be written
    // then.
    if (!self)
        co_return;
    // Keys and the failure flag only change after the read, and together, so showList sees one
    // consistent result.
    m_keys = keys;
    m_listFailed = failed;
    m_loading = false;
    showList();
}

void DashboardDetailView::showList()
{
    if (m_loading) {
        m_body->setCurrentIndex(DetailBusyPage);
        return;
    }
    // The model gets the list even when it is empty, so tiles from a previous read do not stay
    // behind the empty page.
    m_model->setStringList(m_keys);
    if (m_keys.isEmpty()) {
        // A failed read is not an account without records: the empty-list text would say so falsely.
        if (m_listFailed)
            m_empty->setText(QStringLiteral("Could not load the records.\nOpen the page again to retry."));
        else if (m_config)
            m_empty->setText(m_config->emptyText);
        m_body->setCurrentIndex(DetailEmptyPage);
        return;
    }
    m_body->setCurrentIndex(DetailListPage);
}

QSize DashboardDetailView::dialogSize(const QSize& window)
{
    // 20 px is kept clear on each side, capped at 900x750 and never negative: a 1000x600 window
    // gives 900x560, a 30x30 one gives 0x0.
    return { std::max(0, std::min(900, window.width() - 40)), std::max(0, std::min(750, window.height() - 40)) };
}

void DashboardDetailView::showSelectedDashboardDetail(const QString& key)
{
    if (!m_config)
        return;
    // At most one dialog exists: any open one is removed and its pending load cancelled before
    // this one takes a new ticket.
    closeRecordDialog();
    m_selectedCard.reset();
    m_dialogLoading = true;
    m_dialogKey = key;
    const quint64 request = m_recordRequests.start();

    // A shade over the whole window takes every tap outside the dialog, and such a tap closes it.
    QWidget* host = window();
    // The shade's parent is the top-level window, not this page, so it covers the whole window. It
    // is filtered for taps outside the card, and the window is filtered for resizes.
    auto* shade = new QWidget(host);
    shade->setObjectName(QStringLiteral("recordDialog"));
    shade->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(shade, AppTheme::Role::shade);
    shade->installEventFilter(this);
    host->installEventFilter(this);
    auto* card = new QFrame(shade);
    card->setObjectName(QStringLiteral("recordDialogCard"));
    AppTheme::setRole(card, AppTheme::Role::sheet);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 12, 14);
    v->setSpacing(8);
    auto* header = new QHBoxLayout;
    // RecordLists::dialogTitle gives the dialog's heading from the config and the tapped key.
    auto* title = new QLabel(RecordLists::dialogTitle(*m_config, key), card);
    title->setObjectName(QStringLiteral("recordDialogTitle"));
    AppTheme::setRole(title, AppTheme::Role::panelTitle);
    auto* close = new QToolButton(card);
    close->setObjectName(QStringLiteral("recordDialogClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &DashboardDetailView::closeRecordDialog);
    header->addWidget(title, 1);
    header->addWidget(close);
    v->addLayout(header);

    // Pages are added in DialogPage order, which rebuildDialogBody relies on.
    m_dialogBody = new QStackedWidget(card);
    auto* busy = new QWidget(m_dialogBody);
    auto* busyLayout = new QVBoxLayout(busy);
    busyLayout->addWidget(new BusyIndicator(busy), 0, Qt::AlignCenter);
    m_dialogBody->addWidget(busy);
    auto* none = new QLabel(QStringLiteral("No record found"), m_dialogBody);
    none->setObjectName(QStringLiteral("recordDialogEmpty"));
    none->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(none, AppTheme::Role::mutedText);
    m_dialogBody->addWidget(none);
    auto* scroll = new QScrollArea(m_dialogBody);
    scroll->setObjectName(QStringLiteral("recordDialogScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget(scroll);
    // Holds the category cards, which rebuildDialogBody deletes and builds again for each loaded
    // record.
    m_dialogCards = new QVBoxLayout(cards);
    m_dialogCards->setContentsMargins(0, 0, 4, 0);
    m_dialogCards->setSpacing(10);
    scroll->setWidget(cards);
    m_dialogBody->addWidget(scroll);
    v->addWidget(m_dialogBody, 1);

    // m_dialog is set first because placeDialog and rebuildDialogBody both return early while it
    // is null.
    m_dialog = shade;
    placeDialog();
    // m_dialogLoading is already true, so this shows the busy page until the load finishes.
    rebuildDialogBody();
    shade->show();
    shade->raise();
    // The record loads after the dialog's first frame, so its progress indicator is drawn first.
    QTimer::singleShot(0, this, [this, key, request] { loadSelectedRecord(key, request); });
}

void DashboardDetailView::placeDialog()
{
    if (!m_dialog)
        return;
    // The shade fills its host window, and the card is centred in it at dialogSize; e.g. a
    // 1000x600 window puts a 900x560 card at (50, 20).
    QWidget* host = m_dialog->parentWidget();
    m_dialog->setGeometry(host->rect());
    // The card is found again by its object name, because no member holds it.
    if (auto* card = m_dialog->findChild<QFrame*>(QStringLiteral("recordDialogCard"))) {
        const QSize size = dialogSize(host->size());
        card->setGeometry(
            QRect(QPoint((host->width() - size.width()) / 2, (host->height() - size.height()) / 2), size));
    }
}

void DashboardDetailView::closeRecordDialog()
{
    // A load still running belongs to the closed dialog: its answer must not reach a later one.
    m_recordRequests.cancel();
    m_selectedCard.reset();
    m_dialogLoading = false;
    // Clearing these makes rebuildDialogBody return early if a late call comes after the dialog is
    // gone.
    m_dialogBody = nullptr;
    m_dialogCards = nullptr;
    if (m_dialog) {
        m_dialog->hide();
        // deleteLater rather than delete: this can run inside the close button's clicked signal or
        // while the shade's own mouse event is being filtered, and the shade must outlive that
        // call.
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
}

bool DashboardDetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_dialog && watched == m_dialog && event->type() == QEvent::MouseButtonRelease) {
        // Only a tap on the shade itself: a tap inside the dialog goes to the dialog's own widgets.
        auto* mouse = static_cast<QMouseEvent*>(event);
        QWidget* card = m_dialog->findChild<QFrame*>(QStringLiteral("recordDialogCard"));
        // Event positions are in the shade's coordinates and the card's geometry is relative to
        // the shade, so they compare directly. A release inside the card is left for its widgets.
        if (card && !card->geometry().contains(mouse->position().toPoint())) {
            closeRecordDialog();
            // The tap that closed the dialog is consumed.
            return true;
        }
    }
    // Resizes of the host window re-centre the card and stretch the shade to cover the window.
    if (m_dialog && watched == m_dialog->parentWidget() && event->type() == QEvent::Resize)
        placeDialog();
    return QWidget::eventFilter(watched, event);
}

// The key is taken by value because the coroutine lives past the call that started it.
QCoro::Task<> DashboardDetailView::loadSelectedRecord(QString key, quint64 request)
{
    const QString owner = m_backend->ownerUid();
    // A dialog that was closed or replaced before this deferred start cancels the load before any
    // read.
    if (owner.isEmpty() || !m_config || !m_recordRequests.isLatest(request))
        co_return; // the dialog keeps its progress indicator until it is closed
    QPointer<DashboardDetailView> self(this);
    const std::shared_ptr<DashboardBackend> backend = m_backend;
    const QString table = m_config->table;
    std::optional<DashboardCardData> card;
    try {
        // On failure card stays empty, and rebuildDialogBody shows "No record found" rather than a
        // card of zeros.
        card = finiteFigures(co_await DashboardLoader::loadCard(backend, key, table, owner));
    } catch (const std::exception& e) {
        // A failed read is no record, not a record of zeros.
        qCWarning(lcDashboard).noquote() << "record load error:" << e.what();
    }
    // Both the page and the request must still be current; a dialog closed or opened again in the
    // meantime makes this answer stale.
    if (!self || !m_recordRequests.isLatest(request))
        co_return;
    m_selectedCard = card;
    m_dialogLoading = false;
    rebuildDialogBody();
}

void DashboardDetailView::rebuildDialogBody()
{
    if (!m_dialog || !m_dialogBody)
        return;
    if (m_dialogLoading) {
        m_dialogBody->setCurrentIndex(DialogBusyPage);
        return;
    }
    if (!m_selectedCard) {
        m_dialogBody->setCurrentIndex(DialogEmptyPage);
        return;
    }
    // Cards from a previous rebuild are removed, and their widgets deleted, before the new ones
    // are added.
    while (QLayoutItem* item = m_dialogCards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    DashboardCategoryCard::Style style;
    style.collapsible = false;
    style.valueText = [](double v) { return Amounts::reportText(v); };
    QWidget* parent = m_dialogCards->parentWidget();
    // One card is added for each category DashboardCategories::build makes from the record with
    // the dialog options.
    for (const DashboardCategory& category : DashboardCategories::build(*m_selectedCard, dialogOptions())) {
        auto* card = new DashboardCategoryCard(style, parent);
        card->setCategory(category);
        m_dialogCards->addWidget(card);
    }
    // The trailing stretch keeps the cards at the top when they are shorter than the scroll area.
    m_dialogCards->addStretch(1);
    m_dialogBody->setCurrentIndex(DialogCardsPage);
}
