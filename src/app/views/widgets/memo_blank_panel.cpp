/*
 * Runs the counter's memo sheet: it shows the open memo held by an OpenMemo model (shop info,
 * lines, prices, condition) and carries out line edits, Print and Save & New. Lines live in a
 * local store and are reread by loadMemo whenever the MemoNotifier fires, so every panel follows a
 * change made by any of them. The memo number comes from a server counter that the panel fetches,
 * subscribes to through a realtime channel and retries on timers. A reservation that got no answer
 * is asked again until it is settled. Save & New takes the global save lock, snapshots the memo,
 * reserves its number, clears the screen and runs a CheckoutPipeline; on failure the lines and
 * screen are restored and the customer's previous due is reread. Each coroutine holds a QPointer
 * to the panel, because the panel can close while a call is out.
 */
#include "views/widgets/memo_blank_panel.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "counter/checkout_pipeline.h"
#include "counter/counter_sale.h"
#include "counter/customer_due_lookup.h"
#include "counter/memo_draft_fields.h"
#include "counter/memo_lines.h"
#include "counter/memo_number.h"
#include "counter/memo_save_lock.h"
#include "counter/memo_settlement.h"
#include "counter/supabase_counter_backend.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "services/corvanta_print_service.h"
#include "shared/amounts.h"
#include "shared/shop_texts.h"
#include "ui/app_theme.h"
#include "utils/memo_running_mode.h"
#include "views/widgets/memo_line_list.h"
#include "views/widgets/memo_price_section.h"
#include "views/widgets/memo_shop_text.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/shop_text_dialog.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    AppTheme::setRole(line, AppTheme::Role::divider);
    return line;
}

/// Save & New stops before anything is cleared or sent when no number can be reserved (no answer, or a
/// refusal); the cashier must read that the sale is still unsaved.
const QString kNoMemoNumberText = QStringLiteral(
    "Unable to generate memo ID.\nThe sale was NOT saved. It is still on the memo; press Save & New to try again.");

/// The server's refusal of a memo whose previous due is no longer what the customer owes.
const QString kDueMovedCode = QStringLiteral("PT409");
// The leading space lets this be appended straight after the text of a due that moved.
const QString kCheckAndSaveAgain = QStringLiteral(" Check and save again.");
/// The due moved, but its new figure could not be read: the memo still shows the old one.
const QString kDueMovedUnreadText = QStringLiteral(
    "The customer's due changed on another computer and could not be read again. The sale was NOT saved; check the "
    "connection and save again.");
/// Long enough to read the notice of a due that moved while the program was closed.
constexpr int kDueMovedSnackMs = 8000;

} // namespace

MemoBlankPanel::MemoBlankPanel(CounterServices services, std::function<void()> focusSearch, QWidget* parent)
    : QFrame(parent)
    , m_focusSearch(std::move(focusSearch))
    , m_memo(new OpenMemo(services.client, *services.preferences, this))
    , m_services(services)
    , m_client(services.client)
{
    setObjectName(QStringLiteral("memoBlankPanel"));
    setFixedWidth(kWidth);
    // The memo's date is set before build() so the first drawing already has a date and time.
    m_memo->setMemoDateTime(m_services.clock->now());
    build();

    // _loadLocal: the staff user of this computer.
    m_memo->setUserName(m_services.preferences->stringOr(QStringLiteral("username")));
    // Any change to the model redraws the shop texts and the price section. The lines are redrawn
    // separately through rebuildLines.
    connect(m_memo, &OpenMemo::changed, this, &MemoBlankPanel::showMemo);
    // A notification from any panel, this one included, rereads the stored lines.
    connect(m_services.memoNotifier, &MemoNotifier::notified, this, [this] { loadMemo(); });

    // These coroutines are started and not awaited. Each one runs until its first suspension,
    // checks its own QPointer and finishes on its own.
    loadMemoId();
    loadMemo();
    loadMemoDraftFields();
    loadPaymentMethods();
    loadShopCondition();
}

MemoBlankPanel::~MemoBlankPanel()
{
    // The client may be null, and a channel exists only after a counter fetch succeeded.
    if (m_counterChannel && m_client)
        m_client->removeChannel(m_counterChannel);
}

// ---------------------------------------------------------------- layout

