#include "views/purchases/stock_transfer_view.h"

#include "app_context.h"
#include "backend/supabase_client.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "db/line_list_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/transfer_lines.h"
#include "purchases/transfer_save.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "utils/serial_queue.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/printing/outside_click_closer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kCash = QStringLiteral("cash");

// A wallet, and two arrows passing each other: drawn here so they show on every platform.
const char kWalletSvg[]
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#1565c0" d="M3 6.5A2.5 2.5 0 0 1 5.5 4H18v3h1.5A1.5 1.5 0 0 1 21 8.5v10a1.5 1.5 0 0 1-1.5 1.5h-14A2.5 2.5 0 0 1 3 17.5z"/><rect x="14" y="11" width="7" height="4" rx="1" fill="#90caf9"/><circle cx="16.5" cy="13" r="0.9" fill="#1565c0"/></svg>)";
const char kTransferSvg[]
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" d="M4 8h14M14 4l4 4-4 4M20 16H6M10 12l-4 4 4 4"/></svg>)";

QPixmap svgPixmap(const char* svg, int size)
{
    QSvgRenderer renderer { QByteArray(svg) };
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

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

StockTransferView::StockTransferView(QWidget* parent)
    : StockTransferView(nullptr, &Preferences::instance(), parent)
{
}

StockTransferView::StockTransferView(PurchaseBackend* backend, Preferences* preferences, QWidget* parent)
    : StockUpdateView(backend, preferences, variant(), parent)
{
    setObjectName(QStringLiteral("stockTransferView"));
    m_queue = new SerialQueue(this);
    setBottomBlock(buildTransferBottomFields());
    // The kept lines are shown at once; the live stream starts and the totals put the split on cash.
    loadSqliteItems();
    restorePendingTransfer();
}

StockTransferView::~StockTransferView()
{
    dispose();
}

StockUpdateView::Variant StockTransferView::variant()
{
    Variant v;
    v.store = []() -> LineListStore& { return StockTransferDB::store(); };
    // One transfer may hold items of several suppliers: no supplier lock.
    v.companyPreference.clear();
    v.emptyListText = QStringLiteral("Search and add items for stock transfer.\nAdded items will appear here.");
    v.addButtonText = QStringLiteral("Add to Transfer List");
    v.noteText.clear();
    v.listName = QStringLiteral("transfer list");
    // Stock leaves at the item's own MRP, valued at its unit buy price.
    v.mrpEditable = false;
    v.hideTotalBuyOption = true;
    v.helpTooltip = QStringLiteral("Stock Transfer Guide");
    v.helpTitle = QStringLiteral("How to Transfer Stock");
    v.helpText = helpText();
    v.methodsLoadError = QStringLiteral("Transfer payment method load error: ");
    v.prefixSearch = true;
    v.searchLimit = 20;
    v.selectAtOnce = true;
    v.purchaseMoney = false;
    return v;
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

// ---------------------------------------------------------------- bottom fields

QWidget* StockTransferView::buildTransferBottomFields()
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("transferBottomFields"));
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(6);

    auto* totals = new QHBoxLayout;
    m_totalBuyLabel = new QLabel;
    m_totalBuyLabel->setObjectName(QStringLiteral("transferTotalBuy"));
    m_totalBuyLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_totalMrpLabel = new QLabel;
    m_totalMrpLabel->setObjectName(QStringLiteral("transferTotalMrp"));
    m_totalMrpLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_totalMrpLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(m_totalBuyLabel);
    totals->addStretch(1);
    totals->addWidget(m_totalMrpLabel);
    col->addLayout(totals);

    auto* forLabel = new QLabel(QStringLiteral("Transfer For"));
    forLabel->setStyleSheet(QStringLiteral("font-size: 11px; color: #444;"));
    col->addWidget(forLabel);
    m_transferFor = new QLineEdit;
    m_transferFor->setObjectName(QStringLiteral("transferForInput"));
    m_transferFor->setPlaceholderText(QStringLiteral("Branch-2 / Self Use / Box to pcs"));
    m_transferFor->setMinimumHeight(32);
    col->addWidget(m_transferFor);
    m_transferForErrorLabel = new QLabel(QStringLiteral("Please enter transfer destination."));
    m_transferForErrorLabel->setObjectName(QStringLiteral("transferForError"));
    m_transferForErrorLabel->setStyleSheet(QStringLiteral("color: #c62828; font-size: 11px;"));
    m_transferForErrorLabel->hide();
    col->addWidget(m_transferForErrorLabel);

    m_payBox = new QPushButton;
    m_payBox->setObjectName(QStringLiteral("transferPaymentBox"));
    m_payBox->setMinimumHeight(40);
    m_payBox->setCursor(Qt::PointingHandCursor);
    auto* payRow = new QHBoxLayout(m_payBox);
    payRow->setContentsMargins(10, 4, 10, 4);
    auto* method = new QLabel(QStringLiteral("Method:"));
    method->setStyleSheet(QStringLiteral("color: #555;"));
    auto* paidBy = new QLabel(QStringLiteral("Paid by:"));
    paidBy->setStyleSheet(QStringLiteral("color: #555;"));
    m_payLabel = new QLabel;
    m_payLabel->setObjectName(QStringLiteral("transferMethodLabel"));
    m_payTotal = new QLabel;
    m_payTotal->setObjectName(QStringLiteral("transferMethodTotal"));
    // Bold once here: a colour change then never changes a label's width.
    QFont bold = m_payLabel->font();
    bold.setBold(true);
    m_payLabel->setFont(bold);
    m_payTotal->setFont(bold);
    auto* wallet = new QLabel;
    wallet->setObjectName(QStringLiteral("transferWalletIcon"));
    wallet->setPixmap(svgPixmap(kWalletSvg, 22));
    for (QLabel* l : { method, paidBy, m_payLabel, m_payTotal, wallet })
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    payRow->addWidget(method);
    payRow->addWidget(paidBy);
    payRow->addWidget(m_payLabel);
    payRow->addStretch(1);
    payRow->addWidget(m_payTotal);
    payRow->addWidget(wallet);
    connect(m_payBox, &QPushButton::clicked, this, [this] { showTransferPaymentMethodDialog(); });
    col->addWidget(m_payBox);

    m_saveButton = new QPushButton(QStringLiteral("Save Transfer"));
    m_saveButton->setObjectName(QStringLiteral("transferSaveButton"));
    m_saveButton->setIcon(QIcon(svgPixmap(kTransferSvg, 20)));
    m_saveButton->setMinimumHeight(36);
    m_saveButton->setStyleSheet(QStringLiteral("QPushButton { background: #2e7d32; color: white; font-weight: bold; "
                                               "border-radius: 6px; } QPushButton:disabled { background: #a5d6a7; }"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveTransfer(); });
    col->addWidget(m_saveButton);

    m_pendingNote = new QLabel(QStringLiteral("This transfer was sent and did not finish. Press \"Save Transfer\" "
                                              "to finish it."));
    m_pendingNote->setObjectName(QStringLiteral("transferPendingNote"));
    m_pendingNote->setWordWrap(true);
    m_pendingNote->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_pendingNote->hide();
    col->addWidget(m_pendingNote);
    return block;
}

