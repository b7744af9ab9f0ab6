// What the server checks when it starts and does when it stops: a data file cut to nothing in a folder it has used,
// a data file it cannot write, a port another server holds, an admin write into a folder that holds no data, and a
// clean stop (SIGTERM, Ctrl+C) that leaves the data file complete on its own.

#include "backend_fixture.h"
#include "test_env.h"

#include "common/sqlite_db.h"
#include "local_backend/local_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QStandardPaths>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

using namespace localbackend;

// Each slot builds its own environment, fixture or server process, so no state carries from one
// test to the next; each _data slot feeds its namesake one row at a time.
class TstLocalBackendStart : public QObject
{
    Q_OBJECT

private slots:
    void emptyDataFileOfAUsedFolderIsRefused_data();
    void emptyDataFileOfAUsedFolderIsRefused();
    void dataFileTheServerCannotWriteIsRefused();
    void readOnlyDataFileIsRefusedAtStart();
    void portInUseSaysWhatToDo();
    void cleanStopLeavesTheDataFileComplete_data();
    void cleanStopLeavesTheDataFileComplete();
    void adminWriteIntoAFolderWithoutDataIsRefused();
    void updateControlRowWithoutItsKeysIsRefused_data();
    void updateControlRowWithoutItsKeysIsRefused();
};

