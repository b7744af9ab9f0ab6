/*
 * Builds the memo's price panel, feeds every cashier edit into the shared OpenMemo and reads the
 * memo's amounts back through refresh. Customer name, mobile, discount and paid inputs each pass
 * text to an OpenMemo setter; the labels, row visibility and method row are repainted only by
 * refresh, which callers and the discount field's resize run. Typing a mobile starts an
 * asynchronous customer lookup, tagged with a sequence number so only the newest answer is
 * applied. Two floating pieces, the percentage list and the found/not found bubble, are children
 * of the overlay host rather than of this widget, each with a single-shot timer that removes it.
 */
#include "views/widgets/memo_price_section.h"

#include "core/log_categories.h"
#include "counter/customer_due_lookup.h"
#include "counter/memo_price.h"
#include "counter/open_memo.h"
#include "shared/amounts.h"
#include "shared/payment_split_service.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/elided_button.h"
#include "views/widgets/memo_widget_parts.h"
#include "views/widgets/mobile_tooltip_bubble.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using MemoWidgetParts::clean;
using MemoWidgetParts::label;

} // namespace

MemoPriceSection::MemoPriceSection(OpenMemo& memo, QWidget* overlayHost, backend::SupabaseClient* client,
                                   QWidget* parent)
    : QWidget(parent)
    , m_memo(memo)
    , m_client(client)
    , m_host(overlayHost)
{
    setObjectName(QStringLiteral("memoPriceSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);

    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(label(QStringLiteral("Customer Info:"), {}, AppTheme::Role::strong));
    m_customerNameCtrl = new QLineEdit;
    m_customerNameCtrl->setObjectName(QStringLiteral("customerNameInput"));
    m_customerNameCtrl->setPlaceholderText(QStringLiteral("Name"));
    // The name takes only Latin letters and spaces, and every change, typed or set by showMemo,
    // goes straight to the memo.
    m_customerNameCtrl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z ]*")), m_customerNameCtrl));
    AppTheme::setRole(m_customerNameCtrl, AppTheme::Role::memoInput);
    connect(m_customerNameCtrl, &QLineEdit::textChanged, &m_memo, &OpenMemo::setCustomerName);
    left->addWidget(m_customerNameCtrl);
    m_customerMobileCtrl = new QLineEdit;
    m_customerMobileCtrl->setObjectName(QStringLiteral("customerMobileInput"));
    m_customerMobileCtrl->setPlaceholderText(QStringLiteral("Mobile"));
    m_customerMobileCtrl->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The mobile takes digits, plus, minus and whitespace only.
    m_customerMobileCtrl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+\\-\\s]*")), m_customerMobileCtrl));
    // textEdited fires only for the cashier's own edits, so only those start a lookup; textChanged
    // also fires for showMemo's setText and keeps the border and the memo's mobile in step.
    connect(m_customerMobileCtrl, &QLineEdit::textEdited, this, &MemoPriceSection::onMobileEdited);
    connect(m_customerMobileCtrl, &QLineEdit::textChanged, this, [this](const QString& text) {
        restyleMobile();
        m_memo.setCustomerMobile(text);
    });
    left->addWidget(m_customerMobileCtrl);
    left->addWidget(label(QStringLiteral("Discount:"), {}, AppTheme::Role::strong));
    m_discountCtrl = new QLineEdit(QStringLiteral("0"));
    m_discountCtrl->setObjectName(QStringLiteral("discountInput"));
    m_discountCtrl->setPlaceholderText(QStringLiteral("Discount"));
    m_discountCtrl->setMinimumWidth(60);
    m_discountCtrl->setMaximumWidth(90);
    m_discountCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits, an optional point and at most three decimals: "12.5" is accepted, "12.3456" is not.
    AmountFieldValidator::install(m_discountCtrl, QRegularExpression(QStringLiteral("\\d*\\.?\\d{0,3}")));
    AppTheme::setRole(m_discountCtrl, AppTheme::Role::memoInput);
    // The filter selects the text on a tap or focus, opens the percentage list and finishes the
    // discount when focus leaves.
    m_discountCtrl->installEventFilter(this);
    connect(m_discountCtrl, &QLineEdit::textEdited, this, &MemoPriceSection::onDiscountEdited);
    left->addWidget(m_discountCtrl);
    // A child of the discount field, so it is drawn over the field's right end; mouse-transparent
    // so taps still reach the field. refresh sets its text and position.
    m_percentLabel = new QLabel(m_discountCtrl);
    m_percentLabel->setObjectName(QStringLiteral("discountPercentText"));
    m_percentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::setRole(m_percentLabel, AppTheme::Role::infoTag);
    m_percentLabel->hide();
    left->addStretch(1);

    auto* sep = new QFrame;
    sep->setFrameShape(QFrame::VLine);
    AppTheme::setRole(sep, AppTheme::Role::divider);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    // Adds a right-aligned caption and value pair to the right column and answers the row widget;
    // big rows give the caption and the value the total look.
    const auto row = [&](const QString& text, const QString& name, QLabel** value, bool big) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        const char* role = big ? AppTheme::Role::memoTotal : nullptr;
        h->addWidget(label(text, {}, role));
        *value = label(QString(), name, role);
        (*value)->setMinimumWidth(70);
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(*value);
        right->addWidget(w);
        return w;
    };
    row(QStringLiteral("Sub Total:"), QStringLiteral("subTotalValue"), &m_subTotalValue, true);
    // The discount and previous-due rows are kept so refresh can hide them.
    m_discountRow = row(QStringLiteral("Discount:"), QStringLiteral("discountValue"), &m_discountValue, false);
    m_prevDueRow = row(QStringLiteral("Prev. Due:"), QStringLiteral("prevDueValue"), &m_prevDueValue, false);
    row(QStringLiteral("Payable:"), QStringLiteral("payableValue"), &m_payableValue, true);
    {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        h->addWidget(label(QStringLiteral("Paid:")));
        // Paid has no value label of its own: its text goes to the memo through onPaidEdited, and
        // the filter selects it on a tap.
        m_paidCtrl = new QLineEdit;
        m_paidCtrl->setObjectName(QStringLiteral("paidInput"));
        m_paidCtrl->setAlignment(Qt::AlignRight);
        m_paidCtrl->setFixedHeight(22);
        m_paidCtrl->setMinimumWidth(30);
        m_paidCtrl->setMaximumWidth(90);
        m_paidCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        AmountFieldValidator::install(m_paidCtrl, AmountFieldValidator::Filter::None);
        AppTheme::setRole(m_paidCtrl, AppTheme::Role::memoInput);
        m_paidCtrl->installEventFilter(this);
        connect(m_paidCtrl, &QLineEdit::textEdited, this, &MemoPriceSection::onPaidEdited);
        h->addWidget(m_paidCtrl);
        right->addWidget(w);
    }
    row(QStringLiteral("Due:"), QStringLiteral("dueValue"), &m_dueValue, false);
    right->addStretch(1);

    columns->addLayout(left, 1);
    columns->addWidget(sep);
    columns->addLayout(right, 2);
    v->addLayout(columns);

    // The profit line and the method row span both columns below them.
    m_profitLabel = label(QString(), QStringLiteral("profitLabel"), AppTheme::Role::secondaryText);
    v->addWidget(m_profitLabel);
    m_methodRow = new ElidedButton;
    m_methodRow->setObjectName(QStringLiteral("methodRow"));
    m_methodRow->setFlat(true);
    m_methodRow->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(m_methodRow, AppTheme::Role::rowButton);
    connect(m_methodRow, &QPushButton::clicked, this, &MemoPriceSection::methodClicked);
    v->addWidget(m_methodRow);

    // The bubble is hidden 2 s after it is shown; the percentage list is removed 1 s after the
    // last discount edit or focus loss.
    m_bubbleTimer = new QTimer(this);
    m_bubbleTimer->setSingleShot(true);
    m_bubbleTimer->setInterval(2000);
    connect(m_bubbleTimer, &QTimer::timeout, this, &MemoPriceSection::hideMobileOverlay);
    m_overlayTimer = new QTimer(this);
    m_overlayTimer->setSingleShot(true);
    m_overlayTimer->setInterval(1000);
    connect(m_overlayTimer, &QTimer::timeout, this, &MemoPriceSection::removeDiscountOverlay);
    // Run last, because refresh returns early until m_methodRow exists.
    refresh();
}

