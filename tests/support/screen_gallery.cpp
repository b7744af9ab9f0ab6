/*
 * Builds each named screen of the app in a fresh stacked window against the demo shop's local
 * backend, for screenshots and layout checks. The constructor signs the owner in once and keeps
 * the resulting AppContext. Each show call first tears down the previous window through reset,
 * builds a new navigator with its routes, and hands off by name to the splash or sign-in flow,
 * showFrame, showPage, showDialog or showSold. These then drive the real views: they click, type
 * and wait. settle waits until the window and the backend's call log stop changing before the
 * window is returned. picture then draws the window together with any dialogs open over it.
 */
#include "screen_gallery.h"
#include "app_context.h"

#include "backend/supabase_client.h"
#include "layout/app_shell.h"
#include "layout/home_screen.h"
#include "local_backend/demo_shop_seeder.h"
#include "sales_records/memo_archive.h"
#include "sales_records/sales_return_search.h"
#include "screens/log_in_screen.h"
#include "screens/no_internet_screen.h"
#include "screens/ph_sign_screen.h"
#include "ui/common/busy_indicator.h"
#include "ui/navigator.h"
#include "utils/local_session.h"
#include "views/counter/home_view.h"
#include "views/counter/sell_return_view.h"
#include "views/items/write_off_view.h"
#include "views/money/cash_out_view.h"
#include "views/money/customers_due_view.h"
#include "views/money/other_cost_view.h"
#include "views/sales_records/all_saved_memo_view.h"
#include "views/settings/settings_view.h"
#include "views/staff/employees_view.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <qcorotask.h>

namespace {

// These prefixes turn a settings chip label, an AppPage name or a dialog name into a shot name;
// show strips the page and dialog prefixes again to get back the name it looks up.
const QString kSettingsPrefix = QStringLiteral("settings-");
const QString kPagePrefix = QStringLiteral("page-");
const QString kDialogPrefix = QStringLiteral("dialog-");

// Each dialog that takes money, with the page it opens over.
struct DialogShot
{
    // This is the shot name without its prefix; showDialog finds the row by comparing the
    // requested name with it.
    const char* name;
    // showPage opens this page first, and the dialog is then raised from the page's view.
    AppPage page;
};
// Both sale and paymentSplit open over the counter, so showDialog tells those two apart by name;
// the others are told apart by the type of the page widget.
constexpr DialogShot kDialogShots[] = {
    { "sale", AppPage::home },
    { "paymentSplit", AppPage::home },
    { "collection", AppPage::customersDue },
    { "payRecord", AppPage::employees },
    { "cashOutIn", AppPage::cashOut },
    { "addCost", AppPage::otherCost },
    { "damageEntry", AppPage::damageEntry },
};

// The longest of the names, and of those the one with the fewest blanks: an unbroken 300-character name where
// the shop has one, the hardest to lay out.
template <typename T> qsizetype longestName(const QList<T>& rows, QString T::*name)
{
    // An empty list leaves the result at -1; callers use it only after checking that their list is
    // non-empty.
    qsizetype best = -1;
    const auto weight = [&](qsizetype i) {
        const QString& text = rows.at(i).*name;
        // The pairs compare length first and then the negated blank count. For two 300-character
        // names with 0 and 4 blanks, (300, 0) beats (300, -4), so the unbroken name wins.
        return std::pair(text.size(), -text.count(QLatin1Char(' ')));
    };
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (best < 0 || weight(i) > weight(best))
            best = i;
    return best;
}

QString chipShot(const QString& label)
{
    // A label such as "Shop Info" becomes "settings-shop-info". showFrame applies the same mapping
    // to find which chip to click for a shot name.
    return kSettingsPrefix + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

// The pages that fill the window on their own, entered from elsewhere than the navigation.
bool isWholeWindowPage(AppPage page)
{
    // These pages are left out of pageShotNames. showFrame reaches them through
    // AppShell::gotoAccountStatus and gotoUserManage instead.
    return page == AppPage::userManage || page == AppPage::accountStatus;
}

bool showsBusy(QWidget* window)
{
    // Only visible indicators count, so a busy indicator that sits hidden on a page does not hold
    // settle back.
    for (QWidget* w : window->findChildren<BusyIndicator*>())
        if (w->isVisible())
            return true;
    for (QWidget* w : window->findChildren<QProgressBar*>())
        if (w->isVisible())
            return true;
    return false;
}

// What the window shows, folded into one number: where each widget on it is, what it reads, and whether an
// animation still runs. Equal numbers a few frames apart mean the screen has stopped changing.
size_t snapshot(QWidget* window, qsizetype backendCalls)
{
    // The seed is the backend call count, so a new request changes the number even before anything
    // on screen has moved.
    size_t seed = qHash(backendCalls);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo skips widgets that are hidden themselves or under a hidden parent, such as
        // the stack's pages that are not current.
        if (!w->isVisibleTo(window))
            continue;
        // The geometry is taken in window coordinates, so a child that moves only because its
        // parent moved still changes the hash.
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        seed = qHashMulti(seed, at.x(), at.y(), at.width(), at.height());
        // Only label and button text is read; text in other widgets, such as line edits, does not
        // enter the number.
        if (auto* label = qobject_cast<QLabel*>(w))
            seed = qHashMulti(seed, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            seed = qHashMulti(seed, button->text());
    }
    // Only whether each animation runs enters the hash, not its progress. A looping animation
    // therefore keeps the same value while it runs, and its start or stop breaks the quiet
    // stretch.
    for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>())
        seed = qHashMulti(seed, animation->state() == QAbstractAnimation::Running);
    return seed;
}

// Lets layouts, first frames and the pages' first loads settle before the screen is looked at: waits until no
// busy indicator shows and neither the window nor the backend's call log has changed for a few frames running.
// A page that asks the backend for more starts a new quiet stretch, so its answer is drawn before it counts.
bool settle(QWidget* window, localbackend::LocalBackend& backend, int timeoutMs = 10000)
{
    constexpr int kFrameMs = 50;
    // At best settle returns after six unchanged 50 ms frames, that is after about 300 ms of
    // stillness.
    constexpr int kQuietFrames = 6;
    QDeadlineTimer deadline(timeoutMs);
    size_t last = snapshot(window, backend.callLog().size());
    int quiet = 0;
    while (quiet < kQuietFrames && !deadline.hasExpired()) {
        QTest::qWait(kFrameMs);
        // Widgets whose deleteLater is pending are destroyed here, so a page that was replaced
        // stops showing up in findChildren.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const size_t now = snapshot(window, backend.callLog().size());
        // Any change, or any busy indicator that is visible, resets the count, so the six quiet
        // frames must come in a row.
        quiet = now == last && !showsBusy(window) ? quiet + 1 : 0;
        last = now;
    }
    // On a timeout this returns false. The callers then only warn and still hand back the window.
    return quiet >= kQuietFrames;
}

} // namespace

