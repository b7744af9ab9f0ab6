/*
 * Exercises AppUpdateService end to end. It covers the access check sent to the local backend,
 * downloads served by a scripted HTTP server into the update directory, launching the installer
 * through a recording opener, and opening pages in the browser. Each test builds its own service
 * over the shared Preferences store and recording opener, and init resets both before every test.
 * The download helper turns each coroutine result into a plain Download value, so a test can
 * compare the path, error and progress reports directly.
 */
#include "client_backend_fixture.h"

#include "app_update/app_update_service.h"
#include "app_update/update_error.h"
#include "platform/installer_signature_check.h"
#include "platform/system_opener.h"
#include "recording_system_opener.h"
#include "scripted_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A non-empty refusal marks the installer as rejected; the install rows that use it expect the
// opener never to be called.
class RefusingSignatureCheck : public InstallerSignatureCheck
{
public:
    QString refusal(const QString&) override
    {
        return QStringLiteral("Installer refused: the installer is not signed");
    }
};

struct Download
{
    QString path;
    QString error;
    QList<qint64> totals;
    QList<double> fractions;
    qint64 lastReceived = 0;
};

QCoro::Task<Download> download(AppUpdateService& service, QString url, qint64 versionCode)
{
    Download out;
    try {
        const AppUpdateService::Progress progress = [&out](qint64 received, qint64 total, double fraction) {
            out.lastReceived = received;
            out.totals << total;
            out.fractions << fraction;
        };
        out.path = co_await service.downloadUpdatePackage(url, versionCode, progress);
    } catch (const UpdateError& e) {
        out.error = e.message();
    }
    co_return out;
}

// Lists everything in the update directory except "." and "..", so an empty list means nothing was
// left behind.
QStringList cacheEntries()
{
    return QDir(AppUpdateService::updateDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

class TstAppUpdateService : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Removing the file first makes each test start with an empty store, and the opener is
        // reset so its recorded calls begin at none.
        QFile::remove(m_env.path() + "/update.json");
        m_prefs = std::make_unique<Preferences>(m_env.path() + "/update.json");
        m_opener = RecordingSystemOpener();
    }

    void fileNameFromUrl_data();
    void fileNameFromUrl();
    void downloadAddressRule_data();
    void downloadAddressRule();
    void checkSendsVersionAndDeviceId_data();
    void checkSendsVersionAndDeviceId();
    void checkFailsOnAnswerThatIsNoObject();
    void downloadReportsProgressAndRecords();
    void downloadWithoutLengthReportsZeroFractions();
    void failedDownloadLeavesNoFileAndKeepsRecord();
    void maliciousNameStaysInCache_data();
    void maliciousNameStaysInCache();
    void refusedAddressesFetchNothing();
    void redirectToPlainHttpElsewhereIsRefused();
    void downloadsFromLocalBackendFolder();
    void install_data();
    void install();
    void browserOpensOnlyWebPages_data();
    void browserOpensOnlyWebPages();
    void cleanupDeletesFilesKeepsFolders();
    void withoutClientOrStoreNothingIsAskedOrKept();

private:
    TestEnv m_env;
    std::unique_ptr<Preferences> m_prefs; // the service's store, fresh for each test
    RecordingSystemOpener m_opener;
};

void TstAppUpdateService::fileNameFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    const QString fallback = "corvanta_update_installer.exe";
    // Only names ending in exe, msix or zip are taken from the last path segment. Their case is
    // kept and the query is dropped; any other name gives the fallback.
    QTest::newRow("setup exe keeps case") << "https://h.example/dl/Setup.EXE?x=1"
                                          << "Setup.EXE";
    QTest::newRow("msix") << "https://h.example/a/app.msix"
                          << "app.msix";
    QTest::newRow("zip") << "https://h.example/a/pack.zip"
                         << "pack.zip";
    QTest::newRow("not an installer") << "https://h.example/download" << fallback;
    QTest::newRow("msi is not taken") << "https://h.example/setup.msi" << fallback;
    QTest::newRow("no segments") << "https://h.example" << fallback;
    QTest::newRow("trailing slash") << "https://h.example/files/" << fallback;
    // Encoded separators are decoded before the last segment is taken, so "..%2F..%2Fx.exe" yields
    // just "x.exe".
    QTest::newRow("encoded dot dot") << "https://h.example/a/..%2F..%2Fx.exe"
                                     << "x.exe";
    QTest::newRow("encoded backslashes") << "https://h.example/a/..%5C..%5Cx.exe"
                                         << "x.exe";
    QTest::newRow("drive") << "https://h.example/C:%5Cx.exe"
                           << "x.exe";
    // Without a separator the colon is dropped, so "C:x.exe" gives "Cx.exe".
    QTest::newRow("drive without separator") << "https://h.example/C:x.exe"
                                             << "Cx.exe";
    // A segment left with nothing but the ending falls back, as does a text that does not parse as
    // a URL.
    QTest::newRow("only dots and ending") << "https://h.example/..%2F.exe" << fallback;
    QTest::newRow("not a uri") << "http://[::1" << fallback;
}