void MemoBlankPanel::build()
{
    setFrameShape(QFrame::NoFrame);
    AppTheme::setRole(this, AppTheme::Role::memoSheet);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    m_shopInfo = new MemoShopText(MemoShopText::ShopInfo, *m_memo, this);
    connect(m_shopInfo, &MemoShopText::editRequested, this, &MemoBlankPanel::editShopInfo);
    m_lines = new MemoLineList(*m_memo, this);
    connect(m_lines, &MemoLineList::updateRequested, this, [this](const MemoLine& line, double q, double c) {
        // The line change runs as a coroutine holding a QPointer, so focus is taken back and the
        // lines redrawn only if the panel is still open once the change returns.
        auto task = [](QPointer<MemoBlankPanel> self, MemoLine l, double q, double c) -> QCoro::Task<> {
            co_await self->updateItem(l, q, c);
            if (self) {
                self->setFocus();
                self->rebuildLines();
            }
        };
        task(this, line, q, c);
    });
    connect(m_lines, &MemoLineList::removeRequested, this, [this](const MemoLine& line) { removeItem(line); });
    connect(m_lines, &MemoLineList::refused, this,
            [this](const QString& text) { showMessage(QStringLiteral("Alert"), text); });
    m_price = new MemoPriceSection(*m_memo, this, m_client, this);
    connect(m_price, &MemoPriceSection::methodClicked, this, &MemoBlankPanel::showPaymentMethodDialog);
    connect(m_price, &MemoPriceSection::notice, this, [this](const QString& text) { showSnack(text, 3000); });
    m_condition = new MemoShopText(MemoShopText::Condition, *m_memo, this);
    connect(m_condition, &MemoShopText::editRequested, this, &MemoBlankPanel::editCondition);

    m_unsettledNotice = new QFrame(this);
    m_unsettledNotice->setObjectName(QStringLiteral("memoUnsettledNotice"));
    AppTheme::setRole(m_unsettledNotice, AppTheme::Role::noteBox);
    auto* noticeRow = new QVBoxLayout(m_unsettledNotice);
    noticeRow->setContentsMargins(6, 4, 6, 4);
    m_unsettledText = new QLabel(m_unsettledNotice);
    m_unsettledText->setObjectName(QStringLiteral("memoUnsettledText"));
    m_unsettledText->setWordWrap(true);
    AppTheme::setRole(m_unsettledText, AppTheme::Role::noteText);
    m_settle = new QPushButton(QStringLiteral("Finish"), m_unsettledNotice);
    m_settle->setObjectName(QStringLiteral("memoSettleButton"));
    m_settle->setProperty("tone", "info");
    AppTheme::setRole(m_settle, AppTheme::Role::smallButton);
    noticeRow->addWidget(m_unsettledText);
    noticeRow->addWidget(m_settle, 0, Qt::AlignRight);
    connect(m_settle, &QPushButton::clicked, this, [this] { settleUnsettled(); });
    m_unsettledNotice->hide();

    root->addWidget(m_shopInfo);
    root->addWidget(divider());
    root->addWidget(m_unsettledNotice);
    root->addWidget(m_lines, 1);
    root->addWidget(divider());
    root->addWidget(m_price);
    root->addWidget(divider());
    root->addWidget(m_condition);
    root->addWidget(buildButtons());

    m_snack = new QLabel(this);
    m_snack->setObjectName(QStringLiteral("memoSnackBar"));
    m_snack->setMargin(8);
    AppTheme::setRole(m_snack, AppTheme::Role::snack);
    m_snack->hide();
    m_snackTimer = new QTimer(this);
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer, &QTimer::timeout, m_snack, &QWidget::hide);

    rebuildLines();
}

void MemoBlankPanel::showMemo()
{
    m_shopInfo->refresh();
    m_condition->refresh();
    m_price->showMemo();
}

void MemoBlankPanel::rebuildLines()
{
    m_lines->rebuild();
}

void MemoBlankPanel::showLoweredDiscount()
{
    showSnack(QStringLiteral("Discount lowered to the sub total (%1).").arg(Amounts::moneyText(m_memo->subTotal())),
              3000);
}

void MemoBlankPanel::setDiscountFromPercent(int percent)
{
    m_price->setDiscountFromPercent(percent);
}

bool MemoBlankPanel::isDiscountOverlayShown() const
{
    return m_price->isDiscountOverlayShown();
}

QWidget* MemoBlankPanel::buildButtons()
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height and the hidden vertical bar leave only horizontal scrolling, for when the
    // panel is too narrow for the three buttons.
    scroll->setFixedHeight(36);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addStretch(1);
    const auto button = [&](const QString& text, const QString& name, const char* tone) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setFixedHeight(28);
        b->setProperty("tone", tone);
        AppTheme::setRole(b, AppTheme::Role::smallButton);
        h->addWidget(b);
        return b;
    };
    // "&&" shows as a single "&", because Qt reads a lone "&" as a mnemonic marker.
    m_saveNew = button(QStringLiteral("Save && New"), QStringLiteral("saveNewButton"), "gain");
    m_print = button(QStringLiteral("Print"), QStringLiteral("printButton"), "info");
    m_printSettings = button(QStringLiteral("Print Settings"), QStringLiteral("printSettingsButton"), "plain");
    h->addStretch(1);
    connect(m_saveNew, &QPushButton::clicked, this, [this] { handleSaveAndNew(); });
    // The click is ignored during a print or save even if the button's enabled state has not yet
    // caught up.
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (!m_printing && !m_saving)
            handlePrint();
    });
    connect(m_printSettings, &QPushButton::clicked, this, [this] { handlePrintSettings(); });
    // The save lock is global, so a save on any counter panel disables these buttons here as well.
    connect(&MemoSaveLock::instance(), &MemoSaveLock::changed, this, &MemoBlankPanel::refreshButtons);
    scroll->setWidget(row);
    return scroll;
}

QMap<QString, double> MemoBlankPanel::getRawColumnPixelWidth() const
{
    // columnWidths() must give at least three widths; the first three map to the qty, up and tp
    // keys that the print layout reads.
    const QList<int> w = m_lines->columnWidths();
    return { { QStringLiteral("qty"), double(w.at(0)) },
             { QStringLiteral("up"), double(w.at(1)) },
             { QStringLiteral("tp"), double(w.at(2)) } };
}

