/*
 * Hosts every page of the signed-in app in one widget that is either a frame or a single
 * whole-window page for account status or user management; the frame is a side navigation column
 * beside a content area, inside a horizontally scrollable row. Every navigation request sets
 * m_current (plus m_status or m_wholeWindowUserManage for the whole-window pages) and calls
 * updateContent. updateContent picks the mode, reuses or rebuilds the page, adds or removes the
 * navigation and ends in layoutRow. ShellLayout decides from the window width whether the
 * navigation is shown and how wide the row and content are. A process-wide pointer to the newest
 * shell lets static calls reach it.
 */
#include "layout/app_shell.h"

#include "app_context.h"
#include "app_update/pages/app_live_update_guard.h"
#include "core/log_categories.h"
#include "core/route_navigator.h"
#include "dashboard/dashboard_backend.h"
#include "db/memo_notifier.h"
#include "items/items_backend.h"
#include "layout/side_nav.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/purchase_backend.h"
#include "sales_records/sales_records_backend.h"
#include "screens/account_status_screen.h"
#include "ui/app_theme.h"
#include "ui/common/first_paint.h"
#include "ui/nav_icons.h"
#include "views/counter/home_view.h"
#include "views/counter/sell_return_view.h"
#include "views/dashboards/dashboard_detail_view.h"
#include "views/dashboards/dashboard_view2.h"
#include "views/items/add_items_view.h"
#include "views/items/all_items_view.h"
#include "views/items/damage_entry_view.h"
#include "views/items/expired_entry_view.h"
#include "views/items/low_stock_list_view.h"
#include "views/items/short_expiry_view.h"
#include "views/money/cash_out_view.h"
#include "views/money/company_view.h"
#include "views/money/customers_due_view.h"
#include "views/money/daily_cash_view.h"
#include "views/money/other_cost_view.h"
#include "views/purchases/all_invoices_view.h"
#include "views/purchases/purchase_return_view.h"
#include "views/purchases/stock_transfer_view.h"
#include "views/purchases/stock_update_view.h"
#include "views/purchases/today_invoices_view.h"
#include "views/sales_records/all_saved_memo_view.h"
#include "views/sales_records/day_sell_items_view.h"
#include "views/sales_records/item_based_total_sales_view.h"
#include "views/sales_records/sell_history_return_view.h"
#include "views/sales_records/sell_history_view.h"
#include "views/settings/about_view.h"
#include "views/settings/settings_view.h"
#include "views/settings/user_manage_screen.h"
#include "views/staff/employees_view.h"

#include <QDebug>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The menu button is a 30-pixel square placed 6 pixels from the content area's top-left corner;
// together these give the 36-pixel top margin that pages get while the navigation is hidden.
constexpr int kMenuButtonSize = 30;
constexpr int kMenuButtonInset = 6;
// How long, in milliseconds, the sideways scroll bar stays visible after the last scroll on a wide
// window.
constexpr int kScrollBarLingerMs = 900;

// A function-local static, so the pointer exists before first use; QPointer turns null by itself
// when its shell is destroyed, so current() never hands out a deleted shell.
QPointer<AppShell>& shownShell()
{
    static QPointer<AppShell> shell;
    return shell;
}

// Takes a page or navigation out of view at once and detaches it so no layout counts it any more;
// a null widget is ignored. Callers still reset their own QPointer, because deletion happens only
// when the event loop runs.
void release(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    // Deferred: the page being released may be the one whose button led here.
    widget->deleteLater();
}

} // namespace