void TstAppUpdateService::fileNameFromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(AppUpdateService::fileNameFromUrl(url), name);
}

void TstAppUpdateService::downloadAddressRule_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://dl.example.com/x.exe" << true;
    QTest::newRow("http elsewhere") << "http://dl.example.com/x.exe" << false;
    // Plain http is allowed only for loopback hosts; a private network address is refused like any
    // other host.
    QTest::newRow("http loopback") << "http://127.0.0.1:54321/downloads/x.exe" << true;
    QTest::newRow("http localhost") << "http://localhost/x.exe" << true;
    QTest::newRow("http ipv6 loopback") << "http://[::1]/x.exe" << true;
    QTest::newRow("http private address") << "http://192.168.1.2/x.exe" << false;
    QTest::newRow("ftp") << "ftp://dl.example.com/x.exe" << false;
    QTest::newRow("file") << "file:///tmp/x.exe" << false;
}

void TstAppUpdateService::downloadAddressRule()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(AppUpdateService::isAllowedDownloadUrl(QUrl(url)), allowed);
}

void TstAppUpdateService::checkSendsVersionAndDeviceId_data()
{
    QTest::addColumn<QString>("buildNumber");
    QTest::addColumn<int>("versionCode");
    QTest::newRow("20") << "20" << 20;
    // A build number that is not a number is sent as version code 1.
    QTest::newRow("not a number") << "20a" << 1;
}

void TstAppUpdateService::checkSendsVersionAndDeviceId()
{
    QFETCH(QString, buildNumber);
    QFETCH(int, versionCode);
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    fx.signedIn(client);
    fx.server->clearCallLog();
    AppUpdateService service(client, m_prefs.get(), &m_opener);
    service.setVersion({ "2.3.0", buildNumber });

    // The time is in microseconds: the device id is 16 digits of numeric text no smaller than this
    // value.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    const AppUpdateResult first = awaitOk(service.checkAppAccess());
    QVERIFY(first.canUse);
    const QString id = m_prefs->stringOr("local_device_id");
    QCOMPARE(id.size(), 16);
    QVERIFY(id.toLongLong() >= before);
    // The second check reuses the stored id, and a second service on the same store reads that
    // same id.
    awaitOk(service.checkAppAccess());
    AppUpdateService other(client, m_prefs.get(), &m_opener);
    QCOMPARE(other.getDeviceId(), id);

    const auto calls = fx.server->callLog();
    // One RPC per check, so two checks give exactly two calls.
    QCOMPARE(calls.size(), 2);
    for (const auto& call : calls) {
        QCOMPARE(call.name, QString("check_app_access"));
        const QJsonObject args = call.args.toObject();
        QCOMPARE(args.value("p_version_code").toInt(), versionCode);
        // The version code must go out as a JSON number, not as text.
        QVERIFY(args.value("p_version_code").isDouble());
        QCOMPARE(args.value("p_version_name").toString(), QString("2.3.0"));
        QCOMPARE(args.value("p_platform").toString(), QString("pc"));
        QCOMPARE(args.value("p_build_type").toString(), QString("app"));
        QCOMPARE(args.value("p_signature_hash").toString().size(), 12);
        QCOMPARE(args.value("p_device_id").toString(), id);
    }
}

void TstAppUpdateService::checkFailsOnAnswerThatIsNoObject()
{
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    fx.signedIn(client);
    fx.server->registerRpc("check_app_access", [](localbackend::CallContext&, const QJsonObject&) {
        // An answer that is not an object fails with the generic message; an injected server error
        // is then passed through word for word.
        return QJsonValue(QJsonArray { 1, 2 });
    });
    AppUpdateService service(client, m_prefs.get(), &m_opener);
    QCOMPARE(failureOf(service.checkAppAccess()).message(), QString("Invalid response from check_app_access"));
    fx.server->injectError("check_app_access", "backend down", 500);
    QCOMPARE(failureOf(service.checkAppAccess()).message(), QString("backend down"));
}

