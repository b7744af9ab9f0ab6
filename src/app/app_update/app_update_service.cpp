/*
 * Asks the backend's check_app_access whether this build may run, and downloads, launches and
 * clears installers in a cache folder under the application data location. A check sends the
 * build's identity and a device id that is kept once stored. A download turns the address into a
 * bare installer name in the cache folder and streams the reply into it under a watchdog timer. On
 * success it records path, address, time and version code in the preferences, and the start-up
 * clear removes both files and record. Installers and pages are opened through the given opener,
 * or the system's.
 */
#include "app_update/app_update_service.h"

#include "app_update/update_config.h"
#include "app_update/update_error.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "platform/installer_signature_check.h"
#include "platform/preferences.h"
#include "platform/system_opener.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <qcoronetworkreply.h>

#include <algorithm>

namespace {

// Keys in the preference store; the four record keys are removed together through
// downloadRecordKeys.
const QString kDeviceIdKey = QStringLiteral("local_device_id");
const QString kRecordPath = QStringLiteral("last_downloaded_update_path");
const QString kRecordUrl = QStringLiteral("last_downloaded_update_url");
const QString kRecordTime = QStringLiteral("last_downloaded_update_time");
const QString kRecordVersion = QStringLiteral("last_downloaded_update_version_code");
// Used whenever the address yields no usable installer name.
const QString kFallbackFileName = QStringLiteral("corvanta_update_installer.exe");

QString decodeSegment(const QString& segment)
{
    // Decodes percent escapes as UTF-8, so "setup%20v2.exe" becomes "setup v2.exe".
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

// What is left of a name once nothing in it can point outside the folder it is written to: the
// part after the last separator of either kind, no drive, none of the characters Windows refuses
// in names, no leading or trailing dots or blanks.
QString plainFileName(const QString& name)
{
    QString base = name;
    // The later of the two separators wins, so "a/b\c.exe" keeps "c.exe". Without any separator
    // both searches give -1 and the whole name stays.
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString out;
    for (const QChar c : base) {
        // Dropping the colon also removes a drive prefix such as "C:".
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
            continue;
        out.append(c);
    }
    // Dots and blanks go from both ends, so " .setup.exe. " becomes "setup.exe", and a name of
    // only dots ends empty.
    while (!out.isEmpty() && (out.front() == QLatin1Char('.') || out.front().isSpace()))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace()))
        out.chop(1);
    return out;
}

} // namespace

// A null opener or signature check falls back to the system ones kept as members; the version name
// and build number come from the build's update configuration.
AppUpdateService::AppUpdateService(backend::SupabaseClient* client, Preferences* prefs, SystemOpener* opener,
                                   InstallerSignatureCheck* signatures, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_network(new QNetworkAccessManager(this))
    , m_opener(opener ? opener : &m_systemOpener)
    , m_signatures(signatures ? signatures : &m_systemSignatures)
    , m_version { update_config::versionName(), update_config::buildNumber() }
{
}

AppUpdateService::~AppUpdateService()
{
    // A download still running ends as failed: its coroutine resumes now and no longer needs us.
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        // Only running replies are aborted; finished ones are left alone.
        if (reply->isRunning())
            reply->abort();
    }
}

const QStringList& AppUpdateService::downloadRecordKeys()
{
    // Built on the first call and shared by every caller after it.
    static const QStringList keys { kRecordPath, kRecordUrl, kRecordTime, kRecordVersion };
    return keys;
}

QString AppUpdateService::getDeviceId()
{
    // Without a store, each call makes a new id, since nothing keeps it.
    const QString stored = m_prefs ? m_prefs->stringOr(kDeviceIdKey) : QString();
    if (!stored.isEmpty())
        return stored;
    // Milliseconds times 1000, so a clock reading of 1234 ms gives the id "1234000".
    const QString id = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    // A store that refuses the write makes the call throw, so no check is sent with an id that
    // would change on the next call.
    if (m_prefs && !m_prefs->setString(kDeviceIdKey, id))
        throw UpdateError(QStringLiteral("Could not store the device id"));
    return id;
}