AppShell::AppShell(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("appShell"));
    // The newest shell becomes the one the static operations reach; an older shell stays alive but
    // is no longer addressed.
    shownShell() = this;
    // The context gets plain static functions rather than this pointer, so its calls always go to
    // whichever shell is current and do nothing when none is.
    m_context.setFrame({ &AppShell::gotoHome, &AppShell::gotoAccountStatus, &AppShell::accountStatusShown });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("frameScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The row is sized by hand in layoutRow, which lets it be wider than the viewport on narrow
    // windows so the user scrolls sideways to the content.
    m_scroll->setWidgetResizable(false);
    // Vertical scrolling is left to the pages: the row is always exactly the viewport's height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets eventFilter see viewport resizes, which happen whenever the horizontal scroll bar
    // appears or disappears.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll);

    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("frameRow"));
    m_row->setAutoFillBackground(true);
    QPalette rowPalette = m_row->palette();
    rowPalette.setColor(QPalette::Window, AppTheme::pageBackground());
    m_row->setPalette(rowPalette);
    m_scroll->setWidget(m_row);

    m_contentArea = new QWidget(m_row);
    m_contentArea->setObjectName(QStringLiteral("contentArea"));
    m_contentArea->setAutoFillBackground(true);
    QPalette pal = m_contentArea->palette();
    pal.setColor(QPalette::Window, AppTheme::pageBackground());
    m_contentArea->setPalette(pal);
    auto* contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    // Parented to the content area but not put in its layout, so it floats over the page at a
    // fixed position.
    m_showMenuButton = new QToolButton(m_contentArea);
    m_showMenuButton->setObjectName(QStringLiteral("showMenuButton"));
    m_showMenuButton->setToolTip(QStringLiteral("Show menu"));
    m_showMenuButton->setIcon(NavIcons::icon(QStringLiteral("menu"), AppTheme::menuButtonGrey()));
    m_showMenuButton->setIconSize(QSize(20, 20));
    m_showMenuButton->setCursor(Qt::PointingHandCursor);
    m_showMenuButton->setGeometry(kMenuButtonInset, kMenuButtonInset, kMenuButtonSize, kMenuButtonSize);
    connect(m_showMenuButton, &QToolButton::clicked, this, [this] { setNavigationShown(true); });

    // Wide windows show the sideways scroll bar only while the row is being scrolled.
    m_scrollBarHideTimer = new QTimer(this);
    m_scrollBarHideTimer->setSingleShot(true);
    m_scrollBarHideTimer->setInterval(kScrollBarLingerMs);
    connect(m_scrollBarHideTimer, &QTimer::timeout, this, &AppShell::updateScrollBarPolicy);
    // Any sideways scroll on a wide window shows the bar and restarts the linger timer. When the
    // single-shot timer fires it is already inactive, so updateScrollBarPolicy turns the bar off
    // again. On narrow windows the bar stays as-needed.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!ShellLayout::isNarrow(width())) {
            m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            m_scrollBarHideTimer->start();
        }
    });

    // m_current starts at home, so the first build is the sales page inside the frame.
    updateContent();
}

AppShell::~AppShell()
{
    qCDebug(lcShell).noquote() << "========== APPSHELL DISPOSE ==========";
    // Clears the shared pointer only if no newer shell has taken it over.
    if (shownShell() == this)
        shownShell() = nullptr;
}

AppShell* AppShell::current()
{
    return shownShell().data();
}

void AppShell::gotoHome()
{
    if (AppShell* shell = current())
        shell->openHome();
}

void AppShell::gotoUserManage()
{
    if (AppShell* shell = current())
        shell->openUserManage();
}

bool AppShell::accountStatusShown()
{
    AppShell* shell = current();
    // True while a status word is held, which includes user management opened from the status
    // page, since openUserManage leaves m_status alone; an empty status word reports false even
    // while the status page is shown.
    return shell && !shell->m_status.isEmpty();
}

void AppShell::gotoAccountStatus(const QString& status)
{
    if (AppShell* shell = current())
        shell->openAccountStatus(status);
}

void AppShell::openHome()
{
    // Clearing the status word ends accountStatusShown. Clearing the flag makes a later userManage
    // pick from the navigation open inside the frame.
    m_status.clear();
    m_wholeWindowUserManage = false;
    m_current = AppPage::home;
    updateContent();
}

void AppShell::openUserManage()
{
    // m_status is kept so the screen's back button can return to the same status page.
    m_wholeWindowUserManage = true;
    m_current = AppPage::userManage;
    updateContent();
}

