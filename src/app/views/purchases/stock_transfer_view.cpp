#include "views/purchases/stock_transfer_view.h"

#include "backend/supabase_client.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "db/line_list_store.h"
#include "platform/clock.h"
#include "purchases/purchase_backend.h"
#include "purchases/transfer_lines.h"
#include "purchases/transfer_save.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "utils/serial_queue.h"
#include "views/purchases/transfer_totals_part.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/printing/outside_click_closer.h"

#include <QApplication>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kCash = QStringLiteral("cash");

double cleanNumber(const QString& text)
{
    return Amounts::cleanSale(Amounts::parseOr(text.trimmed(), 0.0));
}

void clearFocus()
{
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
}

} // namespace

StockTransferView::StockTransferView(PurchaseBackend* backend, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_clock(clock)
{
    build();
}

StockTransferView::StockTransferView(std::unique_ptr<PurchaseBackend> backend, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_ownBackend(std::move(backend))
    , m_backend(m_ownBackend.get())
    , m_clock(clock)
{
    build();
}

void StockTransferView::build()
{
    setObjectName(QStringLiteral("stockTransferView"));
    m_queue = new SerialQueue(this);
    StockListPart::Options list;
    list.store = []() -> LineListStore& { return StockTransferDB::store(); };
    list.emptyListText = QStringLiteral("Search and add items for stock transfer.\nAdded items will appear here.");
    list.listName = QStringLiteral("transfer list");
    // The search takes the typed text literally, from the backend alone; a pick opens the panel at once.
    list.prefixSearch = true;
    list.searchLimit = 20;
    list.selectAtOnce = true;
    list.addButtonText = QStringLiteral("Add to Transfer List");
    // Stock leaves at the item's own MRP, valued at its unit buy price.
    list.mrpEditable = false;
    list.hideTotalBuyOption = true;
    list.helpTooltip = QStringLiteral("Stock Transfer Guide");
    list.helpTitle = QStringLiteral("How to Transfer Stock");
    list.helpText = helpText();
    m_list = new StockListPart(*m_backend, m_clock, std::move(list));
    // One transfer may hold items of several suppliers: every item is accepted.
    QPointer<StockTransferView> self(this);
    m_list->setActions({
        [self](QString qty, QString mrp, QString totalBuy, bool mode) -> QCoro::Task<> {
            if (self)
                co_await self->handlePerform(qty, mrp, totalBuy, mode);
        },
        [this](qint64 id) { deleteLine(id); },
        {},
    });
    connect(m_list, &StockListPart::refused, this,
            [this](const QString& message) { SnackBar::show(this, message, SnackBar::Kind::Error); });
    m_totals = new TransferTotalsPart;
    connect(m_totals, &TransferTotalsPart::paymentClicked, this, [this] { showTransferPaymentMethodDialog(); });
    connect(m_totals, &TransferTotalsPart::saveClicked, this, [this] { saveTransfer(); });
    m_list->addRightBottom(m_totals, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_list);

    m_ownerUid = m_backend->ownerUid();
    m_list->setOwnerUid(m_ownerUid);
    // The kept lines are shown at once; the live stream starts and the totals put the split on cash.
    loadSqliteItems();
    restorePendingTransfer();
    QTimer::singleShot(0, m_list, &StockListPart::focusSearch);
}

StockTransferView::~StockTransferView()
{
    dispose();
}

QString StockTransferView::helpText()
{
    return QStringList {
        QStringLiteral("1. Use this feature when you need to transfer the stock value of one or more products to "
                       "another location."),
        QStringLiteral("   Example: Transfer stock from one branch to another branch, warehouse, or any other "
                       "location."),
        QStringLiteral("2. Search and select an item from the left."),
        QStringLiteral("3. Enter the transfer quantity."),
        QStringLiteral("4. Add all products you want to transfer."),
        QStringLiteral("5. Enter the transfer destination or reason in the \"Transfer For\" field."),
        QStringLiteral("6. Click \"Save Transfer\"."),
        QStringLiteral("7. Confirm to complete the stock transfer."),
        QStringLiteral("Notes:\n• Total Buy Value and Total MRP Value are calculated automatically.\n• Transferred "
                       "quantities will be deducted from the current stock.\n• The same item cannot be added more "
                       "than once in a single transfer."),
    }
        .join(QStringLiteral("\n\n"));
}

bool StockTransferView::isQueueIdle() const
{
    return m_queue->isIdle() && !m_liveQueued;
}

void StockTransferView::setSaveBusy(bool busy)
{
    m_saveBusy = busy;
    m_totals->setSaveBusy(busy);
}

bool StockTransferView::hasTransferForError() const
{
    return m_totals->hasTransferForError();
}

void StockTransferView::updatePaymentBox()
{
    m_totals->showPayment(m_split, m_methodLabel, m_noAmount, cleanNumber(m_totalBuyText));
}

QCoro::Task<> StockTransferView::loadPaymentMethods()
{
    QPointer<StockTransferView> self(this);
    auto methods = co_await PaymentSplitService::loadMethods(
        m_backend->client(), QStringLiteral("Transfer payment method load error: "), &lcPurchases);
    if (!self || !methods)
        co_return;
    m_methods = *methods;
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
    updatePaymentBox();
}

// ---------------------------------------------------------------- lines and totals

QCoro::Task<> StockTransferView::handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode)
{
    Q_UNUSED(mrp) // the MRP of a transfer is the item's own
    Q_UNUSED(totalBuy)
    Q_UNUSED(totalBuyMode)
    const std::optional<PickedItem>& picked = m_list->picked();
    if (!picked)
        co_return;
    if (m_transferPending) {
        SnackBar::show(this, m_totals->pendingText(), SnackBar::Kind::Error, 4000);
        co_return;
    }
    const LineListEntry entry = TransferLines::entry(*picked, qty);
    QPointer<StockTransferView> self(this);
    // The job is a named local: a lambda made inside a co_await expression is destroyed twice by this compiler.
    SerialQueue::Job add = [self, entry]() -> QCoro::Task<> {
        if (!self)
            co_return;
        StockTransferDB::insertItem(entry);
        self->reloadLines(true);
    };
    try {
        co_await m_queue->run(std::move(add));
    } catch (const std::exception& e) {
        // The line did not go in: the list keeps what the last reload read, and the panel stays open.
        qCWarning(lcPurchases).noquote() << QStringLiteral("Transfer line add failed: ") + QString::fromUtf8(e.what());
        co_return;
    }
    if (!self)
        co_return;
    m_list->clearSearchAfterAdd();
    SnackBar::show(this, QStringLiteral("Item added to transfer list."), SnackBar::Kind::Success, 4000);
}

void StockTransferView::deleteLine(qint64 id)
{
    if (m_transferPending) {
        SnackBar::show(this, m_totals->pendingText(), SnackBar::Kind::Error, 4000);
        return;
    }
    QPointer<StockTransferView> self(this);
    m_queue->post([self, id]() -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            StockTransferDB::deleteItem(id);
        } catch (const std::exception& e) {
            qCWarning(lcPurchases).noquote()
                << QStringLiteral("Transfer line delete failed: ") + QString::fromUtf8(e.what());
            co_return;
        }
        self->reloadLines(true);
    });
}