// Both overlays are children of the host, not of this widget, so they would outlive it unless
// removed here.
MemoPriceSection::~MemoPriceSection()
{
    removeDiscountOverlay();
    hideMobileOverlay();
}

void MemoPriceSection::showMemo()
{
    // Equal text is left alone, so the cursor and selection stay where the cashier left them.
    const auto put = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    // setText fires textChanged but not textEdited, so putting the memo's mobile back starts no
    // lookup.
    put(m_customerNameCtrl, m_memo.customerName());
    put(m_customerMobileCtrl, m_memo.customerMobile());
    put(m_discountCtrl, m_memo.discountText());
    put(m_paidCtrl, m_memo.paidText());
    // The mobile input keeps its plain look until a number was typed into it or looked up.
    if (m_customerMobileCtrl->property("statusColor").isValid() || !m_memo.customerStatus().isEmpty())
        restyleMobile();
    refresh();
}

void MemoPriceSection::refresh()
{
    if (!m_methodRow)
        return; // still being built
    const OpenMemo& m = m_memo;
    m_subTotalValue->setText(Amounts::moneyText(m.subTotal()));
    m_discountValue->setText(Amounts::moneyText(m.discountAmount()));
    // Discount shows only when non-zero, previous due only while a mobile is entered.
    m_discountRow->setVisible(m.discountAmount() != 0);
    m_prevDueValue->setText(Amounts::moneyText(m.previousDue()));
    m_prevDueRow->setVisible(!m.customerMobile().trimmed().isEmpty());
    m_payableValue->setText(Amounts::moneyText(m.payable()));
    m_dueValue->setText(Amounts::moneyText(m.due()));
    // Profit is MRP minus buy price, cleaned: MRP 500 and buy 380 show 380 / 120.
    m_profitLabel->setText(QStringLiteral("BYP / Profit: ") + Amounts::moneyText(m.totalBuy()) + QStringLiteral(" / ")
                           + Amounts::moneyText(clean(m.totalMrp() - m.totalBuy())));
    m_methodRow->setFullText(QStringLiteral("Method:   Paid by: ") + m.methodLabel());
    m_percentLabel->setText(m.percentText());
    m_percentLabel->setVisible(!m.percentText().isEmpty());
    m_percentLabel->adjustSize();
    // Sits 3 px inside the field's right edge, centred vertically: a 90 px field and a 20 px label
    // put it at x 67.
    m_percentLabel->move(m_discountCtrl->width() - m_percentLabel->width() - 3,
                         (m_discountCtrl->height() - m_percentLabel->height()) / 2);
}