void AppShell::openAccountStatus(const QString& status)
{
    qCDebug(lcShell).noquote() << "OPEN ACCOUNT STATUS";
    m_status = status;
    m_current = AppPage::accountStatus;
    qCDebug(lcShell).noquote() << "CURRENT PAGE => accountStatus";
    updateContent();
}

void AppShell::selectPage(AppPage page)
{
    m_current = page;
    updateContent();
}

void AppShell::setNavigationShown(bool shown)
{
    // ShellLayout holds the shown state; updateContent then adds or removes the SideNav and the
    // menu button.
    m_layout.setNavigationShown(shown);
    updateContent();
}

QWidget* AppShell::currentPageWidget() const
{
    // Once updateContent has run, at most one of the two is set, because entering either mode
    // releases the other's page.
    return m_wholePage ? m_wholePage.data() : m_page.data();
}

int AppShell::rowWidth() const
{
    return m_row->width();
}

int AppShell::contentWidth() const
{
    return m_contentArea->width();
}

bool AppShell::showsWholeWindowPage() const
{
    // userManage counts as whole-window only when opened through openUserManage; picked from the
    // navigation, it is an ordinary frame page.
    return m_current == AppPage::accountStatus || (m_current == AppPage::userManage && m_wholeWindowUserManage);
}

void AppShell::updateContent()
{
    if (showsWholeWindowPage()) {
        // Whole-window mode keeps neither the frame page nor the navigation; returning to frame
        // mode builds both afresh.
        releaseFrame();
        if (m_current == AppPage::accountStatus) {
            // An existing status screen is updated in place with the new word instead of being
            // rebuilt.
            if (auto* status = qobject_cast<AccountStatusScreen*>(m_wholePage.data())) {
                status->setStatus(m_status);
            } else {
                release(m_wholePage);
                auto* statusPage = new AccountStatusScreen(m_context.client(), m_context.preferences(), m_status);
                connect(statusPage, &AccountStatusScreen::homeRequested, this, &AppShell::openHome);
                connect(statusPage, &AccountStatusScreen::userManageRequested, this, &AppShell::openUserManage);
                m_wholePage = statusPage;
            }
        } else if (!qobject_cast<UserManageScreen*>(m_wholePage.data())) {
            release(m_wholePage);
            auto* userManage = new UserManageScreen(m_context.client(), *m_context.preferences(), true, true,
                                                    m_context.sessionGuard(), m_context.accessGuard());
            // Back leads to the account-status page that opened the screen.
            connect(userManage, &UserManageScreen::backRequested, this, [this] { openAccountStatus(m_status); });
            m_wholePage = userManage;
        }
        // A newly built page has no parent yet, and adding it to the shell's layout parents it to
        // the shell; the check keeps an already placed page from being added twice.
        if (m_wholePage->parentWidget() != this) {
            layout()->addWidget(m_wholePage);
            m_wholePage->show();
        }
        // The scroll area stays alive but hidden, so the row, content area and menu button survive
        // for the return to frame mode.
        m_scroll->hide();
        return;
    }

    if (m_wholePage) {
        release(m_wholePage);
        m_wholePage = nullptr;
    }
    m_scroll->show();
    ensureNavigation();

    qCDebug(lcShell).noquote() << QStringLiteral("BUILD PAGE = ") + appPageText(m_current);
    // The same page is kept across calls, for example when only the navigation was toggled; of all
    // pages, only the sales page is told about the navigation change.
    if (m_page && m_pageFor == m_current) {
        if (auto* home = qobject_cast<HomeView*>(m_page.data()))
            home->setSideNavVisible(navigationShown());
    } else {
        release(m_page);
        m_page = buildContent();
        m_pageFor = m_current;
        m_contentArea->layout()->addWidget(m_page);
        m_page->show();
    }
    m_showMenuButton->setVisible(!navigationShown());
    // Raised because pages added to the content area later are stacked above it.
    m_showMenuButton->raise();
    // The menu button floats over the page's top-left corner: pages start below it so that it never covers a
    // title or a control. The sales page makes room for it itself, beside its search box.
    const bool roomForMenu = !navigationShown() && m_current != AppPage::home;
    // Example: with the navigation hidden on the stock update page the top margin is 6 + 30 = 36
    // pixels; with the navigation shown, or on the sales page, it is 0.
    m_contentArea->layout()->setContentsMargins(0, roomForMenu ? kMenuButtonInset + kMenuButtonSize : 0, 0, 0);
    layoutRow();
}