void StockTransferView::loadSqliteItems()
{
    reloadLines(true);
}

void StockTransferView::reloadLines(bool restartStream)
{
    try {
        m_lines = StockListLine::fromRows(StockTransferDB::getItems());
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Transfer list read failed: ") + QString::fromUtf8(e.what());
        return;
    }
    m_list->setLines(m_lines, false);
    if (restartStream)
        startSqlLiveStream();
    updateTotals();
}

void StockTransferView::updateTotals()
{
    const double before = cleanNumber(m_totalBuyText);
    m_totalMrpText = TransferLines::totalMrpText(m_lines);
    m_totalBuyText = TransferLines::totalBuyText(m_lines);
    m_totals->setTotals(m_totalBuyText, m_totalMrpText);
    const double now = cleanNumber(m_totalBuyText);
    // An unfinished transfer books the split it captured, whatever the lines read now: the box shows that split.
    if (m_transferPending) {
        holdPendingPayment();
        return;
    }
    // Every change of the Total Buy drops the split the user entered and books the new total on cash.
    if (now != before)
        resetTransferPaymentMethodsToDefault();
    if (m_split.isEmpty() && now > 0 && !m_noAmount) {
        m_split = { { kCash, now } };
        m_methodLabel = QStringLiteral("Cash");
    }
    updatePaymentBox();
}

void StockTransferView::resetTransferPaymentMethodsToDefault()
{
    const double total = cleanNumber(m_totalBuyText);
    m_split.clear();
    if (total > 0)
        m_split = { { kCash, total } };
    m_methodLabel = QStringLiteral("Cash");
    updatePaymentBox();
}

// ---------------------------------------------------------------- live values

