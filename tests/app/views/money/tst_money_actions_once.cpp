// Every money page books its action exactly once, whatever goes wrong on the way: an answer lost to a time-out
// and the action pressed again, the program ended after a step and the action finished by the next run, a refusal
// and the action pressed again with another amount. Driven on the real pages against the local backend.

#include "client_backend_fixture.h"
#include "temp_preferences.h"

#include "db/final_memo_db.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "sales_records/sales_records_backend.h"
#include "shared/operation_step_log.h"
#include "utils/local_session.h"
#include "views/counter/sell_return_view.h"
#include "views/money/cash_out_view.h"
#include "views/money/company_view.h"
#include "views/money/customers_due_view.h"
#include "views/money/other_cost_view.h"
#include "views/staff/employees_view.h"
#include "views/widgets/employee_dialog.h"
#include "views/widgets/memo_list_parts.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Checks, for every money page, that one user action changes the backend's books exactly once even
// when an answer is lost to a time-out, when the page is closed after a partly done booking and
// reopened, or when the server refuses the first attempt. Each row of eachActionBooksOnce seeds
// the subject, opens the real page, takes a Books snapshot, types an entry and presses the
// action's button under one Fault. It then compares the books afterwards with Effect times the
// booked amount, and again after a fresh page has opened. Faults are injected on the local backend
// by procedure name through firstStep and laterStep, answers are lost by holding them past a
// shortened client time-out, and OperationStepLog is closed whenever a page is torn down for a
// restart.
enum class Action { DueCollect, DueAdd, CashOut, CashIn, EmployeePay, SupplierPay, OtherCost, SalesReturn };
// The three ways an attempt goes wrong, crossed with every Action in the data table.
enum class Fault { TimeOutThenRetry, KilledThenRestarted, RefusedThenChanged };

/// What one booking leaves on the backend: the subject's figure (a due, a balance, a pay total, the costs, the
/// returned item's stock), the cash method's total and the subject's history rows.
struct Books
{
    // The subject's figure is NaN when its row is missing, since numberOf returns qQNaN for an
    // empty match.
    double figure = 0;
    double cash = 0;
    // Rows or entries counted for the subject; the supplier payment counts none.
    int history = 0;
};

/// How a booking of `amount` moves the books.
struct Effect
{
    // Multiplied by the booked amount, while history is a count added once per booking whatever
    // the amount.
    double figure = 0; // per unit booked (money, or a returned piece)
    double cash = 0;
    int history = 1;
};

// Signs of each action's move: a collection of 150 lowers the due by 150, raises cash by 150 and
// adds one history entry; a supplier payment adds no history because books does not count any for
// suppliers.
Effect effectOf(Action action)
{
    switch (action) {
    case Action::DueCollect:
        return { -1, 1, 1 };
    case Action::DueAdd:
        return { 1, 0, 1 };
    case Action::CashOut:
        return { -1, -1, 1 };
    case Action::CashIn:
        return { 1, 1, 1 };
    case Action::EmployeePay:
        return { 1, -1, 1 };
    case Action::SupplierPay:
        return { -1, -1, 0 };
    case Action::OtherCost:
        return { 1, -1, 1 };
    case Action::SalesReturn:
        return { 1, -100, 1 }; // a piece sold at 200 for two
    }
    return {};
}

/// What the user enters first, and after a refusal: an amount, or the pieces returned.
double entryOf(Action action, bool changed)
{
    // Returns take one piece first and two after a refusal; money actions take 150 first and 90
    // after, and the 150 is what the unfinished-action banner later has to show.
    if (action == Action::SalesReturn)
        return changed ? 2 : 1;
    return changed ? 90 : 150;
}

/// The procedure of the action's first step, and of the step after one is done (the same for a one-step action).
QString firstStep(Action action)
{
    // The time-out and refusal faults are injected on this procedure, so they hit the very first
    // call a press makes.
    switch (action) {
    case Action::DueCollect:
    case Action::DueAdd:
        return QStringLiteral("customer_due_action");
    case Action::CashOut:
    case Action::CashIn:
        return QStringLiteral("increment_client_payment_method");
    case Action::EmployeePay:
        return QStringLiteral("update_employee_with_history");
    case Action::SupplierPay:
        return QStringLiteral("pay_company_due");
    case Action::OtherCost:
        return QStringLiteral("add_other_cost_record");
    case Action::SalesReturn:
        return QStringLiteral("process_return_transaction_from_memo");
    }
    return {};
}