void MemoPriceSection::onPaidEdited(const QString& text)
{
    m_memo.editPaid(text);
}

void MemoPriceSection::onDiscountEdited(const QString& text)
{
    // The memo refuses a discount above the sub total; then only the notice is sent and the list
    // is not opened.
    if (!m_memo.editDiscount(text)) {
        emit notice(QStringLiteral("Discount cannot be more than the sub total (%1).")
                        .arg(Amounts::moneyText(m_memo.subTotal())));
        return;
    }
    // showDiscountOverlay stops the timer and this restarts it, so each keystroke starts the 1 s
    // countdown again.
    showDiscountOverlay();
    hideDiscountOverlayWithDelay();
}

void MemoPriceSection::onDiscountFocusLost()
{
    // The memo settles the discount from the field's final text; the list goes a second later
    // unless shown again.
    m_memo.finishDiscount(m_discountCtrl->text());
    hideDiscountOverlayWithDelay();
}

void MemoPriceSection::setDiscountFromPercent(int percent)
{
    // A chosen percentage closes the list at once instead of waiting for the timer.
    m_memo.setDiscountPercent(percent);
    removeDiscountOverlay();
}

bool MemoPriceSection::isDiscountOverlayShown() const
{
    return m_discountOverlay != nullptr;
}

void MemoPriceSection::showDiscountOverlay()
{
    // A pending removal is cancelled even when the list is already open, so it stays up.
    m_overlayTimer->stop();
    if (m_discountOverlay)
        return;
    m_discountOverlay = new QFrame(m_host);
    m_discountOverlay->setObjectName(QStringLiteral("discountOverlay"));
    AppTheme::setRole(m_discountOverlay, AppTheme::Role::popupMenu);
    m_discountOverlay->setFixedWidth(150);
    auto* v = new QVBoxLayout(m_discountOverlay);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);
    // One button per percentage 1 to 10, so percentRows must answer at least ten texts.
    const QStringList rows = MemoPrice::percentRows(m_memo.subTotal());
    for (int p = 1; p <= 10; ++p) {
        auto* b = new QPushButton(rows.at(p - 1));
        b->setObjectName(QStringLiteral("percentRow_%1").arg(p));
        // Without focus the buttons never take focus from the discount field, so a tap on them
        // causes no FocusOut and no finishDiscount before the percentage is set.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, p] { setDiscountFromPercent(p); });
        v->addWidget(b);
    }
    m_discountOverlay->adjustSize();
    placeDiscountOverlay();
    m_discountOverlay->show();
    m_discountOverlay->raise();
}

