#pragma once

#include "money/due_customer.h"
#include "money/payment_method.h"
#include "shared/resumable_operation.h"
#include "utils/latest_request.h"
#include "views/widgets/money_action_dialog.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class Preferences;

namespace backend {
class SupabaseClient;
}

class BusyButton;
class CardColumn;
class ListStates;
class QLabel;
class QLineEdit;
class QPushButton;

/// Customers / Due: the account's credit customers with their current due, found by mobile number; adding a
/// customer with an opening due; a customer's due history; and the collection dialog that collects a payment of
/// the due over the payment methods or adds to the due.
class CustomersDueView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWindowStep = 10;
    /// The list shows more cards when scrolled to within this many pixels of its end.
    static constexpr int kLoadMoreDistance = 100;

    /// `client`: the backend the customers are read from and their dues are changed on.
    CustomersDueView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent = nullptr);

    /// "yyyy-MM-dd / hh:mm AM" on a 12-hour clock: 17:07 on 13 December 2026 is "2026-12-13 / 05:07 PM".
    static QString dateTimeText(const QDateTime& at);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    QString userName() const { return m_userName; }
    QList<DueCustomer> allCustomers() const { return m_all; }
    QList<DueCustomer> filteredCustomers() const { return m_filtered; }
    int visibleCount() const;
    /// The customers the list shows as cards.
    QList<DueCustomer> visibleCustomers() const;
    /// The mobile of the customer whose history the right panel shows, empty for none.
    QString selectedMobile() const;
    bool isHistoryLoading() const { return m_historyLoading; }
    QList<DueHistoryEntry> historyEntries() const { return m_history; }
    QList<PaymentMethod> paymentMethods() const { return m_methods; }
    /// The last message the page showed in a snack bar.
    QString lastMessage() const { return m_lastMessage; }
    QDialog* addDialog() const { return m_addDialog; }
    QDialog* collectionDialog() const { return m_collectionDialog; }
    /// True while a due action or collection runs.
    bool isActionRunning() const;

public slots:
    void reload();
    void showCustomerRecords(const DueCustomer& customer);
    void showAddCustomerDialog();
    void showCollectionDialog(const DueCustomer& customer);
    void loadMoreCustomers();

signals:
    void customersLoaded();
    void historyLoaded();
    /// A collection or due addition has ended, with or without success.
    void actionFinished();
    void customerSaved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Whether the customer cards hold their buttons one under the other, the list being too narrow for a row.
    bool cardButtonsStacked() const { return m_cardButtonsStacked; }

private:
    void placeCardButtons();
    QCoro::Task<> init();
    QCoro::Task<> resumeUnfinished();
    void showUnfinished();
    QCoro::Task<> loadCustomersDue();
    void filterByMobile(const QString& text);
    void showBody();
    void rebuildCards();
    QWidget* customerCard(const DueCustomer& customer, QWidget* parent);
    QCoro::Task<> loadHistory(DueCustomer customer);
    void showHistory();
    QWidget* historyCard(const DueHistoryEntry& entry, QWidget* parent);
    void clearHistory();
    QCoro::Task<> saveCustomer();
    void setSaving(bool saving);
    QCoro::Task<> openCollectionDialog(DueCustomer customer);
    QCoro::Task<> collectDue();
    QCoro::Task<> addDue();
    QCoro::Task<> runAction(ResumableOperation& operation, ResumableOperation::Body body, QString done);
    QCoro::Task<> finishAction(QString mobile, QString message);
    void setActionButtonsEnabled(bool enabled);
    void snack(const QString& text, bool error);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    ResumableOperation::Body m_collectionSteps;
    ResumableOperation::Body m_additionSteps;

    // State of the list.
    bool m_loading = true;
    bool m_cardButtonsStacked = false;
    int m_cardRowWidth = 0;
    QString m_error;
    QString m_userName;
    QList<DueCustomer> m_all;
    QList<DueCustomer> m_filtered;
    QList<PaymentMethod> m_methods;
    QString m_lastMessage;

    // The history panel.
    std::optional<DueCustomer> m_selected;
    bool m_historyLoading = false;
    QList<DueHistoryEntry> m_history;
    /// Why the last read of the selected customer's history failed; empty after a success.
    QString m_historyFailure;
    LatestRequest m_historyRequest;

    // Collections and due additions: one at a time, each finished with its captured entry after a failure.
    ResumableOperation m_collection { QStringLiteral("due-collect"), m_client };
    ResumableOperation m_dueAddition { QStringLiteral("due-add"), m_client };
    enum class Unfinished { None, Collection, Addition };
    Unfinished m_unfinished = Unfinished::None; // of the customer whose dialog is open
    bool m_saving = false;

    ListStates* m_body = nullptr;
    QLineEdit* m_search = nullptr;
    CardColumn* m_list = nullptr;
    QLabel* m_noCustomers = nullptr;
    QLabel* m_unfinishedBanner = nullptr;

    QWidget* m_historyPlaceholder = nullptr;
    QWidget* m_historyHeader = nullptr;
    QLabel* m_historyName = nullptr;
    QLabel* m_historyMobile = nullptr;
    ListStates* m_historyStates = nullptr;
    CardColumn* m_historyList = nullptr;

    QPointer<QDialog> m_addDialog;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_mobileField;
    QPointer<QLineEdit> m_dueField;
    QPointer<QPushButton> m_cancelAddButton;
    QPointer<BusyButton> m_saveButton;

    QPointer<MoneyActionDialog> m_collectionDialog;
    QPointer<QPushButton> m_addDueButton;
    QPointer<QPushButton> m_collectDueButton;
    DueCustomer m_collectionCustomer;
};