void TstAppUpdateService::downloadReportsProgressAndRecords()
{
    TestEnv env;
    m_prefs->clear();
    ScriptedHttpServer server;
    // A 2 MiB body gives the progress reports room to rise in steps before they reach 1.0.
    const QByteArray body(2 * 1024 * 1024, 'x');
    server.setAnswer("/files/Setup.EXE", { 200, body, true, 8, {} });
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);

    // The spaces around the address are trimmed. The file takes its name from the path without the
    // query, while the recorded URL keeps the query.
    const Download d = QCoro::waitFor(download(service, "  " + server.url("/files/Setup.EXE?token=1") + "  ", 42));
    QCOMPARE(d.error, QString());
    QCOMPARE(QFileInfo(d.path).fileName(), QString("Setup.EXE"));
    QCOMPARE(QFileInfo(d.path).absolutePath(), QFileInfo(AppUpdateService::updateDirectory()).absoluteFilePath());
    QFile file(d.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
    // There are at least two reports, never decreasing and ending at exactly 1.0; the total is the
    // body size.
    QVERIFY(d.fractions.size() >= 2);
    QCOMPARE(d.totals.first(), qint64(body.size()));
    QVERIFY(std::is_sorted(d.fractions.begin(), d.fractions.end()));
    QCOMPARE(d.fractions.last(), 1.0);
    QCOMPARE(d.lastReceived, qint64(body.size()));

    Preferences& prefs = *m_prefs;
    QCOMPARE(prefs.stringOr("last_downloaded_update_path"), d.path);
    QCOMPARE(prefs.stringOr("last_downloaded_update_url"), server.url("/files/Setup.EXE?token=1"));
    QCOMPARE(prefs.intOr("last_downloaded_update_version_code"), qint64(42));
    // The time is recorded in milliseconds since the epoch and must lie within a minute of now.
    QVERIFY(qAbs(prefs.intOr("last_downloaded_update_time") - QDateTime::currentMSecsSinceEpoch()) < 60000);
}

void TstAppUpdateService::downloadWithoutLengthReportsZeroFractions()
{
    TestEnv env;
    ScriptedHttpServer server;
    // Answered without a length: every report must give a total below 1 and a fraction of 0, yet
    // the whole file is still written.
    server.setAnswer("/u.exe", { 200, QByteArray(50000, 'y'), false, 5, {} });
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);
    const Download d = QCoro::waitFor(download(service, server.url("/u.exe"), 1));
    QCOMPARE(d.error, QString());
    QVERIFY(!d.fractions.isEmpty());
    for (int i = 0; i < d.fractions.size(); ++i) {
        QCOMPARE(d.fractions[i], 0.0);
        QVERIFY(d.totals[i] < 1);
    }
    QCOMPARE(QFileInfo(d.path).size(), qint64(50000));
}

void TstAppUpdateService::failedDownloadLeavesNoFileAndKeepsRecord()
{
    TestEnv env;
    m_prefs->clear();
    m_prefs->setString("last_downloaded_update_path", "/earlier/x.exe");
    ScriptedHttpServer server;
    // A 404 body is never kept as a file, and the earlier download record survives the failure.
    server.setAnswer("/gone.exe", { 404, QByteArray(1000, 'n'), true, 2, {} });
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);
    const Download d = QCoro::waitFor(download(service, server.url("/gone.exe"), 3));
    QCOMPARE(d.error, QString("Update download failed with status 404"));
    QVERIFY(cacheEntries().isEmpty());
    QCOMPARE(m_prefs->stringOr("last_downloaded_update_path"), QString("/earlier/x.exe"));
}

void TstAppUpdateService::maliciousNameStaysInCache_data()
{
    QTest::addColumn<QString>("path");
    // Encoded "../" and a drive prefix both reduce to "x.exe" inside the update directory, never
    // in the app data folder or the test root.
    QTest::newRow("dot dot") << "/a/..%2F..%2Fx.exe";
    QTest::newRow("drive") << "/a/C:%5Cx.exe";
}