QCoro::Task<> MemoBlankPanel::loadMemo()
{
    QPointer<MemoBlankPanel> self(this);
    QList<MemoLine> lines;
    try {
        lines = MemoLines::readAll();
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Memo load error: ") + QString::fromUtf8(e.what());
        co_return;
    }
    if (!self)
        co_return;
    // setLines returns true when the new lines forced the discount down to the sub total, and only
    // then does the notice appear.
    const bool lowered = m_memo->setLines(lines);
    rebuildLines();
    // The unsettled notice is reread with every reload, so it follows steps finished or added
    // elsewhere.
    refreshUnsettled();
    if (lowered)
        showLoweredDiscount();
}

QCoro::Task<> MemoBlankPanel::updateItem(MemoLine line, double q, double c)
{
    // No line may change while a save holds the lock or a line step is still waiting for its
    // answer.
    if (const auto busy = memoBusyReason()) {
        showMessage(QStringLiteral("Alert"), *busy);
        co_return;
    }
    QPointer<MemoBlankPanel> self(this);
    // Copied: the services outlive the panel, which may close while the change is out.
    const CounterServices services = m_services;
    QString error;
    try {
        const bool changed = co_await MemoLines::applyChange(services.client, services.preferences, line, q, c);
        // false means nothing changed, so there is neither a reload nor a notification.
        if (!changed)
            co_return;
        if (self)
            co_await loadMemo();
        // Other panels are notified even if this one has closed, because the stored lines did
        // change.
        services.memoNotifier->notify();
    } catch (const backend::BackendError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        // Non-backend exceptions lose their "Exception: " prefix before they are shown.
        error = QString::fromUtf8(e.what()).replace(QStringLiteral("Exception: "), QString());
    }
    if (!error.isEmpty() && self) {
        // A change without an answer stays unsettled: the notice tells, and the memo waits for it.
        refreshUnsettled();
        showMessage(QStringLiteral("Stock Error"), error);
    }
}

QCoro::Task<> MemoBlankPanel::removeItem(MemoLine line)
{
    if (const auto busy = memoBusyReason()) {
        showMessage(QStringLiteral("Alert"), *busy);
        co_return;
    }
    QPointer<MemoBlankPanel> self(this);
    const QString id = line.historyId;
    // The line disappears from the screen before the removal is sent. On failure the reload below
    // puts back whatever the local store still holds.
    m_lines->forget(id);
    m_memo->dropLine(id);
    rebuildLines();
    const CounterServices services = m_services;
    QString error;
    try {
        co_await MemoLines::applyRemoval(services.client, services.preferences, line);
        if (self)
            co_await loadMemo();
        services.memoNotifier->notify();
        co_return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // A failure is logged, then the memo is reloaded and others are notified as on success, so
    // every panel shows the stored state before the error appears.
    qCDebug(lcCounter).noquote() << QStringLiteral("Delete failed: ") + error;
    if (self)
        co_await loadMemo();
    services.memoNotifier->notify();
    if (self)
        showMessage(QStringLiteral("Stock Error"), FailureText::withoutExceptionPrefix(error));
}

// ---------------------------------------------------------------- price section

void MemoBlankPanel::saveMemoDraftFields()
{
    m_memo->saveDraftFields();
}

QCoro::Task<> MemoBlankPanel::loadMemoDraftFields()
{
    QPointer<MemoBlankPanel> self(this);
    bool hasLines = false;
    try {
        hasLines = MemoDraftFields::memoHasLines();
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Memo draft fields load error: ") + QString::fromUtf8(e.what());
        co_return;
    }
    // A memo with no lines drops any kept draft fields, so a new memo starts without an earlier
    // customer or discount. It is still marked as loaded.
    if (!hasLines) {
        MemoDraftFields::clear(*m_services.preferences);
        m_memo->setDraftFieldsLoaded();
        co_return;
    }
    // applyDraftFields returns true when the kept discount was above the sub total and had to be
    // lowered.
    if (m_memo->applyDraftFields(MemoDraftFields::load(*m_services.preferences)))
        showLoweredDiscount();

    if (!m_memo->customerMobile().trimmed().isEmpty() && CheckoutPipeline::dueRecordMayBeApplied(m_client)) {
        // A save of this memo that stopped part-way may already have written the customer's due, which then
        // holds this memo's due: the memo keeps the previous due it was being saved with.
        co_return;
    }
    const auto read = co_await refreshPreviousDue();
    // The memo kept its Paid; the cashier sees what moved before going on.
    if (self && read && read->moved())
        showSnack(read->text(), kDueMovedSnackMs);
}

QCoro::Task<std::optional<OpenMemo::DueReadAgain>> MemoBlankPanel::refreshPreviousDue(bool keepOnFailure)
{
    QPointer<MemoBlankPanel> self(this);
    const QString mobile = m_memo->customerMobile().trimmed();
    // No customer mobile or no account means no due to read, so the previous due becomes 0 and
    // nothing is returned.
    if (mobile.isEmpty()) {
        m_memo->setPreviousDue(0);
        co_return std::nullopt;
    }
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty()) {
        m_memo->setPreviousDue(0);
        co_return std::nullopt;
    }
    try {
        const auto customer = co_await CustomerDueLookup::find(m_client, uid, mobile);
        if (!self)
            co_return std::nullopt;
        // An unknown mobile counts as an answered read with no name and a due of 0. The final
        // argument true marks the read as answered.
        if (!customer)
            co_return m_memo->applyKeptCustomer(std::nullopt, 0, true);
        co_return m_memo->applyKeptCustomer(customer->name, customer->amount, true);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Previous due load error: ") + QString::fromUtf8(e.what());
    }
    // With keepOnFailure false a failed lookup clears the customer and due. With true the memo
    // keeps the due it showed, as the failed save path needs.
    if (self && !keepOnFailure)
        m_memo->applyKeptCustomer(std::nullopt, 0, false);
    co_return std::nullopt;
}