void StockTransferView::setTransferForError(bool error)
{
    m_transferForError = error;
    m_transferForErrorLabel->setVisible(error);
    m_transferFor->setProperty("fieldError", error);
    m_transferFor->setStyleSheet(error ? QStringLiteral("QLineEdit { border: 1px solid #d32f2f; border-radius: 3px; }")
                                       : QString());
}

void StockTransferView::updatePaymentBox()
{
    double splitTotal = 0;
    for (const auto& [key, amount] : std::as_const(m_split))
        splitTotal += amount;
    splitTotal = Amounts::cleanSale(splitTotal);
    const bool marked = !m_noAmount && std::abs(splitTotal - cleanNumber(m_totalBuyText)) > 1e-9;
    m_payLabel->setText(m_noAmount ? QStringLiteral("Not Paid") : m_methodLabel);
    m_payTotal->setText(m_split.isEmpty() ? QString() : Amounts::numberText(splitTotal));
    m_payTotal->setVisible(!m_split.isEmpty());
    const QString tone = marked ? QStringLiteral("#c62828") : QStringLiteral("#1565c0");
    m_payLabel->setStyleSheet(QStringLiteral("color: %1;").arg(tone));
    m_payTotal->setStyleSheet(
        QStringLiteral("color: %1;").arg(marked ? QStringLiteral("#c62828") : QStringLiteral("#2e7d32")));
    m_payBox->setProperty("marked", marked);
    m_payBox->setStyleSheet(QStringLiteral("#transferPaymentBox { background: white; border: 1px solid %1; "
                                           "border-radius: 6px; text-align: left; }")
                                .arg(marked ? QStringLiteral("#c62828") : QStringLiteral("#bdbdbd")));
}

void StockTransferView::setSaveBusy(bool busy)
{
    m_saveBusy = busy;
    m_saveButton->setEnabled(!busy);
}

// ---------------------------------------------------------------- lines and totals

QCoro::Task<> StockTransferView::handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode)
{
    Q_UNUSED(mrp) // the MRP of a transfer is the item's own
    Q_UNUSED(totalBuy)
    Q_UNUSED(totalBuyMode)
    if (!m_selectedItem)
        co_return;
    if (m_transferPending) {
        SnackBar::show(this, m_pendingNote->text(), SnackBar::Kind::Error, 4000);
        co_return;
    }
    const LineListEntry entry = TransferLines::entry(*m_selectedItem, qty, m_selectedHtl, m_selectedDpr, m_selectedSfx);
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
    clearSearchAfterAdd();
    SnackBar::show(this, QStringLiteral("Item added to transfer list."), SnackBar::Kind::Success, 4000);
}

