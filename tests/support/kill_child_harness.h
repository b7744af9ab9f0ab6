#pragma once

// The two sides of a kill test: a screen run in a child process of its own, stopped with SIGKILL in the middle of a
// save and started again.
// - KillChildSession, in the child: its command line (URL ANON_KEY EMAIL PASSWORD APP_NAME), the test's folders,
//   and a client signed in; printShown() writes what the screen showed on start as one JSON line.
// - KillTestShop, in the test: a local backend of its own with the demo shop, the child killed while one backend
//   step is under way, and the child started again.

#include "local_backend/local_backend.h"

#include <QJsonObject>
#include <QString>

#include <memory>

class Preferences;
class QApplication;
class QProcess;
namespace backend {
class SupabaseClient;
}

class KillChildSession
{
public:
    /// `name`: the child program's name, for its usage line.
    KillChildSession(const QApplication& app, const char* name);
    ~KillChildSession();

    /// 0 once signed in; else the exit code to end with (2: wrong command line, 3: sign-in failed, said on stderr).
    int failure() const { return m_failure; }
    backend::SupabaseClient& client() { return *m_client; }

    /// What the screen shows, as one JSON line on stdout.
    static void printShown(const QJsonObject& shown);
    /// The preference file the screen keeps its open work in, the same for the test and its child once the
    /// child's folders are set up.
    static QString screenPreferencesPath();

private:
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<backend::SupabaseClient> m_client;
    int m_failure = 0;
};

class KillTestShop
{
public:
    /// A local backend in `folder`, its demo shop without past sales; `childProgram` the kill child to run.
    KillTestShop(const QString& folder, const QString& childProgram);

    /// Starts the server and seeds the demo shop; false with the reason in `error`.
    bool start(QString* error);
    localbackend::LocalBackend& backend() { return m_backend; }
    const localbackend::DemoShop& shop() const { return m_shop; }

    /// Calls of one procedure in the server's call log.
    int calls(const QString& name) const;

    /// Starts the child and kills it with SIGKILL once it called `step`: while the call is on its way
    /// (`applied` false) or after the server applied it but before its answer reached the child. Check
    /// QTest::currentTestFailed() after it.
    void killDuring(const QString& step, bool applied);
    /// With the server answering normally again, starts the child anew and waits until it ended with 0; answers
    /// the first line it printed (what the screen showed on start). Check QTest::currentTestFailed() after it.
    QJsonObject restart();

private:
    void startChild(QProcess& child);

    localbackend::LocalBackend m_backend;
    localbackend::DemoShop m_shop;
    QString m_program;
};