// ---------------------------------------------------------------- payment split

QCoro::Task<> MemoBlankPanel::loadPaymentMethods()
{
    QPointer<MemoBlankPanel> self(this);
    const auto methods = co_await PaymentSplitService::loadMethods(m_client);
    // An empty answer, or a panel closed meanwhile, leaves the current methods as they are.
    if (!self || !methods)
        co_return;
    m_memo->setPaymentMethods(*methods);
}

void MemoBlankPanel::showPaymentMethodDialog()
{
    auto body = [](QPointer<MemoBlankPanel> self, double payable) -> QCoro::Task<> {
        // Methods are fetched only when none are loaded, the first time the dialog is asked for.
        if (self->m_memo->paymentMethods().isEmpty())
            co_await self->loadPaymentMethods();
        if (!self)
            co_return;
        const OpenMemo& m = *self->m_memo;
        // The payable amount is the one read when the button was clicked; the dialog starts from
        // the memo's current split and paid amount.
        auto* dialog = new PaymentMethodDialog(m.paymentMethods(), m.paymentSplit(), m.paidAmount(), payable, self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Only an accepted dialog changes the memo; the connection dies with the panel, because
        // self is the context object.
        QObject::connect(dialog, &QDialog::accepted, self,
                         [self, dialog] { self->m_memo->setPaymentSplit(dialog->split(), dialog->total()); });
        dialog->open();
    };
    body(this, payable());
}

// ---------------------------------------------------------------- memo number

void MemoBlankPanel::loadLockedMemoState()
{
    m_memo->loadReservation();
}

QCoro::Task<> MemoBlankPanel::loadMemoId()
{
    QPointer<MemoBlankPanel> self(this);
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty())
        co_return;
    // The kept reservation is this computer's own and does not wait for the counter: a counter whose answer is
    // lost must not leave the memo without its number, which the next Print or Save & New would then reserve
    // anew, skipping it.
    loadLockedMemoState();
    // A reservation that got no answer earlier is asked again before the counter is fetched, so
    // the memo number does not wait for the counter.
    finishPendingReservation();
    co_await loadMemoCounter(uid);
}

QCoro::Task<> MemoBlankPanel::loadMemoCounter(QString accountId)
{
    QPointer<MemoBlankPanel> self(this);
    try {
        const qint64 counter = co_await MemoNumber::fetchCounter(m_client, accountId);
        if (!self)
            co_return;
        // A successful fetch restarts the retry count, so a later failure begins again at the
        // shortest delay.
        m_counterTries = 0;
        m_memo->setCounter(counter);
        subscribeMemoCounter(accountId);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Load memo id error: ") + QString::fromUtf8(e.what());
        // Only the counter is asked again: a reservation still pending is asked again on its own schedule.
        if (self)
            askAgain(m_counterRetry, m_counterTries, [this, accountId] { loadMemoCounter(accountId); });
    }
}

void MemoBlankPanel::subscribeMemoCounter(const QString& accountId)
{
    if (!m_client)
        return;
    // A resubscription first drops the earlier channel, so repeated successful fetches never stack
    // handlers.
    if (m_counterChannel)
        m_client->removeChannel(m_counterChannel);
    QPointer<MemoBlankPanel> self(this);
    auto* channel = m_client->channel(QStringLiteral("memo_counter_") + accountId);
    channel->onPostgresChanges(
        backend::ChangeEvent::All, QStringLiteral("total_other_record"), QStringLiteral("owner_uid=eq.") + accountId,
        [self](const backend::RealtimeChange& change) {
            const QJsonObject row = change.record;
            // Only the row whose chart is "memo_count" and record_date is "total" carries the
            // counter; other rows of the table are ignored.
            if (row.value(QStringLiteral("chart")).toString() != QStringLiteral("memo_count")
                || row.value(QStringLiteral("record_date")).toString() != QStringLiteral("total"))
                return;
            const auto n = MemoNumber::toInt(row.value(QStringLiteral("cnta")));
            // A cnta value that is not a number, or a closed panel, leaves the counter unchanged.
            if (!n || !self)
                return;
            self->m_memo->setCounter(*n);
            // The counter moved: the server answers again, and may have moved it for this memo's lost reservation.
            self->finishPendingReservation();
        });
    channel->subscribe();
    m_counterChannel = channel;
}

QCoro::Task<> MemoBlankPanel::finishPendingReservation()
{
    // Only one finish runs at a time, and only while a reservation is pending without a number.
    if (m_finishingReservation || m_memo->isReserved() || !m_memo->isReservationPending())
        co_return;
    QPointer<MemoBlankPanel> self(this);
    m_finishingReservation = true;
    // Asked again under the key of the call that got no answer: the server gives the number it took then, which
    // is the number this memo is saved under.
    co_await m_memo->reserveNumber();
    if (!self)
        co_return;
    // The flag is reset only if the panel survived; askAgainForReservation then plans the next try
    // or stops.
    m_finishingReservation = false;
    askAgainForReservation();
}