ScreenGallery::ScreenGallery(const QString& folder, bool longNames)
{
    m_longNames = longNames;
    // When the demo session cannot be built, its error is kept and m_ready stays false, so isReady
    // reports the failure.
    m_shop = std::make_unique<DemoShopSession>(folder, longNames);
    if (!m_shop->isReady()) {
        m_error = m_shop->error();
        return;
    }
    // Signed in as the owner, as the sign-in screen leaves it: settings then offer every chip.
    const localbackend::DemoShop& shop = m_shop->shop();
    try {
        // QCoro::waitFor blocks on the coroutine until the function call ends. An exception from
        // the call or from reading its answer lands in the catch below and becomes the error.
        const QJsonObject answer = backend::SupabaseClient::asObject(QCoro::waitFor(
            m_shop->client().invokeFunction(QStringLiteral("login_user_check"),
                                            QJsonObject { { QStringLiteral("uid"), shop.uid },
                                                          { QStringLiteral("email"), shop.email },
                                                          { QStringLiteral("device"), QStringLiteral("pc") },
                                                          { QStringLiteral("username"), shop.userNames.value(0) },
                                                          { QStringLiteral("force"), true } })));
        // The user key, username and session from the answer are stored in the demo shop's
        // preferences before the AppContext is built over the same client and preferences.
        LocalSession::saveNow(m_shop->prefs(), shop.uid, answer.value(QStringLiteral("user_key")).toString(),
                              answer.value(QStringLiteral("username")).toString(), shop.email,
                              answer.value(QStringLiteral("session")).toString());
        m_context = std::make_unique<AppContext>(
            AppContext::Parts { .client = &m_shop->client(), .preferences = &m_shop->prefs() });
        // m_ready is set only once the context exists; without it reset routes the screens with a
        // null client and null preferences.
        m_ready = true;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    }
}

