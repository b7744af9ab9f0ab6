// The purchase page in a process of its own, against the backend given on the command line. It prints what the page
// shows after its start as one JSON line; then it finishes a save left half done, or pays the open list in cash and
// saves it. The kill test stops it with SIGKILL in the middle of the save and starts it again.
#include "backend/supabase_client.h"
#include "db/line_list_store.h"
#include "kill_child_harness.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/purchase_backend.h"
#include "ui/common/message_dialog.h"
#include "views/purchases/stock_update_view.h"
#include "views/widgets/payment_method_dialog.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    KillChildSession session(app, "purchase_kill_child");
    if (session.failure() != 0)
        return session.failure();

    // The page's preferences: the file the test wrote the open list's supplier to.
    Preferences prefs(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/page-prefs.json");
    StockUpdateView view(std::make_unique<SupabasePurchaseBackend>(&session.client()), &prefs, Clock::real());
    view.show();
    if (!QTest::qWaitFor([&view] { return view.isLoaded(); }, 10000))
        std::fprintf(stderr, "the page did not load\n");
    const QJsonObject shown { { "lines", int(view.lineRows().size()) }, { "readOnly", view.isListReadOnly() } };
    KillChildSession::printShown(shown);
    if (view.lineRows().isEmpty())
        return 0;

    // "Invoice Saved" is answered as soon as it shows.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &view, [&view] {
        for (auto* d : view.findChildren<MessageDialog*>())
            if (d->isVisible())
                d->accept();
    });
    answer.start(20);

    if (!view.isListReadOnly()) {
        auto* paid = view.findChild<QLineEdit*>("purchasePaidAmount");
        paid->setText("100");
        view.findChild<QLineEdit*>("purchaseInvoiceId")->setText("K-1");
        QCoro::waitFor(view.showPurchasePaymentMethodDialog());
        auto* dialog = view.findChild<PaymentMethodDialog*>();
        if (!dialog) {
            std::fputs("no payment method dialog\n", stderr);
            return 4;
        }
        dialog->findChild<QPushButton*>("dialogOk")->click();
    }
    QCoro::waitFor(view.callStockActionRpc());
    return view.lineRows().isEmpty() && !view.isListReadOnly() ? 0 : 1;
}
