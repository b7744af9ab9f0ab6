#include "views/widgets/sale_dialog_panel.h"

#include "core/log_categories.h"
#include "counter/counter_sale.h"
#include "counter/memo_save_lock.h"
#include "counter/memo_settlement.h"
#include "counter/sale_entry.h"
#include "db/memo_notifier.h"
#include "platform/preferences.h"
#include "shared/amounts.h"
#include "shared/sale_numbers.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/wrap_label.h"
#include "utils/memo_running_mode.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

QLabel* addBox(QHBoxLayout* row, const QString& caption, const QString& objectName)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* cap = new QLabel(caption);
    cap->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(cap, AppTheme::Role::fieldCaption);
    auto* value = new QLabel;
    value->setObjectName(objectName);
    value->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(value, AppTheme::Role::outlined);
    v->addWidget(cap);
    v->addWidget(value);
    row->addWidget(box, 1);
    return value;
}

QString titleOf(const SaleDialogItem& item)
{
    return item.unit.trimmed().isEmpty() ? item.itemName : item.itemName + QStringLiteral(" (") + item.unit + u')';
}

} // namespace

SaleDialogPanel::SaleDialogPanel(const SaleDialogItem& item, CounterBackend* backend, CounterServices services,
                                 std::function<void()> onClose, std::function<void()> onMemoChanged, QWidget* parent)
    : QFrame(parent)
    , m_item(item)
    , m_backend(backend)
    , m_services(services)
    , m_onClose(std::move(onClose))
    , m_onMemoChanged(std::move(onMemoChanged))
{
    setObjectName(QStringLiteral("saleDialogPanel"));
    setFixedWidth(kWidth);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    AppTheme::setRole(this, AppTheme::Role::card);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* boxes = new QHBoxLayout;
    m_stock = addBox(boxes, QStringLiteral("In Stock"), QStringLiteral("stockValue"));
    m_mrp = addBox(boxes, QStringLiteral("MRP"), QStringLiteral("mrpValue"));
    m_byp = addBox(boxes, QStringLiteral("BYP"), QStringLiteral("bypValue"));
    layout->addLayout(boxes);

    // A name of any length, even one unbroken word, wraps into a few lines; the rest is cut with an ellipsis and
    // the whole name is the tooltip.
    m_title = new WrapLabel(QString(), kTitleLines);
    m_title->setObjectName(QStringLiteral("saleTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_title, AppTheme::Role::strong);
    layout->addWidget(m_title);

    m_qty = new QLineEdit;
    m_qty->setObjectName(QStringLiteral("qtyInput"));
    m_qty->setPlaceholderText(QStringLiteral("Qty"));
    AmountFieldValidator::install(m_qty,
                                  QRegularExpression(QStringLiteral("[0-9\\x{09E6}-\\x{09EF}\\x{0660}-\\x{0669}.]*")));
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_qty);

    m_taka = new QLineEdit;
    m_taka->setObjectName(QStringLiteral("takaInput"));
    m_taka->setPlaceholderText(QStringLiteral("Taka"));
    m_taka->setReadOnly(true);
    layout->addWidget(m_taka);

    m_sale = new QPushButton(QStringLiteral("SALE"));
    m_sale->setObjectName(QStringLiteral("saleButton"));
    m_memoOnly = new QPushButton(QStringLiteral("MEMO ONLY"));
    m_memoOnly->setObjectName(QStringLiteral("memoOnlyButton"));
    layout->addWidget(m_sale);
    layout->addWidget(m_memoOnly);

    fillBoxes();

    // 1. The Taka multiplier is the MRP as created; a refreshed record does not change it.
    m_price = std::isfinite(m_item.mrp) ? m_item.mrp : 0.0;
    // 2. Leaving a typed quantity selects it, so the next numpad key replaces it.
    m_qty->installEventFilter(this);
    m_taka->installEventFilter(this);
    connect(m_qty, &QLineEdit::textChanged, this, &SaleDialogPanel::recomputeTaka);
    connect(m_qty, &QLineEdit::returnPressed, this, [this] { handleSale(); });
    connect(m_sale, &QPushButton::clicked, this, [this] { handleSale(); });
    connect(m_memoOnly, &QPushButton::clicked, this, &SaleDialogPanel::handleOnlyMemo);
    // 3. Prefill the minimum sale quantity.
    if (const auto minSell = m_item.minSell; minSell && *minSell > 0) {
        m_qty->setText(Amounts::inputEcho(*minSell));
        m_qty->selectAll();
        m_replace = true;
    }
    // 4. Numpad keys.
    // 5. Focus the quantity once shown, and again a moment later when the counter has settled its own focus.
    QTimer::singleShot(0, this, &SaleDialogPanel::focusQty);
    QTimer::singleShot(300, this, &SaleDialogPanel::focusQty);
    // 6. The staff user name prefixes every line id.
    m_userName = m_services.preferences->stringOr(QStringLiteral("username"));
}

SaleDialogPanel::~SaleDialogPanel()
{
    m_closed = true;
}

void SaleDialogPanel::fillBoxes()
{
    m_stock->setText(Amounts::dialogFigure(m_item.stock));
    m_mrp->setText(Amounts::dialogFigure(m_item.mrp));
    m_byp->setText(Amounts::dialogFigure(m_item.byp));
    m_title->setText(titleOf(m_item));
}

void SaleDialogPanel::updateItem(const SaleDialogItem& item)
{
    m_item = item;
    fillBoxes();
    // The counter places the panel by hand: a name of more lines makes it taller here.
    adjustSize();
}

QSize SaleDialogPanel::sizeHint() const
{
    return { kWidth, layout()->totalHeightForWidth(kWidth) };
}

void SaleDialogPanel::focusQty()
{
    if (!m_closed && isVisible())
        m_qty->setFocus(Qt::OtherFocusReason);
}

void SaleDialogPanel::recomputeTaka()
{
    const double q = SaleNumbers::parseQty(m_qty->text()).value_or(0.0);
    // Taka shows the charge to the paisa, and SALE sends that very figure.
    m_takaValue = Amounts::cleanMoney(q * m_price);
    m_taka->setText(Amounts::listAmount(*m_takaValue));
}

void SaleDialogPanel::typeKey(const QString& key)
{
    if (m_closed || key.isEmpty())
        return;
    if (key == QLatin1String(".") && m_qty->text().contains(u'.'))
        return;
    if (m_replace) {
        m_replace = false;
        m_qty->setText(key);
    } else {
        m_qty->setText(m_qty->text() + key);
    }
    m_qty->setCursorPosition(m_qty->text().size());
    m_qty->setFocus(Qt::OtherFocusReason);
}

bool SaleDialogPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_qty && event->type() == QEvent::FocusOut && !m_qty->text().isEmpty()) {
        m_qty->selectAll();
        m_replace = true;
    } else if (watched == m_taka && event->type() == QEvent::MouseButtonPress) {
        showDialog(QStringLiteral("Taka Field Locked"), QStringLiteral("Type discount amount in Discount field."),
                   false);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void SaleDialogPanel::mousePressEvent(QMouseEvent* event)
{
    // Taps on the panel's background stay here instead of reaching the memo below.
    event->accept();
}

void SaleDialogPanel::showDialog(const QString& title, const QString& text, bool refocusQty)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("saleDialogMessage"));
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (refocusQty)
        connect(box, &QMessageBox::finished, this, &SaleDialogPanel::focusQty);
    box->open();
}

