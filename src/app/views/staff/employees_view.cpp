/*
 * Runs the employees page: a list of employee tiles read from the server for the signed-in
 * account, and a details panel with a details tab and a history tab for the selected employee. On
 * a wide view the two panels sit side by side; on a narrow one the details panel slides in over
 * the list and a back button slides it out. One dialog at a time adds, updates or records a
 * payment for an employee, and save() writes it. Pay records go through m_payRecord with
 * m_paySteps, so one that stops part-way stays pending and is finished at opening or from its
 * dialog. m_saving keeps save() and resumeUnfinished() from running together, and every coroutine
 * checks a QPointer to the view after each await.
 */
#include "views/staff/employees_view.h"

#include "backend/failure_text.h"
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "money/money_rows.h"
#include "money/performer_name.h"
#include "money/unfinished_actions.h"
#include "shared/amounts.h"
#include "shared/payment_split_service.h"
#include "staff/employee.h"
#include "staff/employee_pay.h"
#include "staff/employee_rules.h"
#include "ui/app_theme.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "views/widgets/list_states.h"
#include "views/widgets/money_page_parts.h"

#include <QDate>
#include <QDialog>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// Table name used by both the update and the insert in save().
const QString kEmployee = QStringLiteral("employee");
// Dynamic property holding a tile's employee id; eventFilter reads it to tell a tile's click apart
// from events of other watched objects.
const char* const kRowProperty = "employeeId";

using MoneyRows::textOf;

using MoneyPageParts::wrappingLabel;

/// A name or value wraps inside the room it is given, inside a word too long for a line as well: however long it is,
/// it never widens the list or the panel. With a line limit it ends in an ellipsis, the whole text as its tooltip.
QLabel* wrappingText(const QString& text, const QString& name, QWidget* parent, int lines = 0)
{
    auto* l = new WrapLabel(text, lines, parent);
    l->setObjectName(name);
    QSizePolicy policy = l->sizePolicy();
    // Layouts ignore the size hint under this policy, so the label takes whatever width its column
    // gets.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    l->setSizePolicy(policy);
    return l;
}

/// A card of the details tab: a bold title over rows of "label:" and a value ("-" when empty).
QFrame* infoCard(const QString& title, const QString& name, const QList<QPair<QString, QString>>& rows, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    card->setFrameShape(QFrame::StyledPanel);
    // A card stops at 850 pixels wide however wide the details panel grows.
    card->setMaximumWidth(850);
    // The labels share the width of the widest one; the values wrap in the rest and never widen the panel.
    auto* layout = new QGridLayout(card);
    auto* heading = new QLabel(title, card);
    AppTheme::setRole(heading, AppTheme::Role::strong);
    // The title spans both grid columns of row 0; the label and value rows start at row 1.
    layout->addWidget(heading, 0, 0, 1, 2);
    int at = 1;
    for (const auto& [key, value] : rows) {
        auto* k = new QLabel(key + QLatin1Char(':'), card);
        // Each value is named after its label, for example "value_Name", so it can be found by
        // that label's text.
        auto* v = wrappingText(value.isEmpty() ? QStringLiteral("-") : value, QStringLiteral("value_") + key, card);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Top alignment keeps a label beside the first line of a value that wraps onto several
        // lines.
        layout->addWidget(k, at, 0, Qt::AlignTop);
        layout->addWidget(v, at, 1);
        ++at;
    }
    layout->setColumnStretch(1, 1);
    return card;
}

} // namespace