QCoro::Task<AppUpdateResult> AppUpdateService::checkAppAccess()
{
    const QString versionName = m_version.name;
    const QString buildNumber = m_version.buildNumber;
    bool parsed = false;
    // The build number must be a plain decimal; anything else, an empty one included, is sent as
    // version code 1.
    qint64 versionCode = buildNumber.toLongLong(&parsed, 10);
    if (!parsed)
        versionCode = 1;
    // Read before the backend call, so a store failure stops the check before anything is sent.
    const QString deviceId = getDeviceId();

    qCDebug(lcUpdate).noquote() << "================ APP UPDATE CHECK ================";
    qCDebug(lcUpdate).noquote() << QStringLiteral("versionName: ") + versionName;
    qCDebug(lcUpdate).noquote() << QStringLiteral("buildNumber raw: ") + buildNumber;
    qCDebug(lcUpdate).noquote() << QStringLiteral("versionCode parsed: ") + QString::number(versionCode);
    qCDebug(lcUpdate).noquote() << QStringLiteral("platform: ") + update_config::platform();
    qCDebug(lcUpdate).noquote() << QStringLiteral("appName: ") + update_config::appName();
    qCDebug(lcUpdate).noquote() << QStringLiteral("packageName: ") + update_config::packageName();
    qCDebug(lcUpdate).noquote() << QStringLiteral("buildType: ") + update_config::buildType();
    qCDebug(lcUpdate).noquote() << QString(50, QLatin1Char('='));

    const QJsonObject params {
        { QStringLiteral("p_app_name"), update_config::appName() },
        { QStringLiteral("p_platform"), update_config::platform() },
        { QStringLiteral("p_build_type"), update_config::buildType() },
        { QStringLiteral("p_version_code"), static_cast<double>(versionCode) },
        { QStringLiteral("p_version_name"), versionName },
        { QStringLiteral("p_package_name"), update_config::packageName() },
        { QStringLiteral("p_signature_hash"), update_config::signatureHash() },
        { QStringLiteral("p_device_id"), deviceId },
    };
    // Checked after the log lines, so the local details are written even without a backend.
    if (!m_client)
        throw backend::BackendError(QStringLiteral("The backend client is not set up"));
    const QJsonValue answer = co_await m_client->rpc(QStringLiteral("check_app_access"), params);

    // Object and array answers are logged as compact JSON and any other answer by its text form,
    // before the shape is checked.
    const QByteArray raw = answer.isObject() ? QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact)
        : answer.isArray()                   ? QJsonDocument(answer.toArray()).toJson(QJsonDocument::Compact)
                                             : answer.toVariant().toString().toUtf8();
    qCDebug(lcUpdate).noquote() << QStringLiteral("APP UPDATE RPC RAW = ") + QString::fromUtf8(raw);
    // Arrays and plain values are rejected. Of an object, fields that are missing fall back to
    // AppUpdateResult's defaults.
    if (!answer.isObject())
        throw UpdateError(QStringLiteral("Invalid response from check_app_access"));
    co_return AppUpdateResult::fromMap(answer.toObject());
}

QString AppUpdateService::normalizeUpdateUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    // A blank address, including one of only spaces, becomes the configured download page.
    return trimmed.isEmpty() ? update_config::defaultDownloadPage() : trimmed;
}

QString AppUpdateService::updateDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString dir = QDir(base).filePath(QStringLiteral("app_update_cache"));
    // mkpath also makes missing parent folders and accepts an existing folder; its result is not
    // checked here.
    QDir().mkpath(dir);
    return dir;
}

QString AppUpdateService::fileNameFromUrl(const QString& url)
{
    // An address that StrictMode refuses gets the fallback name.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return kFallbackFileName;
    // The segments as sent: an encoded "/" or "\" inside a segment is part of the name, and is
    // dealt with when the name is made plain below.
    const QString path = parsed.path(QUrl::FullyEncoded);
    // A leading slash is dropped, so "/files/setup.exe" splits into "files" and "setup.exe". A
    // path ending in "/" leaves an empty last segment, which gets the fallback.
    const QStringList segments = path.isEmpty() ? QStringList() : path.mid(path.startsWith('/') ? 1 : 0).split('/');
    const QString last = segments.isEmpty() ? QString() : decodeSegment(segments.last());
    if (last.trimmed().isEmpty())
        return kFallbackFileName;
    // A '?' that only appears once decoded cuts the name there, so "setup.exe%3Fv=2" ends as
    // "setup.exe".
    const QString cut = last.section(QLatin1Char('?'), 0, 0).trimmed();
    const QString lower = cut.toLower();
    static const QStringList kInstallerEndings { QStringLiteral(".exe"), QStringLiteral(".msix"),
                                                 QStringLiteral(".msixbundle"), QStringLiteral(".appinstaller"),
                                                 QStringLiteral(".zip") };
    // Endings match without regard to case: "Setup.EXE" passes, while "notes.txt" gets the
    // fallback.
    const bool installer = std::any_of(kInstallerEndings.begin(), kInstallerEndings.end(),
                                       [&](const QString& ending) { return lower.endsWith(ending); });
    if (!installer)
        return kFallbackFileName;
    const QString plain = plainFileName(cut);
    const QString plainLower = plain.toLower();
    // Checked again on the plain name, and the ending may not be the whole name. For example, a
    // segment decoded as "x/.exe" is cut to ".exe", loses its leading dot and becomes "exe", which
    // gets the fallback.
    const bool stillInstaller = std::any_of(kInstallerEndings.begin(), kInstallerEndings.end(), [&](const QString& e) {
        return plainLower.endsWith(e) && plainLower.size() > e.size();
    });
    return stillInstaller ? plain : kFallbackFileName;
}