void StockTransferView::deleteLine(qint64 id)
{
    if (m_transferPending) {
        SnackBar::show(this, m_pendingNote->text(), SnackBar::Kind::Error, 4000);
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
        m_rows = StockTransferDB::getItems();
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Transfer list read failed: ") + QString::fromUtf8(e.what());
        return;
    }
    showLines();
    if (restartStream)
        startSqlLiveStream();
    updateNetPmrpCtrl();
    updateNetPayCtrl();
}

void StockTransferView::updateNetPmrpCtrl()
{
    m_totalMrpText = TransferLines::totalMrpText(m_rows);
    m_totalMrpLabel->setText(QStringLiteral("Total MRP: ") + m_totalMrpText);
}

void StockTransferView::updateNetPayCtrl()
{
    const double before = cleanNumber(m_totalBuyText);
    m_totalBuyText = TransferLines::totalBuyText(m_rows);
    m_totalBuyLabel->setText(QStringLiteral("Total Buy Price : ") + m_totalBuyText);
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
    for (const QVariantMap& row : std::as_const(m_rows)) {
        const QString id = ItemRecord::text(row, QStringLiteral("item_id"));
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    m_liveIds = ids;
    if (m_disposed || m_ownerUid.isEmpty() || ids.isEmpty())
        return;
    // The account's item rows, read in pages: an account larger than the server's row cap comes whole.
    m_stream = supabase().stream(QStringLiteral("all_client_data"),
                                 { QStringLiteral("owner_uid"), QStringLiteral("item_id") },
                                 QStringLiteral("owner_uid"), m_ownerUid);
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
                                 ValueText::of(data.value(QStringLiteral("dpr"))),
                                 ValueText::of(data.value(QStringLiteral("sfx"))) });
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
    QList<QVariantMap> rows;
    try {
        rows = StockTransferDB::getItems();
        for (const QVariantMap& row : std::as_const(rows)) {
            const auto live = m_live.constFind(ItemRecord::text(row, QStringLiteral("item_id")));
            if (live == m_live.constEnd())
                continue;
            const LineListTransferFields f = TransferLines::liveFields(ItemRecord::text(row, QStringLiteral("qty")),
                                                                       Amounts::parseOr(live->dpr, 0.0),
                                                                       Amounts::parseOr(live->sfx, 0.0), live->htl);
            // A line that already holds these values is left as it is.
            if (ItemRecord::text(row, QStringLiteral("dialog_mrp")) == f.dialogMrp
                && ItemRecord::text(row, QStringLiteral("tbuy")) == f.tbuy
                && ItemRecord::text(row, QStringLiteral("current_htl")) == f.currentHtl
                && ItemRecord::text(row, QStringLiteral("current_dpr")) == f.currentDpr
                && ItemRecord::text(row, QStringLiteral("current_sfx")) == f.currentSfx)
                continue;
            StockTransferDB::updateItemFields(row.value(QStringLiteral("id")).toLongLong(), f);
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
        SnackBar::show(this, m_pendingNote->text(), SnackBar::Kind::Error, 4000);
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
            updateSelectedPaymentMethodLabel();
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
        if (m_rows.isEmpty()) {
            SnackBar::show(this, QStringLiteral("Please add at least one item."), SnackBar::Kind::Error, 4000);
            co_return;
        }
        if (m_transferFor->text().trimmed().isEmpty()) {
            setTransferForError(true);
            co_return;
        }
    }
    setTransferForError(false);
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
            = TransferSave::entryOf(self->m_ownerUid, self->m_transferFor->text(), self->m_rows, self->m_split,
                                    self->m_noAmount, Clock::currentDateTime().date());
        TransferSave::Hooks hooks;
        hooks.client = AppContext::client();
        hooks.clearList = [] { StockTransferDB::clearAll(); };
        co_await TransferSave::run(std::move(entry), hooks);
        if (!self)
            co_return;
        self->m_split.clear();
        self->m_methodLabel = QStringLiteral("Cash");
        self->m_noAmount = false;
        self->m_transferPending = false;
        self->m_pendingNote->hide();
        self->m_transferFor->clear();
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
            pending = TransferSave::pending(m_ownerUid);
        } catch (const std::exception&) {
        }
        m_transferPending = pending && TransferSave::mustFinish(*pending);
        m_pendingNote->setVisible(m_transferPending);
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
        pending = TransferSave::pending(m_ownerUid);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Transfer save log read failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    if (!pending || !TransferSave::mustFinish(*pending))
        return;
    // The rest of that save goes out with the values it captured: show them.
    const QJsonObject args = pending->entry.values.value(QStringLiteral("args")).toObject();
    m_transferFor->setText(args.value(QStringLiteral("p_transfer_for")).toString());
    m_pendingNoAmount = TransferSave::noAmountOf(pending->entry);
    m_pendingSplit = pending->entry.amounts;
    m_transferPending = true;
    m_pendingNote->show();
    holdPendingPayment();
}

void StockTransferView::holdPendingPayment()
{
    m_noAmount = m_pendingNoAmount;
    m_split = m_pendingSplit;
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
    updatePaymentBox();
}
