// Saves the open memo (memo_draft and the open memo's preferences) against the backend given on the command line,
// as the program's Save & New would; the kill test stops it with SIGKILL in the middle and runs it again.
#include "backend/supabase_client.h"
#include "counter/checkout_pipeline.h"
#include "counter/supabase_counter_backend.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"
#include "task_error.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fputs("usage: checkout_kill_child URL ANON_KEY EMAIL PASSWORD APP_NAME\n", stderr);
        return 2;
    }
    // The same folders as the test that started it.
    QCoreApplication::setApplicationName(args[5]);
    QStandardPaths::setTestModeEnabled(true);

    Preferences sessionPrefs(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             + "/child-session.json");
    backend::SupabaseClient client(args[1], args[2], &sessionPrefs);
    backend::setSupabase(&client);
    const QString signInError = taskError(client.auth().signInWithPassword(args[3], args[4]));
    if (!signInError.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(signInError));
        return 3;
    }

    CheckoutPipeline::finishInterrupted();
    Preferences& prefs = Preferences::instance();
    CheckoutMemo memo;
    for (const QVariantMap& row : MemoDB::database().query("SELECT * FROM memo_draft ORDER BY id")) {
        memo.lines.append(row);
        memo.storedRows.append(row);
        memo.subTotal += row.value("tp").toDouble();
        memo.totalBuy += row.value("bby").toDouble();
        memo.totalMrp += row.value("bmp").toDouble();
    }
    if (memo.lines.isEmpty())
        return 0; // nothing open: saved before
    memo.previousDue = prefs.stringOr("memo_draft_previous_due").toDouble();
    memo.paidText = prefs.stringOr("memo_draft_paid");
    memo.paidAmount = memo.paidText.toDouble();
    memo.customerMobile = prefs.stringOr("memo_draft_customer_mobile");
    memo.customerName = prefs.stringOr("memo_draft_customer_name");
    memo.paymentSplit = {{"cash", memo.paidAmount}};
    memo.lockedNo = prefs.getInt("memo_locked_no");
    memo.userName = prefs.stringOr("username");
    memo.memoIdText = CheckoutRules::formatMemoId(memo.userName, memo.lockedNo.value_or(0));
    memo.memoDateTime = QDateTime::currentDateTime();

    SupabaseCounterBackend counter;
    CheckoutPipeline pipeline(counter);
    const QString error = taskError(pipeline.run(memo));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
