/*
 * Shows settings as a two-page stack: a busy indicator until the owner role is known, then a row
 * of chips over one settings page. The constructor builds the stack on its busy page and starts
 * loadRole, which stores the owner flag, repaints the chips, builds the selected page and turns to
 * the chip page. A chip click goes through selectPage, which either refuses an owner-only page
 * with an alert or records the index and replaces the page. refreshChips derives every chip's look
 * from m_selected and m_owner, and refits the row's height, as the scroll bar's show and hide
 * events also do.
 */
#include "views/settings/settings_view.h"

#include "services/settings_role_check.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/nav_icons.h"
#include "utils/access_guard.h"
#include "utils/session_guard.h"
#include "views/items/barcode_view.h"
#include "views/settings/mobile_scanner_settings_view.h"
#include "views/settings/payment_method_view.h"
#include "views/settings/profile_view.h"
#include "views/settings/user_manage_screen.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These are the stack indices in the order buildShell adds its pages, loading first and chips
// second; reordering those addWidget calls would change what setCurrentIndex shows.
enum ShellPage { LoadingPage, ChipsPage };

const QColor chipText(0x17, 0x2a, 0x33);
const QColor lockColour(0x8a, 0x97, 0xa0);

} // namespace

SettingsView::SettingsView(backend::SupabaseClient* client, SettingsRoleCheck* roleCheck, MobileScannerService* scanner,
                           Preferences& prefs, SessionGuard* session, AccessGuard* access, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_roleCheck(roleCheck)
    , m_session(session)
    , m_access(access)
    , m_scanner(scanner)
{
    // buildShell must run before loadRole, because loadRole uses m_stack and the chips, and with
    // no role check it reaches them without waiting.
    setObjectName(QStringLiteral("settingsView"));
    buildShell();
    loadRole();
}

SettingsView::~SettingsView() = default;

const QList<SettingsView::SettingsItem>& SettingsView::items()
{
    // The order here is the chip order and the index that buildPage switches on; the ownerOnly
    // flags lock Accounts Management and Payment Method for anyone but the owner.
    static const QList<SettingsItem> all {
        { QStringLiteral("Profile"), QStringLiteral("user"), false },
        { QStringLiteral("Print Barcode"), QStringLiteral("barcode"), false },
        { QStringLiteral("Mobile Barcode Scanner"), QStringLiteral("phone"), false },
        { QStringLiteral("Accounts Management"), QStringLiteral("people"), true },
        { QStringLiteral("Payment Method"), QStringLiteral("card"), true },
    };
    return all;
}

QString SettingsView::chipObjectName(const QString& label)
{
    // Only spaces are removed: "Mobile Barcode Scanner" gives "settingsChipMobileBarcodeScanner".
    QString name = label;
    name.remove(QLatin1Char(' '));
    return QStringLiteral("settingsChip") + name;
}

QCoro::Task<> SettingsView::loadRole()
{
    // The view can be destroyed while the role is being asked; the guard lets the coroutine stop
    // before touching any member.
    QPointer<SettingsView> self(this);
    // With no role check nobody is the owner, so both owner-only chips stay locked.
    bool owner = false;
    if (m_roleCheck)
        owner = co_await m_roleCheck->loadIsOwner();
    if (!self)
        co_return;
    m_owner = owner;
    m_loading = false;
    refreshChips();
    // The first page (index 0, Profile) is built only after the role is known.
    showSelectedPage();
    m_stack->setCurrentIndex(ChipsPage);
    emit roleLoaded();
}

void SettingsView::selectPage(int index)
{
    // Indices outside the list are ignored.
    if (index < 0 || index >= items().size())
        return;
    if (items()[index].ownerOnly && !m_owner) {
        showOwnerOnlyAlert();
        // A click has already toggled the checkable chip; repainting restores its checked state to
        // the real selection.
        refreshChips();
        return;
    }
    m_selected = index;
    refreshChips();
    // Scrolls the chip row so a chip lying partly off the edge comes fully into view.
    m_chipScroll->ensureWidgetVisible(m_chips[index]);
    showSelectedPage();
}

void SettingsView::showOwnerOnlyAlert()
{
    auto* dialog = new QDialog(this);
    // The alert deletes itself when closed; open() shows it window-modal and returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("ownerOnlyAlert"));
    dialog->setWindowTitle(QStringLiteral("Access Restricted"));
    auto* layout = new QVBoxLayout(dialog);
    auto* lock = new QLabel(dialog);
    lock->setObjectName(QStringLiteral("ownerOnlyAlertLock"));
    lock->setAlignment(Qt::AlignCenter);
    lock->setPixmap(NavIcons::icon(QStringLiteral("lock"), QColor(0xff, 0xa0, 0x00)).pixmap(40, 40));
    auto* title = new QLabel(QStringLiteral("Access Restricted"), dialog);
    title->setObjectName(QStringLiteral("ownerOnlyAlertTitle"));
    title->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    auto* text = new QLabel(QStringLiteral("Only owner can access other pages."), dialog);
    text->setObjectName(QStringLiteral("ownerOnlyAlertText"));
    text->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("ownerOnlyAlertOk"));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(lock);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    dialog->open();
}

