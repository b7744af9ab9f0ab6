/*
 * Holds the money block of a purchase form: Total Buy Price, Paid Amount, the read-only Due,
 * Adjust Amount, Invoice ID, the save button, the payment-method button and a note for an
 * unfinished send. The user's own edits go through onMoneyEdited to updateDueAmount, which has
 * PurchaseMoney::balance rewrite Adjust, Paid and Due. Text the page writes itself only fires the
 * textChanged hooks. With splitFollowsPaid, every Paid change replaces the payment split with a
 * cash split; m_syncGuard blocks nested syncs. Payment methods load from the backend when first
 * needed, and the method dialog's accepted split sets Paid from its total. The company field
 * belongs to the caller but is read, filled and locked here.
 */
#include "views/purchases/purchase_money_part.h"

#include "core/log_categories.h"
#include "purchases/purchase_lines.h"
#include "purchases/purchase_money.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "views/widgets/payment_method_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Stacks a themed caption above the field in a margin-free column.
QWidget* labelled(const QString& label, QWidget* field)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    auto* l = new QLabel(label);
    AppTheme::setRole(l, AppTheme::Role::fieldCaption);
    col->addWidget(l);
    col->addWidget(field);
    return w;
}

/// Replaces a field's text only when it differs, with the caret at its end.
void putText(QLineEdit* edit, const QString& text)
{
    // Equal text is left alone, so no textChanged fires and the caret does not jump while the user
    // is typing in that field.
    if (edit->text() == text)
        return;
    edit->setText(text);
    edit->setCursorPosition(int(text.size()));
}

} // namespace

PurchaseMoneyPart::PurchaseMoneyPart(Options options, QLineEdit* company, backend::SupabaseClient* client,
                                     QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_client(client)
    , m_company(company)
{
    setObjectName(QStringLiteral("purchaseMoneyBlock"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(4);
    m_totalBuy = field(QStringLiteral("purchaseTotalBuyPrice"), QStringLiteral("0"), true);
    m_paid = field(QStringLiteral("purchasePaidAmount"), QStringLiteral("0"), true);
    m_due = field(QStringLiteral("purchaseDue"), QStringLiteral("0"), false);
    // Due is only ever written by the page, from the other amounts.
    m_due->setReadOnly(true);
    m_adjust = field(QStringLiteral("purchaseAdjustAmount"), QStringLiteral("0"), true);
    // The filter below swaps Adjust's "0" in and out as focus comes and goes.
    m_adjust->installEventFilter(this);
    m_invoiceId = field(QStringLiteral("purchaseInvoiceId"), QStringLiteral("Invoice ID"), false);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(labelled(QStringLiteral("Total Buy Price"), m_totalBuy));
    row1->addWidget(labelled(QStringLiteral("Paid Amount"), m_paid));
    row1->addWidget(labelled(QStringLiteral("Due"), m_due));
    col->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(labelled(QStringLiteral("Adjust Amount"), m_adjust), 9);
    row2->addWidget(labelled(QStringLiteral("Invoice ID"), m_invoiceId), 9);
    m_save = new QPushButton(m_options.saveButtonText);
    m_save->setObjectName(QStringLiteral("purchaseSaveButton"));
    m_save->setMinimumHeight(32);
    AppTheme::setRole(m_save, AppTheme::Role::saveButton);
    row2->addWidget(m_save, 14, Qt::AlignBottom);
    col->addLayout(row2);
    m_method = new QPushButton;
    m_method->setObjectName(QStringLiteral("purchaseMethodButton"));
    m_method->setMinimumHeight(30);
    if (m_options.methodArrow) {
        m_method->setIcon(QIcon(QStringLiteral(":/assets/icons/chevron-down.svg")));
        m_method->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    }
    // The button is labelled once before any Paid text, then relabelled on every Paid change.
    updateMethodButton();
    connect(m_paid, &QLineEdit::textChanged, this, &PurchaseMoneyPart::updateMethodButton);
    connect(m_method, &QPushButton::clicked, this, [this] { showPaymentMethodDialog(); });
    col->addWidget(m_method);
    // Said before any answer is in: the server may or may not have taken the stock, and the press finishes it once.
    m_pendingNote = new QLabel(QStringLiteral("This %1 was sent and did not finish; its stock may already be saved. "
                                              "Press \"%2\" to finish it with the figures it was sent with.")
                                   .arg(m_options.saveButtonText.section(u' ', 1).toLower(), m_options.saveButtonText));
    m_pendingNote->setObjectName(QStringLiteral("purchasePendingNote"));
    m_pendingNote->setWordWrap(true);
    AppTheme::setRole(m_pendingNote, AppTheme::Role::errorText);
    m_pendingNote->hide();
    col->addWidget(m_pendingNote);

    // Only the user's own edits run these; texts the page writes itself leave Due as it is.
    connect(m_totalBuy, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::TotalBuy); });
    connect(m_adjust, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::Adjust); });
    connect(m_paid, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::Paid); });
    connect(m_invoiceId, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::InvoiceId); });
    connect(m_save, &QPushButton::clicked, this, &PurchaseMoneyPart::saveClicked);
    // These two signals pass on every change, including text the page writes, unlike the
    // textEdited hooks above.
    connect(m_totalBuy, &QLineEdit::textChanged, this, &PurchaseMoneyPart::totalBuyChanged);
    connect(m_adjust, &QLineEdit::textChanged, this, &PurchaseMoneyPart::adjustChanged);
    // Every change of Paid Amount, the page's own included, brings the split along.
    if (m_options.splitFollowsPaid) {
        connect(m_paid, &QLineEdit::textChanged, this, &PurchaseMoneyPart::syncPaymentMethodsFromPaidAmount);
        // Caret moves also start a sync. It returns early once the split total already matches
        // Paid, so repeat calls change nothing.
        connect(m_paid, &QLineEdit::cursorPositionChanged, this, &PurchaseMoneyPart::syncPaymentMethodsFromPaidAmount);
    }
    // Adjust Amount and Due start as "0".
    m_adjust->setText(QStringLiteral("0"));
    m_due->setText(QStringLiteral("0"));
}

