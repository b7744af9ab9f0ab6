/*
 * Lists the account's suppliers as searchable, paged cards and pays a supplier's due through a
 * dialog of per-method amounts. loadCompanies reads every supplier row into m_all, copies it to
 * m_filtered and rebuilds the cards, and showBody picks the loading, error, empty or list page. A
 * card's "Pay Due" opens a MoneyActionDialog held in m_payDialog, whose payment and remaining
 * lines follow the fields' total. payDue checks the amount against the card's due and the server's
 * fresh due, runs the resumable m_payment with m_paymentSteps, then reloads the list. m_paying
 * keeps payDue and resumeUnfinished from overlapping.
 */
#include "views/money/company_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "money/money_rows.h"
#include "money/supplier_payment.h"
#include "money/unfinished_actions.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/message_dialog.h"
#include "ui/common/wrap_label.h"
#include "views/purchases/company_invoice_list_view.h"
#include "views/widgets/card_column.h"
#include "views/widgets/list_states.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_action_dialog.h"
#include "views/widgets/money_page_parts.h"
#include "views/widgets/scroll_paging.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using MoneyPageParts::cardLabel;

// Shown by both the local check and the fresh-due check; payDue also compares a failure's text
// with it to title the message "Warning" rather than "Payment Failed".
const QString kTooMuch = QStringLiteral("Payment cannot be greater than company due.");
// Passed to UnfinishedActions and thrown by payDue when m_payment.run reports that it could not
// start.
const QString kBusy = QStringLiteral("Another payment is in progress.");
// The name this view gives the supplier payment when handing it to UnfinishedActions.
const QString kWhat = QStringLiteral("supplier payment");

} // namespace

