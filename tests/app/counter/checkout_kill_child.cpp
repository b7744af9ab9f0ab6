// The counter's memo panel in a process of its own, against the backend given on the command line: it loads the
// open memo as the program does after a start (an interrupted save is finished first), prints what the panel
// shows as one JSON line, then presses Save & New. The kill test stops it with SIGKILL in the middle of the save
// and starts it again.
#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "counter/checkout_pipeline.h"
#include "db/memo_db.h"
#include "kill_child_harness.h"
#include "views/widgets/memo_blank_panel.h"

#include <QApplication>
#include <QElapsedTimer>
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

    CheckoutPipeline::finishInterrupted();
    MemoBlankPanel panel(&session.client());
    panel.show();
    // The panel's start-up loads: the number, the kept fields and the customer's due.
    QElapsedTimer waited;
    waited.start();
    while ((!panel.memoCounter() || panel.paymentMethods().isEmpty()) && waited.elapsed() < 10000)
        QTest::qWait(20);
    QTest::qWait(300);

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