// The hint is placeholder text shown while the field is empty, such as "Invoice ID".
QLineEdit* PurchaseMoneyPart::field(const QString& name, const QString& hint, bool numeric)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    if (numeric) {
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // A validator, not a change handler: the edit hooks (Due, Paid Amount) only ever see text the field took.
        AmountFieldValidator::install(edit, AmountFieldValidator::Filter::LeadingNumber);
    }
    return edit;
}

bool PurchaseMoneyPart::eventFilter(QObject* watched, QEvent* event)
{
    // Adjust Amount: a "0" makes way for typing, an empty field gets its "0" back.
    if (watched == m_adjust) {
        if (event->type() == QEvent::FocusIn && m_adjust->text().trimmed() == QStringLiteral("0"))
            m_adjust->clear();
        else if (event->type() == QEvent::FocusOut && m_adjust->text().trimmed().isEmpty())
            m_adjust->setText(QStringLiteral("0"));
    }
    // The event is never consumed, so the field still gets its own focus handling.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- fields

PurchaseMoneyTexts PurchaseMoneyPart::texts() const
{
    // The raw, untrimmed texts in the order company, total, paid, due, adjust, invoice id.
    return {
        m_company->text(), m_totalBuy->text(), m_paid->text(), m_due->text(), m_adjust->text(), m_invoiceId->text()
    };
}

QString PurchaseMoneyPart::totalBuyText() const
{
    return m_totalBuy->text();
}

void PurchaseMoneyPart::setTotalBuy(const QString& text)
{
    // An unchanged total returns early and does not touch Due or Paid.
    if (m_totalBuy->text() == text)
        return;
    m_totalBuy->setText(text);
    // Due follows the total the lines give as it follows a typed one: the save sends the Due shown, and the backend
    // takes it only as Total Buy Price less Adjust Amount and Paid Amount.
    updateDueAmount(false);
}

void PurchaseMoneyPart::resetFields()
{
    // Total, Paid and Invoice ID go back to their placeholders, and Adjust and Due back to "0".
    // The company and the payment split are left as they are.
    m_totalBuy->clear();
    m_paid->clear();
    m_invoiceId->clear();
    m_adjust->setText(QStringLiteral("0"));
    m_due->setText(QStringLiteral("0"));
}

void PurchaseMoneyPart::setTotalBuyFixed(bool fixed)
{
    m_totalBuy->setReadOnly(fixed);
}

// Company, Paid, Adjust and Invoice ID lock together. Total Buy Price also stays read-only when
// the lines fix it. Due is read-only in any case. The pending note shows exactly while the block
// is locked.
void PurchaseMoneyPart::setLocked(bool locked, bool totalBuyFixed)
{
    for (QLineEdit* e : { m_company, m_paid, m_adjust, m_invoiceId })
        e->setReadOnly(locked);
    m_totalBuy->setReadOnly(locked || totalBuyFixed);
    m_method->setEnabled(!locked);
    m_pendingNote->setVisible(locked);
}

void PurchaseMoneyPart::showCaptured(const PurchaseMoneyTexts& t, const PaymentSplit& split)
{
    // setText fires textChanged but not textEdited, so Due is not recomputed and the captured due
    // is shown as it was sent.
    m_company->setText(t.company);
    m_totalBuy->setText(t.totalBuy);
    m_paid->setText(t.paid);
    m_due->setText(t.due);
    m_adjust->setText(t.adjust);
    m_invoiceId->setText(t.invoiceId);
    // The split is set after the Paid text, because that text's change may already have synced a
    // cash split, and the captured split has to win.
    m_split = split;
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
    updateMethodButton();
    // A split restored before the methods are known names its methods by their names as soon as they are.
    if (m_methods.isEmpty() && m_client)
        loadPaymentMethods();
}

void PurchaseMoneyPart::setSaveEnabled(bool enabled)
{
    m_save->setEnabled(enabled);
}

double PurchaseMoneyPart::maxPaidAmount() const
{
    // The ceiling comes from the current Total Buy Price and Adjust Amount texts only; Paid plays
    // no part.
    return PurchaseMoney::maxPaid(m_totalBuy->text(), m_adjust->text());
}

void PurchaseMoneyPart::updateDueAmount(bool refillPaid)
{
    // The balance may return new Adjust and Paid texts, which are written only when present, and
    // always returns a Due. refillPaid is passed straight through.
    const PurchaseMoney::Balance b
        = PurchaseMoney::balance(m_totalBuy->text(), m_adjust->text(), m_paid->text(), refillPaid);
    if (b.adjust)
        putText(m_adjust, *b.adjust);
    if (b.paid)
        putText(m_paid, *b.paid);
    putText(m_due, b.due);
    // The split follows only when methods are known and no sync is already running.
    if (m_options.splitFollowsPaid && !m_syncGuard && !m_methods.isEmpty())
        syncPaymentMethodsFromPaidAmount();
}

void PurchaseMoneyPart::onMoneyEdited(Field field)
{
    setFieldError(field, false);
    // Total and Adjust edits let the balance refill Paid. A Paid edit keeps what was typed. An
    // Invoice ID edit only clears its error.
    if (field == Field::TotalBuy || field == Field::Adjust)
        updateDueAmount(true);
    else if (field == Field::Paid)
        updateDueAmount(false);
}

void PurchaseMoneyPart::setFieldError(Field field, bool error)
{
    // The flag is recorded for every field, Company included, even though Company gets no border.
    m_fieldErrors.insert(int(field), error);
    QLineEdit* edit = nullptr;
    switch (field) {
    case Field::Adjust:
        edit = m_adjust;
        break;
    case Field::TotalBuy:
        edit = m_totalBuy;
        break;
    case Field::Paid:
        edit = m_paid;
        break;
    case Field::InvoiceId:
        edit = m_invoiceId;
        break;
    case Field::Company:
        return; // Company shows no border of its own
    }
    AppTheme::setFieldError(edit, error);
}

bool PurchaseMoneyPart::validate()
{
    // Company is checked here too, though setFieldError leaves it without a border.
    const QList<QPair<Field, QLineEdit*>> fields { { Field::Company, m_company },
                                                   { Field::Adjust, m_adjust },
                                                   { Field::TotalBuy, m_totalBuy },
                                                   { Field::Paid, m_paid },
                                                   { Field::InvoiceId, m_invoiceId } };
    bool ok = true;
    // Every field is checked with no early exit, so each empty one gets its error at once.
    // Whitespace-only text counts as empty.
    for (const auto& [field, edit] : fields) {
        const bool empty = edit->text().trimmed().isEmpty();
        setFieldError(field, empty);
        ok = ok && !empty;
    }
    return ok;
}

// ---------------------------------------------------------------- payment split

void PurchaseMoneyPart::updateMethodButton()
{
    const QString paid = m_paid->text().trimmed();
    // For label "Cash" and Paid "250" the button reads "Method: Paid by: Cash 250". An empty Paid
    // shows "0", and the text is trimmed but not parsed.
    m_method->setText(QStringLiteral("Method: Paid by: ") + m_methodLabel + u' '
                      + (paid.isEmpty() ? QStringLiteral("0") : paid));
}

QCoro::Task<> PurchaseMoneyPart::loadPaymentMethods()
{
    QPointer<PurchaseMoneyPart> self(this);
    // The result is optional. An empty result, or a part deleted during the wait, leaves the known
    // methods as they were.
    auto methods = co_await PaymentSplitService::loadMethods(m_client, m_options.methodsLoadError, &lcPurchases);
    if (!self || !methods)
        co_return;
    m_methods = *methods;
    // Method keys are logged only when the options supply a log prefix.
    if (!m_options.methodsLoadedLog.isEmpty()) {
        QStringList names;
        for (const QVariantMap& m : std::as_const(m_methods))
            names << ItemRecord::text(m, QStringLiteral("method_key"));
        qCDebug(lcPurchases).noquote() << m_options.methodsLoadedLog + names.join(QStringLiteral(", "));
    }
    // The split is relabelled so that a restored split names its methods once they are known.
    updateSelectedPaymentMethodLabel();
}

double PurchaseMoneyPart::paymentMethodTotal() const
{
    return PurchaseMoney::splitTotal(m_split);
}

void PurchaseMoneyPart::syncPaymentMethodsFromPaidAmount()
{
    if (m_syncGuard)
        return;
    const double max = maxPaidAmount();
    // Paid is parsed and clamped to 0..maximum; if the maximum is 900, a typed 1200 builds a split
    // for 900.
    const double paid = std::clamp(Amounts::parseOr(m_paid->text().trimmed()), 0.0, max);
    // A split whose total is already within 0.0005 of Paid is kept, so a split chosen in the
    // dialog survives its own write to Paid.
    if (m_methods.isEmpty() || std::abs(paymentMethodTotal() - paid) < 0.0005)
        return;
    // The guard covers the rebuild and relabel, so any path back into a sync returns at once.
    m_syncGuard = true;
    m_split = PurchaseMoney::cashSplit(m_methods, paid);
    updateSelectedPaymentMethodLabel();
    m_syncGuard = false;
}

void PurchaseMoneyPart::updateSelectedPaymentMethodLabel()
{
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
    updateMethodButton();
}

void PurchaseMoneyPart::clearSplit()
{
    // An empty split is labelled "Cash" without looking at the loaded methods.
    m_split.clear();
    m_methodLabel = QStringLiteral("Cash");
    updateMethodButton();
}

QCoro::Task<> PurchaseMoneyPart::showPaymentMethodDialog()
{
    QPointer<PurchaseMoneyPart> self(this);
    // Clearing focus first lets Adjust's focus-out put back an emptied "0" before the amounts are
    // read.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    if (m_methods.isEmpty())
        co_await loadPaymentMethods();
    // Loading the methods may suspend, so the part may be gone by the time it resumes.
    if (!self)
        co_return;
    const double m = maxPaidAmount();
    const double p = Amounts::parseOr(m_paid->text());
    const bool received = m_options.splitFollowsPaid;
    // The return's dialog starts "cash" at no more than the maximum.
    const double prefill = received ? std::min(p, m) : p;
    auto* dialog = new PaymentMethodDialog(
        m_methods, m_split, prefill, m,
        received ? PaymentMethodDialog::Policy::moneyReceived() : PaymentMethodDialog::Policy::maxPaid(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (received)
        dialog->setFixedWidth(420);
    connect(dialog, &QDialog::accepted, this, [this, dialog, received] {
        m_split = dialog->split();
        // Money-received mode writes the total as money text and the other mode echoes it as
        // input. A zero total empties Paid.
        const double total = PurchaseMoney::clean(dialog->total());
        const QString totalText = received ? Amounts::moneyText(total) : Amounts::inputEcho(total);
        m_paid->setText(total == 0 ? QString() : totalText);
        // setText fires no textEdited, so Due has to be recomputed here; refillPaid is false so
        // the dialog's total stays in Paid.
        updateDueAmount(false);
        updateSelectedPaymentMethodLabel();
    });
    // open() returns at once; the accepted handler applies the result later, and the dialog
    // deletes itself when closed.
    dialog->open();
}