void MemoPriceSection::placeDiscountOverlay()
{
    if (!m_discountOverlay)
        return;
    const QPoint at = m_discountCtrl->mapTo(m_host, QPoint(0, 0));
    // Drawn 300 px above the field in host coordinates, held at the top edge: a field at y 420
    // puts the list at 120, one at y 200 at 0.
    m_discountOverlay->move(at.x(), std::max(0, at.y() - 300));
    m_discountOverlay->setVisible(m_discountCtrl->isVisible());
}

void MemoPriceSection::hideDiscountOverlayWithDelay()
{
    m_overlayTimer->start();
}

void MemoPriceSection::removeDiscountOverlay()
{
    if (m_overlayTimer)
        m_overlayTimer->stop();
    if (m_discountOverlay) {
        m_discountOverlay->hide();
        // deleteLater, because this can run from the clicked signal of one of the list's own
        // buttons.
        m_discountOverlay->deleteLater();
        m_discountOverlay = nullptr;
    }
}

// ---------------------------------------------------------------- customer

void MemoPriceSection::restyleMobile()
{
    // The border is chosen from the lookup status only while the field has text; empty text or any
    // other status keeps the default border with lookup "none".
    QString border = QStringLiteral("#000000");
    const char* lookup = "none";
    if (!m_customerMobileCtrl->text().isEmpty()) {
        if (m_memo.customerStatus() == OpenMemo::kFound) {
            border = AppTheme::gainText().name();
            lookup = "found";
        } else if (m_memo.customerStatus() == OpenMemo::kNoCustomer) {
            border = AppTheme::errorText().name();
            lookup = "missing";
        }
    }
    // An unchanged colour returns early, so the look is not set again on every keystroke.
    if (m_customerMobileCtrl->property("statusColor").toString() == border)
        return;
    m_customerMobileCtrl->setProperty("statusColor", border);
    m_customerMobileCtrl->setProperty("lookup", lookup);
    // The role is set again after the properties change, so the new border and lookup take effect.
    AppTheme::setRole(m_customerMobileCtrl, AppTheme::Role::memoInput);
}