CompanyView::CompanyView(backend::SupabaseClient* client, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_paymentSteps(client ? SupplierPayment::steps(*client) : ResumableOperation::Body())
{
    setObjectName(QStringLiteral("companyView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    // One widget with loading, error, empty and list pages; showBody decides which of them is
    // visible.
    m_body = new ListStates(QStringLiteral("companyBody"), QStringLiteral("companyLoading"), this);
    m_body->addError(QStringLiteral("companyError"));
    m_body->addEmpty(QStringLiteral("No company found."), QStringLiteral("noCompanyLabel"));
    outer->addWidget(m_body, 1);

    auto* listPage = new QWidget(m_body);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(listPage);
    m_search->setObjectName(QStringLiteral("companySearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search Company..."));
    m_search->setClearButtonEnabled(true);
    listLayout->addWidget(m_search);
    m_list = new CardColumn(QStringLiteral("companyList"), QStringLiteral("companyCards"), kWindowStep, listPage, 10);
    listLayout->addWidget(m_list, 1);
    m_body->addList(listPage);

    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("refreshCompaniesButton"));
    AppTheme::setRole(m_refresh, AppTheme::Role::actionButton);
    outer->addWidget(m_refresh);

    connect(m_search, &QLineEdit::textChanged, this, &CompanyView::searchCompany);
    connect(m_refresh, &QPushButton::clicked, this, &CompanyView::reload);
    // A refresh request from the list's paging reloads the whole list, like the Refresh button;
    // nearing the end only adds cards.
    connect(m_list->paging(), &ScrollPaging::refreshRequested, this, &CompanyView::reload);
    connect(m_list->paging(), &ScrollPaging::nearEnd, this, &CompanyView::showMoreCards);

    // Both coroutines start without being awaited, so the list load and the finishing of an
    // earlier payment run side by side; resumeUnfinished loads the list again once it has finished
    // something.
    loadCompanies();
    resumeUnfinished();
}

void CompanyView::reload()
{
    loadCompanies();
}

void CompanyView::showMsg(const QString& title, const QString& message)
{
    // Kept so lastTitle and lastMessage can report the latest message after its dialog has closed.
    m_lastTitle = title;
    m_lastMessage = message;
    MessageDialog::inform(this, title, message)->setObjectName(QStringLiteral("companyMessage"));
}

// --- the list ----------------------------------------------------------------------------------------------

QCoro::Task<> CompanyView::loadCompanies()
{
    // The view may be destroyed while a read is awaited; every resume point tests this pointer
    // before touching members.
    QPointer<CompanyView> self(this);
    m_loading = true;
    m_error.clear();
    // Refresh stays disabled until the listing returns, with or without an error.
    m_refresh->setEnabled(false);
    showBody();
    // Every supplier of the account, whatever the server's cap on one read.
    const MoneyRows::Listing list = co_await MoneyRows::listing(
        PaymentSplitService::accountId(m_client),
        [client = m_client](const QString& uid) { return Supplier::listQuery(*client, uid); },
        QStringLiteral("Failed to load companies: "));
    // The view is gone: nothing may be touched, not even the Refresh button.
    if (!self)
        co_return;
    m_error = list.error;
    m_all = MoneyRows::records<Supplier>(list.rows);
    // A search text left in the field applies again at its next change.
    m_filtered = m_all;
    m_loading = false;
    m_refresh->setEnabled(true);
    rebuildCards();
    showBody();
    emit companiesLoaded();
}

void CompanyView::searchCompany(const QString& value)
{
    // Case-insensitive substring match on the name. For example "  ACME " becomes "acme" and
    // matches "Acme Traders"; text of only spaces shows every supplier.
    const QString query = value.trimmed().toLower();
    if (query.isEmpty()) {
        m_filtered = m_all;
    } else {
        m_filtered.clear();
        for (const Supplier& supplier : std::as_const(m_all))
            if (supplier.name.toLower().contains(query))
                m_filtered << supplier;
    }
    rebuildCards();
    // A new filter starts at the top, so its first cards are in view.
    m_list->verticalScrollBar()->setValue(0);
}

void CompanyView::showBody()
{
    // Loading comes before an error and an error before emptiness. Emptiness is judged on m_all,
    // so a search that matches nothing shows an empty list rather than "No company found."
    if (m_loading)
        m_body->showLoading();
    else if (!m_error.isEmpty())
        m_body->showError(m_error);
    else if (m_all.isEmpty())
        m_body->showEmpty();
    else
        m_body->showList();
}

void CompanyView::rebuildCards()
{
    // Cards are made on demand by index, now and on each showMore, so m_filtered must not change
    // between resets; every change to it is followed by rebuildCards.
    m_list->reset(int(m_filtered.size()),
                  [this](int i, QWidget* parent) { return companyCard(m_filtered.at(i), parent); });
}

void CompanyView::showMoreCards()
{
    m_list->showMore();
}

int CompanyView::cardCount() const
{
    return m_list->cardCount();
}

QWidget* CompanyView::companyCard(const Supplier& company, QWidget* parent)
{
    // The supplier's comid in the object name tells the cards apart.
    auto* card = MoneyPageParts::listCard(parent, QStringLiteral("companyCard_") + company.comid);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(4);
    const QString name = company.name;
    // Three lines at most, wrapped inside a word too long for one, then an ellipsis with the whole name as tooltip.
    auto* title = new WrapLabel(name.isEmpty() ? QStringLiteral("No Name") : name, 3, card);
    title->setObjectName(QStringLiteral("companyName"));
    AppTheme::setRole(title, AppTheme::Role::cardTitle);
    layout->addWidget(title);
    layout->addWidget(cardLabel(QStringLiteral("Total Mrp Price = ") + Supplier::totalText(company.mrpTotal),
                                QStringLiteral("companyMrp"), card));
    layout->addWidget(cardLabel(QStringLiteral("Total Buy Price = ") + Supplier::totalText(company.buyTotal),
                                QStringLiteral("companyBuy"), card));
    const double due = company.due;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Only a positive due gets the due line and a "Pay Due" button; a due of zero or below shows
    // neither.
    if (due > 0) {
        auto* dueLine = cardLabel(QStringLiteral("Due to this Company = ") + Amounts::moneyText(due),
                                  QStringLiteral("companyDue"), card);
        AppTheme::setRole(dueLine, AppTheme::Role::strongErrorText);
        layout->addWidget(dueLine);
        auto* pay = new QPushButton(QStringLiteral("Pay Due"), card);
        pay->setObjectName(QStringLiteral("payDueButton"));
        buttons->addWidget(pay);
        // The supplier is captured by value, so the dialog uses the card's copy even after m_all
        // is replaced by a reload.
        connect(pay, &QPushButton::clicked, this, [this, company] { showCompanyDuePaymentDialog(company); });
    }
    auto* invoices = new QPushButton(QStringLiteral("Invoice List"), card);
    invoices->setObjectName(QStringLiteral("invoiceListButton"));
    buttons->addWidget(invoices);
    connect(invoices, &QPushButton::clicked, this, [this, name] { showInvoiceList(name); });
    layout->addLayout(buttons);
    return card;
}

void CompanyView::showInvoiceList(const QString& name)
{
    // Over the main frame, whose back arrow returns to this page as it was; a page shown on its own (no frame
    // around it) opens the list in a window of its own.
    if (!CompanyInvoiceListView::openOverFrame(name, m_client)) {
        auto* list = new CompanyInvoiceListView(name, m_client);
        list->setAttribute(Qt::WA_DeleteOnClose);
        connect(list, &InvoiceListView::backRequested, list, &QWidget::close);
        list->resize(size());
        list->show();
    }
    // Emitted whichever way the list was opened.
    emit invoiceListOpened(name);
}

// --- the payment dialog ------------------------------------------------------------------------------------

void CompanyView::showCompanyDuePaymentDialog(const Supplier& company)
{
    // The coroutine runs on its own; this slot returns before the dialog opens.
    openPaymentDialog(company);
}

QCoro::Task<> CompanyView::openPaymentDialog(Supplier company)
{
    // Fills m_methods and may refuse to open, for instance while m_payDialog is still set; on
    // refusal nothing of the dialog's state changes.
    if (!co_await MoneyActionDialog::readyToOpen(m_client, this, &m_methods, m_payDialog))
        co_return;
    m_payCompany = company;
    // The due every check in payDue starts from, so the dialog does not move with later reloads of
    // the card.
    m_dialogDue = Amounts::cleanMoney(company.due);
    const QString comid = company.comid;

    auto* dialog
        = new MoneyActionDialog(this, QStringLiteral("Pay Company Due"), QStringLiteral("payCompanyDueDialog"), 420);
    m_payDialog = dialog;
    QVBoxLayout* layout = dialog->body();
    auto* who = new WrapLabel(company.name, MoneyActionDialog::kHeadingLines, dialog);
    who->setObjectName(QStringLiteral("payCompanyName"));
    AppTheme::setRole(who, AppTheme::Role::strong);
    layout->addWidget(who);
    layout->addWidget(cardLabel(QStringLiteral("Current Due = ") + Amounts::moneyText(m_dialogDue),
                                QStringLiteral("payCurrentDue"), dialog));

    // Only methods with a key get a field. A payment of this supplier that stopped part-way comes back locked on
    // its amounts, to be finished.
    const auto pending = m_payment.pending(comid);
    dialog->addUnfinishedNote(pending.has_value());
    dialog
        ->addAmountFields(PaymentMethod::keyed(m_methods), pending ? pending->entry.amounts : PaymentSplit {},
                          pending.has_value())
        ->setTotalVisible(false);

    m_paymentLine = cardLabel(QString(), QStringLiteral("payPaymentLine"), dialog);
    AppTheme::setRole(m_paymentLine, AppTheme::Role::strong);
    layout->addWidget(m_paymentLine);
    m_remainingLine = cardLabel(QString(), QStringLiteral("payRemainingLine"), dialog);
    AppTheme::setRole(m_remainingLine, AppTheme::Role::strongErrorText);
    layout->addWidget(m_remainingLine);

    BusyButton* pay = dialog->addCloseAndAction(QStringLiteral("closePayDialogButton"), QStringLiteral("Pay Due"),
                                                QStringLiteral("payCompanyDueButton"));
    connect(pay, &QPushButton::clicked, this, [this] { payDue(); });
    connect(dialog->amountFields(), &MethodAmountFields::totalChanged, this, &CompanyView::updatePaymentLines);
    // Fills both lines once before any field is edited.
    updatePaymentLines();
    // A payment still running, such as one being finished at opening, leaves the new dialog busy.
    dialog->setBusy(m_payment.isRunning());
    dialog->open();
}

void CompanyView::updatePaymentLines()
{
    // The dialog or its labels may already be deleted, in which case a late totalChanged does
    // nothing.
    if (!m_payDialog || !m_paymentLine || !m_remainingLine)
        return;
    const double total = m_payDialog->amountFields()->total();
    m_paymentLine->setText(QStringLiteral("Payment = ") + Amounts::moneyText(total));
    // With a due of 500 and a total of 120 this shows 380; a total of 600 shows -100, which payDue
    // then refuses unless the payment is a pending one.
    m_remainingLine->setText(QStringLiteral("Remaining Due = ")
                             + Amounts::moneyText(Amounts::cleanMoney(m_dialogDue - total)));
}

QCoro::Task<> CompanyView::resumeUnfinished()
{
    // Nothing to finish, or a payment already under way, leaves the page as it is.
    if (m_paying || m_payment.unfinished().isEmpty())
        co_return;
    QPointer<CompanyView> self(this);
    m_paying = true;
    const bool finished = co_await UnfinishedActions::finishAtOpening(m_payment, m_paymentSteps, kWhat, kBusy);
    if (!self)
        co_return;
    MoneyActionDialog::afterFinishing(finished, &m_paying, m_payDialog);
    // The list is read again only when something was finished, since only then can a due have
    // changed.
    if (finished)
        co_await loadCompanies();
}

QCoro::Task<> CompanyView::payDue()
{
    // A second press while a payment runs, or a press after the dialog is gone, does nothing.
    if (m_paying || !m_payDialog)
        co_return;
    QPointer<CompanyView> self(this);
    // m_paying is held for as long as payDue runs and is released on every return path, including
    // the early ones.
    const MoneyPageParts::ScopedFlag paying(this, &m_paying);
    const QString comid = m_payCompany.comid;
    // A payment of another supplier that an earlier attempt left part-way is finished before this one starts.
    if (m_payment.unfinished().size() > (m_payment.pending(comid) ? 1 : 0)) {
        m_payDialog->setBusy(true);
        std::exception_ptr earlier;
        try {
            co_await UnfinishedActions::finish(m_payment, m_paymentSteps, kWhat, kBusy, comid);
        } catch (...) {
            earlier = std::current_exception();
        }
        if (!self)
            co_return;
        if (m_payDialog)
            m_payDialog->setBusy(false);
        // The earlier payment failed, so this one is not tried and the dialog stays open for
        // another attempt.
        if (earlier) {
            showMsg(QStringLiteral("Payment Failed"), FailureText::of(earlier));
            emit paymentFinished(false);
            co_return;
        }
    }
    // The dialog may have closed while the earlier payment was being finished.
    if (!m_payDialog)
        co_return;
    // An unfinished payment of this supplier goes on with what it captured, whatever the fields hold.
    const auto pending = m_payment.pending(comid);
    const PaymentSplit amounts = m_payDialog->amountFields()->amounts();
    // For a pending payment the captured total counts, and the fields are only read to build a new
    // entry.
    const double total = pending ? pending->entry.total : m_payDialog->amountFields()->total();
    // Written as a negation so a zero, a negative or a NaN total is refused alike.
    if (!(total > 0)) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter payment amount"));
        co_return;
    }
    // A pending payment skips the check because its amount is already fixed. The 1e-9 margin lets
    // a total equal to the due, such as 100.00 against 100.00, pass despite floating-point
    // rounding.
    if (!pending && total > m_dialogDue + 1e-9) {
        showMsg(QStringLiteral("Warning"), kTooMuch);
        co_return;
    }
    const QString uid = PaymentSplitService::accountId(m_client);
    if (uid.isEmpty()) {
        showMsg(QStringLiteral("Payment Failed"), QStringLiteral("User not logged in."));
        co_return;
    }
    m_payDialog->setBusy(true);
    std::exception_ptr failure;
    bool tooMuchNow = false;
    try {
        // A new payment is held against the due as it stands now, not as the card showed it: another computer
        // may have paid or bought since. The server checks it once more as it lowers the due.
        if (!pending) {
            const double fresh = co_await SupplierPayment::freshDue(*m_client, uid, comid);
            if (!self)
                co_return;
            // Compared with the cleaned fresh due, just as the card's due was cleaned when the
            // dialog opened.
            tooMuchNow = total > Amounts::cleanMoney(fresh) + 1e-9;
        }
        if (!tooMuchNow) {
            const ResumableOperation::Entry entry
                = pending ? pending->entry : SupplierPayment::entry(comid, amounts, total, QDate::currentDate());
            // A false result, meaning the operation would not start, is reported as the busy
            // failure.
            if (!co_await m_payment.run(entry, m_paymentSteps))
                throw backend::BackendError(kBusy);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The check against the fresh due failed, so nothing was sent and the fields stay editable.
    if (tooMuchNow) {
        if (m_payDialog)
            m_payDialog->setBusy(false);
        showMsg(QStringLiteral("Warning"), kTooMuch);
        emit paymentFinished(false);
        co_return;
    }
    if (failure) {
        // A refusal freed the payment: the amounts may be changed and tried again. Any other failure may have
        // reached the server, so the payment stays this one (same keys) until it is finished. A failure before
        // the payment started (reading the due) sent nothing: the amounts stay free to change.
        if (m_payDialog) {
            // The dialog's lock follows whether m_payment still keeps this supplier's payment
            // after the failure.
            m_payDialog->setUnfinished(m_payment.pending(comid).has_value());
            m_payDialog->setBusy(false);
        }
        const QString message = FailureText::of(failure);
        showMsg(message == kTooMuch ? QStringLiteral("Warning") : QStringLiteral("Payment Failed"), message);
        emit paymentFinished(false);
        co_return;
    }
    // The dialog closes and the list is reloaded before the success message, so the card already
    // shows the lowered due.
    if (m_payDialog)
        m_payDialog->accept();
    co_await loadCompanies();
    if (!self)
        co_return;
    showMsg(QStringLiteral("Success"), QStringLiteral("Company due payment successful."));
    emit paymentFinished(true);
}
