#include "counter/open_memo.h"

#include "backend/supabase_client.h"
#include "counter/checkout_rules.h"
#include "counter/memo_lines.h"
#include "counter/memo_number.h"
#include "counter/memo_price.h"
#include "shared/amounts.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

double clean(double v)
{
    return Amounts::cleanSale(v);
}

} // namespace

// ---------------------------------------------------------------- OpenMemo

OpenMemo::OpenMemo(backend::SupabaseClient* client, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_preferences(preferences)
{
    settlePaid();
}

OpenMemo::~OpenMemo()
{
    // The counter page closing, or the program ending, keeps what was on screen.
    if (m_draftSaveQueued)
        saveDraftFields();
}

bool OpenMemo::setLines(const QList<MemoLine>& lines)
{
    const MemoLines::Totals t = MemoLines::totals(lines);
    m_lines = lines;
    m_subTotal = t.subTotal;
    m_totalBuy = t.totalBuy;
    m_totalMrp = t.totalMrp;
    m_totalCharged = t.totalCharged;
    const bool lowered = capDiscountToSubTotal();
    updatePercentText();
    if (lines.isEmpty()) {
        m_split.clear();
        updateMethodLabel();
    }
    if (m_paidText.isEmpty()) {
        const double p = payable();
        m_paidText = Amounts::inputEcho(p);
        m_paidAmount = p;
        m_paidTyped = false;
    }
    finish();
    return lowered;
}

void OpenMemo::dropLine(const QString& historyId)
{
    m_lines.removeIf([&](const MemoLine& l) { return l.historyId == historyId; });
    emit changed();
}

// ---------------------------------------------------------------- discount

bool OpenMemo::editDiscount(const QString& text)
{
    const double v = clean(Amounts::parseOr(text, 0.0));
    // A discount above the lines' total would make the payable negative and the sale record a negative paid.
    if (!MemoPrice::isDiscountAllowed(m_subTotal, v)) {
        emit changed(); // the input goes back to the last accepted discount
        return false;
    }
    m_discountText = text;
    m_discountAmount = v;
    updatePercentText();
    settlePaid();
    saveDraftFields();
    emit changed();
    return true;
}

void OpenMemo::finishDiscount(const QString& text)
{
    double v = Amounts::parseOr(text, 0.0);
    if (!MemoPrice::isDiscountAllowed(m_subTotal, v))
        v = clean(std::max(m_subTotal, 0.0));
    m_discountAmount = v;
    m_discountText = Amounts::inputEcho(v);
    updatePercentText();
    finish();
}

void OpenMemo::setDiscountPercent(int percent)
{
    m_discountAmount = MemoPrice::percentDiscount(m_subTotal, percent);
    m_discountText = Amounts::wholeFigure(m_discountAmount);
    updatePercentText();
    finish();
}

bool OpenMemo::capDiscountToSubTotal()
{
    // Fewer or cheaper lines may leave a discount above the sub total: it is lowered to the sub total, so the
    // payable never goes below 0.
    if (m_lines.isEmpty() || MemoPrice::isDiscountAllowed(m_subTotal, m_discountAmount))
        return false;
    m_discountAmount = clean(std::max(m_subTotal, 0.0));
    m_discountText = Amounts::inputEcho(m_discountAmount);
    saveDraftFields();
    return true;
}

void OpenMemo::updatePercentText()
{
    m_percentText = MemoPrice::percentText(m_subTotal, m_discountAmount);
}

// ---------------------------------------------------------------- paid

double OpenMemo::paidAmount() const
{
    return m_paidAmount;
}

double OpenMemo::previousDue() const
{
    return m_previousDue;
}

double OpenMemo::payable() const
{
    return MemoPrice::payable(m_subTotal, m_discountAmount, m_previousDue);
}

double OpenMemo::due() const
{
    return MemoPrice::due(payable(), m_paidAmount);
}

void OpenMemo::editPaid(const QString& text)
{
    const double p = payable();
    double v = clean(Amounts::parseOr(text, 0.0));
    m_paidText = text;
    if (v > p) {
        m_paidText = Amounts::inputEcho(clean(p));
        v = clean(p);
    }
    m_paidAmount = v;
    m_paidTyped = true;
    m_split = { { QStringLiteral("cash"), m_paidAmount } };
    m_methodLabel = QStringLiteral("Cash");
    settlePaid();
    saveDraftFields();
    emit changed();
}

void OpenMemo::settlePaid()
{
    const double p = payable();
    if (!m_lastPayable) {
        m_lastPayable = p;
    } else if (*m_lastPayable != p) {
        m_paidAmount = p;
        m_paidTyped = false;
        m_paidText = Amounts::inputEcho(p);
        m_lastPayable = p;
        // The kept Paid follows, so a restart shows the Paid, Due and method that were on screen. Not before the
        // kept fields were read back: the inputs are still empty then.
        if (m_draftFieldsLoaded)
            queueDraftFieldsSave();
    }
    m_paidAmount = MemoPrice::shownPaid(m_paidAmount, p);
}

bool OpenMemo::keepTypedPaid()
{
    const double p = payable();
    m_lastPayable = p;
    const double paid = clean(std::max(p, 0.0));
    if (!(m_paidAmount > paid))
        return false;
    // The customer's due fell below what was typed: more than the memo asks can't be taken. The split gives up
    // the difference from its last methods first, so the methods the cashier put first keep their amounts.
    double excess = clean(m_paidAmount - paid);
    for (auto it = m_split.rbegin(); it != m_split.rend() && excess > 0; ++it) {
        const double taken = std::min(std::max(it->second, 0.0), excess);
        it->second = clean(it->second - taken);
        excess = clean(excess - taken);
    }
    m_paidAmount = paid;
    m_paidText = Amounts::inputEcho(paid);
    updateMethodLabel();
    return true;
}

void OpenMemo::finish()
{
    settlePaid();
    emit changed();
}

// ---------------------------------------------------------------- customer

void OpenMemo::setCustomerName(const QString& name)
{
    if (m_customerName == name)
        return;
    m_customerName = name;
    emit changed();
}

void OpenMemo::setCustomerMobile(const QString& mobile)
{
    if (m_customerMobile == mobile)
        return;
    m_customerMobile = mobile;
    finish();
}

void OpenMemo::clearCustomer()
{
    m_customerMobile.clear();
    m_previousDue = 0;
    m_customerName.clear();
    m_customerStatus.clear();
    settlePaid();
    saveDraftFields();
    emit changed();
}

void OpenMemo::applyCustomer(const std::optional<QString>& name, double due)
{
    if (!name) {
        m_previousDue = 0;
        m_customerName.clear();
        m_customerStatus = kNoCustomer;
    } else {
        m_previousDue = due;
        m_customerName = *name;
        m_customerStatus = kFound;
    }
    settlePaid();
    saveDraftFields();
    emit changed();
}

OpenMemo::DueReadAgain OpenMemo::applyKeptCustomer(const std::optional<QString>& name, double due, bool answered)
{
    DueReadAgain read;
    read.before = m_previousDue;
    if (!name) {
        m_previousDue = 0;
        m_customerStatus = kNoCustomer;
    } else {
        m_previousDue = due;
        m_customerName = *name;
        m_customerStatus = kFound;
    }
    read.after = m_previousDue;
    if (answered)
        MemoDraftFields::savePreviousDue(m_preferences, m_previousDue);
    updatePercentText();
    // The cashier changed nothing: what they typed is what the customer handed over, and stays what is booked.
    read.paidKept = m_paidTyped;
    if (m_paidTyped)
        read.paidLowered = keepTypedPaid();
    finish();
    // The kept Paid now belongs with the new payable, so a restart takes it as typed rather than working it out.
    if (read.moved() && m_draftFieldsLoaded)
        saveDraftFields();
    read.paid = m_paidAmount;
    read.due = this->due();
    return read;
}

QString OpenMemo::DueReadAgain::text() const
{
    using A = Amounts;
    const QString moved = QStringLiteral("The customer's due changed from %1 to %2 on another computer.")
                              .arg(A::moneyText(before), A::moneyText(after));
    const QString paidNow = paidKept && !paidLowered ? QStringLiteral("Paid stays %1").arg(A::moneyText(paid))
        : paidKept ? QStringLiteral("Paid is lowered to the payable, %1").arg(A::moneyText(paid))
                   : QStringLiteral("Paid is now %1").arg(A::moneyText(paid));
    return QStringLiteral("%1 %2; Due is now %3.").arg(moved, paidNow, A::moneyText(due));
}

// ---------------------------------------------------------------- payment split

void OpenMemo::updateMethodLabel()
{
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
}

void OpenMemo::setPaymentMethods(const QList<QVariantMap>& methods)
{
    m_methods = methods;
    updateMethodLabel();
    emit changed();
}

void OpenMemo::setPaymentSplit(const PaymentSplit& split, double total)
{
    m_split = split;
    m_paidAmount = clean(total);
    m_paidTyped = true;
    m_paidText = Amounts::inputEcho(m_paidAmount);
    updateMethodLabel();
    settlePaid();
    saveDraftFields();
    emit changed();
}

// ---------------------------------------------------------------- memo number

void OpenMemo::setUserName(const QString& userName)
{
    m_userName = userName;
    emit changed();
}

QString OpenMemo::memoNumberText() const
{
    if (!m_numberKnown)
        return {};
    if (m_reserved)
        return MemoNumber::format(reservedUserName(), m_reservedNo);
    if (m_reservationPending)
        return MemoNumber::format(m_userName, std::nullopt);
    std::optional<qint64> shown;
    if (m_counter)
        shown = *m_counter + 1;
    return MemoNumber::format(m_userName, shown);
}

void OpenMemo::setCounter(qint64 counter)
{
    m_numberKnown = true;
    m_counter = counter;
    emit changed();
}

void OpenMemo::setReserved(qint64 number)
{
    m_numberKnown = true;
    m_reservedNo = number;
    m_reservedUser = m_userName;
    m_counter = number;
    m_reserved = true;
    emit changed();
}

void OpenMemo::setReservation(bool reserved, std::optional<qint64> number, const QString& reservedBy)
{
    m_numberKnown = true;
    m_reserved = reserved;
    m_reservedNo = reserved ? number : std::nullopt;
    m_reservedUser = reserved ? reservedBy : QString();
    emit changed();
}

void OpenMemo::releaseReservation()
{
    m_numberKnown = true;
    m_reservationPending = MemoNumber::hasPendingReservation(m_preferences, accountId());
    m_reserved = false;
    m_reservedNo.reset();
    m_reservedUser.clear();
    emit changed();
}

QString OpenMemo::accountId() const
{
    return PaymentSplitService::accountId(m_client);
}

void OpenMemo::saveReservation() const
{
    MemoNumber::saveReservation(m_preferences, { m_reserved, m_reservedNo, reservedUserName() }, accountId(),
                                m_userName);
}

void OpenMemo::loadReservation()
{
    const auto r = MemoNumber::loadReservation(m_preferences, accountId(), m_userName);
    m_reservationPending = MemoNumber::hasPendingReservation(m_preferences, accountId());
    setReservation(r.isReserved(), r.number, r.userName);
}

QCoro::Task<bool> OpenMemo::reserveNumber()
{
    if (isReserved())
        co_return true;
    QPointer<OpenMemo> self(this);
    const auto n = co_await MemoNumber::reserve(m_client, &m_preferences, accountId());
    if (!self)
        co_return false;
    m_reservationPending = MemoNumber::hasPendingReservation(m_preferences, accountId());
    if (!n) {
        emit changed();
        co_return false;
    }
    setReserved(*n);
    saveReservation();
    co_return true;
}

// ---------------------------------------------------------------- shop texts and date

void OpenMemo::setShopTexts(const std::optional<QString>& shopInfo, const std::optional<QString>& condition)
{
    if (shopInfo)
        m_shopInfo = *shopInfo;
    if (condition)
        m_condition = *condition;
    emit changed();
}

void OpenMemo::setMemoDateTime(const QDateTime& when)
{
    m_memoDateTime = when;
    emit changed();
}

// ---------------------------------------------------------------- kept fields

MemoDraftFields::Values OpenMemo::draftValues() const
{
    MemoDraftFields::Values v;
    v.customerName = m_customerName;
    v.customerMobile = m_customerMobile;
    v.discount = m_discountText;
    v.paid = m_paidText;
    v.previousDue = m_previousDue;
    v.condition = m_condition;
    v.split = m_split;
    v.paidPayable = m_lastPayable;
    v.paidTyped = m_paidTyped;
    return v;
}

void OpenMemo::queueDraftFieldsSave()
{
    // A new line moves the payable and Paid with it. That write waits until the line has been painted: each write
    // of the preferences is a disk flush on the window's thread, and the cashier is waiting for the line, not for
    // the kept Paid. The changes in between come to one write.
    if (m_draftSaveQueued)
        return;
    m_draftSaveQueued = true;
    if (!m_draftSaveTimer) {
        m_draftSaveTimer = new QTimer(this);
        m_draftSaveTimer->setSingleShot(true);
        m_draftSaveTimer->setInterval(kDraftSaveDelayMs);
        connect(m_draftSaveTimer, &QTimer::timeout, this, [this] {
            if (m_draftSaveQueued)
                saveDraftFields();
        });
    }
    m_draftSaveTimer->start();
}

void OpenMemo::saveDraftFields() const
{
    m_draftSaveQueued = false;
    if (m_lines.isEmpty())
        return;
    MemoDraftFields::save(m_preferences, draftValues());
}

bool OpenMemo::applyDraftFields(const MemoDraftFields::Values& kept)
{
    m_customerName = kept.customerName;
    m_customerMobile = kept.customerMobile;
    m_discountText = kept.discount;
    m_paidText = kept.paid;
    m_discountAmount = clean(Amounts::parseOr(kept.discount, 0.0));
    m_paidAmount = kept.paid.trimmed().isEmpty() ? 0.0 : clean(Amounts::parseOr(kept.paid, 0.0));
    m_previousDue = clean(kept.previousDue);
    m_condition = kept.condition;
    m_split = kept.split;
    updateMethodLabel();
    updatePercentText();
    // The kept paid amount belongs with the kept payable: take both as the starting point. Without a kept paid
    // text the paid amount follows the payable, as on a fresh memo; so does a Paid kept for another payable (the
    // lines it followed changed after it was kept), as it would have had the program not stopped in between.
    m_lastPayable = payable();
    const bool paidOfOtherLines = kept.paidPayable && clean(*kept.paidPayable) != *m_lastPayable;
    m_paidTyped = kept.paidTyped;
    if (kept.paid.trimmed().isEmpty() || paidOfOtherLines) {
        m_paidAmount = *m_lastPayable;
        m_paidText = Amounts::inputEcho(m_paidAmount);
        m_paidTyped = false;
    }
    m_draftFieldsLoaded = true;
    const bool lowered = capDiscountToSubTotal();
    finish();
    // The kept fields hold what is on screen again.
    if (paidOfOtherLines)
        saveDraftFields();
    return lowered;
}

void OpenMemo::setDraftFieldsLoaded()
{
    m_draftFieldsLoaded = true;
}

void OpenMemo::setPreviousDue(double due)
{
    m_previousDue = due;
    finish();
}

void OpenMemo::setCustomerStatus(const QString& status)
{
    m_customerStatus = status;
    emit changed();
}

// ---------------------------------------------------------------- print and save

std::optional<QString> OpenMemo::validationError() const
{
    return CheckoutRules::validationError(!m_lines.isEmpty(), m_subTotal, m_discountAmount, m_previousDue, m_paidText,
                                          m_paidAmount, m_customerMobile);
}

ReceiptContent OpenMemo::receiptContent() const
{
    ReceiptContent c;
    c.shopInfo = m_shopInfo;
    c.memoId = memoNumberText();
    c.lines = MemoLine::toRows(m_lines);
    c.customerName = m_customerName;
    c.customerMobile = m_customerMobile;
    c.conditionText = m_condition;
    c.totalPrice = m_subTotal;
    c.discount = m_discountAmount;
    c.previousDue = m_previousDue;
    c.paid = m_paidAmount;
    return c;
}

MemoSaveSnapshot OpenMemo::snapshot(const QList<MemoLine>& storedLines) const
{
    MemoSaveSnapshot s;
    s.lines = m_lines;
    s.storedLines = storedLines;
    s.customerName = m_customerName;
    s.customerMobile = m_customerMobile;
    s.paidText = m_paidText;
    s.discountText = m_discountText;
    s.subTotal = clean(m_subTotal);
    s.totalBuy = clean(m_totalBuy);
    s.totalMrp = clean(m_totalMrp);
    s.totalCharged = clean(m_totalCharged);
    s.discountAmount = clean(m_discountAmount);
    s.previousDue = clean(m_previousDue);
    s.paidAmount = clean(m_paidAmount);
    s.paidTyped = m_paidTyped;
    s.conditionText = m_condition;
    if (m_split.isEmpty()) {
        s.paymentSplit = { { QStringLiteral("cash"), clean(m_paidAmount) } };
    } else {
        for (const auto& [key, amount] : m_split)
            s.paymentSplit.append({ key, clean(amount) });
    }
    s.isLocked = m_reserved;
    s.lockedNo = m_reservedNo;
    s.lockedBy = m_reserved ? reservedUserName() : QString();
    s.counter = m_counter;
    s.memoDateTime = m_memoDateTime;
    return s;
}

CheckoutMemo OpenMemo::checkoutMemo(const MemoSaveSnapshot& snapshot) const
{
    CheckoutMemo memo;
    static_cast<MemoSaveSnapshot&>(memo) = snapshot;
    memo.memoIdText = memoNumberText();
    memo.userName = m_userName;
    memo.numberUserName = reservedUserName();
    memo.shopInfo = m_shopInfo;
    if (m_reserved)
        memo.panelReservedNo = m_reservedNo;
    return memo;
}

void OpenMemo::restore(const MemoSaveSnapshot& s)
{
    m_lines = s.lines;
    m_subTotal = clean(s.subTotal);
    m_totalBuy = clean(s.totalBuy);
    m_totalMrp = clean(s.totalMrp);
    m_totalCharged = clean(s.totalCharged);
    m_discountAmount = clean(s.discountAmount);
    m_previousDue = clean(s.previousDue);
    m_paidAmount = clean(s.paidAmount);
    m_paidTyped = s.paidTyped;
    // The payable did not change, so Paid must not follow it.
    m_lastPayable = payable();
    m_customerName = s.customerName;
    m_customerMobile = s.customerMobile;
    m_discountText = s.discountText;
    m_paidText = s.paidText;
    m_condition = s.conditionText;
    m_reserved = s.isLocked;
    m_reservedNo = s.lockedNo;
    m_reservedUser = s.lockedBy;
    m_counter = s.counter;
    m_memoDateTime = s.memoDateTime;
    m_numberKnown = true;
    // The failed save left the split and the preferences as they were; the reservation is written again only in
    // case the save got as far as releasing it.
    if (m_reserved)
        saveReservation();
    updateMethodLabel();
    updatePercentText();
    finish();
}

void OpenMemo::clearForSave()
{
    // The memo only: `memo_draft`, the split, the number, the date-time and every preference stay as they are
    // until the save has used them.
    m_lines.clear();
    m_subTotal = 0;
    m_totalBuy = 0;
    m_totalMrp = 0;
    m_totalCharged = 0;
    clearCustomerAndPayment();
    finish();
}

void OpenMemo::clearAfterSave()
{
    m_split.clear();
    clearCustomerAndPayment();
    finish();
}

void OpenMemo::clearCustomerAndPayment()
{
    m_discountAmount = 0;
    m_previousDue = 0;
    m_paidAmount = 0;
    m_paidTyped = false;
    // Paid stays at 0 instead of following the payable it had: the inputs read "0" for the next memo.
    m_lastPayable = 0.0;
    m_discountText = QStringLiteral("0");
    m_paidText = QStringLiteral("0");
    m_customerName.clear();
    m_customerMobile.clear();
    m_customerStatus.clear();
    updateMethodLabel();
    updatePercentText();
}
