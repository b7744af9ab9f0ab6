// The sales return screen's memo-id search with 5,000 memos on this computer and 5,000 more on the server (the local
// backend's executable in a process of its own).
// Figures, each the median (and worst) of several keystrokes, each a different three- or four-digit query:
// - the search alone: from the query to the local matches in the found list (the whole store read and filtered);
// - typed into the page: from the keystroke to the matching rows drawn in its list.
// The background download of the server-only matches goes on after the local matches are listed; it is not in
// these figures.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "test_env.h"

#include "db/final_memo_db.h"
#include "local_backend/local_store.h"
#include "platform/preferences.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/sales_return_search.h"
#include "views/counter/sell_return_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>

namespace {

constexpr int kLocal = 5000;
constexpr int kServer = 5000;

using bench::spinUntil;

void seedLocal(const QString& owner)
{
    bench::seedLocalMemos(
        owner, kLocal, [](int i) { return QStringLiteral("OWNER-%1").arg(i, 5, 10, QLatin1Char('0')); },
        [](int i, FinalMemo& m) {
            m.items = { QVariantMap { { "history_id", m.memoId + "-1" },
                                      { "item_id", "napa" },
                                      { "name", "Napa" },
                                      { "qty", 2 },
                                      { "up", 1.2 },
                                      { "tp", 2.4 },
                                      { "bby", 1.9 },
                                      { "bmp", 2.4 },
                                      { "csp", 2.4 },
                                      { "sell_date", "2026-03-05" } },
                        QVariantMap { { "history_id", m.memoId + "-2" },
                                      { "item_id", "seclo" },
                                      { "name", "Seclo" },
                                      { "qty", 1 },
                                      { "up", 6.0 },
                                      { "tp", 6.0 },
                                      { "bby", 5.1 },
                                      { "bmp", 6.0 },
                                      { "csp", 6.0 },
                                      { "sell_date", "2026-03-05" } } };
            m.memoDate = QDate::currentDate().addDays(-i / 48).toString(QStringLiteral("yyyy-MM-dd"));
        });
}

QStringList queries(int runs, int offset)
{
    QStringList out;
    for (int r = 0; r < runs; ++r)
        out << QStringLiteral("%1").arg(100 + offset + r * 37, 4, 10, QLatin1Char('0'));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    const localbackend::DemoShop shop
        = bench::seedShopFolder(dataDir, [](localbackend::LocalStore& store, const QString& owner) {
              bench::seedServerMemos(
                  store, owner, kServer, [](int i) { return i; }, 1);
          });
    if (shop.uid.isEmpty())
        return 1;
    seedLocal(shop.uid);
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return 1;
    const auto backend = std::make_shared<SupabaseSalesRecordsBackend>(server.client());
    constexpr int kRuns = 9;

    // The search alone.
    QList<double> alone;
    {
        SalesReturnSearch search(*backend);
        for (const QString& q : queries(kRuns, 0)) {
            QElapsedTimer t;
            t.start();
            search.onSearchChanged(q);
            if (!spinUntil([&] { return !search.isLoading() && !search.foundMemos().isEmpty(); }))
                return 1;
            alone << t.nsecsElapsed() / 1e6;
            // The background part of this search is left to finish before the next keystroke is timed.
            spinUntil([&] { return !search.isDownloading(); });
        }
    }

    // Typed into the page.
    QList<double> typed;
    int listed = 0;
    {
        Preferences prefs(env.path() + QStringLiteral("/prefs.json"));
        SellReturnView view(backend, prefs, nullptr);
        view.resize(1000, 800);
        view.show();
        auto* input = view.findChild<QLineEdit*>(QStringLiteral("returnSearchInput"));
        for (const QString& q : queries(kRuns, 3)) {
            input->clear();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            input->setText(q);
            if (!spinUntil([&] {
                    return !view.search().isLoading()
                        && !view.findChildren<QWidget*>(QStringLiteral("memoRow")).isEmpty();
                }))
                return 1;
            typed << t.nsecsElapsed() / 1e6;
            listed = int(view.findChildren<QWidget*>(QStringLiteral("memoRow")).size());
            spinUntil([&] { return !view.search().isDownloading(); });
        }
    }

    std::printf("sales return search, %d local memos, %d server headers, %d keystrokes each\n", kLocal, kServer, kRuns);
    std::printf("  search alone, query to local matches:   median %.1f ms, worst %.1f ms\n", bench::median(alone),
                bench::worst(alone));
    std::printf("  page, keystroke to matching rows drawn:  median %.1f ms, worst %.1f ms (last list: %d rows)\n",
                bench::median(typed), bench::worst(typed), listed);
    return 0;
}
