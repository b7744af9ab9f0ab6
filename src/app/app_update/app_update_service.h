#pragma once

#include "app_update/app_update_result.h"
#include "app_update/install_launch_result.h"
#include "core_export.h"
#include "platform/installer_signature_check.h"
#include "platform/system_opener.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <exception>
#include <functional>

class QNetworkAccessManager;
class Preferences;

namespace backend {
class SupabaseClient;
}

/// The program's only contact with the backend's version and maintenance rules: the access check,
/// the device id, the installer download into the update cache, starting the installer, opening the
/// download page, and the clean-up of leftover installers at start. Each user makes its own.
class CORVANTA_CORE_EXPORT AppUpdateService : public QObject
{
    Q_OBJECT
public:
    struct Version
    {
        QString name;
        QString buildNumber;
    };
    /// The HTTP client's limits: until the answer starts, for sending, and between two pieces.
    struct Timeouts
    {
        int connectMs = 30 * 1000;
        int sendMs = 5 * 60 * 1000;
        int receiveMs = 30 * 60 * 1000;
    };
    using Progress = std::function<void(qint64 received, qint64 total, double fraction)>;

    /// client: the backend client the check asks (none: the check fails); prefs: where the device id and
    /// the download record live (none: the id is made afresh for each check and no record is kept); opener:
    /// what starts the installer and opens the download page, signatures: what decides whether an installer
    /// may start (the system's own when null). Given ones must outlive the service.
    AppUpdateService(backend::SupabaseClient* client, Preferences* prefs, SystemOpener* opener = nullptr,
                     InstallerSignatureCheck* signatures = nullptr, QObject* parent = nullptr);
    ~AppUpdateService() override;

    /// What the service was built over, for the services and pages that follow from it.
    backend::SupabaseClient* client() const { return m_client; }
    Preferences* preferences() const { return m_prefs; }

    /// The running build's version; the build's own unless set.
    void setVersion(const Version& version) { m_version = version; }
    Version version() const { return m_version; }
    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }

    /// Asks check_app_access whether this build may run. Throws when the call fails or the answer
    /// is not an object.
    QCoro::Task<AppUpdateResult> checkAppAccess();

    /// The installation's id: made once from the time in microseconds and kept.
    QString getDeviceId();

    /// Streams the installer into the update cache; answers the file's full path. Throws UpdateError
    /// ("Invalid update URL", "Update file was not downloaded", or why the transfer failed).
    /// onProgress must outlive the download (the caller awaits it).
    QCoro::Task<QString> downloadUpdatePackage(const QString& url, qint64 versionCode, const Progress& onProgress = {});

    /// Starts a downloaded installer with the system's file opener; never throws.
    InstallLaunchResult installDownloadedUpdate(const QString& path);

    /// Opens the download page in the browser. Throws UpdateError ("Invalid update URL",
    /// "Could not open browser update link").
    void openUpdateInBrowser(const QString& url);

    /// Deletes every file of the update cache and the download record; never throws.
    void clearAllInAppDownloadedUpdatesOnStart();
    void clearDownloadedUpdateRecordOnly();

    /// Trimmed; blank gives the default download page.
    static QString normalizeUpdateUrl(const QString& url);
    /// The update cache folder, created when missing.
    static QString updateDirectory();
    /// The installer's file name: the address's last path segment when it names an installer,
    /// reduced to a plain name that cannot leave the cache folder; otherwise a fixed name.
    static QString fileNameFromUrl(const QString& url);
    /// Installers come over https only; plain http only from this machine (the local backend).
    static bool isAllowedDownloadUrl(const QUrl& url);
    /// The text a page shows for a failure of this service or of the backend.
    static QString errorText(std::exception_ptr error);

    static const QStringList& downloadRecordKeys();

private:
    backend::SupabaseClient* m_client;
    Preferences* m_prefs;
    QNetworkAccessManager* m_network;
    SystemOpener m_systemOpener;
    SystemOpener* m_opener;
    InstallerSignatureCheck m_systemSignatures;
    InstallerSignatureCheck* m_signatures;
    Version m_version;
    Timeouts m_timeouts;
};