// The procedure whose answer is lost in the restart faults: due addition has a single step, cash
// out and in end by updating the daily cash, and every other action moves the cash method's total
// with increment_client_payment_method.
QString laterStep(Action action)
{
    switch (action) {
    case Action::DueAdd:
        return firstStep(action);
    case Action::CashOut:
    case Action::CashIn:
        return QStringLiteral("update_daily_cash_outin");
    default:
        return QStringLiteral("increment_client_payment_method");
    }
}

// The final check uses startsWith, so a page may add more text after these words.
QString successOf(Action action)
{
    switch (action) {
    case Action::DueCollect:
        return QStringLiteral("Collection completed successfully.");
    case Action::DueAdd:
        return QStringLiteral("Due added successfully.");
    case Action::CashOut:
        return QStringLiteral("Cash Out completed successfully");
    case Action::CashIn:
        return QStringLiteral("Cash In completed successfully");
    case Action::EmployeePay:
        return QStringLiteral("Record added successfully");
    case Action::SupplierPay:
        return QStringLiteral("Company due payment successful.");
    case Action::OtherCost:
        return QStringLiteral("Cost record added successfully");
    case Action::SalesReturn:
        return QStringLiteral("Return completed successfully.");
    }
    return {};
}

// Subject keys: the customer's mobile, the cash person's pid, the employee's id, the supplier's
// comid and the memo whose return history rows use the memo id plus "r".
const QString kCustomer = QStringLiteral("01720300101");
const QString kPerson = QStringLiteral("01999000111");
const QString kEmployee = QStringLiteral("01711000101");
const QString kSupplier = QStringLiteral("acmelabs");
const QString kMemo = QStringLiteral("S-00041");

} // namespace

// Registered so the two enums can be QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Fault)

