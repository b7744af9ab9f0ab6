#pragma once

#include "money/payment_method.h"
#include "money/supplier.h"
#include "shared/resumable_operation.h"
#include "views/widgets/money_action_dialog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class CardColumn;
class ListStates;
class QLabel;
class QLineEdit;
class QPushButton;

/// Companies / Suppliers: the account's suppliers with their totals at MRP and at buy price and what the shop
/// still owes each; paying a supplier's due over the payment methods (money out), and the supplier's purchase
/// invoices.
class CompanyView : public QWidget
{
    Q_OBJECT
public:
    /// Cards are made this many at a time, more as the list is scrolled near its end.
    static constexpr int kWindowStep = 50;

    /// `client`: the backend the list is read from and payments are sent to.
    explicit CompanyView(backend::SupabaseClient* client, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    QList<Supplier> allCompanies() const { return m_all; }
    QList<Supplier> filteredCompanies() const { return m_filtered; }
    QList<PaymentMethod> paymentMethods() const { return m_methods; }
    QString lastTitle() const { return m_lastTitle; }
    QString lastMessage() const { return m_lastMessage; }
    QDialog* paymentDialog() const { return m_payDialog; }
    /// The due the open payment dialog started from (the card's due, two decimals).
    double dialogDue() const { return m_dialogDue; }
    /// True from a press of "Pay Due" until its payment (and the reload after it) has ended.
    bool isPaying() const { return m_paying; }
    /// How many cards the list holds now.
    int cardCount() const;

public slots:
    void reload();
    void showCompanyDuePaymentDialog(const Supplier& company);
    void showInvoiceList(const QString& name);
    void showMoreCards();

signals:
    void companiesLoaded();
    /// A payment has ended, with or without success.
    void paymentFinished(bool ok);
    void invoiceListOpened(const QString& name);

private:
    QCoro::Task<> loadCompanies();
    void searchCompany(const QString& text);
    void showBody();
    void rebuildCards();
    QWidget* companyCard(const Supplier& company, QWidget* parent);
    QCoro::Task<> openPaymentDialog(Supplier company);
    void updatePaymentLines();
    QCoro::Task<> payDue();
    /// At opening: finishes a payment left part-way by an earlier run, then shows the list as it now stands.
    QCoro::Task<> resumeUnfinished();
    void showMsg(const QString& title, const QString& message);

    backend::SupabaseClient* m_client;
    ResumableOperation::Body m_paymentSteps;
    bool m_loading = true;
    QString m_error;
    QList<Supplier> m_all;
    QList<Supplier> m_filtered;
    QList<PaymentMethod> m_methods;
    QString m_lastTitle;
    QString m_lastMessage;

    // A payment of one supplier at a time, resumable after a part-way failure without paying twice. Its done
    // steps are kept on disk, so a payment cut short by a closed or killed program is finished by the next page.
    ResumableOperation m_payment { QStringLiteral("company-pay"), m_client };
    Supplier m_payCompany;
    bool m_paying = false;
    double m_dialogDue = 0;

    ListStates* m_body = nullptr;
    QLineEdit* m_search = nullptr;
    CardColumn* m_list = nullptr;
    QPushButton* m_refresh = nullptr;

    QPointer<MoneyActionDialog> m_payDialog;
    QPointer<QLabel> m_paymentLine;
    QPointer<QLabel> m_remainingLine;
};