ScreenGallery::~ScreenGallery()
{
    // The global navigator is cleared only when it is this gallery's, so one gallery never unsets
    // another's. The navigator goes before the stack it was built on.
    if (RouteNavigator::instance() == m_navigator.get())
        RouteNavigator::setInstance(nullptr);
    m_navigator.reset();
    m_stack.reset();
    // Flushing deferred deletes here destroys the widgets that were scheduled with deleteLater
    // while the old window came down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList ScreenGallery::shotNames()
{
    // The order is the splash, sign-up and sign-in, then one chip per SettingsView item in the
    // order items() gives, then the three shots that leave the settings page.
    QStringList names { QStringLiteral("splash-1s"), QStringLiteral("sign-up"), QStringLiteral("sign-in") };
    for (const SettingsView::SettingsItem& item : SettingsView::items())
        names << chipShot(item.label);
    names << QStringLiteral("about") << QStringLiteral("account-inactive") << QStringLiteral("first-owner");
    return names;
}

QStringList ScreenGallery::pageShotNames()
{
    QStringList names;
    // The pages follow allAppPages order, without the pages that fill the whole window.
    for (AppPage page : allAppPages())
        if (!isWholeWindowPage(page))
            names << kPagePrefix + appPageName(page);
    return names;
}

QStringList ScreenGallery::dialogShotNames()
{
    QStringList names;
    for (const DialogShot& shot : kDialogShots)
        names << kDialogPrefix + QLatin1String(shot.name);
    return names;
}

QStringList ScreenGallery::soldShotNames()
{
    // These shots need the long-named demo data; without it showSold finds no such memo or item
    // and only warns.
    return { QStringLiteral("page-sellReturn-long-memo"), QStringLiteral("page-allSavedMemo-long-memo"),
             QStringLiteral("page-home-paid-long") };
}

QWidget* ScreenGallery::window() const
{
    return m_stack.get();
}

QDialog* ScreenGallery::dialog() const
{
    // Only visible dialogs whose parent sits in this window count. A dialog that comes later in
    // the list replaces the one kept only when the kept one is its ancestor.
    QDialog* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->isVisible() && d->parentWidget() && d->parentWidget()->window() == window()
            && (!top || top->isAncestorOf(d)))
            top = d;
    }
    return top;
}

QPixmap ScreenGallery::picture() const
{
    QWidget* shown = window();
    if (!shown)
        return {};
    QList<QDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w);
            d && d->isVisible() && d->parentWidget() && d->parentWidget()->window() == shown)
            open << d;
    const QPoint origin = shown->mapToGlobal(QPoint(0, 0));
    // The picture area is the window's rectangle joined with every dialog's rectangle, in window
    // coordinates. A window of 800x600 with a dialog at (-20, 100) of size 300x200 gives an area
    // from (-20, 0) that is 820 wide and 600 high.
    QRect area(QPoint(0, 0), shown->size());
    for (QDialog* d : std::as_const(open))
        area |= QRect(d->mapToGlobal(QPoint(0, 0)) - origin, d->size());
    QPixmap out(area.size());
    // Parts of the area covered by neither the window nor a dialog stay black.
    out.fill(Qt::black);
    QPainter painter(&out);
    // The window is shifted by the area's top-left corner: with the area starting at (-20, 0) it
    // lands at (20, 0).
    painter.drawPixmap(-area.topLeft(), shown->grab());
    // A dialog opened from another one stands over it.
    std::sort(open.begin(), open.end(), [](QDialog* a, QDialog* b) { return a->isAncestorOf(b); });
    for (QDialog* d : std::as_const(open))
        painter.drawPixmap(d->mapToGlobal(QPoint(0, 0)) - origin - area.topLeft(), d->grab());
    return out;
}