class TstMoneyActionsOnce : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Set by ClientBackendFixture::startDemoShop in init.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;
    std::unique_ptr<Preferences> printPrefs; // the reprint's printer store; outlives the views

    // Temporary preferences handed to the pages; init saves the signed-in session into them.
    TempPreferences m_store;
    std::unique_ptr<CustomersDueView> dueView;
    std::unique_ptr<CashOutView> cashView;
    std::unique_ptr<EmployeesView> employeesView;
    std::unique_ptr<CompanyView> companyView;
    std::unique_ptr<OtherCostView> costView;
    std::unique_ptr<SellReturnView> returnView;
    // Guarded pointer to the amount fields of the open dialog, so it turns null when the dialog is
    // destroyed; it is not set for returns, which use returnQty instead.
    QPointer<MethodAmountFields> fields;
    // The item sold by sellMemo, read back by books for the return's stock figure.
    QString returnedItem;

    // Adds the shop filter to a copy of the match; cli_company keys its owner as won_uid, every
    // other table used here as uid.
    QJsonArray rowsOf(const QString& table, QJsonObject match) const
    {
        match.insert(table == "cli_company" ? "won_uid" : "uid", shop.uid);
        return server->rows(table, match);
    }

    // First matching row's column as a number, or NaN when nothing matches.
    double numberOf(const QString& table, const QJsonObject& match, const QString& column) const
    {
        const QJsonArray rows = rowsOf(table, match);
        return rows.isEmpty() ? qQNaN() : rows.first().toObject().value(column).toDouble();
    }

    // The cash method's amount is always read; the figure and history depend on the action, for
    // example a due's history is the total length of the buy_hist arrays across the customer's
    // record rows, and other costs sum every cost row and count the rows.
    Books books(Action action) const
    {
        Books b;
        b.cash = numberOf("client_payment_method", { { "method_key", "cash" } }, "amount");
        switch (action) {
        case Action::DueCollect:
        case Action::DueAdd:
            b.figure = numberOf("customer_due", { { "customer", "person" }, { "mobile", kCustomer } }, "amount");
            for (const QJsonValue& row : rowsOf("customer_due", { { "customer", "record" }, { "mobile", kCustomer } }))
                b.history += row.toObject().value("buy_hist").toArray().size();
            break;
        case Action::CashOut:
        case Action::CashIn:
            b.figure = numberOf("cash_outin", { { "pid", kPerson } }, "amount");
            b.history = rowsOf("cash_outin_history", { { "pid", kPerson } }).size();
            break;
        case Action::EmployeePay:
            b.figure = numberOf("employee", { { "emp_id", kEmployee } }, "slp");
            b.history = rowsOf("employee_history", { { "emp_id", kEmployee } }).size();
            break;
        case Action::SupplierPay:
            b.figure = numberOf("cli_company", { { "comid", kSupplier } }, "due");
            break;
        case Action::OtherCost:
            for (const QJsonValue& row : rowsOf("other_cost", {})) {
                b.figure += row.toObject().value("amount").toDouble();
                ++b.history;
            }
            break;
        case Action::SalesReturn:
            b.figure = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", returnedItem } })
                           .first()
                           .toObject()
                           .value("htl")
                           .toDouble();
            b.history = server->rows("sell_history", { { "woner_uid", shop.uid }, { "memo_id", kMemo + "r" } }).size();
            break;
        }
        return b;
    }

    /// A paid memo of one item, two pieces at 200, saved on the server and kept on this computer as the counter
    /// does.
    void sellMemo()
    {
        // Uses the shop's first item as the one sold and later returned.
        returnedItem = server->rows("all_client_data", { { "owner_uid", shop.uid } })
                           .first()
                           .toObject()
                           .value("item_id")
                           .toString();
        const QVariantMap line { { "memo_id", kMemo },
                                 { "history_id", kMemo + "-h0" },
                                 { "item_id", returnedItem },
                                 { "name", "Line 0" },
                                 { "company", "Beximco" },
                                 { "qty", 2 },
                                 { "up", 110.0 },
                                 { "sfx", 75.0 },
                                 { "tp", 220.0 },
                                 { "bby", 150.0 },
                                 { "bmp", 220.0 },
                                 { "csp", 200.0 },
                                 { "sell_date", "2025-03-04" } };
        // The item sells at 110 and was bought at 75 when the two pieces are sold.
        QJsonObject item = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", returnedItem } })
                               .first()
                               .toObject();
        QJsonObject data = item.value("data").toObject();
        data.insert("dpr", 110.0);
        data.insert("sfx", 75.0);
        server->updateRows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", returnedItem } },
                           { { "data", data } });
        // The sale is made on the server in two calls, the stock movement and then the history and
        // memo, with a 220 subtotal less a 20 discount, paid in full at 200.
        awaitOk(client->rpc("process_sell_transaction",
                            { { "p_item_id", returnedItem }, { "p_name", "Line 0" }, { "p_qty", 2 } }));
        awaitOk(client->rpc("save_sell_history_and_memo",
                            { { "p_items",
                                QJsonArray { QJsonObject { { "item_id", returnedItem },
                                                           { "history_id", kMemo + "-h0" },
                                                           { "sell_date", "2025-03-04" },
                                                           { "name", "Line 0" },
                                                           { "company", "Beximco" },
                                                           { "date_time", "04-03-2025 10:15 AM" },
                                                           { "qty", 2 },
                                                           { "bby", 150 },
                                                           { "bmp", 220 },
                                                           { "csp", 200 },
                                                           { "snm", "owner" } } } },
                              { "p_memo_id", kMemo },
                              { "p_sub_total", 220 },
                              { "p_disc", 20 },
                              { "p_prev_due", 0 },
                              { "p_payable", 200 },
                              { "p_paid", 200 },
                              { "p_due", 0 },
                              { "p_mobile", "01711000001" },
                              { "p_name", "Rahim" },
                              { "p_date_time", "04-03-2025 10:15 AM" } }));
        // The same memo saved through FinalMemoDB on this computer, where the return page looks it
        // up.
        FinalMemo memo;
        memo.uid = shop.uid;
        memo.memoId = memo.displayMemoId = kMemo;
        memo.customerName = "Rahim";
        memo.customerMobile = "01711000001";
        memo.totalPrice = memo.payable = memo.paid = 200;
        memo.items << line;
        memo.memoDate = "2025-03-04";
        FinalMemoDB::saveFinalMemo(memo);
    }

    // The quantity field of the memo's first line; null until the memo has been opened on the
    // return page.
    QLineEdit* returnQty() const { return returnView->findChild<QLineEdit*>("returnQtyInput_0"); }

    // Gives each action its subject: a cash person holding 500, or a supplier whose due is set to
    // 1000 after it is inserted, or a sold memo; the other actions use rows the demo shop already
    // has.
    void seed(Action action)
    {
        if (action == Action::CashOut || action == Action::CashIn)
            server->insertRow("cash_outin",
                              { { "uid", shop.uid }, { "pid", kPerson }, { "name", "Rahim" }, { "amount", 500 } });
        if (action == Action::SupplierPay) {
            server->insertRow("cli_company",
                              { { "won_uid", shop.uid }, { "comid", kSupplier }, { "cname", "ACME Labs" } });
            server->updateRows("cli_company", { { "won_uid", shop.uid }, { "comid", kSupplier } }, { { "due", 1000 } });
        }
        if (action == Action::SalesReturn)
            sellMemo();
    }

    // Destroys whichever page is open; also the first half of a restart, together with closing
    // OperationStepLog.
    void closePage()
    {
        dueView.reset();
        cashView.reset();
        employeesView.reset();
        companyView.reset();
        costView.reset();
        returnView.reset();
    }

    // Picks at compile time the first constructor shape the page type offers, in this order; the
    // last branch builds the page on a sales-records backend with a print part that reads
    // printPrefs.
    template <typename View> View* show(std::unique_ptr<View>& view)
    {
        if constexpr (std::is_constructible_v<View, SupabaseClient*, Preferences&, const Clock&>)
            view = std::make_unique<View>(client, m_store.prefs, Clock::real());
        else if constexpr (std::is_constructible_v<View, SupabaseClient*, Preferences&>)
            view = std::make_unique<View>(client, m_store.prefs);
        else if constexpr (std::is_constructible_v<View, SupabaseClient*, const Clock&>)
            view = std::make_unique<View>(client, Clock::real());
        else if constexpr (std::is_constructible_v<View, SupabaseClient*>)
            view = std::make_unique<View>(client);
        else {
            // A fresh printer store in the fixture's folder, replacing any earlier one each time
            // such a page is shown.
            printPrefs = std::make_unique<Preferences>(fx->env.path() + "/print-prefs.json");
            view = std::make_unique<View>(std::make_shared<SupabaseSalesRecordsBackend>(client), m_store.prefs,
                                          MemoListParts::programPrint(*printPrefs, Clock::real()));
        }
        view->resize(1000, 760);
        view->show();
        return view.get();
    }

    /// Builds the action's page and waits until it has loaded (and finished on its own what it finishes so).
    void openPage(Action action)
    {
        switch (action) {
        case Action::DueCollect:
        case Action::DueAdd:
            show(dueView);
            QTRY_VERIFY_WITH_TIMEOUT(!dueView->isLoading(), 10000);
            break;
        case Action::CashOut:
        case Action::CashIn:
            show(cashView);
            QTRY_VERIFY_WITH_TIMEOUT(!cashView->isLoading() && !cashView->userName().isEmpty(), 10000);
            break;
        case Action::EmployeePay:
            show(employeesView);
            QTRY_VERIFY_WITH_TIMEOUT(!employeesView->isLoading() && !employeesView->employees().isEmpty(), 10000);
            break;
        case Action::SupplierPay:
            show(companyView);
            QTRY_VERIFY_WITH_TIMEOUT(!companyView->isLoading() && !companyView->isPaying(), 10000);
            break;
        case Action::OtherCost:
            show(costView);
            QTRY_VERIFY_WITH_TIMEOUT(!costView->isLoading() && !costView->isSaving(), 10000);
            break;
        case Action::SalesReturn:
            show(returnView);
            break;
        }
    }

    /// Opens the action's dialog (the memo, for a return) for the subject; false when it did not open.
    bool openDialog(Action action)
    {
        // Remains null for returns, which leave the switch early and never set fields.
        QDialog* dialog = nullptr;
        switch (action) {
        case Action::DueCollect:
        case Action::DueAdd: {
            QFrame* card = dueView->findChild<QFrame*>("customerCard_" + kCustomer);
            if (!card)
                return false;
            QTest::mouseClick(card->findChild<QPushButton*>("collectionButton"), Qt::LeftButton);
            if (!QTest::qWaitFor(
                    [&] { return dueView->collectionDialog() && dueView->collectionDialog()->isVisible(); }, 10000))
                return false;
            dialog = dueView->collectionDialog();
            break;
        }
        case Action::CashOut:
        case Action::CashIn:
            // Opens the dialog for the matching person; when no person matches, nothing opens and
            // the wait below returns false after 10 s.
            for (const CashPerson& person : cashView->persons())
                if (person.pid == kPerson)
                    cashView->openCashDialog(person);
            if (!QTest::qWaitFor([&] { return cashView->cashDialog() && cashView->cashDialog()->isVisible(); }, 10000))
                return false;
            dialog = cashView->cashDialog();
            break;
        case Action::EmployeePay:
            for (const Employee& row : employeesView->employees())
                if (row.empId == kEmployee)
                    employeesView->openPayRecordDialog(row);
            if (!QTest::qWaitFor([&] { return employeesView->dialog() && employeesView->dialog()->isVisible(); },
                                 10000))
                return false;
            dialog = employeesView->dialog();
            break;
        case Action::SupplierPay: {
            QFrame* card = companyView->findChild<QFrame*>("companyCard_" + kSupplier);
            if (!card)
                return false;
            QTest::mouseClick(card->findChild<QPushButton*>("payDueButton"), Qt::LeftButton);
            if (!QTest::qWaitFor(
                    [&] { return companyView->paymentDialog() && companyView->paymentDialog()->isVisible(); }, 10000))
                return false;
            dialog = companyView->paymentDialog();
            break;
        }
        case Action::OtherCost:
            costView->findChild<QPushButton*>("addCostButton")->click();
            if (!QTest::qWaitFor([&] { return costView->addDialog() && costView->addDialog()->isVisible(); }, 10000))
                return false;
            dialog = costView->addDialog();
            break;
        case Action::SalesReturn: {
            // Searches by the last four characters of the memo id and waits for the row whose
            // memoId property matches exactly.
            returnView->findChild<QLineEdit*>("returnSearchInput")->setText(kMemo.right(4));
            QWidget* row = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        for (QWidget* r : returnView->findChildren<QWidget*>("memoRow"))
                            if (r->property("memoId").toString() == kMemo)
                                row = r;
                        return row != nullptr;
                    },
                    10000))
                return false;
            if (!row)
                return false;
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
            // The memo is open once its first quantity field exists.
            return QTest::qWaitFor([&] { return returnQty() != nullptr; }, 10000);
        }
        }
        // The dialog's amount fields; openDialog fails when the dialog has none.
        fields = dialog ? dialog->findChild<MethodAmountFields*>() : nullptr;
        return fields;
    }

    /// The entry is held to what was sent, saying that an earlier record is being finished.
    bool isLocked(Action action) const
    {
        // A return counts as locked when its quantity is read-only and the pending note shows;
        // other actions need the fields locked and the dialog's unfinished note visible.
        if (action == Action::SalesReturn)
            return returnQty()->isReadOnly() && returnView->findChild<QWidget*>("returnPendingNote")->isVisible();
        QWidget* note = fields->window()->findChild<QWidget*>("unfinishedNote");
        return fields->isLocked() && note && note->isVisible();
    }
    /// The entry can be typed anew.
    bool isFree(Action action) const
    {
        return action == Action::SalesReturn ? !returnQty()->isReadOnly() : !fields->isLocked();
    }

    /// Types an entry of `amount` into the open dialog, as a user would.
    void enter(Action action, double amount)
    {
        // QString::number gives "150" or "90", or "1" or "2" pieces.
        const QString text = QString::number(amount);
        switch (action) {
        case Action::SalesReturn:
            returnQty()->selectAll();
            QTest::keyClicks(returnQty(), text);
            break;
        case Action::CashOut:
        case Action::CashIn:
            fields->field("cash")->setText(text);
            // A cash booking also needs a reason.
            cashView->cashDialog()->findChild<QPlainTextEdit*>("reasonField")->setPlainText("Rent");
            break;
        case Action::EmployeePay: {
            EmployeeDialog* dialog = employeesView->dialog();
            // The pay record puts the whole amount into salary with zero bonus and others, and
            // pays the same sum from the cash method.
            dialog->findChild<QLineEdit*>("salaryAmountField")->setText(text);
            dialog->findChild<QLineEdit*>("bonusAmountField")->setText("0");
            dialog->findChild<QLineEdit*>("othersAmountField")->setText("0");
            fields->field("cash")->setText(text);
            break;
        }
        // A cost record also needs a name, a mobile and a reason besides the amount.
        case Action::OtherCost: {
            QDialog* dialog = costView->addDialog();
            dialog->findChild<QLineEdit*>("costNameField")->setText("Karim");
            dialog->findChild<QLineEdit*>("costMobileField")->setText("01811000222");
            dialog->findChild<QPlainTextEdit*>("costReasonField")->setPlainText("Shop repair");
            fields->field("cash")->setText(text);
            break;
        }
        default:
            fields->field("cash")->setText(text);
            break;
        }
    }

    /// Presses the action's button and waits until the page has ended the attempt.
    void press(Action action)
    {
        // Each case waits on its own page's end condition, with up to 10 s for the attempt to end
        // whether it succeeds or fails.
        switch (action) {
        case Action::DueCollect:
        case Action::DueAdd:
            dueView->collectionDialog()
                ->findChild<QPushButton*>(action == Action::DueCollect ? "collectDueButton" : "addDueButton")
                ->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dueView->isActionRunning() && !dueView->isLoading(), 10000);
            break;
        case Action::CashOut:
        case Action::CashIn: {
            // The spy exists before the click, so a booking that ends quickly is still counted.
            QSignalSpy ended(cashView.get(), &CashOutView::bookingFinished);
            cashView->cashDialog()
                ->findChild<QPushButton*>(action == Action::CashOut ? "cashOutButton" : "cashInButton")
                ->click();
            QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0, 10000);
            break;
        }
        case Action::EmployeePay:
            QTest::mouseClick(employeesView->dialog()->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!employeesView->isSaving(), 10000);
            break;
        case Action::SupplierPay:
            companyView->paymentDialog()->findChild<QPushButton*>("payCompanyDueButton")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!companyView->isPaying() && !companyView->isLoading(), 10000);
            break;
        case Action::OtherCost:
            costView->addDialog()->findChild<QPushButton*>("addCostRecordButton")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!costView->isSaving() && !costView->isLoading(), 10000);
            break;
        case Action::SalesReturn: {
            QTest::mouseClick(returnView->findChild<QPushButton*>("confirmReturnButton"), Qt::LeftButton);
            // A return first asks for confirmation in a message dialog, which has to be answered
            // before the return runs.
            QWidget* question = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (question = returnView->findChild<QWidget*>("messageDialog")) && question->isVisible(), 10000);
            QTest::mouseClick(question->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!returnView->isReturnRunning(), 10000);
            break;
        }
        }
    }

    QString lastMessage(Action action) const
    {
        switch (action) {
        case Action::DueCollect:
        case Action::DueAdd:
            return dueView->lastMessage();
        case Action::CashOut:
        case Action::CashIn:
            return cashView->lastMessage();
        case Action::EmployeePay:
            return employeesView->lastMessage();
        case Action::SupplierPay:
            return companyView->lastMessage();
        case Action::OtherCost:
            return costView->lastMessage();
        case Action::SalesReturn:
            return returnView->lastMessage();
        }
        return {};
    }

    /// Pages that finish an earlier run's booking on their own when they open; the others reopen it locked.
    static bool finishesOnOpen(Action action) { return action != Action::SalesReturn; }

    /// The page has ended what it finishes on its own as it opens.
    bool pageSettled() const
    {
        // Pages that are not open count as settled; the return page is not checked here.
        return (!dueView || !dueView->isActionRunning()) && (!cashView || !cashView->isBusy())
            && (!employeesView || !employeesView->isSaving())
            && (!companyView || (!companyView->isPaying() && !companyView->isLoading()))
            && (!costView || (!costView->isSaving() && !costView->isLoading()));
    }

    /// The page's banner of its unfinished actions, when it shows.
    QString unfinishedBanner() const
    {
        // Only the due, cash and employees pages are searched; a hidden banner counts as no
        // banner.
        for (QWidget* page : std::initializer_list<QWidget*> { dueView.get(), cashView.get(), employeesView.get() })
            if (page)
                if (auto* banner = page->findChild<QLabel*>("unfinishedActionsNote"); banner && !banner->isHidden())
                    return banner->text();
        return {};
    }

    /// The next call of `procedure` is carried out but its answer never reaches the page.
    void loseAnswerOf(const QString& procedure)
    {
        // The server still carries out the call but holds its answer for 1500 ms, while the client
        // gives up after 300 ms, so the page sees a time-out for work that was done.
        server->injectAnswerHold(procedure, 1500);
        client->setDefaultTimeoutMs(300);
    }

    void heal()
    {
        // Restores the client's default time-out and drops every injection; it has to run before
        // the retry or the reopened page.
        client->setDefaultTimeoutMs(SupabaseClient::kDefaultTimeoutMs);
        server->clearInjections();
    }

    // Exact comparison: a cash out of 150 from 500 expects the person's figure at 350, cash 150
    // lower and one more history row.
    static void expectBooked(const Books& before, const Books& after, const Effect& effect, double amount)
    {
        QCOMPARE(after.figure, before.figure + effect.figure * amount);
        QCOMPARE(after.cash, before.cash + effect.cash * amount);
        QCOMPARE(after.history, before.history + effect.history);
    }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        // Stores a signed-in OWNER session in the pages' preferences, so the pages act as that
        // user.
        QVERIFY(LocalSession::saveNow(m_store.prefs, shop.uid, "key", "OWNER", shop.email, "session"));
    }
    void cleanup()
    {
        // Pages go first because they hold the client that stopDemoShop ends; the memo store is
        // closed with them.
        closePage();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        OperationStepLog::close(); // its file goes with this test's folder
        FinalMemoDB::close();
    }

    // Every action crossed with every fault, eight by three, named "action, fault".
    void eachActionBooksOnce_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Fault>("fault");
        const QList<QPair<const char*, Action>> actions {
            { "due collection", Action::DueCollect }, { "due addition", Action::DueAdd },
            { "cash out", Action::CashOut },          { "cash in", Action::CashIn },
            { "pay record", Action::EmployeePay },    { "supplier payment", Action::SupplierPay },
            { "other cost", Action::OtherCost },      { "sales return", Action::SalesReturn },
        };
        const QList<QPair<const char*, Fault>> faults {
            { "time-out then retry", Fault::TimeOutThenRetry },
            { "killed after a step then restarted", Fault::KilledThenRestarted },
            { "refusal then change", Fault::RefusedThenChanged },
        };
        for (const auto& [actionName, action] : actions)
            for (const auto& [faultName, fault] : faults)
                QTest::addRow("%s, %s", actionName, faultName) << action << fault;
    }
    void eachActionBooksOnce()
    {
        QFETCH(Action, action);
        QFETCH(Fault, fault);
        seed(action);
        openPage(action);
        const Books before = books(action);
        const double amount = entryOf(action, false);
        QVERIFY(openDialog(action));
        enter(action, amount);

        // The amount expected on the books; only the refusal case changes it to the second entry.
        double booked = amount;
        switch (fault) {
        case Fault::TimeOutThenRetry:
            // The first step is done on the server but its answer is lost; the page must not claim
            // success and must hold the entry to what was sent, so the retry finishes the same
            // booking instead of starting a second one.
            loseAnswerOf(firstStep(action));
            press(action);
            QVERIFY(lastMessage(action) != successOf(action));
            QVERIFY(isLocked(action));
            heal();
            press(action);
            break;
        case Fault::KilledThenRestarted:
            // The first step's answer arrives and the later step is done but its answer is lost;
            // the page is then destroyed and the step log closed before the page is opened again.
            loseAnswerOf(laterStep(action));
            press(action);
            QVERIFY(lastMessage(action) != successOf(action));
            closePage();
            OperationStepLog::close();
            heal();
            openPage(action);
            if (finishesOnOpen(action)) {
                // Pages that finish on open are not pressed again: the test waits for cash to
                // reach the expected total, for the page to go idle and for no banner to be left.
                QTRY_COMPARE_WITH_TIMEOUT(books(action).cash, before.cash + effectOf(action).cash * amount, 10000);
                QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 10000);
                QVERIFY(unfinishedBanner().isEmpty());
            } else {
                // The return page reopens the memo with the quantity held to what was sent, and
                // the user presses again.
                QVERIFY(openDialog(action));
                QVERIFY(isLocked(action));
                press(action);
            }
            break;
        case Fault::RefusedThenChanged:
            // A 409 refusal on the first step leaves nothing booked; the entry must be free, so
            // the second entry of 90, or two pieces, is what gets booked.
            server->injectError(firstStep(action), "Exception: refused", 409);
            press(action);
            QVERIFY2(lastMessage(action).contains("refused"), qPrintable(lastMessage(action)));
            QVERIFY(isFree(action));
            server->clearInjections();
            booked = entryOf(action, true);
            enter(action, booked);
            press(action);
            break;
        }
        // A page that finished on open was never pressed after the restart, so there is no success
        // message to check in that case.
        if (!finishesOnOpen(action) || fault != Fault::KilledThenRestarted)
            QVERIFY2(lastMessage(action).startsWith(successOf(action)), qPrintable(lastMessage(action)));
        expectBooked(before, books(action), effectOf(action), booked);

        // Nothing is left to finish: a new page books nothing more.
        closePage();
        OperationStepLog::close();
        openPage(action);
        // The return page is not opened again to a memo; the books are still compared.
        if (action != Action::SalesReturn) {
            QVERIFY(openDialog(action));
            QVERIFY(isFree(action));
        }
        expectBooked(before, books(action), effectOf(action), booked);
    }

    // A booking left part-way by a cashier who then signed out (or a program that ended) never hides: while the
    // server cannot be reached, its page says so with the figures it captured; once it can, the page finishes it
    // as it opens, before the next cashier books anything, and the books hold it once.
    void anUnfinishedActionShowsOnItsPageUntilFinished_data()
    {
        // Only the due, cash and pay pages take part, the ones unfinishedBanner searches.
        QTest::addColumn<Action>("action");
        QTest::newRow("due collection") << Action::DueCollect;
        QTest::newRow("due addition") << Action::DueAdd;
        QTest::newRow("cash out") << Action::CashOut;
        QTest::newRow("cash in") << Action::CashIn;
        QTest::newRow("pay record") << Action::EmployeePay;
    }
    void anUnfinishedActionShowsOnItsPageUntilFinished()
    {
        QFETCH(Action, action);
        seed(action);
        openPage(action);
        const Books before = books(action);
        const double amount = entryOf(action, false);
        QVERIFY(openDialog(action));
        enter(action, amount);
        // The later step's answer is lost, so the booking is left part-way when the page closes.
        loseAnswerOf(laterStep(action));
        press(action);
        QVERIFY(lastMessage(action) != successOf(action));
        closePage();
        OperationStepLog::close();
        heal();

        // The next cashier opens the page while the server is away.
        server->setOffline(true);
        // show is used instead of openPage, whose ready conditions need data the offline server
        // cannot send.
        if (action == Action::EmployeePay)
            show(employeesView); // nothing to list while the server is away
        else if (action == Action::CashOut || action == Action::CashIn)
            show(cashView);
        else
            show(dueView);
        // Up to 30 s for the offline page to give up its attempt and show the banner.
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled() && !unfinishedBanner().isEmpty(), 30000);
        // The banner must carry the captured amount with two decimals: the entry of 150 shows as
        // "150.00".
        QVERIFY2(unfinishedBanner().contains("150.00"), qPrintable(unfinishedBanner()));
        closePage();
        OperationStepLog::close();

        server->setOffline(false);
        // Back online, opening the page finishes the booking before anything else, and the books
        // hold it once.
        openPage(action);
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 10000);
        QVERIFY(unfinishedBanner().isEmpty());
        expectBooked(before, books(action), effectOf(action), amount);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstMoneyActionsOnce)
#include "tst_money_actions_once.moc"