QWidget* AppShell::buildContent()
{
    backend::SupabaseClient* client = m_context.client();
    // Each call makes a new backend object, so every page that needs one gets its own.
    const auto dashboard = [client] { return std::make_shared<SupabaseDashboardBackend>(client); };
    const auto salesRecords = [client] { return std::make_shared<SupabaseSalesRecordsBackend>(client); };
    Preferences* preferences = m_context.preferences();
    const Clock& clock = *m_context.clock();
    switch (m_current) {
    case AppPage::settings:
        return new SettingsView(client, m_context.settingsRoleCheck(), m_context.mobileScannerService(), *preferences,
                                m_context.sessionGuard(), m_context.accessGuard());
    case AppPage::home:
        return buildHomeView();
    case AppPage::dashboard2:
        return new DashboardView2(dashboard(), clock);
    case AppPage::shortExpiry:
        return new ShortExpiryView(client, clock);
    case AppPage::company:
        return new CompanyView(client);
    case AppPage::lowstock:
        return new LowStockListView(client, clock);
    case AppPage::allInvoices:
        return new AllInvoicesView(client);
    case AppPage::todayInvoices:
        return new TodayInvoicesView(client, clock);
    case AppPage::stockUpdate:
        return new StockUpdateView(std::make_unique<SupabasePurchaseBackend>(client), preferences, clock);
    case AppPage::purchaseReturn:
        return new PurchaseReturnView(std::make_unique<SupabasePurchaseBackend>(client), preferences, clock);
    case AppPage::stockTransfer:
        return new StockTransferView(std::make_unique<SupabasePurchaseBackend>(client), clock);
    case AppPage::damageEntry:
        return new DamageEntryView(client, *preferences, clock);
    case AppPage::expiredEntry:
        return new ExpiredEntryView(client, *preferences, clock);
    case AppPage::customersDue:
        return new CustomersDueView(client, *preferences);
    case AppPage::employees:
        return new EmployeesView(client, *preferences);
    case AppPage::addItems:
        return new AddItemsView(std::make_shared<SupabaseItemsBackend>(client), preferences, clock);
    case AppPage::allItems:
        return new AllItemsView(client, clock);
    case AppPage::sellReturn:
        return new SellReturnView(salesRecords(), *preferences, MemoListParts::programPrint(*preferences, clock));
    case AppPage::cashOut:
        return new CashOutView(client, *preferences, clock);
    case AppPage::dailyCash:
        return new DailyCashView(client, clock);
    case AppPage::otherCost:
        return new OtherCostView(client);
    case AppPage::allSavedMemo:
        return new AllSavedMemoView(salesRecords(), MemoListParts::programPrint(*preferences, clock));
    case AppPage::about:
        return new AboutView(m_context.aboutUpdateCheck());
    case AppPage::allDays:
        return new DashboardDetailView(QStringLiteral("all_days"), dashboard());
    case AppPage::allMonths:
        return new DashboardDetailView(QStringLiteral("all_months"), dashboard());
    case AppPage::allYears:
        return new DashboardDetailView(QStringLiteral("all_years"), dashboard());
    case AppPage::todayItemSales:
        return new DaySellItemsView(salesRecords(), clock);
    case AppPage::itemTotalMonthlySales:
        return new ItemBasedTotalSalesView(dashboard());
    case AppPage::todaySalesHistory:
        return new SellHistoryView(salesRecords(), clock);
    case AppPage::todaySalesHistoryReturn:
        return new SellHistoryReturnView(salesRecords(), clock);
    // Both are whole-window pages and never reach the content area; built here only so that the
    // switch covers every value.
    case AppPage::userManage:
        return new UserManageScreen(client, *preferences, false, false, m_context.sessionGuard(),
                                    m_context.accessGuard());
    case AppPage::accountStatus:
        return new AccountStatusScreen(client, preferences, m_status);
    }
    // Reached only if m_current holds a value outside the enumeration.
    return buildHomeView();
}

