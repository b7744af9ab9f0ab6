/*
 * Runs the page for adding a purchase by joining a StockListPart (search, lines and line panel), a
 * SupplierHeaderPart (Total MRP and company) and a PurchaseMoneyPart (money fields and Save) on a
 * two-page stack. Every change to the lines (add, delete, re-percent, save) is written to the
 * store given by the Setup, and loadSqliteItems then re-reads it into m_lines and pushes the
 * totals to the parts. Save runs confirmAndCallStockAction, then callStockActionRpc, then
 * PurchaseSave::run, with m_saveBusy preventing overlapping saves. m_pendingStock is set by
 * restorePendingSave or by a failed save. It locks the lines and money fields and lets Save resume
 * with the captured values.
 */
#include "views/purchases/stock_update_view.h"

#include "core/log_categories.h"
#include "db/line_list_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_lines.h"
#include "purchases/purchase_money.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/purchases/supplier_header_part.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace {

// Takes items from the front until the layout is empty. Widgets are released with deleteLater
// rather than at once, and each layout item is deleted immediately.
void clearLineLayout(QVBoxLayout* layout)
{
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

// The purchase flow's Setup. waitForMethods and percentOnAdjust keep their false defaults, so the
// page shows at once and only Total Buy Price re-percents the lines. The list options share the
// same store getter.
StockUpdateView::Setup StockUpdateView::purchase()
{
    Setup s;
    s.store = []() -> LineListStore& { return StockUpdateDB::store(); };
    s.companyPreference = QStringLiteral("purchase_current_company");
    s.list.store = s.store;
    s.list.emptyListText = QStringLiteral("Search and add items for this purchase.\nAdded items will appear here.");
    s.list.listName = QStringLiteral("purchase list");
    s.list.addButtonText = QStringLiteral("Add to Purchase List");
    s.list.noteText = QStringLiteral("Use the latest MRP before adding the item to the purchase list.");
    s.list.helpTooltip = QStringLiteral("Purchase Guide");
    s.list.helpTitle = QStringLiteral("How to Add a Purchase");
    s.list.helpText = purchaseHelpText();
    s.money.saveButtonText = QStringLiteral("Save Purchase");
    s.money.methodsLoadError = QStringLiteral("Purchase payment method load error: ");
    s.flow = PurchaseSave::Flow::Purchase;
    s.confirmTitle = QStringLiteral("Confirm Purchase");
    s.confirmText = QStringLiteral("Are you sure you want to save this purchase?");
    s.savedText = QStringLiteral("✅ Purchase saved successfully.");
    s.failedText = QStringLiteral("Purchase saved failed.: ");
    return s;
}

QString StockUpdateView::purchaseHelpText()
{
    return QStringList {
        QStringLiteral("1. Search and select an item from the left."),
        QStringLiteral("2. Enter the purchase quantity."),
        QStringLiteral("2. Always Use latest MRP."),
        QStringLiteral("3. If you know the exact buy price, check the box and enter the buy price."),
        QStringLiteral("4. If you do not know the exact buy price, enter only the quantity. The buy price will be "
                       "calculated automatically."),
        QStringLiteral("5. Add all purchased items from the same supplier or invoice."),
        QStringLiteral("6. Complete one supplier's (or one invoice's) purchase at a time."),
        QStringLiteral("7. Fill in all required fields."),
        QStringLiteral("8. Click \"Save Purchase\"."),
        QStringLiteral("9. Confirm to complete the purchase."),
        QStringLiteral("Field Guide:\n• Total Buy Price:\n   Enter the original total purchase amount shown on the "
                       "supplier's invoice.\n• Paid Amount:\n   Enter the amount you paid to the supplier for this "
                       "invoice.\n• Due:\n   Shows the remaining amount (Total Buy Price - Paid Amount).\n• Adjust "
                       "Amount:\n   Enter any manual adjustment amount if needed. This is for record purposes only "
                       "and does not affect the buy price calculation."),
        QStringLiteral("Notes:\n• Purchased quantities will be added to stock.\n• The average buy price will be "
                       "updated automatically."),
    }
        .join(QStringLiteral("\n\n"));
}

// Delegates to PurchaseMoney::clean so every payment screen rounds the same way.
double StockUpdateView::cleanPaymentAmount(double value)
{
    return PurchaseMoney::clean(value);
}

// Borrowed backend: the owned pointer is null, so the delegated constructor uses `backend`.
StockUpdateView::StockUpdateView(PurchaseBackend* backend, Preferences* preferences, const Clock& clock,
                                 QWidget* parent)
    : StockUpdateView(nullptr, backend, preferences, clock, purchase(), parent)
{
}

// Owned backend: the borrowed pointer is null, so the moved pointer becomes m_backend.
StockUpdateView::StockUpdateView(std::unique_ptr<PurchaseBackend> backend, Preferences* preferences, const Clock& clock,
                                 QWidget* parent)
    : StockUpdateView(std::move(backend), nullptr, preferences, clock, purchase(), parent)
{
}

// m_ownBackend is declared before m_backend, so it is already moved in when the ternary reads it.
StockUpdateView::StockUpdateView(std::unique_ptr<PurchaseBackend> ownBackend, PurchaseBackend* backend,
                                 Preferences* preferences, const Clock& clock, Setup setup, QWidget* parent)
    : QWidget(parent)
    , m_ownBackend(std::move(ownBackend))
    , m_backend(m_ownBackend ? m_ownBackend.get() : backend)
    , m_prefs(preferences)
    , m_clock(clock)
    , m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("stockUpdateView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    outer->addWidget(m_pages);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    // The busy page is index 0 and is shown first; m_list, added later, is index 1, which
    // setCurrentIndex(1) selects once loading is done.
    m_pages->addWidget(loading);

    m_list = new StockListPart(*m_backend, m_clock, m_setup.list);
    m_header = new SupplierHeaderPart(*m_prefs, m_setup.companyPreference);
    // The money part is given the header's company field, so the header must exist before it.
    m_money = new PurchaseMoneyPart(m_setup.money, m_header->companyField(), m_backend->client());
    // Under the results the list's totals and its money would be covered: they show while no result is listed.
    m_list->addLeftBottom(m_header, true);
    m_list->addRightBottom(m_money, true);
    m_pages->addWidget(m_list);
    // The add action is a coroutine that can resume after the view is gone, so it holds a QPointer
    // and checks it before each use. The other two actions are plain calls with no suspension and
    // capture this directly.
    QPointer<StockUpdateView> self(this);
    m_list->setActions({
        [self](QString qty, QString mrp, QString totalBuy, bool mode) -> QCoro::Task<> {
            if (self)
                co_await self->handlePerform(qty, mrp, totalBuy, mode);
        },
        [this](qint64 id) { deleteLine(id); },
        [this](const StockItem& item) { return acceptsItem(item); },
    });
    // Save stays disabled while a search runs; see updateSaveEnabled.
    connect(m_list, &StockListPart::searchBusyChanged, this, &StockUpdateView::updateSaveEnabled);
    connect(m_list, &StockListPart::refused, this,
            [this](const QString& message) { SnackBar::show(this, message, SnackBar::Kind::Error); });
    // The returned task is dropped: the save runs on its own and guards itself with QPointer
    // checks.
    connect(m_money, &PurchaseMoneyPart::saveClicked, this, [this] { confirmAndCallStockAction(); });
    // A zero-interval single-shot timer coalesces bursts. Several start() calls in one event-loop
    // turn restart the same pending shot, so onPaidChanged runs once with the latest text.
    m_percentTimer = new QTimer(this);
    m_percentTimer->setSingleShot(true);
    m_percentTimer->setInterval(0);
    connect(m_percentTimer, &QTimer::timeout, this, &StockUpdateView::onPaidChanged);

    // 1. The account id; until it is read the page is a progress indicator.
    m_ownerUid = m_backend->ownerUid();
    m_list->setOwnerUid(m_ownerUid);
    // loadUser's task is dropped; it flips to page 1 when the methods arrive.
    if (m_setup.waitForMethods) {
        // The split follows Paid Amount only once the methods are known: the page waits for them.
        loadUser();
    } else {
        m_loaded = true;
        m_pages->setCurrentIndex(1);
    }
    // 2. The open list.
    loadSqliteItems();
    // 3. A save that applied its stock and did not finish (a failure, a killed program) is finished by Save.
    restorePendingSave();
    // 4. Every change of Total Buy Price re-percents the lines; changes of one event-loop turn are run once, with
    // the latest value, and one run never overlaps another.
    connect(m_money, &PurchaseMoneyPart::totalBuyChanged, m_percentTimer, qOverload<>(&QTimer::start));
    if (m_setup.percentOnAdjust)
        connect(m_money, &PurchaseMoneyPart::adjustChanged, m_percentTimer, qOverload<>(&QTimer::start));
    // 5. The search box takes the focus after the first frame.
    QTimer::singleShot(0, m_list, &StockListPart::focusSearch);
}

StockUpdateView::~StockUpdateView() = default;

// With an empty owner uid no methods are loaded and the page shows at once. After the await the
// view may have been deleted, so self is checked before touching members.
QCoro::Task<> StockUpdateView::loadUser()
{
    QPointer<StockUpdateView> self(this);
    if (!m_ownerUid.isEmpty())
        co_await m_money->loadPaymentMethods();
    if (!self)
        co_return;
    m_loaded = true;
    m_pages->setCurrentIndex(1);
}

// ---------------------------------------------------------------- lines

bool StockUpdateView::acceptsItem(const StockItem& item)
{
    // Delegates to the header, which has a side effect. With an empty list, the item's company
    // becomes the stored company. Otherwise, the item must match the stored company.
    return m_header->canAddCompany(item.company.trimmed(), m_lines.isEmpty());
}

// Adds nothing when no item is picked, or when a pending save has locked the list.
QCoro::Task<> StockUpdateView::handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode)
{
    const std::optional<PickedItem>& picked = m_list->picked();
    if (!picked || m_pendingStock)
        co_return;
    try {
        LineListEntry e;
        e.itemId = picked->itemId;
        e.fullName = picked->displayName();
        e.qty = qty;
        e.dialogMrp = mrp;
        // Estimated mode stores "0" as the total buy, leaving the buy price to be derived from the
        // percent.
        e.tbuy = totalBuyMode ? totalBuy.trimmed() : QStringLiteral("0");
        // The stored MRP text comes from the dialog's MRP and the picked item's current MRP.
        e.pmrp = PurchaseLines::pmrpText(mrp, picked->mrp);
        e.currentHtl = picked->htl;
        e.currentDpr = picked->dpr;
        e.currentSfx = picked->sfx;
        m_setup.store().insertItem(e);
    } catch (const std::exception& e) {
        // The line did not go in: the list keeps what the last reload read, and the panel stays open.
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase line add failed: ") + QString::fromUtf8(e.what());
        co_return;
    }
    // The list is re-read from the store rather than appended to locally, so m_lines always
    // mirrors what was stored.
    loadSqliteItems();
    m_list->clearSearchAfterAdd();
    SnackBar::show(this,
                   totalBuyMode ? QStringLiteral("Item added with total buy")
                                : QStringLiteral("Item added in estimated mode"),
                   SnackBar::Kind::Success);
}