void TstAppUpdateService::maliciousNameStaysInCache()
{
    QFETCH(QString, path);
    TestEnv env;
    ScriptedHttpServer server;
    server.setAnswer(path, { 200, "MZ-installer", true, 1, {} });
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);
    const Download d = QCoro::waitFor(download(service, server.url(path), 1));
    QCOMPARE(d.error, QString());
    QCOMPARE(QFileInfo(d.path).absolutePath(), QFileInfo(AppUpdateService::updateDirectory()).absoluteFilePath());
    QCOMPARE(cacheEntries(), QStringList { "x.exe" });
    QVERIFY(!QFile::exists(env.appDataDir() + "/x.exe"));
    QVERIFY(!QFile::exists(env.path() + "/x.exe"));
}

void TstAppUpdateService::refusedAddressesFetchNothing()
{
    TestEnv env;
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);
    // A plain http address on another host is refused before anything is fetched; text that is no
    // URL gets its own message.
    QCOMPARE(QCoro::waitFor(download(service, "http://dl.example.com/x.exe", 1)).error,
             QString("Update downloads need an https address"));
    QCOMPARE(QCoro::waitFor(download(service, "not a url at all", 1)).error, QString("Invalid update URL"));
    QVERIFY(cacheEntries().isEmpty());
}

void TstAppUpdateService::redirectToPlainHttpElsewhereIsRefused()
{
    TestEnv env;
    ScriptedHttpServer server;
    // The redirect target is held to the same address rule, so plain http to another host fails
    // with the same message and nothing is cached.
    server.setAnswer("/r.exe", { 302, {}, true, 1, "http://dl.example.com/evil.exe" });
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);
    const Download d = QCoro::waitFor(download(service, server.url("/r.exe"), 1));
    QCOMPARE(d.error, QString("Update downloads need an https address"));
    QVERIFY(cacheEntries().isEmpty());
}

void TstAppUpdateService::downloadsFromLocalBackendFolder()
{
    ClientBackendFixture fx;
    const QString folder = fx.server->dataDir() + "/downloads";
    QVERIFY(QDir().mkpath(folder));
    QFile installer(folder + "/CorvantaSetup-21.exe");
    QVERIFY(installer.open(QIODevice::WriteOnly));
    installer.write(QByteArray(300000, 'z'));
    installer.close();

    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);
    // The local backend serves files from its data folder's downloads directory over loopback
    // http, which the address rule allows.
    const Download ok = QCoro::waitFor(download(service, fx.server->url() + "/downloads/CorvantaSetup-21.exe", 21));
    QCOMPARE(ok.error, QString());
    QCOMPARE(QFileInfo(ok.path).size(), qint64(300000));
    QCOMPARE(ok.fractions.last(), 1.0);
    // Nothing outside the folder is served.
    const Download outside = QCoro::waitFor(download(service, fx.server->url() + "/downloads/..%2Fanon_key.exe", 1));
    QCOMPARE(outside.error, QString("Update download failed with status 404"));
}

void TstAppUpdateService::install_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("signatureRefused");
    QTest::addColumn<bool>("openerOk");
    QTest::addColumn<QString>("openerMessage");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("openerCalled");
    // A missing file fails before the opener is reached. The opener's own message replaces the
    // default text on both success and failure, and a refused signature stops the install before
    // the opener runs.
    QTest::newRow("missing file") << false << false << true << "" << false << "Downloaded file not found" << false;
    QTest::newRow("opened, no message") << true << false << true << "" << true << "Installer opened successfully"
                                        << true;
    QTest::newRow("opened with message") << true << false << true << "done" << true << "done" << true;
    QTest::newRow("opener fails") << true << false << false << "there are some errors when open x" << false
                                  << "there are some errors when open x" << true;
    QTest::newRow("opener fails silently")
        << true << false << false << "" << false << "Could not open installer" << true;
    QTest::newRow("unsigned installer refused")
        << true << true << true << "" << false << "Installer refused: the installer is not signed" << false;
}

void TstAppUpdateService::install()
{
    QFETCH(bool, fileExists);
    QFETCH(bool, signatureRefused);
    QFETCH(bool, openerOk);
    QFETCH(QString, openerMessage);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(bool, openerCalled);
    TestEnv env;
    const QString path = AppUpdateService::updateDirectory() + "/Setup.exe";
    if (fileExists) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MZ");
    }
    RefusingSignatureCheck refusing;
    m_opener.fileOutcome = { openerOk, openerMessage };

    // The refusing check is passed only in rows that expect a refusal.
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener, signatureRefused ? &refusing : nullptr);
    const InstallLaunchResult result = service.installDownloadedUpdate(path);
    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
    QCOMPARE(m_opener.files, openerCalled ? QStringList { path } : QStringList());
}