QWidget* AppShell::buildHomeView()
{
    backend::SupabaseClient* client = m_context.client();
    const CounterServices services { client, m_context.preferences(), m_context.clock(), m_context.memoNotifier() };
    // The page learns the navigation state at construction; later changes reach it through
    // setSideNavVisible in updateContent.
    auto* home = new HomeView(navigationShown(), services, nullptr, m_context.sessionGuard());
    AppLiveUpdateGuard::attachTo(home, client);
    // No auth session shortly after the sales page opened: back to sign-in.
    connect(home, &HomeView::loginRequired, this, [] {
        // With no navigator the request is dropped.
        if (auto* nav = RouteNavigator::instance())
            nav->replaceTopWith(QStringLiteral("/login"));
    });
    return home;
}

void AppShell::releaseFrame()
{
    release(m_page);
    m_page = nullptr;
    release(m_sideNav);
    m_sideNav = nullptr;
}

void AppShell::ensureNavigation()
{
    // A new navigation is created with the current page already set; its position and size are set
    // in layoutRow.
    if (navigationShown() && !m_sideNav) {
        m_sideNav = new SideNav(m_current, m_row);
        connect(m_sideNav, &SideNav::pageSelected, this, &AppShell::selectPage);
        connect(m_sideNav, &SideNav::collapseRequested, this, [this] { setNavigationShown(false); });
        m_sideNav->show();
    } else if (!navigationShown() && m_sideNav) {
        // Hiding the navigation discards its state: open group and scroll position start afresh.
        release(m_sideNav);
        m_sideNav = nullptr;
    }
    if (m_sideNav)
        m_sideNav->setCurrentPage(m_current);
}

void AppShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // m_layout.layout may change whether the navigation is shown at the new width. Only then is
    // the whole content rebuilt, since that adds or removes the SideNav; otherwise a relayout is
    // enough.
    const bool wasShown = navigationShown();
    m_layout.layout(width());
    updateScrollBarPolicy();
    if (wasShown != navigationShown())
        updateContent();
    else
        layoutRow();
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent runs again on every re-show; the flag limits firstFrameShown to one emission per
    // shell.
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    // After the first frame has been drawn: session supervision starts from here.
    FirstPaint::then(this, [this] { emit firstFrameShown(this); });
}

bool AppShell::eventFilter(QObject* watched, QEvent* event)
{
    // The sideways scroll bar takes height from the viewport: keep the row at the full height.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutRow();
    return QWidget::eventFilter(watched, event);
}

void AppShell::updateScrollBarPolicy()
{
    if (ShellLayout::isNarrow(width()))
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    else if (!m_scrollBarHideTimer->isActive())
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void AppShell::layoutRow()
{
    // The frame is hidden in whole-window mode, so laying it out is skipped.
    if (showsWholeWindowPage())
        return;
    const int available = width();
    // Row and content widths come from ShellLayout for the shell's width; when the row is wider
    // than the viewport, the horizontal scroll bar reaches the rest.
    const int row = m_layout.rowWidth(available);
    const int content = m_layout.contentWidth(available);
    // Uses the viewport's height rather than the shell's, so the row never reaches under a visible
    // horizontal scroll bar.
    const int height = m_scroll->viewport()->height();
    m_row->resize(row, height);
    int x = 0;
    if (m_sideNav) {
        m_sideNav->setGeometry(0, 0, ShellLayout::kNavigationWidth, height);
        // With navigation the content starts at ShellLayout's column offset; without navigation it
        // starts at 0.
        x = ShellLayout::kNavigationColumn;
    }
    m_contentArea->setGeometry(x, 0, content, height);
}