EmployeesView::EmployeesView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_paySteps(client ? EmployeePay::steps(*client) : ResumableOperation::Body())
{
    setObjectName(QStringLiteral("employeesView"));
    setMinimumWidth(420);

    // The list.
    m_listPanel = new QWidget(this);
    m_listPanel->setObjectName(QStringLiteral("employeeListPanel"));
    auto* list = new QVBoxLayout(m_listPanel);
    auto* bar = new QHBoxLayout;
    // Placeholder count; rebuildList sets the real number on each call.
    m_title = wrappingLabel(QStringLiteral("Employees (0)"), QStringLiteral("employeesTitle"), m_listPanel);
    AppTheme::setRole(m_title, AppTheme::Role::sectionTitle);
    m_refresh = new QToolButton(m_listPanel);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setText(QStringLiteral("⟳"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_add = new QPushButton(QStringLiteral("Add Employee"), m_listPanel);
    m_add->setObjectName(QStringLiteral("addEmployeeButton"));
    bar->addWidget(m_title, 1);
    bar->addWidget(m_refresh);
    bar->addWidget(m_add);
    list->addLayout(bar);
    // Filled by showUnfinished() with the notice of any pay records that are still pending.
    m_unfinishedBanner = MoneyPageParts::unfinishedBanner(m_listPanel);
    list->addWidget(m_unfinishedBanner);
    // Holds loading, empty, error and list pages; showLoading() and showRows() choose which one is
    // shown.
    m_listStack = new ListStates(QStringLiteral("employeeListStack"), {}, m_listPanel);
    m_listStack->addEmpty(QStringLiteral("No employee found"), QStringLiteral("noEmployeesLabel"));
    m_listStack->addError(QStringLiteral("employeesError"));
    auto* scroll = new QScrollArea(m_listStack);
    scroll->setObjectName(QStringLiteral("employeeListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* tiles = new QWidget(scroll);
    m_tiles = new QVBoxLayout(tiles);
    // The stretch stays last because tiles are always inserted before it, which keeps them packed
    // at the top.
    m_tiles->addStretch(1);
    scroll->setWidget(tiles);
    m_listStack->addList(scroll);
    list->addWidget(m_listStack, 1);
    connect(m_refresh, &QToolButton::clicked, this, &EmployeesView::reload);
    connect(m_add, &QPushButton::clicked, this, &EmployeesView::openAddDialog);

    // A one-pixel rule between the panels, shown only in the desktop layout.
    m_divider = new QFrame(this);
    m_divider->setObjectName(QStringLiteral("employeeDivider"));
    AppTheme::setRole(m_divider, AppTheme::Role::rule);

    // The details panel.
    m_detailsPanel = new QWidget(this);
    m_detailsPanel->setObjectName(QStringLiteral("employeeDetailsPanel"));
    // The background is painted so that, when the panel slides over the list in the narrow layout,
    // the list does not show through.
    m_detailsPanel->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(m_detailsPanel);
    // Page 0 asks the user to select an employee and page 1 shows that employee; rebuildDetails
    // picks the page from m_selected.
    m_detailsStack = new QStackedWidget(m_detailsPanel);
    auto* none
        = wrappingLabel(QStringLiteral("Select an employee"), QStringLiteral("selectEmployeeLabel"), m_detailsStack);
    none->setAlignment(Qt::AlignCenter);
    m_detailsStack->addWidget(none);
    auto* shown = new QWidget(m_detailsStack);
    auto* shownLayout = new QVBoxLayout(shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    m_back = new QToolButton(shown);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QStringLiteral("←"));
    m_back->setToolTip(QStringLiteral("Back"));
    // The name is limited to two lines and ends in an ellipsis after that.
    m_detailsName = wrappingText(QString(), QStringLiteral("detailsName"), shown, 2);
    AppTheme::setRole(m_detailsName, AppTheme::Role::sectionTitle);
    auto* update = new QPushButton(QStringLiteral("Update"), shown);
    update->setObjectName(QStringLiteral("updateButton"));
    header->addWidget(m_back);
    header->addWidget(m_detailsName, 1);
    header->addWidget(update);
    shownLayout->addLayout(header);
    // Index 0 is the details tab and index 1 the history tab; rebuildDetails picks the index from
    // m_tab.
    m_tabStack = new QStackedWidget(shown);
    auto* detailsScroll = new QScrollArea(m_tabStack);
    detailsScroll->setObjectName(QStringLiteral("detailsTab"));
    detailsScroll->setWidgetResizable(true);
    detailsScroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal scrolling, the cards have to wrap inside the panel's width.
    detailsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* detailsBody = new QWidget(detailsScroll);
    m_detailsBody = new QVBoxLayout(detailsBody);
    m_detailsBody->addStretch(1);
    detailsScroll->setWidget(detailsBody);
    m_tabStack->addWidget(detailsScroll);
    m_historyStack = new ListStates(QStringLiteral("historyTab"), {}, m_tabStack);
    m_historyStack->addEmpty(QStringLiteral("No history found"), QStringLiteral("noHistoryLabel"));
    m_historyStack->addError(QStringLiteral("historyError"));
    auto* historyScroll = new QScrollArea(m_historyStack);
    historyScroll->setWidgetResizable(true);
    historyScroll->setFrameShape(QFrame::NoFrame);
    auto* historyBody = new QWidget(historyScroll);
    m_historyList = new QVBoxLayout(historyBody);
    m_historyList->addStretch(1);
    historyScroll->setWidget(historyBody);
    m_historyStack->addList(historyScroll);
    m_tabStack->addWidget(m_historyStack);
    shownLayout->addWidget(m_tabStack, 1);
    auto* footer = new QHBoxLayout;
    auto* detailsTab = new QPushButton(QStringLiteral("Details"), shown);
    detailsTab->setObjectName(QStringLiteral("detailsTabButton"));
    auto* historyTab = new QPushButton(QStringLiteral("History"), shown);
    historyTab->setObjectName(QStringLiteral("historyTabButton"));
    footer->addWidget(detailsTab);
    footer->addWidget(historyTab);
    shownLayout->addLayout(footer);
    m_detailsStack->addWidget(shown);
    panel->addWidget(m_detailsStack);
    // The back button is shown only in the narrow layout, where it slides the panel closed.
    connect(m_back, &QToolButton::clicked, this, &EmployeesView::closePanel);
    connect(update, &QPushButton::clicked, this, &EmployeesView::openUpdateDialog);
    connect(detailsTab, &QPushButton::clicked, this, &EmployeesView::showDetailsTab);
    connect(historyTab, &QPushButton::clicked, this, &EmployeesView::showHistoryTab);

    // Animates the details panel's position; placePanels sets the start and end points before each
    // run.
    m_slide = new QPropertyAnimation(m_detailsPanel, "pos", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    // Once a narrow-layout panel has slid fully closed it is hidden, so it no longer covers
    // anything; an open panel stays visible.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!isDesktopLayout() && !m_panelOpen)
            m_detailsPanel->hide();
    });

    // The empty list and details are built and placed first, then the two loads start without
    // being awaited, so the constructor does not wait for the server.
    rebuildList();
    rebuildDetails();
    placePanels(false);
    loadEmployees();
    // Runs after the list load has started; when it finishes anything, it loads the list again
    // itself.
    resumeUnfinished();
}

namespace {
// Wording passed to UnfinishedActions, both for the banner notice and for finishing records at
// opening.
const QString kPayWhat = QStringLiteral("pay record");
const QString kPayBusy = QStringLiteral("Another pay record is being saved.");
} // namespace

// Pay records an earlier attempt left part-way (a time-out, a closed program, a cashier who signed out) are
// finished as the page opens, with what they captured; those that cannot be yet stay on the page.
QCoro::Task<> EmployeesView::resumeUnfinished()
{
    // Returns at once while a save or a pay record is running, or when nothing is pending, so it
    // never overlaps save().
    if (m_saving || m_payRecord.isRunning() || m_payRecord.unfinished().isEmpty())
        co_return;
    // The view may be deleted during any await; every later step first checks this pointer.
    QPointer<EmployeesView> self(this);
    // Makes save() return early and shows an open dialog as busy while the pending records are
    // being finished.
    m_saving = true;
    if (m_dialog)
        m_dialog->setBusy(true);
    // What could not be finished yet is logged and stays on the page's banner.
    co_await UnfinishedActions::finishAtOpening(m_payRecord, m_paySteps, kPayWhat, kPayBusy);
    if (!self)
        co_return;
    m_saving = false;
    // The banner now lists only what is still pending.
    showUnfinished();
    if (m_dialog) {
        m_dialog->setBusy(false);
        // A pay record dialog opened meanwhile on an unfinished record has nothing left to send once it is finished.
        if (m_dialog->mode() == EmployeeDialog::Mode::PayRecord && m_dialog->isUnfinished()
            && !m_payRecord.pending(m_dialog->employee().empId))
            m_dialog->reject();
    }
    // Reloads the list, and then the selected employee's history, so both reflect the records just
    // finished.
    co_await loadEmployees();
    // The view is checked again because it may have been deleted during the list load.
    if (self && m_selected)
        co_await loadEmployeeHistory(m_selected->empId);
}

void EmployeesView::showUnfinished()
{
    // The banner shows a single notice, the one for pay records.
    MoneyPageParts::showUnfinished(m_unfinishedBanner, { UnfinishedActions::notice(m_payRecord, kPayWhat) });
}

QString EmployeesView::selectedEmpId() const
{
    // Returns an empty string when no employee is selected.
    return m_selected ? m_selected->empId : QString();
}

// --- layout ---------------------------------------------------------------------------------------------

void EmployeesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Crossing between the narrow and desktop layouts rebuilds the tiles, because a tile's
    // highlight depends on the layout, and shortens or restores the add button's text.
    if (isDesktopLayout() != m_wasDesktop) {
        m_wasDesktop = isDesktopLayout();
        m_add->setText(m_wasDesktop ? QStringLiteral("Add Employee") : QStringLiteral("Add"));
        rebuildList();
        rebuildDetails();
    }
    // The panels are placed on every resize, without animation.
    placePanels(false);
}

void EmployeesView::placePanels(bool animate)
{
    const int w = width();
    const int h = height();
    // Stops any running slide so that its end value cannot overwrite the geometry set below.
    m_slide->stop();
    if (isDesktopLayout()) {
        // For example, with a list width of 400 and a view 1000 wide, the divider is at x 400 and
        // the details panel starts at x 401 and is 599 wide.
        m_listPanel->setGeometry(0, 0, kListWidth, h);
        m_divider->setGeometry(kListWidth, 0, 1, h);
        m_divider->show();
        m_detailsPanel->setGeometry(kListWidth + 1, 0, w - kListWidth - 1, h);
        m_detailsPanel->show();
        m_back->hide();
        return;
    }
    // Narrow layout: the list fills the view, and the details panel, just as large and raised
    // above it, sits at x 0 when open or at x equal to the view's width (just off the right edge)
    // when closed.
    m_listPanel->setGeometry(0, 0, w, h);
    m_divider->hide();
    m_back->show();
    m_detailsPanel->resize(w, h);
    m_detailsPanel->raise();
    const QPoint open(0, 0);
    const QPoint closed(w, 0);
    // Without animation the panel jumps to its end position and is visible only when open.
    if (!animate) {
        m_detailsPanel->move(m_panelOpen ? open : closed);
        m_detailsPanel->setVisible(m_panelOpen);
        return;
    }
    // The panel is shown before it slides so that it can be seen moving; the finished handler
    // hides it again after a close.
    m_detailsPanel->show();
    m_slide->setStartValue(m_detailsPanel->pos());
    m_slide->setEndValue(m_panelOpen ? open : closed);
    m_slide->start();
}

void EmployeesView::snack(const QString& text, bool error)
{
    // The last message is kept even when the view is hidden and no snack bar appears.
    m_lastMessage = text;
    if (!isVisible())
        return;
    // While the dialog is visible the snack bar goes on the dialog instead of being hidden behind
    // it; it stays for 4000 ms.
    QWidget* page = m_dialog && m_dialog->isVisible() ? static_cast<QWidget*>(m_dialog) : this;
    SnackBar::show(page, text, error ? SnackBar::Kind::Error : SnackBar::Kind::Success, 4000);
}

// --- loading --------------------------------------------------------------------------------------------

void EmployeesView::reload()
{
    loadEmployees();
}

QCoro::Task<> EmployeesView::loadLocal()
{
    QPointer<EmployeesView> self(this);
    // The stored performer name is tried first, and a failed read counts as empty.
    QString name
        = (co_await PerformerName::load(m_prefs, QStringLiteral("Local session load failed: "))).value_or(QString());
    if (!self)
        co_return;
    // Otherwise the name comes from the session's user metadata, first "username" and then "name";
    // without either it stays empty.
    if (name.isEmpty() && m_client) {
        if (const auto session = m_client->auth().currentSession()) {
            const QJsonObject meta = session->user.value(QStringLiteral("user_metadata")).toObject();
            name = textOf(meta.value(QStringLiteral("username")));
            if (name.isEmpty())
                name = textOf(meta.value(QStringLiteral("name")));
        }
    }
    // Used as the performer of pay records in save().
    m_userName = name;
}

QCoro::Task<> EmployeesView::loadEmployees()
{
    QPointer<EmployeesView> self(this);
    // The performer name is loaded again before each list load.
    co_await loadLocal();
    if (!self)
        co_return;
    m_loading = true;
    // Shows the loading page before the read.
    rebuildList();
    const QString uid = PaymentSplitService::accountId(m_client);
    // With no account id the list and selection are cleared and the load ends without a read,
    // still emitting employeesLoaded.
    if (uid.isEmpty()) {
        m_employees.clear();
        m_listFailure.clear();
        m_selected.reset();
        m_loading = false;
        rebuildList();
        rebuildDetails();
        emit employeesLoaded();
        co_return;
    }
    try {
        // Every employee of the account, newest first, whatever the server's cap on one read.
        const QJsonArray rows = co_await PagedRead::all(Employee::listQuery(*m_client, uid));
        if (!self)
            co_return;
        // The rows are replaced only after a successful read.
        m_employees = MoneyRows::records<Employee>(MoneyRows::objects(rows));
        m_listFailure.clear();
        // The selection stays on the same employee while its row is there; else the first row.
        if (m_employees.isEmpty()) {
            m_selected.reset();
        } else if (m_selected && !m_selected->empId.isEmpty()) {
            const QString id = m_selected->empId;
            auto found = std::find_if(m_employees.begin(), m_employees.end(),
                                      [&id](const Employee& e) { return e.empId == id; });
            // The selection is replaced by the freshly read row, so the details show its new
            // totals; for example, if the selected employee's row is gone, the first row is
            // selected instead.
            m_selected = found != m_employees.end() ? *found : m_employees.first();
        } else {
            m_selected = m_employees.first();
        }
    } catch (...) {
        if (!self)
            co_return;
        // The list keeps the rows it had; with none, the failure stands in their place.
        m_listFailure = QStringLiteral("Load failed: ") + FailureText::of(std::current_exception());
        // The failure is also shown as a snack bar, and the selection stays as it was.
        snack(m_listFailure, true);
    }
    // Both outcomes end here: loading is turned off, the list and details are rebuilt, and the
    // signal is emitted.
    m_loading = false;
    rebuildList();
    rebuildDetails();
    emit employeesLoaded();
}

QCoro::Task<> EmployeesView::loadEmployeeHistory(QString empId)
{
    QPointer<EmployeesView> self(this);
    // Only the answer for the employee asked last is shown; an earlier one arriving late is set aside.
    const quint64 request = m_historyRequest.start();
    // The previous employee's history is cleared and the loading page shown before the read.
    m_historyLoading = true;
    m_history.clear();
    rebuildHistory();
    const QString uid = PaymentSplitService::accountId(m_client);
    MoneyRows::Read read;
    // With no account id, read keeps its default value and nothing is queried.
    if (!uid.isEmpty())
        read = co_await MoneyRows::readAll(m_client->from(QStringLiteral("employee_history"))
                                               .select(QStringLiteral("history_id, created_at, history"))
                                               .eq(QStringLiteral("uid"), uid)
                                               .eq(QStringLiteral("emp_id"), empId)
                                               .order(QStringLiteral("created_at"), false)
                                               .order(QStringLiteral("history_id")));
    // An answer for a deleted view, or one that is no longer the latest request, is dropped.
    if (!self || !m_historyRequest.isLatest(request))
        co_return;
    // A successful read clears any earlier failure text.
    m_historyFailure
        = read.failure ? QStringLiteral("History load failed: ") + FailureText::of(read.failure) : QString();
    if (read.failure)
        snack(m_historyFailure, true);
    m_history = MoneyRows::records<EmployeeHistoryRow>(read.rows);
    m_historyLoading = false;
    rebuildHistory();
    emit historyLoaded();
}

QCoro::Task<> EmployeesView::loadPaymentMethods()
{
    QPointer<EmployeesView> self(this);
    const auto methods = co_await PaymentMethod::load(
        m_client, QStringLiteral("Employee salary payment method load error: "), &lcMoney);
    if (!self)
        co_return;
    // When the load fails, the methods loaded earlier are kept.
    if (methods)
        m_methods = *methods;
}

// --- the list -------------------------------------------------------------------------------------------

void EmployeesView::rebuildList()
{
    // The count is updated even while loading, showing the size of the rows held so far.
    m_title->setText(QStringLiteral("Employees (%1)").arg(m_employees.size()));
    // While loading, the tiles are left as they are and only the loading page is shown.
    if (m_loading) {
        m_listStack->showLoading();
        return;
    }
    // Every call replaces all tiles, inserting the new ones before the trailing stretch.
    MoneyPageParts::takeOutWidgets(m_tiles, 1);
    for (const Employee& row : std::as_const(m_employees))
        m_tiles->insertWidget(m_tiles->count() - 1, employeeTile(row));
    // The count and any failure decide between the empty, error and list pages.
    m_listStack->showRows(m_employees.size(), m_listFailure);
}

QWidget* EmployeesView::employeeTile(const Employee& row)
{
    const QString& id = row.empId;
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("employeeTile_") + id);
    tile->setFrameShape(QFrame::StyledPanel);
    // Only the desktop layout highlights the selected tile, because there the list and the details
    // are visible together.
    const bool highlighted = isDesktopLayout() && m_selected && m_selected->empId == id;
    tile->setProperty("selected", highlighted);
    if (highlighted)
        AppTheme::setRole(tile, AppTheme::Role::selectedTile);
    // With the id property and this view as event filter, a click anywhere on the tile opens its
    // details.
    tile->setProperty(kRowProperty, id);
    tile->installEventFilter(this);
    tile->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(tile);
    const QString& name = row.name;
    auto* nameLabel
        = wrappingText(name.isEmpty() ? QStringLiteral("Unnamed Employee") : name, QStringLiteral("tileName"), tile, 2);
    AppTheme::setRole(nameLabel, AppTheme::Role::strong);
    layout->addWidget(nameLabel);
    layout->addWidget(wrappingLabel(QStringLiteral("Mobile: ") + id, QStringLiteral("tileMobile"), tile));
    layout->addWidget(wrappingLabel(QStringLiteral("Monthly....."), QStringLiteral("tileMonthly"), tile));
    auto* chips = new QHBoxLayout;
    // One chip each for the monthly salary, bonus and others amounts.
    const QList<QPair<QString, double>> monthly { { QStringLiteral("Salary"), row.salary.amount },
                                                  { QStringLiteral("Bonus"), row.bonus.amount },
                                                  { QStringLiteral("Others"), row.others.amount } };
    for (const auto& [caption, amount] : monthly) {
        // Wrapped when the three no longer fit a row: a tile never gets wider than the list.
        auto* chip = wrappingLabel(EmployeeRules::chipText(caption, amount), QStringLiteral("chip") + caption, tile);
        AppTheme::setRole(chip, AppTheme::Role::tag);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* details = new QPushButton(QStringLiteral("Details"), tile);
    details->setObjectName(QStringLiteral("detailsButton"));
    auto* record = new QPushButton(QStringLiteral("Add Record"), tile);
    record->setObjectName(QStringLiteral("addRecordButton"));
    buttons->addWidget(details);
    buttons->addWidget(record);
    layout->addLayout(buttons);
    // The lambdas capture the row by value, so a tile acts on the employee as it was when the tile
    // was built.
    connect(details, &QPushButton::clicked, this, [this, row] { openDetails(row); });
    connect(record, &QPushButton::clicked, this, [this, row] { openPayRecordDialog(row); });
    return tile;
}

bool EmployeesView::eventFilter(QObject* watched, QEvent* event)
{
    // Only a release on a watched object that carries an employee id is handled here.
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant id = watched->property(kRowProperty);
        if (id.isValid()) {
            // A tile is rebuilt with every load of the list, so its employee is in it.
            for (const Employee& row : std::as_const(m_employees))
                if (row.empId == id.toString()) {
                    openDetails(row);
                    break;
                }
            // The release is consumed even when no loaded employee matches the id.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the details panel ----------------------------------------------------------------------------------

void EmployeesView::openDetails(const Employee& row)
{
    // Selecting an employee returns to the details tab and drops the previous history; in the
    // narrow layout the panel also slides in.
    m_selected = row;
    clearRightPanelState();
    if (!isDesktopLayout()) {
        m_panelOpen = true;
        placePanels(true);
    }
    // The list is rebuilt so that the highlight moves to the new selection.
    rebuildList();
    rebuildDetails();
}

void EmployeesView::closePanel()
{
    // The selection is kept; in the desktop layout placePanels ignores m_panelOpen, so the panel
    // stays where it is.
    m_panelOpen = false;
    clearRightPanelState();
    rebuildDetails();
    placePanels(true);
}

void EmployeesView::clearRightPanelState()
{
    // Cancelling makes any history answer still on its way count as stale.
    m_historyRequest.cancel();
    m_tab = Tab::Details;
    m_history.clear();
    m_historyLoading = false;
}

void EmployeesView::showDetailsTab()
{
    m_tab = Tab::Details;
    rebuildDetails();
}

void EmployeesView::showHistoryTab()
{
    // With no employee selected there is no history to show.
    if (!m_selected)
        return;
    m_tab = Tab::History;
    rebuildDetails();
    // The history is read again each time this tab is opened.
    loadEmployeeHistory(m_selected->empId);
}

void EmployeesView::rebuildDetails()
{
    if (!m_selected) {
        // Page 0 is the "Select an employee" prompt.
        m_detailsStack->setCurrentIndex(0);
        return;
    }
    const Employee& row = *m_selected;
    m_detailsStack->setCurrentIndex(1);
    const QString& name = row.name;
    m_detailsName->setText(name.isEmpty() ? QStringLiteral("Employee Details") : name);
    // The three cards are rebuilt on every call and inserted at indexes 0 to 2, ahead of the
    // trailing stretch.
    MoneyPageParts::takeOutWidgets(m_detailsBody, 1);
    QWidget* body = m_detailsBody->parentWidget();
    m_detailsBody->insertWidget(0,
                                infoCard(QStringLiteral("Basic Info"), QStringLiteral("basicInfoCard"),
                                         { { QStringLiteral("Name"), name },
                                           { QStringLiteral("Mobile / Emp ID"), row.empId },
                                           { QStringLiteral("Created At"), row.createdAt },
                                           { QStringLiteral("Monthly Salary"), row.salary.stored },
                                           { QStringLiteral("Monthly Bonus"), row.bonus.stored },
                                           { QStringLiteral("Monthly Other"), row.others.stored } },
                                         body));
    auto* detailsCard = new QFrame(body);
    detailsCard->setObjectName(QStringLiteral("detailsCard"));
    detailsCard->setFrameShape(QFrame::StyledPanel);
    detailsCard->setMaximumWidth(850);
    auto* detailsLayout = new QVBoxLayout(detailsCard);
    auto* heading = new QLabel(QStringLiteral("Details"), detailsCard);
    AppTheme::setRole(heading, AppTheme::Role::strong);
    detailsLayout->addWidget(heading);
    const QString details = EmployeeRules::detailsToText(row.details);
    // Its lines as written, each wrapped inside a word too long for the card as well.
    auto* detailsText = new WrapLabel(details.isEmpty() ? QStringLiteral("No details added") : details, 0, detailsCard);
    detailsText->setObjectName(QStringLiteral("detailsText"));
    detailsText->setKeepsLineBreaks(true);
    detailsLayout->addWidget(detailsText);
    m_detailsBody->insertWidget(1, detailsCard);

    m_detailsBody->insertWidget(2,
                                infoCard(QStringLiteral("Total Paid"), QStringLiteral("totalPaidCard"),
                                         { { QStringLiteral("Salary Total"), Amounts::listAmount(row.salaryPaid) },
                                           { QStringLiteral("Bonus Total"), Amounts::listAmount(row.bonusPaid) },
                                           { QStringLiteral("Others Total"), Amounts::listAmount(row.othersPaid) } },
                                         body));
    // The tab stack follows m_tab, which is reset to details whenever the selection changes.
    m_tabStack->setCurrentIndex(m_tab == Tab::Details ? 0 : 1);
    // Rebuilding the history as well keeps the history tab in step with m_history and its loading
    // state.
    rebuildHistory();
}

void EmployeesView::rebuildHistory()
{
    if (m_historyLoading) {
        m_historyStack->showLoading();
        return;
    }
    MoneyPageParts::takeOutWidgets(m_historyList, 1);
    int i = 0;
    for (const EmployeeHistoryRow& row : std::as_const(m_history)) {
        // Each entry shows its formatted time, and entry 0 is the newest.
        auto* entry = new QPushButton(EmployeeRules::formatHistoryTime(row.createdAt), m_historyList->parentWidget());
        entry->setObjectName(QStringLiteral("historyEntry_%1").arg(i++));
        entry->setFlat(true);
        AppTheme::setRole(entry, AppTheme::Role::listButton);
        // The row is captured by value, so its full text stays available after the list is
        // rebuilt.
        connect(entry, &QPushButton::clicked, this, [this, row] { showFullHistory(row); });
        m_historyList->insertWidget(m_historyList->count() - 1, entry);
    }
    m_historyStack->showRows(m_history.size(), m_historyFailure);
}

void EmployeesView::showFullHistory(const EmployeeHistoryRow& row)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("historyDetailsDialog"));
    dialog->setWindowTitle(QStringLiteral("History Details"));
    // The dialog deletes itself on close, and open() shows it without blocking.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(QStringLiteral("History Details"), dialog);
    AppTheme::setRole(heading, AppTheme::Role::sectionTitle);
    layout->addWidget(heading);
    layout->addWidget(
        wrappingLabel(QStringLiteral("Created: ") + row.createdAt, QStringLiteral("historyCreated"), dialog));
    const QString& text = row.history;
    auto* body = wrappingLabel(text.isEmpty() ? QStringLiteral("No history text found") : text,
                               QStringLiteral("historyText"), dialog);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

// --- the dialog -----------------------------------------------------------------------------------------

void EmployeesView::openAddDialog()
{
    // Passing no employee selects Add mode.
    openEmployeeDialog(std::nullopt, false);
}

void EmployeesView::openUpdateDialog()
{
    // Does nothing when no employee is selected.
    if (m_selected)
        openEmployeeDialog(*m_selected, false);
}

void EmployeesView::openPayRecordDialog(const Employee& row)
{
    openEmployeeDialog(row, true);
}

QCoro::Task<> EmployeesView::openEmployeeDialog(std::optional<Employee> employee, bool lockIdentity)
{
    QPointer<EmployeesView> self(this);
    // No employee means Add mode; an employee with a locked identity means PayRecord mode; any
    // other case means Update mode.
    const EmployeeDialog::Mode mode = !employee ? EmployeeDialog::Mode::Add
        : lockIdentity                          ? EmployeeDialog::Mode::PayRecord
                                                : EmployeeDialog::Mode::Update;
    std::optional<EmployeeDialog::Unfinished> pending;
    if (mode == EmployeeDialog::Mode::PayRecord) {
        // Payment methods are loaded only for a pay record, and only once; if the view was deleted
        // or hidden meanwhile, no dialog opens.
        if (m_methods.isEmpty()) {
            co_await loadPaymentMethods();
            if (!self || !isVisible())
                co_return;
        }
        // A pay record of this employee that stopped part-way comes back as it was entered, to be finished.
        if (const auto earlier = m_payRecord.pending(employee->empId)) {
            // The stored bonus includes the others amount, so others is subtracted back out; for
            // example, p_bonus 700 and p_others 200 give a bonus of 500 and others of 200.
            const QJsonObject args = EmployeePay::argsOf(earlier->entry);
            const double others = args.value(QStringLiteral("p_others")).toDouble();
            pending = EmployeeDialog::Unfinished { earlier->entry.amounts,
                                                   args.value(QStringLiteral("p_salary")).toDouble(),
                                                   args.value(QStringLiteral("p_bonus")).toDouble() - others, others,
                                                   args.value(QStringLiteral("p_reason_for_others")).toString() };
        }
    }
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = new EmployeeDialog(mode, employee.value_or(Employee()), m_methods, pending, this);
    // The dialog opens as busy when a save or resume is already running.
    m_dialog->setBusy(m_saving);
    connect(m_dialog, &EmployeeDialog::saveRequested, this, [this] { save(); });
    m_dialog->open();
}

// Checks again before writing and throws on bad input, so save() reports the problem as a failure.
QCoro::Task<> EmployeesView::updateEmployeeSafe(Employee employee, QString name, QString mobile, QString salary,
                                                QString bonus, QString others, QString reason, QString userName,
                                                PaymentSplit split, double total)
{
    const QString oldId = employee.empId;
    const QString newId = EmployeeRules::sanitizeMobile(mobile);
    if (name.trimmed().isEmpty())
        throw std::runtime_error("Exception: Name required");
    if (newId.isEmpty())
        throw std::runtime_error("Exception: Mobile required");
    // Ids are compared after sanitizeMobile, so the mobile must sanitize to the employee's current
    // id.
    if (newId != oldId)
        throw std::runtime_error("Exception: Mobile / emp_id change not allowed");
    const double s = EmployeeRules::amountOf(salary);
    const double b = EmployeeRules::amountOf(bonus);
    const double o = EmployeeRules::amountOf(others);
    if (s < 0 || b < 0 || o < 0)
        throw std::runtime_error("Exception: Negative value not allowed");
    // The same date is used for the record's arguments (as yyyy-MM-dd) and for the entry.
    const QDate today = QDate::currentDate();
    const QJsonObject args = EmployeeRules::payRecordArgs(newId, name.trimmed(), s, b, o, reason.trimmed(), userName,
                                                          today.toString(QStringLiteral("yyyy-MM-dd")));
    // The record runs as a resumable operation; one that stops part-way stays pending under this
    // employee's id.
    co_await m_payRecord.run(EmployeePay::entry(newId, args, split, total, today), m_paySteps);
}

QCoro::Task<> EmployeesView::save()
{
    QPointer<EmployeesView> self(this);
    // Held as a QPointer because a newer dialog can delete this one during the awaits below.
    QPointer<EmployeeDialog> dialog = m_dialog;
    // Returns when there is no dialog or a save or resume is already running.
    if (!dialog || m_saving)
        co_return;
    const EmployeeDialog::Mode mode = dialog->mode();
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty()) {
        snack(QStringLiteral("User not logged in"), true);
        co_return;
    }
    const QString name = dialog->nameText().trimmed();
    const QString mobile = EmployeeRules::sanitizeMobile(dialog->mobileText());
    if (name.isEmpty()) {
        snack(QStringLiteral("Please enter name"), true);
        co_return;
    }
    if (mobile.isEmpty()) {
        snack(QStringLiteral("Please enter mobile"), true);
        co_return;
    }
    const Employee employee = dialog->employee();
    PaymentSplit split;
    double total = 0;
    if (mode == EmployeeDialog::Mode::PayRecord) {
        // A pending record skips these checks, because it is finished with the values it captured.
        if (!m_payRecord.pending(employee.empId)) {
            for (const QString& t : { dialog->salaryText(), dialog->bonusText(), dialog->othersText() }) {
                if (EmployeeRules::amountOf(t) < 0) {
                    snack(QStringLiteral("Negative value not allowed"), true);
                    co_return;
                }
            }
            total = dialog->total();
            const double paid = dialog->paymentTotal();
            // Written as a negation so that a NaN payment total also stops the save.
            if (!(paid > 0)) {
                MessageDialog::inform(dialog, QStringLiteral("Warning"),
                                      QStringLiteral("Please enter payment amount."));
                co_return;
            }
            // Adding 1.0 lets the comparison work near zero; for example, a total of 1500 with a
            // payment of 1499 shows the warning, while a rounding-level difference passes.
            if (!qFuzzyCompare(1.0 + paid, 1.0 + total)) {
                MessageDialog::inform(dialog, QStringLiteral("Warning"),
                                      QStringLiteral("Payment must match total amount.\n\nTotal Amount: %1\n"
                                                     "Payment Total: %2")
                                          .arg(Amounts::moneyText(total), Amounts::moneyText(paid)));
                co_return;
            }
            // The payment split is read only after the totals match.
            split = dialog->split();
        }
    } else {
        // Add and Update modes check the three monthly amounts instead.
        for (const QString& t :
             { dialog->monthlySalaryText(), dialog->monthlyBonusText(), dialog->monthlyOtherText() }) {
            if (EmployeeRules::amountOf(t) < 0) {
                snack(QStringLiteral("Monthly salary / bonus / other cannot be negative"), true);
                co_return;
            }
        }
    }
    // An update merges the entered text with the employee's existing details, while an add builds
    // the details from the text alone.
    const QJsonObject details = mode == EmployeeDialog::Mode::Update
        ? EmployeeRules::detailsToWrite(dialog->detailsText(), employee.details)
        : EmployeeRules::detailsToWrite(dialog->detailsText());

    // Blocks further saves and resumeUnfinished() until the write ends.
    m_saving = true;
    dialog->setBusy(true);
    // The failure is kept, not rethrown, so the cleanup below runs once on both paths.
    std::exception_ptr failure;
    try {
        if (mode == EmployeeDialog::Mode::PayRecord && m_payRecord.pending(employee.empId)) {
            // An unfinished pay record is finished with what it captured, never with the dialog's texts.
            co_await m_payRecord.resume(employee.empId, m_paySteps);
        } else if (mode == EmployeeDialog::Mode::PayRecord) {
            co_await updateEmployeeSafe(employee, dialog->nameText(), dialog->mobileText(), dialog->salaryText(),
                                        dialog->bonusText(), dialog->othersText(), dialog->reasonText(), m_userName,
                                        split, total);
        } else {
            QJsonObject values { { QStringLiteral("emp_id"), mobile },
                                 { QStringLiteral("emp_name"), name },
                                 { QStringLiteral("mslp"), EmployeeRules::monthlyText(dialog->monthlySalaryText()) },
                                 { QStringLiteral("mbnp"), EmployeeRules::monthlyText(dialog->monthlyBonusText()) },
                                 { QStringLiteral("mdbc"), EmployeeRules::monthlyText(dialog->monthlyOtherText()) },
                                 { QStringLiteral("details"), details } };
            if (mode == EmployeeDialog::Mode::Update) {
                // The update matches rows by account and by the employee's current emp_id.
                co_await m_client->from(kEmployee)
                    .update(values)
                    .eq(QStringLiteral("uid"), uid)
                    .eq(QStringLiteral("emp_id"), employee.empId)
                    .execute();
            } else {
                // A new employee starts with its paid totals at 0.
                values.insert(QStringLiteral("uid"), uid);
                values.insert(QStringLiteral("slp"), 0);
                values.insert(QStringLiteral("bnp"), 0);
                values.insert(QStringLiteral("dbc"), 0);
                co_await m_client->from(kEmployee).insert(values).execute();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing more happens if the view was deleted during the write.
    if (!self)
        co_return;
    m_saving = false;
    if (dialog)
        dialog->setBusy(false);
    // The banner is refreshed because a pay record may have become pending or been finished.
    showUnfinished();
    const QString failed = mode == EmployeeDialog::Mode::PayRecord ? QStringLiteral("Add record failed: ")
        : mode == EmployeeDialog::Mode::Update                     ? QStringLiteral("Update failed: ")
                                                                   : QStringLiteral("Add failed: ");
    if (failure) {
        // A pay record kept after a failure without an answer stays locked on its values, to be finished.
        if (mode == EmployeeDialog::Mode::PayRecord && dialog && m_payRecord.pending(employee.empId))
            dialog->lockAsUnfinished();
        snack(failed + FailureText::of(failure), true);
        // After a failure the dialog stays open, and saveFinished is still emitted.
        emit saveFinished();
        co_return;
    }
    // Only a successful save closes the dialog.
    if (dialog)
        dialog->accept();
    snack(mode == EmployeeDialog::Mode::PayRecord    ? QStringLiteral("Record added successfully")
              : mode == EmployeeDialog::Mode::Update ? QStringLiteral("Updated successfully")
                                                     : QStringLiteral("Employee added successfully"),
          false);
    // After reloading, the employee just saved is looked up by sanitized mobile and selected, so a
    // newly added employee becomes the current one.
    co_await loadEmployees();
    if (!self)
        co_return;
    auto found = std::find_if(m_employees.begin(), m_employees.end(),
                              [&mobile](const Employee& e) { return e.empId == mobile; });
    if (found != m_employees.end()) {
        m_selected = *found;
        rebuildList();
        // The list and details are rebuilt only when the saved employee is found.
        rebuildDetails();
    }
    emit saveFinished();
}