void StockTransferView::stopLiveStream()
{
    if (m_stream) {
        m_stream->disconnect(this);
        m_stream->cancel();
        m_stream->deleteLater();
    }
    m_stream = nullptr;
}

void StockTransferView::startSqlLiveStream()
{
    stopLiveStream();
    m_live.clear();
    QStringList ids;
    for (const StockListLine& line : std::as_const(m_lines)) {
        if (!line.itemId.isEmpty() && !ids.contains(line.itemId))
            ids << line.itemId;
    }
    m_liveIds = ids;
    if (m_disposed || m_ownerUid.isEmpty() || ids.isEmpty())
        return;
    // The account's item rows, read in pages: an account larger than the server's row cap comes whole.
    m_stream = m_backend->streamItems(m_ownerUid);
    connect(m_stream, &backend::TableStream::rowsChanged, this, &StockTransferView::onLiveRows);
    connect(m_stream, &backend::TableStream::failed, this, [](const QString& message) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("Transfer live stream error: ") + message;
    });
}

void StockTransferView::onLiveRows(const QJsonArray& rows)
{
    if (m_disposed)
        return;
    const QSet<QString> listed(m_liveIds.cbegin(), m_liveIds.cend());
    QHash<QString, LiveValues> live;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString id = ValueText::of(row.value(QStringLiteral("item_id")));
        if (!listed.contains(id))
            continue;
        const QVariantMap data = ItemRecord::decodeData(row.value(QStringLiteral("data")));
        live.insert(id,
                    LiveValues { ValueText::of(row.value(QStringLiteral("htl"))),
                                 Amounts::parseOr(ValueText::of(data.value(QStringLiteral("dpr"))), 0.0),
                                 Amounts::parseOr(ValueText::of(data.value(QStringLiteral("sfx"))), 0.0) });
    }
    m_live = live;
    // One rewrite waits in the queue at a time; it takes the latest values when its turn comes.
    if (m_liveQueued)
        return;
    m_liveQueued = true;
    QPointer<StockTransferView> self(this);
    m_queue->post([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        self->m_liveQueued = false;
        self->updateSqliteLiveValues();
    });
}

void StockTransferView::updateSqliteLiveValues()
{
    if (m_disposed)
        return;
    try {
        const QList<StockListLine> lines = StockListLine::fromRows(StockTransferDB::getItems());
        for (const StockListLine& line : lines) {
            const auto live = m_live.constFind(line.itemId);
            if (live == m_live.constEnd())
                continue;
            const LineListTransferFields f = TransferLines::liveFields(line, live->mrp, live->unitBuy, live->htl);
            // A line that already holds these values is left as it is.
            if (TransferLines::holds(line, f))
                continue;
            StockTransferDB::updateItemFields(line.id, f);
        }
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Transfer live update failed: ")
                + QString::fromUtf8(e.what());
    }
    // A live update never rebuilds the subscription.
    reloadLines(false);
    emit liveValuesApplied();
}

void StockTransferView::dispose()
{
    m_disposed = true;
    stopLiveStream();
    m_live.clear();
}

// ---------------------------------------------------------------- payment split

QCoro::Task<> StockTransferView::showTransferPaymentMethodDialog()
{
    // The unfinished transfer's split was captured with it: a new one would never be booked.
    if (m_transferPending) {
        SnackBar::show(this, m_totals->pendingText(), SnackBar::Kind::Error, 4000);
        co_return;
    }
    QPointer<StockTransferView> self(this);
    if (m_methods.isEmpty())
        co_await loadPaymentMethods();
    if (!self)
        co_return;
    const double total = cleanNumber(m_totalBuyText);
    auto* dialog = new PaymentMethodDialog(m_methods, m_split, 0, total, PaymentMethodDialog::Policy::transfer(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNoAmount(m_noAmount);
    // A press outside the dialog cancels it.
    new OutsideClickCloser(dialog);
    // The box acts at once, whether the dialog ends with OK or not.
    connect(dialog, &PaymentMethodDialog::noAmountToggled, this, [this](bool on) {
        m_noAmount = on;
        if (!on)
            resetTransferPaymentMethodsToDefault();
        updatePaymentBox();
    });
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (m_noAmount) {
            m_split.clear();
            m_methodLabel = QStringLiteral("Cash");
        } else {
            m_split = dialog->split();
            m_methodLabel = PaymentSplitService::label(m_split, m_methods);
        }
        updatePaymentBox();
    });
    dialog->show();
}

// ---------------------------------------------------------------- save