// Every shot starts here, so the widgets of the previous shot are gone. Data in the backend and
// the preferences stays.
void ScreenGallery::reset(const QSize& size)
{
    if (RouteNavigator::instance() == m_navigator.get())
        RouteNavigator::setInstance(nullptr);
    m_navigator.reset();
    m_stack.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    m_stack = std::make_unique<QStackedWidget>();
    m_stack->setObjectName(QStringLiteral("routeStack"));
    m_stack->setWindowTitle(QStringLiteral("Corvanta Tavo"));
    m_navigator = std::make_unique<Navigator>(m_stack.get());
    AppContext* context = m_context.get();
    // The client and preferences are null when the constructor failed. The /home route uses the
    // context directly, so home-based shots need a ready gallery.
    backend::SupabaseClient* client = context ? context->client() : nullptr;
    m_navigator->addRoute(QStringLiteral("/signup"), [client] { return new PhSignScreen(client); });
    Preferences* prefs = context ? context->preferences() : nullptr;
    m_navigator->addRoute(QStringLiteral("/login"), [client, prefs] { return new LogInScreen(client, prefs); });
    m_navigator->addRoute(QStringLiteral("/home"), [context] { return new HomeScreen(*context); });
    m_navigator->addRoute(QStringLiteral("/no-internet"), [client] { return new NoInternetScreen(client); });
    // Screens that change route through RouteNavigator reach this navigator, because it is the
    // global instance.
    RouteNavigator::setInstance(m_navigator.get());
    m_stack->resize(size);
    m_stack->show();
    // If the window never appears, the gallery only warns, and the later grabs come out blank.
    if (!QTest::qWaitForWindowExposed(m_stack.get()))
        qWarning("screen gallery: the window was never shown, so its pictures are blank");
}

QWidget* ScreenGallery::show(const QString& name, const QSize& size)
{
    // The lists are checked in this order: dialogs, sold pages, pages, then the other shots.
    if (dialogShotNames().contains(name)) {
        reset(size);
        return showDialog(name.mid(kDialogPrefix.size()));
    }
    if (soldShotNames().contains(name)) {
        reset(size);
        return showSold(name);
    }
    if (pageShotNames().contains(name)) {
        reset(size);
        // The name came from pageShotNames, so it maps back to a page.
        return showPage(*appPageFromName(name.mid(kPagePrefix.size())));
    }
    // An unknown name returns null before any reset, so the current window is left untouched.
    if (!shotNames().contains(name))
        return nullptr;
    reset(size);
    if (name == QLatin1String("splash-1s")) {
        // The splash as it stands one second after it opened, well before it hands over.
        PhSignScreen::splashMs() = 3000;
        m_navigator->pushNamed(QStringLiteral("/signup"));
        QTest::qWait(1000);
        return window();
    }
    if (name == QLatin1String("sign-up") || name == QLatin1String("sign-in")) {
        // A zero splash time means the route is reached without the splash delay before settle
        // looks at it.
        PhSignScreen::splashMs() = 0;
        m_navigator->pushNamed(name == QLatin1String("sign-up") ? QStringLiteral("/signup") : QStringLiteral("/login"));
        settle(window(), m_shop->backend());
        return window();
    }
    return showFrame(name);
}

QWidget* ScreenGallery::showFrame(const QString& name)
{
    m_navigator->pushNamed(QStringLiteral("/home"));
    // If the shell never appears within 5 s, the bare window is returned without settling.
    if (!QTest::qWaitFor([] { return AppShell::current() != nullptr; }, 5000))
        return window();
    // Home settles first, so its first loads do not mix with the ones of the page opened next.
    settle(window(), m_shop->backend());
    AppShell* shell = AppShell::current();
    if (name == QLatin1String("about")) {
        shell->selectPage(AppPage::about);
    } else if (name == QLatin1String("account-inactive")) {
        AppShell::gotoAccountStatus(QStringLiteral("inactive"));
    } else if (name == QLatin1String("first-owner")) {
        AppShell::gotoUserManage();
    } else {
        shell->selectPage(AppPage::settings);
        auto* settings = qobject_cast<SettingsView*>(shell->currentPageWidget());
        // The chip is clicked only after the settings view has finished loading, and only the chip
        // whose shot name matches. If no chip matches, the settings page stays as it is.
        if (settings && QTest::qWaitFor([settings] { return !settings->isLoading(); }, 5000)) {
            for (const SettingsView::SettingsItem& item : SettingsView::items()) {
                if (chipShot(item.label) != name)
                    continue;
                if (auto* chip = settings->findChild<QToolButton*>(SettingsView::chipObjectName(item.label)))
                    chip->click();
            }
        }
    }
    if (!settle(window(), m_shop->backend()))
        qWarning("screen gallery: %s never settled", qPrintable(name));
    return window();
}