void SaleDialogPanel::showError(const QString& message)
{
    if (!m_closed)
        showDialog(QStringLiteral("Error"), message, true);
}

SaleEntryInput SaleDialogPanel::currentInput() const
{
    return { m_item.itemId, m_item.company, m_item.itemName, m_item.unit,
             m_item.mrp,    m_item.byp,     m_qty->text(),   m_takaValue };
}

std::optional<QString> SaleDialogPanel::refusal(bool sale, const SaleEntryInput& input) const
{
    if (auto error = sale ? SaleEntry::checkSale(input) : SaleEntry::checkMemoOnly(input))
        return error;
    if (MemoSaveLock::instance().isHeld())
        return MemoSaveLock::kBusyMessage;
    // A line step still waiting for its answer is settled on the memo before another line goes on it.
    if (!MemoSettlement::pending(m_backend).isEmpty())
        return MemoSettlement::kWaitMessage;
    return SaleEntry::modeConflict(sale, MemoRunningMode::getMode(*m_services.preferences), SaleEntry::memoLineCount());
}

void SaleDialogPanel::tellMemoChanged(const QPointer<SaleDialogPanel>& self, const CounterServices& services)
{
    // Once per line: each signal reloads the memo, its rows and the counter's marks on the window's thread, and
    // a second one right after the first cost a scan a few milliseconds for nothing. The counter's own signal
    // carries it while the panel is here; once the panel is gone, the memo still hears.
    if (self && self->m_onMemoChanged)
        self->m_onMemoChanged();
    else
        services.memoNotifier->notify();
}