void MemoPriceSection::onMobileEdited(const QString& text)
{
    m_bubbleTimer->stop();
    // Each edit takes a new number; a lookup still running with an older number is dropped when it
    // returns.
    const quint64 sequence = ++m_lookupSequence;
    // An emptied field clears the customer and starts no lookup.
    if (text.isEmpty()) {
        hideMobileOverlay();
        m_memo.clearCustomer();
        return;
    }
    m_memo.setCustomerMobile(text);
    lookupCustomer(text, sequence);
}

// The arguments are taken by value, so the coroutine keeps its own copies across the co_await.
QCoro::Task<> MemoPriceSection::lookupCustomer(QString mobile, quint64 sequence)
{
    // The guard turns null if the widget is destroyed while the lookup is awaited, and then
    // nothing is touched.
    QPointer<MemoPriceSection> self(this);
    std::optional<CustomerDueLookup::Customer> customer;
    bool failed = false;
    try {
        customer = co_await CustomerDueLookup::find(m_client, PaymentSplitService::accountId(m_client), mobile);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Customer lookup error: ") + QString::fromUtf8(e.what());
        failed = true;
    }
    // An answer for a number that is no longer typed would put another customer's due on this memo.
    if (!self || sequence != m_lookupSequence || m_memo.customerMobile() != mobile)
        co_return;
    // An error shows "Not found" and an empty answer "No customer found"; both take the customer
    // off the memo with a due of 0.
    if (failed || !customer) {
        m_memo.applyCustomer(std::nullopt, 0);
        showMobileOverlay(failed ? QStringLiteral("Not found") : QStringLiteral("No customer found"), false);
    } else {
        m_memo.applyCustomer(customer->name, customer->amount);
        showMobileOverlay(QStringLiteral("Found"), true);
    }
}

void MemoPriceSection::showMobileOverlay(const QString& text, bool found)
{
    // Any bubble already shown is removed first, so there is at most one, with a fresh 2 s timer.
    hideMobileOverlay();
    m_bubble = new MobileTooltipBubble(text, found, m_host);
    placeMobileOverlay();
    m_bubble->show();
    m_bubble->raise();
    m_bubbleTimer->start();
}

void MemoPriceSection::placeMobileOverlay()
{
    if (!m_bubble)
        return;
    // The bubble sits 16 px below the mobile field's top-left corner, in host coordinates, and is
    // shown only while the field is.
    const QPoint at = m_customerMobileCtrl->mapTo(m_host, QPoint(0, 16));
    m_bubble->move(at);
    m_bubble->setVisible(m_customerMobileCtrl->isVisible());
}

void MemoPriceSection::hideMobileOverlay()
{
    if (m_bubbleTimer)
        m_bubbleTimer->stop();
    if (m_bubble) {
        m_bubble->hide();
        m_bubble->deleteLater();
        m_bubble = nullptr;
    }
}

bool MemoPriceSection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_paidCtrl) {
            // Selection is deferred to the next event-loop pass because the field's own handling
            // of this event, which runs after the filter, would otherwise move the cursor and drop
            // it.
            QTimer::singleShot(0, m_paidCtrl, &QLineEdit::selectAll);
        }
        if (watched == m_discountCtrl) {
            QTimer::singleShot(0, m_discountCtrl, &QLineEdit::selectAll);
            // A tap on an already focused discount field opens the list again after it closed.
            showDiscountOverlay();
        }
    } else if (watched == m_discountCtrl && event->type() == QEvent::FocusIn) {
        QTimer::singleShot(0, m_discountCtrl, &QLineEdit::selectAll);
        showDiscountOverlay();
    } else if (watched == m_discountCtrl && event->type() == QEvent::FocusOut) {
        onDiscountFocusLost();
    } else if (watched == m_discountCtrl && event->type() == QEvent::Resize) {
        // A resized discount field needs its percentage label placed again.
        refresh();
    }
    // The events are passed on, never swallowed, so the fields still handle them.
    return QWidget::eventFilter(watched, event);
}