bool AppUpdateService::isAllowedDownloadUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // An address without a host is refused, whatever its scheme.
    if (url.host().isEmpty())
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // A host that is not a literal address parses as null and is refused, even if its name points
    // to the local machine.
    return !address.isNull() && address.isLoopback();
}

QString AppUpdateService::errorText(std::exception_ptr error)
{
    try {
        // Rethrowing sorts the failure by type: update errors get an "Exception: " prefix, backend
        // errors keep their message alone, and anything that is not a std::exception reads
        // "Unknown error".
        std::rethrow_exception(error);
    } catch (const UpdateError& e) {
        return QStringLiteral("Exception: ") + e.message();
    } catch (const backend::BackendError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QCoro::Task<QString> AppUpdateService::downloadUpdatePackage(const QString& url, qint64 versionCode,
                                                             const Progress& onProgress)
{
    // The address is checked before any file is touched, so a refused address leaves the cache as
    // it was.
    const QString address = normalizeUpdateUrl(url);
    const QUrl target(address, QUrl::StrictMode);
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty())
        throw UpdateError(QStringLiteral("Invalid update URL"));
    if (!isAllowedDownloadUrl(target))
        throw UpdateError(QStringLiteral("Update downloads need an https address"));

    const QString dir = updateDirectory();
    const QString path = QDir(dir).filePath(fileNameFromUrl(address));
    // The file must sit directly in the cache folder; a name that still reaches elsewhere is
    // refused before anything is deleted or written.
    if (QFileInfo(path).absolutePath() != QFileInfo(dir).absoluteFilePath())
        throw UpdateError(QStringLiteral("Invalid update file name"));
    // An earlier file of the same name is replaced; the removal's result is not checked.
    if (QFile::exists(path))
        QFile::remove(path);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw UpdateError(QStringLiteral("Could not write the update file: ") + file.errorString());

    QNetworkRequest request(target);
    // Every hop of a redirect must meet the same rule as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Guarded, because the reply is a child of the network manager and can be destroyed while this
    // coroutine waits.
    QPointer<QNetworkReply> reply = m_network->get(request);
    Preferences* prefsUsed = m_prefs;
    // Copied before the wait, so the code after it reads neither member.
    const Timeouts timeouts = m_timeouts;

    QString failure;
    qint64 received = 0;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The connect timeout runs first. Each header or data arrival below restarts the timer with
    // the receive timeout, so only silence, not a long download, ends in a timeout.
    watchdog.start(timeouts.connectMs);
    // The reply is the connection's context, so the connection ends with the reply. A failure text
    // set here takes precedence over the abort error the reply then reports.
    QObject::connect(&watchdog, &QTimer::timeout, reply, [&] {
        failure = QStringLiteral("The update download timed out");
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& to) {
        if (isAllowedDownloadUrl(to)) {
            // The redirect is followed only once this signal is emitted. A hop that fails the rule
            // aborts the download instead, with the https text.
            emit reply->redirectAllowed();
        } else {
            failure = QStringLiteral("Update downloads need an https address");
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] { watchdog.start(timeouts.receiveMs); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        watchdog.start(timeouts.receiveMs);
        const QByteArray piece = reply->readAll();
        // An empty read changes nothing and reports no progress.
        if (piece.isEmpty())
            return;
        if (file.write(piece) != piece.size()) {
            failure = QStringLiteral("Could not write the update file: ") + file.errorString();
            reply->abort();
            return;
        }
        received += piece.size();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 total = length.isValid() ? length.toLongLong() : -1;
        // Without a length header, total is -1 and the fraction 0. With one, 512 of 2048 bytes
        // gives 0.25, and more bytes than announced stay at 1.
        const double fraction = total >= 1 ? std::clamp(double(received) / double(total), 0.0, 1.0) : 0.0;
        if (onProgress)
            onProgress(received, total, fraction);
    });

    // A named waiter, not a temporary inside the awaited call: g++ 12 may destroy such a temporary
    // twice, and this one holds a guarded pointer.
    auto finished = qCoro(reply.data());
    co_await finished.waitForFinished();
    watchdog.stop();

    // No reply left gives status 0.
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    // Checks run from an explicit failure downward. A reply that is gone reads as cancelled. A
    // network error with a status outside 200 to 399 reports the status, or the error text when
    // there is no status. A bad status alone and then a network error with a good status follow. A
    // 404 reads "Update download failed with status 404".
    if (failure.isEmpty()) {
        if (!reply)
            failure = QStringLiteral("The update download was cancelled");
        else if (reply->error() != QNetworkReply::NoError && (status < 200 || status > 399))
            failure
                = status ? QStringLiteral("Update download failed with status %1").arg(status) : reply->errorString();
        else if (status < 200 || status > 399)
            failure = QStringLiteral("Update download failed with status %1").arg(status);
        else if (reply->error() != QNetworkReply::NoError)
            failure = reply->errorString();
    }
    if (reply) {
        // Data still buffered after the finish is written too, unless a failure already stands.
        const QByteArray rest = reply->readAll();
        if (failure.isEmpty() && !rest.isEmpty() && file.write(rest) != rest.size())
            failure = QStringLiteral("Could not write the update file: ") + file.errorString();
        // Left to the event loop to delete.
        reply->deleteLater();
    }
    if (failure.isEmpty() && !file.flush())
        failure = QStringLiteral("Could not write the update file: ") + file.errorString();
    file.close();
    if (!failure.isEmpty()) {
        // Any failure removes the partial file before throwing, so no half-written installer stays
        // in the cache.
        QFile::remove(path);
        throw UpdateError(failure);
    }
    if (!QFile::exists(path))
        throw UpdateError(QStringLiteral("Update file was not downloaded"));

    // The record is written only after a complete, flushed download.
    if (prefsUsed) {
        prefsUsed->setString(kRecordPath, path);
        prefsUsed->setString(kRecordUrl, address);
        prefsUsed->setInt(kRecordTime, QDateTime::currentMSecsSinceEpoch());
        prefsUsed->setInt(kRecordVersion, versionCode);
    }
    co_return path;
}

InstallLaunchResult AppUpdateService::installDownloadedUpdate(const QString& path)
{
    try {
        // Every refusal comes back as a result with a message; any exception inside is caught and
        // turned into one.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return { false, QStringLiteral("Downloaded file not found") };
        // The signature check runs before the opener, and a non-empty refusal text stops the
        // launch with that text.
        const QString refusal = m_signatures->refusal(path);
        if (!refusal.isEmpty())
            return { false, refusal };
        const SystemOpener::Outcome outcome = m_opener->openFile(path);
        // The opener's message is kept when it has one; otherwise a default text stands in.
        if (outcome.ok)
            return { true,
                     outcome.message.isEmpty() ? QStringLiteral("Installer opened successfully") : outcome.message };
        return { false, outcome.message.isEmpty() ? QStringLiteral("Could not open installer") : outcome.message };
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what()).trimmed();
        return { false, text.isEmpty() ? QStringLiteral("Could not open installer") : text };
    } catch (...) {
        return { false, QStringLiteral("Could not open installer") };
    }
}

void AppUpdateService::openUpdateInBrowser(const QString& url)
{
    const QUrl target(normalizeUpdateUrl(url), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    // Only web pages: an address from the backend must not open a local file or another handler.
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw UpdateError(QStringLiteral("Invalid update URL"));
    // A refused opening throws, like an invalid address.
    if (!m_opener->openUrl(target))
        throw UpdateError(QStringLiteral("Could not open browser update link"));
}

void AppUpdateService::clearAllInAppDownloadedUpdatesOnStart()
{
    try {
        const QDir dir(updateDirectory());
        // Hidden and system files are listed too, so every file in the folder goes; subfolders are
        // left.
        const QFileInfoList entries
            = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (entry.isFile() || entry.isSymLink())
                QFile::remove(entry.absoluteFilePath());
        }
        // Runs after the files are removed; an exception from either part is swallowed below.
        clearDownloadedUpdateRecordOnly();
    } catch (...) {
        // Start-up goes on whatever happens here.
    }
}

void AppUpdateService::clearDownloadedUpdateRecordOnly()
{
    // Without a store there is no record to clear.
    if (m_prefs)
        m_prefs->removeAll(downloadRecordKeys());
}