namespace {

// Returns the SHA-256 of the whole file, or the literal "missing" when it cannot be opened; that
// text cannot equal a 32-byte hash, so comparing two digests also catches a file that appeared or
// vanished between them.
QByteArray digestOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Outcome of one server run; exitCode stays -1 when the process timed out or did not exit
// normally, so a test that requires exitCode > 0 fails in either case.
struct Run
{
    int exitCode = -1;
    QString errors;
};

// Runs the server executable to completion with a 30 second limit; on timeout it kills the
// process, waits for it, and returns the default Run with no stderr.
Run runServer(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(LOCAL_BACKEND_EXE), arguments);
    Run run;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    // After a crash, QProcess's exit code carries no meaning, so -1 is stored instead.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

void TstLocalBackendStart::emptyDataFileOfAUsedFolderIsRefused_data()
{
    // Two rows: the emptied file alone, and the emptied file with its -wal and -shm files written
    // back as the running server held them, so the refusal must leave the log untouched too.
    QTest::addColumn<bool>("withLog");
    QTest::newRow("the file alone") << false;
    QTest::newRow("beside its write-ahead log") << true;
}

void TstLocalBackendStart::emptyDataFileOfAUsedFolderIsRefused()
{
    QFETCH(bool, withLog);
    TestEnv env;
    BackendFixture f;
    f.signUp("owner@example.com");
    const QString file = QDir(f.dataDir()).filePath("backend.sqlite");
    // The latest writes as a running server holds them: in the write-ahead log beside the file.
    QByteArray wal;
    QByteArray shm;
    // The log and shared-memory files are captured while the fixture still runs and written back
    // after the reset, so the later start finds them as a running server left them; the log must
    // hold bytes.
    if (withLog) {
        QFile w(file + "-wal");
        QVERIFY(w.open(QIODevice::ReadOnly));
        wal = w.readAll();
        QVERIFY(!wal.isEmpty());
        QFile s(file + "-shm");
        QVERIFY(s.open(QIODevice::ReadOnly));
        shm = s.readAll();
    }
    // Drops the running backend so its connections are closed before the file is truncated and the
    // log is written back.
    f.backend.reset();
    // Cuts the data file to zero bytes while the rest of the folder stays as the fixture used it.
    QVERIFY(QFile::resize(file, 0));
    if (withLog) {
        QFile w(file + "-wal");
        QVERIFY(w.open(QIODevice::WriteOnly));
        w.write(wal);
        QFile s(file + "-shm");
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write(shm);
    }
    // Taken after the restore, so the checks below prove start() neither applies the log to the
    // empty file nor deletes or rewrites it; without a log, both digests are "missing" and must
    // stay so.
    const QByteArray walBefore = digestOf(file + "-wal");
    const QByteArray shmBefore = digestOf(file + "-shm");

    LocalBackend::Options options;
    options.dataDir = f.dataDir();
    LocalBackend backend(options);
    QString error;
    // start() reports failure through its return value and the error text rather than by throwing.
    QVERIFY(!backend.start(&error));
    QVERIFY2(error.contains(file + " is damaged") && error.contains("empty") && error.contains("put back a copy"),
             qPrintable(error));
    // The file stays at zero bytes, so the server did not create a fresh schema over it.
    QCOMPARE(QFileInfo(file).size(), 0);
    QCOMPARE(digestOf(file + "-wal"), walBefore);
    QCOMPARE(digestOf(file + "-shm"), shmBefore);
}

// Root writes a file whatever its permissions, so the check is shown through a connection that may not write,
// which SQLite answers as it answers a file the server's user may not write.
void TstLocalBackendStart::dataFileTheServerCannotWriteIsRefused()
{
    TestEnv env;
    BackendFixture f;
    f.signUp("owner@example.com");
    f.backend.reset();
    const QString file = QDir(f.dataDir()).filePath("backend.sqlite");
    const QByteArray before = digestOf(file);
    // openReader opens the file through a connection that may only read, so checkWritable meets
    // what a write-protected file would show it, whichever user runs the test.
    LocalStore store;
    store.openReader(file);
    try {
        // checkWritable is expected to throw SqliteError; if it returns, the QFAIL below ends the
        // test.
        store.checkWritable();
        QFAIL("a file that cannot be written passed the check");
    } catch (const SqliteError& e) {
        const QString message = e.message();
        QVERIFY2(message.contains("cannot write the data file " + file) && message.contains("owner")
                     && message.contains("permissions"),
                 qPrintable(message));
    }
    // The probe must leave the file's bytes as they were.
    QCOMPARE(digestOf(file), before);
}

// The server executable on a folder whose data file its user may only read. Root writes a file whatever its
// permissions, so under root the server runs as the user "nobody", who owns the folder.
void TstLocalBackendStart::readOnlyDataFileIsRefusedAtStart()
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath("shop");
    {
        TestEnv env;
        BackendFixture f(0, folder);
        f.signUp("owner@example.com");
    }
    const QString file = QDir(folder).filePath("backend.sqlite");
    // Port 0 lets the system pick a free port; the first element is taken off as the program just
    // before the start.
    QStringList command { QStringLiteral(LOCAL_BACKEND_EXE), "--data", folder, "--port", "0" };
    // Under root, the paths the server touches are handed to nobody and the command is prefixed
    // with runuser, so the server runs as a user whom the read-only bits bind.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        const QString runuser = QStandardPaths::findExecutable("runuser");
        if (!nobody || runuser.isEmpty())
            QSKIP("running as root without runuser or the user nobody: root writes a file whatever its permissions "
                  "(the check itself is dataFileTheServerCannotWriteIsRefused)");
        // The temporary folder, the data folder, the data file and the three key files go to
        // nobody; each chown must succeed, so the files must exist, and the server can still read
        // its keys and fails only on writing the data file.
        for (const QString& path :
             { dir.path(), folder, file, folder + "/jwt_secret", folder + "/anon_key", folder + "/service_key" })
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        command = QStringList { runuser, "-u", "nobody", "--" } + command;
    }
    // Leaves only the read bits for owner, group and others, so only root may write the file.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = digestOf(file);
    QProcess server;
    server.start(command.takeFirst(), command);
    // The server must exit on its own within 30 seconds rather than start serving.
    QVERIFY(server.waitForFinished(30000));
    const QString errors = QString::fromUtf8(server.readAllStandardError());
    // Exit code 1 is the refusal; a hang fails at the wait above.
    QCOMPARE(server.exitCode(), 1);
    QVERIFY2(errors.contains("cannot write the data file " + file) && errors.contains("owner")
                 && errors.contains("permissions"),
             qPrintable(errors));
    QCOMPARE(digestOf(file), before);
}

// A second backend on another folder asks for the port that the fixture's running backend already
// holds; the error must name that port and both ways to pick another one.
void TstLocalBackendStart::portInUseSaysWhatToDo()
{
    TestEnv env;
    BackendFixture first;
    QTemporaryDir otherFolder;
    LocalBackend::Options options;
    options.dataDir = otherFolder.path();
    options.port = first.backend->port();
    LocalBackend second(options);
    QString error;
    QVERIFY(!second.start(&error));
    QVERIFY2(error.contains(QString::number(options.port)) && error.contains("Another local backend may be running")
                 && error.contains("--port") && error.contains("CORVANTA_LOCAL_PORT"),
             qPrintable(error));
}

void TstLocalBackendStart::cleanStopLeavesTheDataFileComplete_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("Ctrl+C (SIGINT)") << int(SIGINT);
}