// Refused while a pending save locks the list. A failed delete leaves the shown list unchanged.
void StockUpdateView::deleteLine(qint64 id)
{
    if (m_pendingStock)
        return;
    try {
        m_setup.store().deleteItem(id);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase line delete failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    loadSqliteItems();
}

// On a read failure, m_lines keeps its last value and none of the totals or fields are refreshed.
void StockUpdateView::loadSqliteItems()
{
    try {
        m_lines = StockListLine::fromRows(m_setup.store().getItems());
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase list read failed: ") + QString::fromUtf8(e.what());
        return;
    }
    // The preview of the last saved purchase goes when the next list gets its first line.
    if (!m_lines.isEmpty() && m_preview)
        m_preview.reset();
    showLines();
    m_netPay = PurchaseLines::netPay(m_lines);
    // Shows the stored company for a non-empty list, and an empty field otherwise.
    m_header->showSavedCompany(m_lines.isEmpty());
    // Only a true result fixes Total Buy Price to the lines' summed total buy; both false and no
    // value leave it editable.
    const std::optional<bool> fixed = PurchaseLines::fixedHasTotalBuyMode(m_lines);
    if (fixed.value_or(false))
        m_money->setTotalBuy(Amounts::purchaseFigure(PurchaseLines::totalTbuy(m_lines)));
    // An emptied list also empties the money fields.
    if (m_lines.isEmpty())
        m_money->resetFields();
    m_money->setTotalBuyFixed(fixed.value_or(false));
}

void StockUpdateView::showLines()
{
    m_header->setTotalMrp(PurchaseLines::totalMrp(m_lines));
    m_list->setLines(m_lines, m_preview.has_value());
}

// Stopping the timer first means a direct call with a shot pending does not run twice.
void StockUpdateView::onPaidChanged()
{
    m_percentTimer->stop();
    const std::optional<QString> percent
        = PurchaseLines::percentText(PurchaseLines::totalMrp(m_lines), m_money->totalBuyText().trimmed());
    // When no percent can be derived from Total MRP and Total Buy Price, the stored lines are left
    // as they are.
    if (!percent)
        return;
    QList<qint64> ids;
    for (const StockListLine& line : std::as_const(m_lines))
        ids << line.id;
    try {
        // Every line gets the same percent text in one store update, then the list is re-read to
        // show it.
        m_setup.store().updatePercentTexts(ids, *percent);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase percent update failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    loadSqliteItems();
}

// ---------------------------------------------------------------- save

void StockUpdateView::setSaveBusy(bool busy)
{
    m_saveBusy = busy;
    updateSaveEnabled();
}

void StockUpdateView::updateSaveEnabled()
{
    // Save is enabled only when no search is running and no save is underway.
    m_money->setSaveEnabled(!m_list->isSearchBusy() && !m_saveBusy);
}

// Returns silently when a save is already busy or the money fields fail validation.
QCoro::Task<> StockUpdateView::confirmAndCallStockAction()
{
    if (m_saveBusy || !m_money->validate())
        co_return;
    // Busy before the first await: a second press, or a search ending meanwhile, cannot start another save.
    setSaveBusy(true);
    QPointer<StockUpdateView> self(this);
    const bool yes = co_await MessageDialog::confirm(this, m_setup.confirmTitle, m_setup.confirmText,
                                                     QStringLiteral("No"), QStringLiteral("Yes"));
    // The view can be deleted while the confirmation is open.
    if (!self)
        co_return;
    if (yes)
        co_await callStockActionRpc();
    // Busy is cleared here, because callStockActionRpc restores the true value it found on entry.
    if (self)
        setSaveBusy(false);
}

// wasBusy records the busy state on entry. Called from confirmAndCallStockAction it is true, so
// busy stays on for that caller to clear. Called directly it is false, so busy returns to false
// afterwards.
QCoro::Task<> StockUpdateView::callStockActionRpc()
{
    QPointer<StockUpdateView> self(this);
    const bool wasBusy = m_saveBusy;
    const PurchaseMoneyTexts texts = m_money->texts();
    if (m_ownerUid.isEmpty()) {
        SnackBar::show(this, QStringLiteral("User not found"), SnackBar::Kind::Error, 4000);
        co_return;
    }
    // With a pending save, this check and the next two are skipped, because the save resends the
    // values it captured.
    if (m_lines.isEmpty() && !m_pendingStock) {
        SnackBar::show(this, QStringLiteral("No SQL item found"), SnackBar::Kind::Error, 4000);
        co_return;
    }
    if (texts.company.trimmed().isEmpty() && !m_pendingStock) {
        SnackBar::show(this, QStringLiteral("Please enter company name"), SnackBar::Kind::Error, 4000);
        co_return;
    }
    // A split above the maximum would book more than was received: the save is refused, the split kept.
    if (m_setup.money.splitFollowsPaid && !m_pendingStock
        && m_money->paymentMethodTotal() > m_money->maxPaidAmount() + 1e-9) {
        SnackBar::show(this, QStringLiteral("Payment total exceeds Max Paid Amount."), SnackBar::Kind::Error, 4000);
        co_return;
    }
    setSaveBusy(true);
    try {
        // The entry captures the owner, lines, money texts, net pay, split and today's date from
        // the clock.
        ResumableOperation::Entry entry = PurchaseSave::entryOf(
            m_ownerUid, m_lines, texts, m_netPay, m_money->paymentSplit(), m_clock.now().date(), m_setup.flow);
        PurchaseSave::Hooks hooks;
        // Runs once the invoice is booked. It clears the split and builds the preview, but only if
        // the view still exists.
        hooks.booked = [self](const PurchaseInvoice& invoice) {
            if (!self)
                return;
            self->m_money->clearSplit();
            self->buildSuccessInvoice(invoice);
        };
        // Captures the store getter by value rather than this, so clearing does not depend on the
        // view.
        hooks.clearList = [store = m_setup.store] { store().clearAll(); };
        co_await PurchaseSave::run(*m_backend, m_setup.flow, m_ownerUid, std::move(entry), hooks);
        if (!self)
            co_return;
        // On success the locks lift, the list is re-read and the stored company is dropped, so the
        // next list can start with any supplier.
        m_pendingStock = false;
        applyReadOnly();
        loadSqliteItems();
        m_header->forgetCompany();
        co_await showInvoiceSavedDialog();
        if (!self)
            co_return;
        SnackBar::show(this, m_setup.savedText, SnackBar::Kind::Success);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // After a failure, the save log decides whether part of the save must still be finished.
        // If so, the list and money fields lock.
        m_pendingStock = PurchaseSave::mustFinish(m_setup.flow, m_backend->client(), m_ownerUid).has_value();
        applyReadOnly();
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase save failed: ") + QString::fromUtf8(e.what());
        SnackBar::show(this, m_setup.failedText + QString::fromUtf8(e.what()), SnackBar::Kind::Error);
    }
    // Restores the busy state found on entry; see wasBusy.
    if (self)
        setSaveBusy(wasBusy);
}

// The preview stays until loadSqliteItems reads a non-empty list.
void StockUpdateView::buildSuccessInvoice(const PurchaseInvoice& invoice)
{
    m_preview = invoice;
    buildInvoicePreviewCard();
    showLines();
}

// The card is rebuilt from empty each time; with no preview it is left empty.
void StockUpdateView::buildInvoicePreviewCard()
{
    auto* layout = qobject_cast<QVBoxLayout*>(m_list->previewCard()->layout());
    clearLineLayout(layout);
    if (!m_preview)
        return;
    // Each row is a wrapping label that can be selected with the mouse, with an optional theme
    // role.
    const auto add = [layout](const QString& text, const QString& name, const char* role = nullptr) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (role)
            AppTheme::setRole(l, role);
        layout->addWidget(l);
    };
    const PurchaseInvoice& inv = *m_preview;
    add(QStringLiteral("Invoice Preview"), QStringLiteral("previewTitle"), AppTheme::Role::cardTitle);
    add(QStringLiteral("Date: ") + inv.date, QStringLiteral("previewDate"));
    add(QStringLiteral("Company: ") + inv.company, QStringLiteral("previewCompany"));
    add(QStringLiteral("Invoice ID: ") + inv.invoiceId, QStringLiteral("previewInvoiceId"));
    for (const PurchaseInvoice::Line& l : inv.lines)
        add(l.name + QStringLiteral(" | Qty: ") + l.qty + (l.hasBuy ? QStringLiteral(" | Buy: ") + l.buy : QString()),
            QStringLiteral("previewLine"));
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    add(QStringLiteral("Invoice Cost : ") + inv.totalBuy, QStringLiteral("previewTotal"));
    add(QStringLiteral("Paid Amount : ") + inv.paid, QStringLiteral("previewPaid"));
    add(QStringLiteral("Due Amount : ") + inv.due, QStringLiteral("previewDue"));
    add(QStringLiteral("Adjustment : ") + inv.adjust, QStringLiteral("previewAdjust"));
    // The stretch keeps the rows at the top of the card.
    layout->addStretch(1);
}

// Empty when no preview is held.
QString StockUpdateView::makeInvoicePreviewText() const
{
    return m_preview ? m_preview->text() : QString();
}

// The dialog is held by a QPointer, because its parent's deletion can delete it while the
// coroutine waits.
QCoro::Task<> StockUpdateView::showInvoiceSavedDialog()
{
    QPointer<MessageDialog> dialog = MessageDialog::inform(
        this, QStringLiteral("Invoice Saved"),
        QStringLiteral("This preview invoice is saved to database, you can see from Invoice tab later."));
    dialog->setObjectName(QStringLiteral("purchaseInvoiceSavedDialog"));
    // Deleted here, not on close: a dialog that deletes itself can be gone before its closing answer arrives.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await qCoro(dialog.data(), &QDialog::finished);
    // deleteLater runs only if the dialog still exists after finished.
    if (dialog)
        dialog->deleteLater();
}

// A failed read of the save log is logged, and the page stays editable.
void StockUpdateView::restorePendingSave()
{
    std::optional<ResumableOperation::Record> pending;
    try {
        pending = PurchaseSave::mustFinish(m_setup.flow, m_backend->client(), m_ownerUid);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase save log read failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    if (!pending)
        return;
    // The rest of that save goes out with the values it captured: show them.
    m_money->showCaptured(PurchaseSave::textsOf(pending->entry), pending->entry.amounts);
    m_pendingStock = true;
    applyReadOnly();
}

// The money part is locked together with whether Total Buy Price is fixed by the lines, and the
// list lines lock with it.
void StockUpdateView::applyReadOnly()
{
    m_money->setLocked(m_pendingStock, PurchaseLines::fixedHasTotalBuyMode(m_lines).value_or(false));
    m_list->setLinesLocked(m_pendingStock);
}
