#pragma once

#include "shared/payment_split_service.h"
#include "shared/resumable_operation.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class BusyButton;
class CardColumn;
class ListStates;
class MethodAmountFields;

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

    /// A total on a card: "0" when missing, else the value (a number, or a text read as one, unreadable as 0)
    /// with two decimals.
    static QString formatNum(const QJsonValue& value);
    /// A supplier's due: the `due` value read as a number; missing or unreadable gives 0.
    static double dueOf(const QJsonValue& value);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    QList<QJsonObject> allCompanies() const { return m_all; }
    QList<QJsonObject> filteredCompanies() const { return m_filtered; }
    QList<QVariantMap> paymentMethods() const { return m_methods; }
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
    void showCompanyDuePaymentDialog(const QJsonObject& company);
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
    QWidget* companyCard(const QJsonObject& company, QWidget* parent);
    QCoro::Task<> openPaymentDialog(QJsonObject company);
    void updatePaymentLines();
    void setDialogBusy(bool busy);
    QCoro::Task<> payDue();
    /// At opening: finishes a payment left part-way by an earlier run, then shows the list as it now stands.
    QCoro::Task<> resumeUnfinished();
    void showMsg(const QString& title, const QString& message);

    backend::SupabaseClient* m_client;
    ResumableOperation::Body m_paymentSteps;
    bool m_loading = true;
    QString m_error;
    QList<QJsonObject> m_all;
    QList<QJsonObject> m_filtered;
    QList<QVariantMap> m_methods;
    QString m_lastTitle;
    QString m_lastMessage;

    // A payment of one supplier at a time, resumable after a part-way failure without paying twice. Its done
    // steps are kept on disk, so a payment cut short by a closed or killed program is finished by the next page.
    ResumableOperation m_payment { QStringLiteral("company-pay"), m_client };
    QPointer<QLabel> m_unfinishedNote;
    QJsonObject m_payCompany;
    bool m_paying = false;
    double m_dialogDue = 0;

    ListStates* m_body = nullptr;
    QLineEdit* m_search = nullptr;
    CardColumn* m_list = nullptr;
    QPushButton* m_refresh = nullptr;

    QPointer<QDialog> m_payDialog;
    QPointer<MethodAmountFields> m_amountFields;
    QPointer<QLabel> m_paymentLine;
    QPointer<QLabel> m_remainingLine;
    QPointer<QPushButton> m_closeButton;
    QPointer<BusyButton> m_payButton;
};