void TstLocalBackendStart::cleanStopLeavesTheDataFileComplete()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QProcess server;
    // Stderr is forwarded to the test's own output, so the server's messages show up on failure,
    // while stdout stays readable for the url and key lines.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(LOCAL_BACKEND_EXE), { "--data", dir.path(), "--port", "0" });
    QVERIFY(server.waitForStarted(10000));
    QString url;
    QString anonKey;
    // Reads stdout line by line until both lines have appeared, failing if 10 seconds pass with
    // nothing new; mid(5) and mid(10) strip the "url: " and "anon key: " prefixes.
    while (url.isEmpty() || anonKey.isEmpty()) {
        QVERIFY(server.canReadLine() || server.waitForReadyRead(10000));
        while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine()).trimmed();
            if (line.startsWith("url: "))
                url = line.mid(5);
            else if (line.startsWith("anon key: "))
                anonKey = line.mid(10);
        }
    }
    // A sign-up: written, answered, and (the server running on) held in the write-ahead log.
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(url + "/auth/v1/signup"));
    // The anon key goes both in apikey and as the bearer token, the way a caller without a session
    // sends it.
    request.setRawHeader("apikey", anonKey.toLatin1());
    request.setRawHeader("Authorization", "Bearer " + anonKey.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = net.post(request, R"({"email":"kept@example.com","password":"secret-123"})");
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;

    // The signal is sent directly to the process id, so the server's own handling runs; QProcess
    // does not end the process itself.
    QCOMPARE(::kill(pid_t(server.processId()), signal), 0);
    QVERIFY(server.waitForFinished(10000));
    // A normal exit with code 0 shows that the server handled the signal and was not killed by it.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);

    // The file alone, copied without its log, holds the sign-up.
    QTemporaryDir copy;
    const QString alone = QDir(copy.path()).filePath("backend.sqlite");
    // Only backend.sqlite is copied, so the sign-up is found only if the stop moved everything out
    // of the log and into the file.
    QVERIFY(QFile::copy(QDir(dir.path()).filePath("backend.sqlite"), alone));
    SqliteDb db(alone);
    QCOMPARE(db.scalar("SELECT count(*) FROM auth_users WHERE email = 'kept@example.com'").toInt(), 1);
}

void TstLocalBackendStart::adminWriteIntoAFolderWithoutDataIsRefused()
{
    QTemporaryDir dir;
    // A folder that does not exist, standing for a mistyped --data.
    const QString mistyped = QDir(dir.path()).filePath("shop-dta");
    // --admin-upsert writes one row and exits, so no port is given.
    const Run run = runServer({ "--data", mistyped, "--admin-upsert", "app_update_control",
                                R"({"app_name":"Corvanta","platform":"windows","build_type":"release"})" });
    QVERIFY2(run.exitCode > 0, qPrintable(run.errors));
    // The folder is named with the platform's separators, as the user would type it.
    QVERIFY2(run.errors.contains("holds no data file") && run.errors.contains(QDir::toNativeSeparators(mistyped)),
             qPrintable(run.errors));
    // The refusal comes before anything is created, so the mistyped folder still does not exist.
    QVERIFY(!QFileInfo::exists(mistyped));
}

void TstLocalBackendStart::updateControlRowWithoutItsKeysIsRefused_data()
{
    // Each row leaves out one of app_name, platform and build_type, or gives it as a single space,
    // which must count as missing.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("missing");
    QTest::newRow("no app_name") << R"({"platform":"windows","build_type":"release","must_update":true})"
                                 << "app_name";
    QTest::newRow("no platform") << R"({"app_name":"Corvanta","build_type":"release","must_update":true})"
                                 << "platform";
    QTest::newRow("blank build_type") << R"({"app_name":"Corvanta","platform":"windows","build_type":" "})"
                                      << "build_type";
}

void TstLocalBackendStart::updateControlRowWithoutItsKeysIsRefused()
{
    QFETCH(QString, row);
    QFETCH(QString, missing);
    TestEnv env;
    QString folder;
    BackendFixture f;
    folder = f.dataDir();
    // The backend is dropped so the command-line server opens the same folder alone.
    f.backend.reset();
    // Opens a fresh connection on each call, so the before and after counts each see the file as
    // it stands at that moment.
    const auto rows = [&] {
        SqliteDb db(QDir(folder).filePath("backend.sqlite"));
        return db.scalar("SELECT count(*) FROM app_update_control").toInt();
    };
    const int before = rows();
    const Run run = runServer({ "--data", folder, "--port", "0", "--admin-upsert", "app_update_control", row });
    QVERIFY2(run.exitCode > 0, qPrintable(run.errors));
    // The error must name the key that the row lacks.
    QVERIFY2(run.errors.contains("needs " + missing), qPrintable(run.errors));
    // The row count is unchanged, so the refused upsert inserted nothing.
    QCOMPARE(rows(), before);
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendStart)
#include "tst_local_backend_start.moc"