QWidget* ScreenGallery::showPage(AppPage page)
{
    m_navigator->pushNamed(QStringLiteral("/home"));
    if (!QTest::qWaitFor([] { return AppShell::current() != nullptr; }, 5000))
        return window();
    settle(window(), m_shop->backend());
    // The shell has just been awaited by showPage's own wait, so current() is set here.
    AppShell::current()->selectPage(page);
    // A page is looked at once its first loads are done: nothing on it turns any more.
    if (!settle(window(), m_shop->backend()))
        qWarning("screen gallery: page %s still changes or shows a busy indicator", qPrintable(appPageName(page)));
    return window();
}

QWidget* ScreenGallery::showDialog(const QString& name)
{
    // The name came from dialogShotNames, so a row is found.
    const DialogShot* shot = std::find_if(std::begin(kDialogShots), std::end(kDialogShots),
                                          [&](const DialogShot& s) { return name == QLatin1String(s.name); });
    if (shot->page == AppPage::cashOut) {
        // A person to book for; with long names one named so.
        const QString uid = m_shop->shop().uid;
        // A person is inserted only when the shop has no cash_outin row yet, so repeated shots do
        // not add duplicates.
        if (m_shop->backend().rows(QStringLiteral("cash_outin"), { { QStringLiteral("uid"), uid } }).isEmpty())
            m_shop->backend().insertRow(QStringLiteral("cash_outin"),
                                        { { QStringLiteral("uid"), uid },
                                          { QStringLiteral("pid"), QStringLiteral("01711000301") },
                                          { QStringLiteral("name"),
                                            m_longNames ? localbackend::DemoShopSeeder::longNames(false).at(5)
                                                        : QStringLiteral("Rahim Uddin") },
                                          { QStringLiteral("amount"), 1500 } });
    }
    // The page is settled before its view is driven, so its lists are already loaded when they are
    // read below.
    showPage(shot->page);
    QWidget* page = AppShell::current() ? AppShell::current()->currentPageWidget() : nullptr;
    const auto fail = [&](const char* why) {
        qWarning("screen gallery: dialog %s: %s", qPrintable(name), why);
        return window();
    };
    if (!page)
        return fail("its page was not shown");
    // Items of the search: with long names, the 300-character ones among them.
    const QString search = m_longNames ? QStringLiteral("para") : QStringLiteral("nap");
    if (name == QLatin1String("sale") || name == QLatin1String("paymentSplit")) {
        auto* home = qobject_cast<HomeView*>(page);
        if (!home)
            return fail("no counter");
        if (name == QLatin1String("paymentSplit")) {
            // The payment dialog opens over whatever memo the counter holds.
            home->memoPanel()->showPaymentMethodDialog();
        } else {
            // A search the counter does not pick from by itself; then the item with the longest name.
            QTest::keyClicks(home->findChild<QLineEdit*>(QStringLiteral("searchBox")), search);
            if (!QTest::qWaitFor([home] { return !home->results().isEmpty(); }, 5000))
                return fail("the search found nothing");
            const QList<StockItem> results = home->results();
            // selectAt returns a task; waitFor blocks until it finishes, and a false result counts
            // as a failure.
            if (!QCoro::waitFor(home->selectAt(int(longestName(results, &StockItem::name)), false)))
                return fail("the item could not be selected");
        }
    } else if (auto* due = qobject_cast<CustomersDueView*>(page)) {
        if (due->visibleCustomers().isEmpty())
            return fail("no customer");
        // The first customer in the visible list gets the collection dialog.
        due->showCollectionDialog(due->visibleCustomers().first());
    } else if (auto* staff = qobject_cast<EmployeesView*>(page)) {
        const QList<Employee> rows = staff->employees();
        if (rows.isEmpty())
            return fail("no employee");
        staff->openPayRecordDialog(rows.at(longestName(rows, &Employee::name)));
    } else if (auto* cash = qobject_cast<CashOutView*>(page)) {
        if (cash->persons().isEmpty())
            return fail("no person");
        cash->openCashDialog(cash->persons().first());
    } else if (auto* cost = qobject_cast<OtherCostView*>(page)) {
        cost->showAddDialog();
    } else if (auto* writeOff = qobject_cast<WriteOffView*>(page)) {
        // The view switches to entry mode before typing, and then waits for it to stop loading and
        // hold items.
        writeOff->showEntryMode();
        QTest::keyClicks(writeOff->findChild<QLineEdit*>(QStringLiteral("writeOffSearch")), search);
        if (!QTest::qWaitFor([writeOff] { return !writeOff->isLoading() && !writeOff->items().isEmpty(); }, 5000))
            return fail("the search found nothing");
        const QList<StockItem> items = writeOff->items();
        writeOff->showWriteOffDialog(items.at(longestName(items, &StockItem::name)));
    }
    // The sale shot waits for the counter's sale panel, which dialog() does not see, while the
    // other shots wait for a QDialog over the window.
    const bool panel = name == QLatin1String("sale");
    if (!QTest::qWaitFor(
            [&] {
                auto* home = qobject_cast<HomeView*>(page);
                return panel ? home && home->saleDialog() && home->saleDialog()->isVisible() : dialog() != nullptr;
            },
            5000))
        return fail("it did not open");
    if (!settle(window(), m_shop->backend()))
        qWarning("screen gallery: dialog %s still changes or shows a busy indicator", qPrintable(name));
    return window();
}

