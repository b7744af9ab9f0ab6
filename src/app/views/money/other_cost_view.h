#pragma once

#include "money/other_cost_record.h"
#include "money/payment_method.h"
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
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

/// Other Cost: the account's other costs (rent, bills and the like), newest first, searched and narrowed to an
/// amount range on the loaded rows; adding a cost records it and books its amounts as money out over the payment
/// methods.
class OtherCostView : public QWidget
{
    Q_OBJECT
public:
    /// Cards are made this many at a time, more as the list is scrolled near its end.
    static constexpr int kWindowStep = 50;

    /// `client`: the backend the costs are read from and saved to.
    explicit OtherCostView(backend::SupabaseClient* client, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QList<CostRecord> allRecords() const { return m_all; }
    QList<CostRecord> shownRecords() const { return m_shown; }
    QString amountFilter() const { return m_filter; }
    /// The history id of the expanded card; empty for none.
    QString expandedHistId() const { return m_expanded; }
    /// How many cards the list holds now.
    int cardCount() const;
    QList<PaymentMethod> paymentMethods() const { return m_methods; }
    QString lastTitle() const { return m_lastTitle; }
    QString lastMessage() const { return m_lastMessage; }
    QDialog* addDialog() const { return m_addDialog; }
    /// True from a press of "Add Cost Record" until its save (and the reload after it) has ended.
    bool isSaving() const { return m_saving; }

public slots:
    void reload();
    void setAmountFilter(const QString& filter);
    /// Expands the card of a record, or collapses it when it is the expanded one.
    void toggleCard(const QString& histId);
    void showAddDialog();
    void showMoreCards();

signals:
    void recordsLoaded();
    /// A save has ended, with or without success.
    void saveFinished(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadHistory();
    void applyFilters();
    void showBody();
    void forgetHiddenExpanded();
    QWidget* costCard(const CostRecord& record, QWidget* parent);
    QCoro::Task<> openAddDialog();
    void lockInputs();
    QCoro::Task<> saveCost();
    /// At opening: finishes a cost left part-way by an earlier run, then shows the list as it now stands.
    QCoro::Task<> resumeUnfinished();
    void showMsg(const QString& title, const QString& message);

    backend::SupabaseClient* m_client;
    ResumableOperation::Body m_costSteps;
    bool m_loading = true;
    QString m_filter = QStringLiteral("All");
    QList<CostRecord> m_all;
    QList<CostRecord> m_shown;
    /// Why the last load failed; empty after a success.
    QString m_failure;
    QString m_expanded;
    QList<PaymentMethod> m_methods;
    QString m_lastTitle;
    QString m_lastMessage;

    // Its done steps are kept on disk, so a cost cut short by a closed or killed program is finished by the next
    // page, with no second record and no method booked twice.
    ResumableOperation m_action { QStringLiteral("other-cost"), m_client };
    bool m_saving = false;

    QLineEdit* m_search = nullptr;
    QToolButton* m_filterButton = nullptr;
    QPushButton* m_refresh = nullptr;
    ListStates* m_body = nullptr;
    CardColumn* m_list = nullptr;

    QPointer<MoneyActionDialog> m_addDialog;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_mobileField;
    QPointer<QPlainTextEdit> m_reasonField;
};