void SettingsView::buildShell()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("settingsStack"));
    outer->addWidget(m_stack);

    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* busy = new BusyIndicator(loading);
    busy->setObjectName(QStringLiteral("settingsLoading"));
    loadingLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto* shell = new QWidget;
    auto* shellLayout = new QVBoxLayout(shell);
    // The top margin leaves room for the frame's floating "Show menu" button.
    shellLayout->setContentsMargins(16, 44, 16, 0);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Settings"), shell);
    title->setObjectName(QStringLiteral("settingsTitle"));
    AppTheme::setRole(title, AppTheme::Role::screenTitle);
    header->addWidget(title);

    m_chipScroll = new QScrollArea(shell);
    m_chipScroll->setObjectName(QStringLiteral("settingsChipRow"));
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    // The bar shows only when the chips do not fit; the row's height follows its chips and makes room for
    // the bar under them, never over them.
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setWidgetResizable(true);
    AppTheme::setRole(m_chipScroll, AppTheme::Role::clear);
    auto* chipRow = new QWidget;
    chipRow->setObjectName(QStringLiteral("settingsChipRowContent"));
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 2, 0, 2);
    chipLayout->setSpacing(8);
    // Each chip's lambda holds its own index, so m_chips, items() and buildPage must keep the same
    // order.
    for (int i = 0; i < items().size(); ++i) {
        auto* chip = new QToolButton(chipRow);
        chip->setObjectName(chipObjectName(items()[i].label));
        chip->setCheckable(true);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIconSize(QSize(18, 18));
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QToolButton::clicked, this, [this, i] { selectPage(i); });
        chipLayout->addWidget(chip);
        m_chips.append(chip);
    }
    chipLayout->addStretch();
    m_chipScroll->setWidget(chipRow);
    // The scroll bar's show and hide events reach eventFilter, which refits the row's height so
    // the bar sits under the chips.
    m_chipScroll->horizontalScrollBar()->installEventFilter(this);
    header->addWidget(m_chipScroll, 1);
    shellLayout->addLayout(header);

    auto* divider = new QFrame(shell);
    divider->setObjectName(QStringLiteral("settingsDivider"));
    divider->setFrameShape(QFrame::HLine);
    shellLayout->addWidget(divider);
    auto* pageArea = new QWidget(shell);
    pageArea->setObjectName(QStringLiteral("settingsPageArea"));
    m_pageLayout = new QVBoxLayout(pageArea);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    shellLayout->addWidget(pageArea, 1);
    m_stack->addWidget(shell);
    m_stack->setCurrentIndex(LoadingPage);
    refreshChips();
}

void SettingsView::refreshChips()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        const SettingsItem& item = items()[i];
        const bool locked = item.ownerOnly && !m_owner;
        QToolButton* chip = m_chips[i];
        const bool selected = i == m_selected;
        chip->setText(item.label);
        QColor iconColour = locked ? lockColour : chipText;
        // Selected wins over locked: a selected chip's icon is always white.
        if (selected)
            iconColour = Qt::white;
        chip->setIcon(NavIcons::icon(locked ? QStringLiteral("lock") : item.icon, iconColour));
        // Exposes the lock state as a property for styling and lookup; the click handler reads
        // m_owner, not this property.
        chip->setProperty("locked", locked);
        chip->setChecked(selected);
        AppTheme::setRole(chip, selected ? AppTheme::Role::selectedChip : AppTheme::Role::chip);
    }
    updateChipRowHeight();
}

void SettingsView::updateChipRowHeight()
{
    QWidget* row = m_chipScroll->widget();
    // The row's size is brought up to date first so the height read below matches the current chip
    // texts.
    row->adjustSize();
    QScrollBar* bar = m_chipScroll->horizontalScrollBar();
    // Example: a row hint of 36 and a bar hint of 12 give a fixed height of 50 while the bar shows
    // and 36 while it is hidden; visibility is judged against the scroll area, so this also works
    // while the view itself is hidden.
    const int barHeight = bar->isVisibleTo(m_chipScroll) ? bar->sizeHint().height() + 2 : 0;
    m_chipScroll->setFixedHeight(row->sizeHint().height() + barHeight);
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_chipScroll && watched == m_chipScroll->horizontalScrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        updateChipRowHeight();
    // The base class is always called, so no event is swallowed here.
    return QWidget::eventFilter(watched, event);
}

// The caller owns the returned widget; index 0 and any index not listed fall to the Profile page.
QWidget* SettingsView::buildPage(int index) const
{
    // An owner-only page is never built for anyone else, whatever the selection says.
    if (items()[index].ownerOnly && !m_owner)
        return new ProfileView(m_client, m_prefs, m_session);
    switch (index) {
    case 1:
        return new BarcodeView(m_client, m_prefs);
    case 2: {
        if (m_scanner)
            return new MobileScannerSettingsView(*m_scanner);
        // Without a scanner service the page is an empty widget with its own object name.
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("mobileScannerUnavailable"));
        return empty;
    }
    case 3:
        // Not in first-owner mode and with no back button.
        return new UserManageScreen(m_client, m_prefs, false, false, m_session, m_access);
    case 4:
        return new PaymentMethodView(m_client, m_prefs);
    default:
        return new ProfileView(m_client, m_prefs, m_session);
    }
}

void SettingsView::showSelectedPage()
{
    // The old page is hidden and unparented at once so it leaves the layout before the new one is
    // added; deleteLater destroys it once control returns to the event loop, and the QPointer is
    // null if it was already gone.
    if (m_page) {
        m_page->hide();
        m_page->setParent(nullptr);
        m_page->deleteLater();
    }
    m_page = buildPage(m_selected);
    m_pageLayout->addWidget(m_page);
}
