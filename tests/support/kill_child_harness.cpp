/*
 * Runs both halves of a kill test. The child's session reads its five arguments, points at the
 * test's folders and signs in. The test's shop starts a local backend from the demo template,
 * holds or delays one backend step, kills the child in the middle of that step and then starts it
 * again. killDuring and restart both go through startChild, which passes the backend's address,
 * key, demo credentials and the application name, so the child finds the same preference files;
 * restart clears the held step before it runs the child.
 */
#include "kill_child_harness.h"

#include "backend/supabase_client.h"
#include "demo_shop_template.h"
#include "platform/preferences.h"
#include "task_error.h"

#include <QApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>

KillChildSession::KillChildSession(const QApplication& app, const char* name)
{
    const QStringList args = app.arguments();
    // app.arguments() includes the program itself, so six entries means the five expected values;
    // any other count ends with code 2 before anything is set up.
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s URL ANON_KEY EMAIL PASSWORD APP_NAME\n", name);
        m_failure = 2;
        return;
    }
    // The same folders as the test that started it.
    QCoreApplication::setApplicationName(args[5]);
    // Test mode and the application name together make AppDataLocation the test folder the parent
    // uses, which screenPreferencesPath depends on.
    QStandardPaths::setTestModeEnabled(true);

    m_prefs = std::make_unique<Preferences>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                            + "/child-session.json");
    m_client = std::make_unique<backend::SupabaseClient>(args[1], args[2], m_prefs.get());
    // A non-empty text from taskError marks a failed sign-in; the client is still built, and
    // failure() reports 3.
    const QString signInError = taskError(m_client->auth().signInWithPassword(args[3], args[4]));
    if (!signInError.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(signInError));
        m_failure = 3;
    }
}

KillChildSession::~KillChildSession() = default;

QString KillChildSession::screenPreferencesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/screen-prefs.json";
}

void KillChildSession::printShown(const QJsonObject& shown)
{
    std::printf("%s\n", QJsonDocument(shown).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

namespace {

localbackend::LocalBackend::Options shopOptions(const QString& folder)
{
    localbackend::LocalBackend::Options options { folder };
    options.demoPastSales = false;
    options.passwordIterations = 1000; // keeps each start of the child, which signs in, quick
    return options;
}

} // namespace

KillTestShop::KillTestShop(const QString& folder, const QString& childProgram)
    : m_backend(shopOptions(folder))
    , m_program(childProgram)
{
}

bool KillTestShop::start(QString* error)
{
    // The demo template is copied into the backend's data folder before the server starts; if
    // either step fails, this returns with `error` filled and no shop seeded.
    if (!demoshoptemplate::copyTo(shopOptions(m_backend.dataDir()), error) || !m_backend.start(error))
        return false;
    m_shop = m_backend.seedDemo();
    return true;
}

int KillTestShop::calls(const QString& name) const
{
    int n = 0;
    for (const localbackend::CallRecord& c : m_backend.callLog())
        n += c.kind == "rpc" && c.name == name ? 1 : 0;
    return n;
}

void KillTestShop::startChild(QProcess& child)
{
    // Forwarding stderr keeps the child's failure messages in the test output, and stdout stays
    // free for restart to read.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        m_program,
        { m_backend.url(), m_backend.anonKey(), m_shop.email, m_shop.password, QCoreApplication::applicationName() });
    // On failure QVERIFY returns from this void helper, which is why callers check
    // QTest::currentTestFailed() afterwards.
    QVERIFY(child.waitForStarted(5000));
}

void KillTestShop::killDuring(const QString& step, bool applied)
{
    // A hold lets the server apply the step but keeps back its answer; a delay keeps the call from
    // being applied. Both last 60 s, well past the kill.
    if (applied)
        m_backend.injectAnswerHold(step, 60000);
    else
        m_backend.injectDelay(step, 60000);
    QProcess child;
    startChild(child);
    if (QTest::currentTestFailed())
        return;
    // Exactly one logged call of the step means the child has reached it; 20 s leaves time for its
    // start and sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(calls(step) == 1, 20000);
    child.kill();
    QVERIFY(child.waitForFinished(5000));
    // SIGKILL shows as a crash exit; a normal exit would mean the child finished before it was
    // stopped.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

QJsonObject KillTestShop::restart()
{
    // Injections are cleared first so that the restarted child's calls are answered at once.
    m_backend.clearInjections();
    QProcess restarted;
    startChild(restarted);
    if (QTest::currentTestFailed())
        return {};
    // The lambda gives the QTRY and QVERIFY macros a void function to return from, so a failure
    // ends only this block and the check below returns an empty object.
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(restarted.state() == QProcess::NotRunning, 30000);
        QVERIFY2(restarted.exitCode() == 0, restarted.readAllStandardError().constData());
    }();
    if (QTest::currentTestFailed())
        return {};
    // Only the first stdout line is read, the one printShown writes for what the screen showed on
    // start.
    return QJsonDocument::fromJson(restarted.readAllStandardOutput().split('\n').first()).object();
}