void MemoBlankPanel::askAgainForReservation()
{
    // The header shows no number while the reservation waits, so it is asked until answered (or refused), not
    // only when the cashier presses again or another computer moves the counter.
    if (m_memo->isReserved() || !m_memo->isReservationPending()) {
        m_reservationTries = 0;
        // Once the reservation is settled, the retry count restarts and any planned retry is
        // cancelled.
        if (m_reservationRetry)
            m_reservationRetry->stop();
        return;
    }
    askAgain(m_reservationRetry, m_reservationTries, [this] { finishPendingReservation(); });
}

void MemoBlankPanel::askAgain(QTimer*& timer, int& tries, std::function<void()> ask)
{
    // The timer is created and connected only on the first call for this slot. Later calls restart
    // it but keep the ask function given the first time, so the counter retry goes on using the
    // first account id.
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, std::move(ask));
    }
    // The delay comes from the try count, taken after increment: the first retry uses
    // retryDelayMs(1), the next retryDelayMs(2).
    timer->start(MemoNumber::retryDelayMs(++tries));
}

QCoro::Task<bool> MemoBlankPanel::ensureMemoIdLocked()
{
    QPointer<MemoBlankPanel> self(this);
    const bool locked = co_await m_memo->reserveNumber();
    // A reservation without an answer may have taken a number for this memo: it is asked again shortly, so the
    // header learns it without waiting for the cashier's next press.
    if (self)
        askAgainForReservation();
    co_return locked;
}

// ---------------------------------------------------------------- shop texts

