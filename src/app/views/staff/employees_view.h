#pragma once

#include "money/payment_method.h"
#include "shared/resumable_operation.h"
#include "staff/employee.h"
#include "utils/latest_request.h"
#include "views/widgets/employee_dialog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class Preferences;

namespace backend {
class SupabaseClient;
}

class BusyIndicator;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class ListStates;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

/// Employees: the account's employees with their monthly amounts, one employee's details and paid totals, the
/// history of that employee's pay records, and the dialog that adds or updates an employee or records a pay.
class EmployeesView : public QWidget
{
    Q_OBJECT
public:
    /// From this window width on the list and the details stand side by side.
    static constexpr int kDesktopWidth = 900;
    static constexpr int kListWidth = 430;
    static constexpr int kSlideMs = 260;

    /// `client`: the backend the employees are read from and saved to.
    EmployeesView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent = nullptr);

    enum class Tab { Details, History };

    bool isLoading() const { return m_loading; }
    QList<Employee> employees() const { return m_employees; }
    std::optional<Employee> selected() const { return m_selected; }
    QString selectedEmpId() const;
    /// Measured on the window, not the page, so that the navigation beside the page does not change the layout.
    bool isDesktopLayout() const { return window()->width() >= kDesktopWidth; }
    bool isPanelOpen() const { return m_panelOpen; }
    Tab tab() const { return m_tab; }
    bool isHistoryLoading() const { return m_historyLoading; }
    QList<EmployeeHistoryRow> history() const { return m_history; }
    QString userName() const { return m_userName; }
    QList<PaymentMethod> paymentMethods() const { return m_methods; }
    QString lastMessage() const { return m_lastMessage; }
    EmployeeDialog* dialog() const { return m_dialog; }
    bool isSaving() const { return m_saving; }

public slots:
    void reload();
    void openDetails(const Employee& row);
    void closePanel();
    void showDetailsTab();
    void showHistoryTab();
    void openAddDialog();
    void openUpdateDialog();
    void openPayRecordDialog(const Employee& row);
    void showFullHistory(const EmployeeHistoryRow& row);

signals:
    void employeesLoaded();
    void historyLoaded();
    /// A save of the dialog has ended, with or without success.
    void saveFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadEmployees();
    QCoro::Task<> resumeUnfinished();
    void showUnfinished();
    QCoro::Task<> loadLocal();
    QCoro::Task<> loadEmployeeHistory(QString empId);
    QCoro::Task<> loadPaymentMethods();
    QCoro::Task<> openEmployeeDialog(std::optional<Employee> employee, bool lockIdentity);
    QCoro::Task<> save();
    QCoro::Task<> updateEmployeeSafe(Employee employee, QString name, QString mobile, QString salary, QString bonus,
                                     QString others, QString reason, QString userName, PaymentSplit split,
                                     double total);
    void clearRightPanelState();
    void placePanels(bool animate);
    void rebuildList();
    void rebuildDetails();
    void rebuildHistory();
    QWidget* employeeTile(const Employee& row);
    void snack(const QString& text, bool error);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    ResumableOperation::Body m_paySteps;
    bool m_loading = true;
    QList<Employee> m_employees;
    /// Why the last load of the list, or of the selected employee's history, failed; empty after a success.
    QString m_listFailure;
    QString m_historyFailure;
    std::optional<Employee> m_selected;
    bool m_panelOpen = false;
    Tab m_tab = Tab::Details;
    QList<EmployeeHistoryRow> m_history;
    bool m_historyLoading = false;
    LatestRequest m_historyRequest;
    QString m_userName;
    QList<PaymentMethod> m_methods;
    QString m_lastMessage;
    bool m_saving = false;
    bool m_wasDesktop = true;

    // A pay record, resumable after a part-way failure: a retry books only the methods not yet booked.
    ResumableOperation m_payRecord { QStringLiteral("pay"), m_client };

    QWidget* m_listPanel = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_detailsPanel = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_refresh = nullptr;
    QPushButton* m_add = nullptr;
    ListStates* m_listStack = nullptr;
    QLabel* m_unfinishedBanner = nullptr;
    QVBoxLayout* m_tiles = nullptr;

    QStackedWidget* m_detailsStack = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_detailsName = nullptr;
    QStackedWidget* m_tabStack = nullptr;
    QVBoxLayout* m_detailsBody = nullptr;
    ListStates* m_historyStack = nullptr;
    QVBoxLayout* m_historyList = nullptr;

    QPointer<EmployeeDialog> m_dialog;
};