QCoro::Task<> SaleDialogPanel::handleSale()
{
    if (m_busy)
        co_return;
    const SaleEntryInput input = currentInput();
    try {
        if (const auto refused = refusal(true, input)) {
            showError(*refused);
            co_return;
        }
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        co_return;
    }

    // Set before the first await: Enter and a click arriving together must not sell twice.
    m_busy = true;
    m_sale->setEnabled(false);
    QPointer<SaleDialogPanel> self(this);
    // Copied: closing may delete the panel, and the memo signal and mode are given after that.
    const CounterServices services = m_services;
    QString error;
    bool earlierFinished = false;
    try {
        co_await CounterSale::sell(m_backend, services.preferences, input, m_userName);
        tellMemoChanged(self, services);
        if (self && m_onClose) {
            m_onClose();
            if (self)
                m_closed = true;
        }
        MemoRunningMode::setMode(*services.preferences, MemoRunningMode::kSell);
    } catch (const CounterSale::EarlierSaleFinished& e) {
        error = QString::fromUtf8(e.what());
        earlierFinished = true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isNull() || !self || m_closed)
        co_return;
    // A failed SALE may still have finished an earlier sale and put its line on the memo.
    if (m_onMemoChanged)
        m_onMemoChanged();
    services.memoNotifier->notify();
    if (!self)
        co_return;
    if (error.contains(QLatin1String("Not enough stock")))
        error.remove(QStringLiteral("Exception: "));
    showDialog(earlierFinished ? QStringLiteral("Earlier Sale Finished") : QStringLiteral("Stock Error"), error,
               !earlierFinished);
    m_busy = false;
    m_sale->setEnabled(true);
}

void SaleDialogPanel::handleOnlyMemo()
{
    if (m_busy)
        return;
    const SaleEntryInput input = currentInput();
    QPointer<SaleDialogPanel> self(this);
    const CounterServices services = m_services;
    try {
        if (const auto refused = refusal(false, input)) {
            showError(*refused);
            return;
        }
        m_busy = true;
        m_sale->setEnabled(false);
        CounterSale::memoOnly(*services.preferences, input, m_userName);
        tellMemoChanged(self, services);
        if (self && m_onClose) {
            m_onClose();
            if (self)
                m_closed = true;
        }
        MemoRunningMode::setMode(*services.preferences, MemoRunningMode::kMemo);
    } catch (const std::exception& e) {
        qCDebug(lcCheckout).noquote() << "Background only memo error: " + QString::fromUtf8(e.what());
        if (self) {
            m_busy = false;
            m_sale->setEnabled(true);
        }
    }
}
