// The counter's memo panel in a process of its own, against the backend given on the command line: it loads the
// open memo as the program does after a start (an interrupted save is finished first), prints what the panel
// shows as one JSON line, then presses Save & New. The kill test stops it with SIGKILL in the middle of the save
// and starts it again.
#include "answer_watch.h"
#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "counter/checkout_pipeline.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "kill_child_harness.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "views/widgets/memo_blank_panel.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    KillChildSession session(app, "checkout_kill_child");
    if (session.failure() != 0)
        return session.failure();

    Preferences preferences(KillChildSession::screenPreferencesPath());
    MemoNotifier memoNotifier;
    const CounterServices services { &session.client(), &preferences, &Clock::real(), &memoNotifier };
    CheckoutPipeline::finishInterrupted(services);
    MemoBlankPanel panel(services);
    panel.show();
    // The panel's start-up loads: the number, the kept fields and the customer's due.
    const bool settled = QTest::qWaitFor(
        [&panel, &session] {
            return panel.memoCounter() && !panel.paymentMethods().isEmpty()
                && AnswerWatch::waiting(&session.client()) == 0;
        },
        10000);
    if (!settled)
        std::fprintf(stderr, "the panel's start-up loads did not settle\n");

    const QJsonObject shown { { "lines", panel.memoLines().size() }, { "mobile", panel.customerMobile() },
                              { "name", panel.customerName() },      { "paid", panel.paidText() },
                              { "number", panel.memoNumberText() },  { "reserved", panel.isReserved() } };
    KillChildSession::printShown(shown);
    if (panel.memoLines().isEmpty())
        return 0;

    QCoro::waitFor(panel.handleSaveAndNew());
    if (auto* box = panel.findChild<QMessageBox*>()) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(box->text()));
        return 1;
    }
    return MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt() == 0 ? 0 : 1;
}