QString ScreenGallery::longNamedMemoId()
{
    // Today's date is formatted to match the sell_date text. Rows are counted per memo when their
    // "ans" text is at least 300 characters long.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QHash<QString, int> longLines;
    for (const QJsonValue& row : m_shop->backend().rows(QStringLiteral("sell_history"),
                                                        { { QStringLiteral("woner_uid"), m_shop->shop().uid } })) {
        const QJsonObject r = row.toObject();
        if (r.value(QStringLiteral("sell_date")).toString() == today
            && r.value(QStringLiteral("ans")).toString().size() >= 300)
            ++longLines[r.value(QStringLiteral("memo_id")).toString()];
    }
    // The first memo with two such lines wins. A memo with lines of 300, 300 and 12 characters
    // counts 2 and qualifies; when several qualify, the hash order decides.
    for (auto it = longLines.cbegin(); it != longLines.cend(); ++it)
        if (it.value() >= 2)
            return it.key();
    return {};
}

namespace {

// Puts the whole amount of the open payment method dialog on the method `key`, and nothing on cash.
bool payAllBy(QDialog* dialog, const QString& key)
{
    auto* cash = dialog->findChild<QLineEdit*>(QStringLiteral("methodInput_cash"));
    auto* method = dialog->findChild<QLineEdit*>(QStringLiteral("methodInput_") + key);
    if (!cash || !method)
        return false;
    // All method inputs are summed before cash is zeroed, so the total moves over whole. Cash
    // "250" with every other input empty sums to 250, then cash becomes "0" and the method gets
    // "250.00".
    double sum = 0;
    for (QLineEdit* input : dialog->findChildren<QLineEdit*>())
        if (input->objectName().startsWith(QLatin1String("methodInput_")))
            sum += input->text().toDouble();
    const QString all = QString::number(sum, 'f', 2);
    // Selecting all first makes the typed keys replace the old text instead of adding to it.
    cash->selectAll();
    QTest::keyClicks(cash, QStringLiteral("0"));
    method->selectAll();
    QTest::keyClicks(method, all);
    auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("dialogOk"));
    // A missing or disabled OK button returns false without clicking.
    if (!ok || !ok->isEnabled())
        return false;
    ok->click();
    return true;
}

} // namespace