void TstAppUpdateService::browserOpensOnlyWebPages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("launcherAnswer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("opened");
    // Spaces are trimmed and a blank address opens the default page. Non-web schemes raise
    // "Invalid update URL" without reaching the opener, and a launcher that says no raises after
    // the attempt is recorded.
    QTest::newRow("https page") << " https://corvanta.example/get " << true << ""
                                << "https://corvanta.example/get";
    QTest::newRow("blank gives default page") << "  " << true << ""
                                              << "default";
    QTest::newRow("file address") << "file:///etc/passwd" << true << "Invalid update URL"
                                  << "";
    QTest::newRow("script address") << "javascript:alert(1)" << true << "Invalid update URL"
                                    << "";
    QTest::newRow("program handler") << "ms-settings:windowsupdate" << true << "Invalid update URL"
                                     << "";
    QTest::newRow("launcher says no") << "https://corvanta.example/get" << false << "Could not open browser update link"
                                      << "https://corvanta.example/get";
}

void TstAppUpdateService::browserOpensOnlyWebPages()
{
    QFETCH(QString, url);
    QFETCH(bool, launcherAnswer);
    QFETCH(QString, error);
    QFETCH(QString, opened);
    m_opener.urlOutcome = launcherAnswer;
    AppUpdateService service(nullptr, m_prefs.get(), &m_opener);
    QString raised;
    try {
        service.openUpdateInBrowser(url);
    } catch (const UpdateError& e) {
        raised = e.message();
    }
    QCOMPARE(raised, error);
    if (opened.isEmpty()) {
        QVERIFY(m_opener.urls.isEmpty());
    } else {
        QCOMPARE(m_opener.urls.size(), 1);
        if (opened == "default")
            QVERIFY(m_opener.urls.first().path().endsWith("/en/corvanta-quendra-app/"));
        else
            QCOMPARE(m_opener.urls.first().toString(), opened);
    }
}

void TstAppUpdateService::cleanupDeletesFilesKeepsFolders()
{
    TestEnv env;
    m_prefs->clear();
    const QString dir = AppUpdateService::updateDirectory();
    // These are empty files, plus a subfolder, so the test shows what cleanup removes and what it
    // keeps.
    for (const char* name : { "/a.exe", "/b.msix" }) {
        QFile f(dir + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkpath(dir + "/keep"));
    Preferences& prefs = *m_prefs;
    prefs.setString("last_downloaded_update_path", dir + "/a.exe");
    prefs.setString("last_downloaded_update_url", "https://x/a.exe");
    prefs.setInt("last_downloaded_update_time", 1);
    prefs.setInt("last_downloaded_update_version_code", 4);
    prefs.setString("local_device_id", "1234567890123456");

    // Cleanup deletes the files but keeps the subfolder, drops every download record key, and
    // leaves the device id alone.
    AppUpdateService(nullptr, m_prefs.get()).clearAllInAppDownloadedUpdatesOnStart();
    QCOMPARE(cacheEntries(), QStringList { "keep" });
    for (const QString& key : AppUpdateService::downloadRecordKeys())
        QVERIFY(!prefs.contains(key));
    QCOMPARE(prefs.stringOr("local_device_id"), QString("1234567890123456"));
}

// A service given neither: the check fails without asking anyone, a download still works and is recorded nowhere.
void TstAppUpdateService::withoutClientOrStoreNothingIsAskedOrKept()
{
    TestEnv env;
    AppUpdateService service(nullptr, nullptr, &m_opener);
    // Without a client the check fails at once, yet a device id is still produced.
    QCOMPARE(failureOf(service.checkAppAccess()).message(), QString("The backend client is not set up"));
    QVERIFY(service.getDeviceId() != QString());

    ScriptedHttpServer server;
    server.setAnswer("/u.exe", { 200, QByteArray(1000, 'z'), true, 1, {} });
    const Download d = QCoro::waitFor(download(service, server.url("/u.exe"), 9));
    QCOMPARE(d.error, QString());
    QCOMPARE(QFileInfo(d.path).size(), qint64(1000));
    service.clearAllInAppDownloadedUpdatesOnStart();
    QVERIFY(cacheEntries().isEmpty());
    // The fixture's store stays empty, showing the service kept nothing in any store.
    QVERIFY(m_prefs->keys().isEmpty());
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAppUpdateService)
#include "tst_app_update_service.moc"
