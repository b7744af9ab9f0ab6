// Prints two figures of the counter's search: the local cache search over 100,000 cached items, and the
// time from the last typed key to the result cards against the in-process local backend (150 ms of which
// is the deliberate typing delay).
#include "backend/supabase_client.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "local_backend/local_backend.h"
#include "local_backend/sale_procedures.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"
#include "test_env.h"
#include "views/home_view.h"
#include "views/widgets/item_card.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

void benchCache()
{
    const QString owner = QStringLiteral("bench-owner");
    const int kItems = 100000;
    QElapsedTimer fill;
    fill.start();
    {
        SqliteTransaction tx(AllItemDB::database());
        for (int i = 0; i < kItems; ++i) {
            const QString isr = QStringLiteral("item%1name%2").arg(i % 5000, 4, 10, QChar(u'0')).arg(i);
            AllItemDB::upsertItem(
                { { "isr", isr }, { "barcode", QString::number(8941100000000LL + i) }, { "ans", isr } },
                QStringLiteral("id%1").arg(i), owner);
        }
        tx.commit();
    }
    std::printf("cache fill: %d items in %.0f ms\n", kItems, double(fill.elapsed()));

    const QStringList queries { "item0001", "item4999name", "8941100012", "item2", "nomatch", "8941100099999" };
    for (const QString& q : queries) {
        QList<double> ms;
        int hits = 0;
        for (int r = 0; r < 50; ++r) {
            QElapsedTimer t;
            t.start();
            hits = int(AllItemDB::searchItems(owner, q).size());
            ms << t.nsecsElapsed() / 1e6;
        }
        std::printf("cache search %-16s %2d rows: median %.3f ms, worst %.3f ms\n", qPrintable("\"" + q + "\""), hits,
                    median(ms), *std::max_element(ms.begin(), ms.end()));
    }
}

void benchCards(const QString& dir)
{
    localbackend::LocalBackend backend(localbackend::LocalBackend::Options { dir + "/backend" });
    QString error;
    if (!backend.start(&error)) {
        std::printf("local backend did not start: %s\n", qPrintable(error));
        return;
    }
    localbackend::registerSaleProcedures(backend);
    const auto shop = backend.seedDemo();
    Preferences prefs(dir + "/client-prefs.json");
    backend::SupabaseClient client(backend.url(), backend.anonKey(), &prefs);
    backend::setSupabase(&client);
    QCoro::waitFor(client.auth().signInWithPassword(shop.email, shop.password));

    HomeView view(true);
    view.resize(1100, 800);
    view.show();
    auto* search = view.findChild<QLineEdit*>("searchBox");
    const QStringList queries { "napa", "seclo", "8941100500040", "ace", "fexo", "zimax", "calbo", "orsaline" };
    QList<double> ms;
    for (int round = 0; round < 3; ++round) {
        for (const QString& q : queries) {
            search->clear();
            QTest::qWait(20);
            QTest::keyClicks(search, q);
            QElapsedTimer t;
            t.start();
            while (view.findChildren<ItemCard*>().isEmpty() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            ms << t.nsecsElapsed() / 1e6;
        }
    }
    std::printf(
        "last key to cards (local backend, 150 ms delay included), %d searches: median %.1f ms, worst %.1f ms\n",
        int(ms.size()), median(ms), *std::max_element(ms.begin(), ms.end()));
    backend::setSupabase(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEnv env;
    Preferences::instance().setString("username", "bench");
    benchCache();
    AllItemDB::close();
    benchCards(env.path());
    MemoDB::close();
    AllItemDB::close();
    return 0;
}