QWidget* ScreenGallery::showSold(const QString& name)
{
    const auto fail = [&](const char* why) {
        qWarning("screen gallery: %s: %s", qPrintable(name), why);
        return window();
    };
    // The unbroken long-named method: the hardest name to lay out.
    const QString longMethod = QStringLiteral("long_name_2");
    // This waits up to 5 s for a PaymentMethodDialog to be the topmost dialog over the window, and
    // gives null otherwise.
    const auto methodDialog = [this] {
        QDialog* open = nullptr;
        const bool opened
            = QTest::qWaitFor([&] { return (open = qobject_cast<PaymentMethodDialog*>(dialog())) != nullptr; }, 5000);
        return opened ? open : nullptr;
    };
    if (name == QLatin1String("page-home-paid-long")) {
        showPage(AppPage::home);
        auto* home = AppShell::current() ? qobject_cast<HomeView*>(AppShell::current()->currentPageWidget()) : nullptr;
        if (!home)
            return fail("no counter");
        // The memo stays from one shot to the next: the item is added once.
        const auto onMemo = [home] {
            for (const MemoLine& line : home->memoPanel()->memoLines())
                if (line.name.size() >= 300)
                    return true;
            return false;
        };
        // The search is typed only when the item is not already there from an earlier shot.
        if (!onMemo())
            QTest::keyClicks(home->findChild<QLineEdit*>(QStringLiteral("searchBox")), QStringLiteral("para"));
        if (!onMemo()) {
            if (!QTest::qWaitFor([home] { return !home->results().isEmpty(); }, 5000))
                return fail("the search found nothing");
            const QList<StockItem> results = home->results();
            if (!QCoro::waitFor(home->selectAt(int(longestName(results, &StockItem::name)), false)))
                return fail("the item could not be selected");
            if (!QTest::qWaitFor([home] { return home->saleDialog() && home->saleDialog()->isVisible(); }, 5000))
                return fail("the sale dialog did not open");
            // Clicking the sale panel's button is what puts the item on the memo; the wait below
            // confirms that it got there.
            home->saleDialog()->findChild<QAbstractButton*>(QStringLiteral("saleButton"))->click();
            if (!QTest::qWaitFor(onMemo, 5000))
                return fail("the item did not reach the memo");
        }
        // The memo settles before the payment dialog opens over it.
        settle(window(), m_shop->backend());
        home->memoPanel()->showPaymentMethodDialog();
        QDialog* split = methodDialog();
        if (!split || !payAllBy(split, longMethod))
            return fail("the payment could not be put on the long-named method");
    } else {
        // Both remaining shots open the memo found in today's sales.
        const QString memoId = longNamedMemoId();
        if (memoId.isEmpty())
            return fail("no memo sold the long-named items today");
        if (name == QLatin1String("page-sellReturn-long-memo")) {
            showPage(AppPage::sellReturn);
            auto* view = AppShell::current() ? qobject_cast<SellReturnView*>(AppShell::current()->currentPageWidget())
                                             : nullptr;
            if (!view)
                return fail("no Sales Return page");
            view->findChild<QLineEdit*>(QStringLiteral("returnSearchInput"))->setText(memoId);
            // Memo ids are compared case-insensitively against the listed memos.
            const auto found = [view, &memoId]() -> std::optional<SavedMemo> {
                for (const SavedMemo& memo : view->search().shownMemos())
                    if (memo.memoId.compare(memoId, Qt::CaseInsensitive) == 0)
                        return memo;
                return std::nullopt;
            };
            if (!QTest::qWaitFor([&] { return found().has_value(); }, 10000))
                return fail("the search did not list the memo");
            view->search().selectMemo(*found());
            QLineEdit* qty = nullptr;
            // The memo counts as open once the Return Qty input of its first line is visible.
            if (!QTest::qWaitFor(
                    [&] {
                        return (qty = view->findChild<QLineEdit*>(QStringLiteral("returnQtyInput_0"))) != nullptr
                            && qty->isVisible();
                    },
                    10000))
                return fail("the memo did not open");
            settle(window(), m_shop->backend());
            // The input is looked up again after settling, because the lines may have been rebuilt
            // in the meantime.
            qty = view->findChild<QLineEdit*>(QStringLiteral("returnQtyInput_0"));
            // A return quantity of 1 is what brings up a refund amount and the refund method
            // button.
            QTest::keyClicks(qty, QStringLiteral("1"));
            auto* method = view->findChild<QAbstractButton*>(QStringLiteral("refundMethodButton"));
            if (!method || !method->isVisible())
                return fail("no refund to put on a method");
            method->click();
            QDialog* refund = methodDialog();
            if (!refund || !payAllBy(refund, longMethod))
                return fail("the refund could not be put on the long-named method");
        } else {
            showPage(AppPage::allSavedMemo);
            auto* view = AppShell::current() ? qobject_cast<AllSavedMemoView*>(AppShell::current()->currentPageWidget())
                                             : nullptr;
            if (!view)
                return fail("no All Saved Memo page");
            const auto found = [view, &memoId]() -> std::optional<SavedMemo> {
                for (const SavedMemo& memo : view->archive().shownList())
                    if (memo.memoId.compare(memoId, Qt::CaseInsensitive) == 0)
                        return memo;
                return std::nullopt;
            };
            if (!QTest::qWaitFor([&] { return found().has_value(); }, 10000))
                return fail("the list did not show the memo");
            view->archive().selectMemo(*found());
            // selectMemo only starts the opening, so the code waits up to 10 s for the archive to
            // report a selected memo.
            if (!QTest::qWaitFor([view] { return view->archive().selectedMemo().has_value(); }, 10000))
                return fail("the memo did not open");
        }
    }
    if (!settle(window(), m_shop->backend()))
        qWarning("screen gallery: %s still changes or shows a busy indicator", qPrintable(name));
    return window();
}
