#pragma once

#include "money/cash_person.h"
#include "money/payment_method.h"
#include "shared/resumable_operation.h"
#include "utils/latest_request.h"
#include "views/widgets/money_action_dialog.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class Preferences;

namespace backend {
class SupabaseClient;
}

class BusyButton;
class Clock;
class CardColumn;
class ListStates;
class MethodAmountFields;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

/// Cash Out/In: persons kept by name and mobile with a running balance; a cash out or cash in for one person,
/// split over the payment methods with a reason, booked into the methods, the balance, the person's history and
/// the day's counters; and the selected person's history.
class CashOutView : public QWidget
{
    Q_OBJECT
public:
    /// Below this window width the history pane lies over the persons pane instead of beside it.
    static constexpr int kWideLayout = 900;

    /// `client`: the backend the persons are read from and bookings are sent to. `clock`: the moment a booking
    /// is dated; it must outlive the page.
    CashOutView(backend::SupabaseClient* client, Preferences& prefs, const Clock& clock, QWidget* parent = nullptr);

    /// The help text: five lines in Bangla and English.
    static QString helpText();

    bool isLoading() const { return m_loading; }
    bool isHistoryLoading() const { return m_historyLoading; }
    bool isBusy() const { return m_busy; }
    QString userName() const { return m_userName; }
    QList<CashPerson> persons() const { return m_persons; }
    std::optional<CashPerson> selectedPerson() const { return m_selected; }
    QList<CashHistoryRow> history() const { return m_history; }
    QList<PaymentMethod> paymentMethods() const { return m_methods; }
    /// Whether the narrow layout shows the history over the persons.
    bool isHistoryShown() const { return m_historyShown; }
    /// Measured on the window, not the page: beside the navigation a 1000-wide window still shows both panes.
    bool isNarrow() const { return window()->width() < kWideLayout; }
    QDialog* addDialog() const { return m_addDialog; }
    QDialog* cashDialog() const { return m_cashDialog; }
    MethodAmountFields* amountFields() const;
    /// The title and text of the last message dialog the page showed.
    QString lastTitle() const { return m_lastTitle; }
    QString lastMessage() const { return m_lastMessage; }

public slots:
    void reload();
    void openAddPersonDialog();
    void openCashDialog(const CashPerson& person);
    void selectPerson(const CashPerson& person);
    void showPersons();
    void showHelp();

signals:
    void personsLoaded();
    void historyLoaded();
    void personAdded();
    /// A cash out or cash in has ended, with or without success.
    void bookingFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> init();
    QCoro::Task<> resumeUnfinished();
    void showUnfinished();
    QCoro::Task<> loadPersons();
    QCoro::Task<> loadHistory(QString pid);
    QCoro::Task<> addPerson();
    QCoro::Task<> showCashDialog(CashPerson person);
    QCoro::Task<> doCashAction(bool cashOut);
    void showMsg(const QString& title, const QString& message);
    void setBusy(bool busy);
    void setDialogBusy(bool busy);
    void rebuildPersons();
    void rebuildHistory();
    void applyLayout();
    QFrame* personCard(const CashPerson& person, QWidget* parent);
    QFrame* historyCard(const CashHistoryRow& row, QWidget* parent);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    ResumableOperation::Body m_cashSteps;
    const Clock& m_clock;
    bool m_loading = true;
    bool m_historyLoading = false;
    bool m_busy = false;
    bool m_historyShown = false;
    QString m_userName;
    QList<CashPerson> m_persons;
    /// Why the last load of the persons, or of the selected person's history, failed; empty after a success.
    QString m_personsFailure;
    std::optional<CashPerson> m_selected;
    QList<CashHistoryRow> m_history;
    QString m_historyFailure;
    QList<PaymentMethod> m_methods;
    bool m_methodsLoaded = false;
    LatestRequest m_personsRequest;
    LatestRequest m_historyRequest;
    // One booking per person at a time, kept on disk with its reason and time until it is finished.
    ResumableOperation m_action { QStringLiteral("cash"), m_client };
    std::optional<bool> m_pendingOut; // the direction of the unfinished booking of the dialog's person
    QString m_lastTitle;
    QString m_lastMessage;

    QWidget* m_personsPane = nullptr;
    QFrame* m_divider = nullptr;
    QWidget* m_historyPane = nullptr;
    ListStates* m_personsBody = nullptr;
    CardColumn* m_personsList = nullptr;
    QStackedWidget* m_historyBody = nullptr;
    QPushButton* m_backButton = nullptr;
    QLabel* m_unfinishedBanner = nullptr;
    QLabel* m_historyName = nullptr;
    QLabel* m_historyMobile = nullptr;
    QLabel* m_historyAmount = nullptr;
    QPushButton* m_historyCashButton = nullptr;
    QPushButton* m_refreshHistoryButton = nullptr;
    ListStates* m_historyStates = nullptr;
    CardColumn* m_historyRows = nullptr;

    QPointer<QDialog> m_addDialog;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_mobileField;
    QPointer<QPushButton> m_closeAddButton;
    QPointer<BusyButton> m_addButton;

    QPointer<MoneyActionDialog> m_cashDialog;
    QPointer<QPlainTextEdit> m_reasonField;
    QPointer<QPushButton> m_closeCashButton;
    QPointer<BusyButton> m_cashOutButton;
    QPointer<BusyButton> m_cashInButton;
    CashPerson m_dialogPerson;
};