QCoro::Task<> StockTransferView::saveTransfer()
{
    if (m_saveBusy)
        co_return;
    clearFocus();
    // An unfinished save goes out with the lines and values it captured.
    if (!m_transferPending) {
        if (m_lines.isEmpty()) {
            SnackBar::show(this, QStringLiteral("Please add at least one item."), SnackBar::Kind::Error, 4000);
            co_return;
        }
        if (m_totals->transferFor().trimmed().isEmpty()) {
            m_totals->setTransferForError(true);
            co_return;
        }
    }
    m_totals->setTransferForError(false);
    // Busy before the first await: a second press cannot start a second transfer.
    setSaveBusy(true);
    QPointer<StockTransferView> self(this);
    const bool yes
        = co_await MessageDialog::confirm(this, QStringLiteral("Complete Transfer"),
                                          QStringLiteral("Are you sure you want to complete this stock transfer?"),
                                          QStringLiteral("Cancel"), QStringLiteral("Transfer"));
    if (!self)
        co_return;
    if (yes)
        co_await callTransferRpc();
    if (self)
        setSaveBusy(false);
}

QCoro::Task<> StockTransferView::callTransferRpc()
{
    clearFocus();
    QPointer<StockTransferView> self(this);
    // The save takes its turn in the queue: no rewrite, add or delete runs while it sends, and the lines it sends
    // are the lines stored and shown when it starts.
    SerialQueue::Job job = [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        self->reloadLines(false);
        ResumableOperation::Entry entry
            = TransferSave::entryOf(self->m_ownerUid, self->m_totals->transferFor(), self->m_lines, self->m_split,
                                    self->m_noAmount, self->m_clock.now().date());
        TransferSave::Hooks hooks;
        hooks.client = self->m_backend->client();
        hooks.clearList = [] { StockTransferDB::clearAll(); };
        co_await TransferSave::run(std::move(entry), hooks);
        if (!self)
            co_return;
        self->m_split.clear();
        self->m_methodLabel = QStringLiteral("Cash");
        self->m_noAmount = false;
        self->m_transferPending = false;
        self->m_totals->setPendingShown(false);
        self->m_totals->setTransferFor(QString());
        self->m_totalBuyText = QStringLiteral("0.000");
        self->m_totalMrpText = QStringLiteral("0.00");
        self->reloadLines(true);
    };
    try {
        co_await m_queue->run(std::move(job));
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        qCWarning(lcPurchases).noquote() << QStringLiteral("======================");
        qCWarning(lcPurchases).noquote() << error;
        qCWarning(lcPurchases).noquote() << QStringLiteral("======================");
        if (!self)
            co_return;
        // A transfer whose stock went off is finished by the next Save, with the values it captured.
        std::optional<ResumableOperation::Record> pending;
        try {
            pending = TransferSave::pending(m_backend->client(), m_ownerUid);
        } catch (const std::exception&) {
        }
        m_transferPending = pending && TransferSave::mustFinish(*pending);
        m_totals->setPendingShown(m_transferPending);
        if (m_transferPending) {
            m_pendingSplit = pending->entry.amounts;
            m_pendingNoAmount = TransferSave::noAmountOf(pending->entry);
            holdPendingPayment();
        }
        SnackBar::show(this, error, SnackBar::Kind::Error, 4000);
        co_return;
    }
    if (!self)
        co_return;
    SnackBar::show(this, QStringLiteral("Stock transferred successfully."), SnackBar::Kind::Success, 4000);
}

void StockTransferView::restorePendingTransfer()
{
    std::optional<ResumableOperation::Record> pending;
    try {
        pending = TransferSave::pending(m_backend->client(), m_ownerUid);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Transfer save log read failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    if (!pending || !TransferSave::mustFinish(*pending))
        return;
    // The rest of that save goes out with the values it captured: show them.
    const QJsonObject args = pending->entry.values.value(QStringLiteral("args")).toObject();
    m_totals->setTransferFor(args.value(QStringLiteral("p_transfer_for")).toString());
    m_pendingNoAmount = TransferSave::noAmountOf(pending->entry);
    m_pendingSplit = pending->entry.amounts;
    m_transferPending = true;
    m_totals->setPendingShown(true);
    holdPendingPayment();
}

void StockTransferView::holdPendingPayment()
{
    m_noAmount = m_pendingNoAmount;
    m_split = m_pendingSplit;
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
    updatePaymentBox();
    // A split restored before the methods are known names its methods by their names as soon as they are.
    if (m_methods.isEmpty())
        loadPaymentMethods();
}