QCoro::Task<> MemoBlankPanel::loadShopCondition()
{
    QPointer<MemoBlankPanel> self(this);
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty()) {
        qCDebug(lcCounter).noquote() << QStringLiteral("SHOP CONDITION LOAD: UID NULL");
        co_return;
    }
    try {
        const ShopTexts::Texts texts = co_await ShopTexts::load(m_client, uid);
        if (!self)
            co_return;
        m_memo->setShopTexts(texts.shopInfo, texts.condition);
        // The texts are optional; the load is logged only when at least one of them came back.
        if (texts.shopInfo || texts.condition)
            qCDebug(lcCounter).noquote() << QStringLiteral("SHOP CONDITION LOADED: shopinfo=") + m_memo->shopInfo()
                    + QStringLiteral(" | condition=") + m_memo->condition();
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("SHOP CONDITION LOAD ERROR: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> MemoBlankPanel::saveShopCondition(std::optional<QString> shopInfo, std::optional<QString> condition)
{
    QPointer<MemoBlankPanel> self(this);
    try {
        // The server always gets both texts; the one not being edited is filled from the memo's
        // current value.
        co_await ShopTexts::save(m_client, shopInfo.value_or(m_memo->shopInfo()),
                                 condition.value_or(m_memo->condition()));
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("SHOP CONDITION RPC SAVE ERROR: ") + QString::fromUtf8(e.what());
        // The error is rethrown so the dialog's save call sees the failure; the memo texts change
        // only after the server accepted them.
        throw;
    }
    if (!self)
        co_return;
    m_memo->setShopTexts(shopInfo, condition);
}

// Static and taking a QPointer, so a dialog callback that runs after the panel closed does
// nothing.
QCoro::Task<> MemoBlankPanel::storeShopText(QPointer<MemoBlankPanel> self, QString text, bool isCondition)
{
    if (!self)
        co_return;
    if (isCondition)
        co_await self->saveShopCondition(std::nullopt, text);
    else
        co_await self->saveShopCondition(text, std::nullopt);
}

void MemoBlankPanel::editShopInfo()
{
    QPointer<MemoBlankPanel> self(this);
    auto* dialog = new ShopTextDialog(
        QStringLiteral("Edit Shop Info"), m_memo->shopInfo(), QString(), 4,
        [self](QString text) { return storeShopText(self, text.trimmed(), false); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MemoBlankPanel::editCondition()
{
    QPointer<MemoBlankPanel> self(this);
    auto* dialog = new ShopTextDialog(
        QStringLiteral("Edit Condition"), ShopTexts::conditionToEdit(m_memo->condition()),
        QStringLiteral("Write condition here..."), 5,
        [self](QString text) { return storeShopText(self, ShopTexts::conditionToStore(text), true); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// ---------------------------------------------------------------- print and save

void MemoBlankPanel::setMemoDateTime(const QDateTime& when)
{
    m_memo->setMemoDateTime(when);
}

bool MemoBlankPanel::validateBeforePrintOrNew()
{
    const auto error = m_memo->validationError();
    if (!error)
        return true;
    showMessage(QStringLiteral("Alert"), *error);
    return false;
}

QCoro::Task<> MemoBlankPanel::handlePrint()
{
    QPointer<MemoBlankPanel> self(this);
    if (const auto busy = memoBusyReason()) {
        showMessage(QStringLiteral("Alert"), *busy);
        co_return;
    }
    // The printing state is set before validation so a second press cannot start another print,
    // and every exit path below clears it.
    setPrinting(true);
    if (!validateBeforePrintOrNew()) {
        setPrinting(false);
        co_return;
    }
    QString error;
    try {
        const bool locked = co_await ensureMemoIdLocked();
        if (!self)
            co_return;
        // A failed or refused reservation prints nothing.
        if (!locked)
            throw std::runtime_error("Unable to generate memo ID.");
        const ReceiptContent content = m_memo->receiptContent();
        const QMap<QString, double> widths = getRawColumnPixelWidth();
        Preferences& prefs = *m_services.preferences;
        const int paperSize = CorvantaPrintService::loadPaperSize(prefs);
        const std::optional<CorvantaPrinterDevice> printer = CorvantaPrintService::loadSelectedPrinter(prefs);
        // Without a selected printer the receipt goes through printReceipt with pixel column
        // widths; with one it is sent directly to that device, with the widths converted for it.
        if (!printer)
            co_await CorvantaPrintService::printReceipt(this, prefs, content, paperSize, widths);
        else
            co_await CorvantaPrintService::printDirect(*m_services.clock,
                                                       CorvantaPrintService::convertPixelToEscWidth(widths), content,
                                                       paperSize, printer->type, printer->address);
        if (self) {
            // A printed memo keeps this new time, and m_printed stops Save & New from stamping a
            // later one.
            setMemoDateTime(m_services.clock->now());
            m_printed = true;
        }
    } catch (const std::exception&) {
        error = FailureText::shown(std::current_exception());
    }
    if (!self)
        co_return;
    if (!error.isNull())
        showMessage(QStringLiteral("Alert"), error);
    setPrinting(false);
}

QCoro::Task<> MemoBlankPanel::handlePrintSettings()
{
    try {
        Preferences& prefs = *m_services.preferences;
        co_await CorvantaPrintService::printReceipt(this, prefs, m_memo->receiptContent(),
                                                    CorvantaPrintService::loadPaperSize(prefs),
                                                    getRawColumnPixelWidth());
    } catch (const std::exception&) {
        // Errors here are only logged; the cashier sees no message.
        qCDebug(lcCounter).noquote() << QStringLiteral("Print settings error: ")
                + FailureText::shown(std::current_exception());
    }
}

QCoro::Task<> MemoBlankPanel::handleSaveAndNew()
{
    // saveAndNew is static and works only through the QPointer, so every step can check whether
    // the panel is still open.
    return saveAndNew(QPointer<MemoBlankPanel>(this));
}

QCoro::Task<> MemoBlankPanel::saveAndNew(QPointer<MemoBlankPanel> self)
{
    // A second press while a save runs is dropped before the lock is taken.
    if (!self || self->m_saving)
        co_return;
    // From here to the end no line is added anywhere, whether or not this panel stays open.
    MemoSaveLock::Hold hold;

    const CounterServices services = self->m_services;
    // What Save & New books is what the panel shows as it is pressed: a line step still waiting for its answer
    // would change the memo behind the cashier's back, so it is finished (and shown) first, by the cashier.
    self->refreshUnsettled();
    // Save is refused while a settle runs or any line step still waits for its answer.
    if (self->m_settling || !self->m_unsettled.isEmpty()) {
        self->showMessage(QStringLiteral("Alert"), MemoSettlement::kWaitMessage);
        co_return;
    }
    // In memo-only running mode the save clears the local memo and sends nothing to the backend.
    if (MemoRunningMode::getMode(*services.preferences) == MemoRunningMode::kMemo) {
        self->setSaving(true);
        self->clearMemoOnly();
        if (self)
            self->setSaving(false);
        co_return;
    }

    // The sale date in force now, when the cashier pressed save: a date changed while the number is reserved or
    // the save runs belongs to the next memo.
    const QString sellDate = services.preferences->stringOr(QStringLiteral("memo_sell_date"));
    self->setSaving(true);
    if (!self->validateBeforePrintOrNew()) {
        self->setSaving(false);
        co_return;
    }
    std::optional<CheckoutMemo> memo;
    QString error;
    bool dueMoved = false;
    try {
        // A memo printed before keeps the date and time of its last Print.
        if (!self->m_printed)
            self->setMemoDateTime(services.clock->now());
        // The memo as shown now; only its number is added once reserved.
        MemoSaveSnapshot pressed = self->createMemoSnapshot();
        // The reservation may suspend for a network answer. A failure, or a panel closed
        // meanwhile, stops here with nothing cleared.
        const bool locked = co_await self->ensureMemoIdLocked();
        if (!locked || !self)
            throw std::runtime_error(kNoMemoNumberText.toStdString());
        pressed.isLocked = true;
        // Only the reserved number, its holder and the counter are added to the snapshot taken
        // before the await.
        pressed.lockedNo = self->m_memo->reservedNumber();
        pressed.lockedBy = self->m_memo->reservedUserName();
        pressed.counter = self->m_memo->counter();
        memo = self->m_memo->checkoutMemo(pressed);
        memo->sellDate = sellDate;
        // The screen empties before the pipeline runs. If the save fails it is filled again from
        // memo below.
        self->clearUiInstantly();
        // Shown for as long as the save runs.
        self->showSnack(kSavingText, 0);
        co_await runSaveProcess(self, services, *memo);
    } catch (const backend::BackendError& e) {
        // The server code marks a previous due that no longer matches what the customer owes.
        dueMoved = e.code() == kDueMovedCode;
        error = FailureText::shown(std::current_exception());
    } catch (const std::exception&) {
        error = FailureText::shown(std::current_exception());
    }
    // The snack is hidden only if it still shows the saving text, so a newer notice is left alone.
    if (self && self->m_snack->text() == kSavingText)
        self->m_snack->hide();
    if (!error.isNull()) {
        // memo is set only once the checkout memo was built; a failure before that cleared
        // nothing, so nothing needs restoring.
        if (memo) {
            // The rows go back even when the panel was closed meanwhile: they are the open memo.
            try {
                MemoLines::restoreLines(memo->storedLines);
            } catch (const std::exception& e) {
                qCDebug(lcCounter).noquote() << QStringLiteral("Memo restore error: ") + QString::fromUtf8(e.what());
            }
            if (self)
                self->restoreOnScreen(*memo);
            // A refused save left nothing on the backend. The server refuses a previous due the customer no longer
            // owes (collected or added at another desk since the memo read it): the memo shows the due as it
            // stands before the cashier saves again, so the next save books what is on screen.
            if (self && !memo->customerMobile.trimmed().isEmpty()
                && !CheckoutPipeline::unfinishedMemoIds(self->m_client).contains(memo->memoIdText.trimmed())) {
                const auto read = co_await self->refreshPreviousDue(true);
                // The cashier reads what moved and what the memo now books, in the memo's own words; any other
                // refusal keeps its text and gains the line.
                if (read && read->moved())
                    error = dueMoved ? read->text() + kCheckAndSaveAgain : error + u'\n' + read->text();
                else if (dueMoved)
                    error = kDueMovedUnreadText;
            }
        }
        if (self)
            self->showMessage(QStringLiteral("Alert"), error);
    }
    if (self)
        self->setSaving(false);
}

QCoro::Task<> MemoBlankPanel::runSaveProcess(QPointer<MemoBlankPanel> self, CounterServices services, CheckoutMemo memo)
{
    // A closed panel hands the backend a null client.
    SupabaseCounterBackend backend(self ? self->m_client : nullptr);
    CheckoutPipeline pipeline(backend, services);
    // The pipeline's start-new and focus callbacks reach the panel only if it is still open.
    pipeline.setStartNew([self] {
        if (self)
            self->handleStartNew();
    });
    pipeline.setFocusSearch([self] {
        if (self)
            self->runFocusSearch();
    });
    try {
        co_await pipeline.run(std::move(memo));
    } catch (const backend::BackendError& e) {
        // Without an answer the cashier must read whether the sale may already be stored in part: then the
        // next Save & New finishes it; otherwise nothing of it is stored.
        if (!e.isNetworkError())
            throw;
        // For example, reason "timeout" with nothing stored gives "The sale was NOT saved
        // (timeout). It is back on the memo; …".
        const QString text = pipeline.mayBeStoredInPart() ? partSavedText(e.message()) : notSavedText(e.message());
        throw std::runtime_error(text.toStdString());
    }
}

MemoSaveSnapshot MemoBlankPanel::createMemoSnapshot() const
{
    QList<MemoLine> storedLines;
    try {
        // A failed read of the stored lines is logged and the snapshot carries an empty list of
        // stored lines.
        storedLines = MemoLines::storedLines();
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Memo snapshot read error: ") + QString::fromUtf8(e.what());
    }
    return m_memo->snapshot(storedLines);
}

void MemoBlankPanel::clearUiInstantly()
{
    m_lines->clearSelection();
    m_price->hideMobileOverlay();
    m_price->removeDiscountOverlay();
    // The memo model is cleared after the overlays are closed; the lines are then redrawn empty.
    m_memo->clearForSave();
    rebuildLines();
}

void MemoBlankPanel::restoreSnapshot(const MemoSaveSnapshot& s)
{
    try {
        // A failed write-back of the lines is logged, and the screen is restored from the snapshot
        // anyway.
        MemoLines::restoreLines(s.storedLines);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Memo restore error: ") + QString::fromUtf8(e.what());
    }
    restoreOnScreen(s);
}

void MemoBlankPanel::restoreOnScreen(const MemoSaveSnapshot& s)
{
    m_memo->restore(s);
    rebuildLines();
    // Other panels are told so they reread the restored lines.
    m_services.memoNotifier->notify();
}

void MemoBlankPanel::handleStartNew()
{
    // The pipeline has removed the open memo's preferences and lines; the screen follows.
    setMemoDateTime(m_services.clock->now());
    // The next memo is no longer printed, so its Save & New stamps its own time; the reservation
    // is released for the next number.
    m_printed = false;
    m_memo->releaseReservation();
}

void MemoBlankPanel::clearMemoOnly()
{
    // An empty memo does nothing. A memo whose lines are shown but no longer stored fails with the
    // message below.
    if (!m_memo->hasLines())
        return;
    try {
        if (MemoLines::storedLines().isEmpty())
            throw std::runtime_error("No draft memo items found.");
        // Every row of memo_draft is deleted, then the memo is cleared and a new number state is
        // loaded.
        MemoDB::database().run(QStringLiteral("DELETE FROM memo_draft"));
        clearMemoAfterFinalSave();
        loadMemoId();
    } catch (const std::exception&) {
        showMessage(QStringLiteral("Save Failed"), FailureText::shown(std::current_exception()));
    }
}

void MemoBlankPanel::clearMemoAfterFinalSave()
{
    // The kept sale date goes first, so the next memo uses the current date again.
    clearSavedMemoSellDate();
    loadMemo();
    m_price->hideMobileOverlay();
    m_price->removeDiscountOverlay();
    m_memo->clearAfterSave();
    m_services.memoNotifier->notify();
}

void MemoBlankPanel::clearSavedMemoSellDate()
{
    m_services.preferences->remove(QStringLiteral("memo_sell_date"));
}

void MemoBlankPanel::clearMemoDraftFields()
{
    MemoDraftFields::clear(*m_services.preferences);
}

void MemoBlankPanel::setSaving(bool saving)
{
    m_saving = saving;
    // While saving, the button shows U+25CC, a dotted circle, as its busy mark.
    m_saveNew->setText(saving ? QStringLiteral("\u25CC") : QStringLiteral("Save && New"));
    refreshButtons();
}

void MemoBlankPanel::setPrinting(bool printing)
{
    m_printing = printing;
    m_print->setText(printing ? QStringLiteral("\u25CC") : QStringLiteral("Print"));
    refreshButtons();
}

void MemoBlankPanel::refreshButtons()
{
    // A save started on a counter page that has been closed since still holds the lock.
    const bool idle = !m_saving && !m_printing && !MemoSaveLock::instance().isHeld();
    m_saveNew->setEnabled(idle && !m_settling);
    m_print->setEnabled(idle && !m_settling);
    // Finish stays usable during a print, but not during a save or a settle.
    m_settle->setEnabled(!m_settling && !m_saving);
}

void MemoBlankPanel::refreshUnsettled()
{
    SupabaseCounterBackend counter(m_client);
    try {
        // A failed read keeps the previous list, so the notice keeps whatever it showed before.
        m_unsettled = MemoSettlement::pending(&counter);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Unsettled steps read error: ") + QString::fromUtf8(e.what());
    }
    m_unsettledText->setText(MemoSettlement::noticeText(m_unsettled));
    m_unsettledNotice->setVisible(!m_unsettled.isEmpty());
}

std::optional<QString> MemoBlankPanel::memoBusyReason()
{
    // The save lock is checked first, without reading the backend; only then are unsettled steps
    // reread.
    if (m_saving || MemoSaveLock::instance().isHeld())
        return MemoSaveLock::kBusyMessage;
    refreshUnsettled();
    if (m_settling || !m_unsettled.isEmpty())
        return MemoSettlement::kWaitMessage;
    return std::nullopt;
}

QCoro::Task<> MemoBlankPanel::settleUnsettled()
{
    // A settle is refused during a save or another settle.
    if (m_settling || m_saving)
        co_return;
    QPointer<MemoBlankPanel> self(this);
    m_settling = true;
    m_settle->setText(QStringLiteral("\u25CC"));
    refreshButtons();
    const CounterServices services = m_services;
    SupabaseCounterBackend counter(services.client);
    QStringList finished;
    QString error;
    try {
        finished = co_await MemoSettlement::settle(&counter, services.preferences);
    } catch (const backend::BackendError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = FailureText::withoutExceptionPrefix(QString::fromUtf8(e.what()));
    }
    // Whatever was finished is shown before anything else is done on the memo.
    if (self)
        co_await loadMemo();
    services.memoNotifier->notify();
    if (!self)
        co_return;
    // The flag and button are restored only if the panel is still open.
    m_settling = false;
    m_settle->setText(QStringLiteral("Finish"));
    refreshButtons();
    refreshUnsettled();
    // An error is shown in place of the finished list; the "Memo Updated" message appears only
    // when steps finished without an error.
    if (!error.isEmpty())
        showMessage(QStringLiteral("Stock Error"), error);
    else if (!finished.isEmpty())
        showMessage(QStringLiteral("Memo Updated"),
                    QStringLiteral("Finished on the server: %1.\nThe memo now shows it; check it before going on.")
                        .arg(finished.join(QStringLiteral("; "))));
}

void MemoBlankPanel::runFocusSearch()
{
    if (m_focusSearch)
        m_focusSearch();
}

void MemoBlankPanel::showSnack(const QString& text, int milliseconds)
{
    m_snack->setText(text);
    // The snack is at most the panel width minus 16 and at least 120 px wide; a 400 px panel gives
    // 384 px.
    m_snack->setMaximumWidth(std::max(width() - 16, 120));
    m_snack->setWordWrap(true);
    m_snack->adjustSize();
    // Centred horizontally, with its bottom 48 px above the panel's bottom edge.
    m_snack->move((width() - m_snack->width()) / 2, height() - m_snack->height() - 48);
    m_snack->show();
    m_snack->raise();
    if (milliseconds > 0)
        m_snackTimer->start(milliseconds);
    else
        m_snackTimer->stop();
}

QString MemoBlankPanel::notSavedText(const QString& reason)
{
    return QStringLiteral("The sale was NOT saved (%1). It is back on the memo; press Save & New to save it again.")
        .arg(reason);
}

QString MemoBlankPanel::partSavedText(const QString& reason)
{
    return QStringLiteral("The sale may be saved in part (%1). It is back on the memo; press Save & New to finish "
                          "saving it: nothing is saved twice.")
        .arg(reason);
}

// ---------------------------------------------------------------- events

void MemoBlankPanel::showMessage(const QString& title, const QString& text)
{
    // Opened without blocking and deleted on close, so several messages can stack and none stops a
    // running coroutine.
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("memoMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MemoBlankPanel::mousePressEvent(QMouseEvent* event)
{
    // A tap on the background ends any typing in the panel and closes the percentage list.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    // Any click on the panel closes the discount overlay, even when the click lands on no field.
    m_price->removeDiscountOverlay();
    QFrame::mousePressEvent(event);
}
