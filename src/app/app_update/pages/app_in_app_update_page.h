#pragma once

#include "app_update/app_update_result.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class AppUpdateService;
class BusyIndicator;
class Preferences;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

/// Downloads the update installer with a progress bar and starts it. A forced update offers no
/// way back.
class AppInAppUpdatePage : public QWidget
{
    Q_OBJECT
public:
    /// Takes over a service that has no parent.
    AppInAppUpdatePage(AppUpdateService* service, const AppUpdateResult& result, bool forced,
                       QWidget* parent = nullptr);

    static QString formatBytes(qint64 count);
    /// The line under the progress bar.
    static QString progressLine(qint64 received, qint64 total, double fraction);

    bool isDownloading() const { return m_downloading; }
    bool isDownloaded() const { return m_downloaded; }
    bool hasFailed() const { return m_failed; }
    QString statusText() const { return m_status; }
    QString downloadedPath() const { return m_path; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> startDownload();
    QCoro::Task<> installNow();
    void openManual();
    void showMsg(const QString& text);
    void goBack();
    void refresh();

    QPointer<AppUpdateService> m_service;
    /// The given service's store, for a service of the page's own once the given one has gone.
    Preferences* m_prefs = nullptr;
    AppUpdateResult m_result;
    bool m_forced;
    bool m_autoStarted = false;

    bool m_preparing = true;
    bool m_downloading = false;
    bool m_downloaded = false;
    bool m_installing = false;
    bool m_failed = false;
    QString m_status = QStringLiteral("Preparing update...");
    QString m_path;
    qint64 m_received = 0;
    qint64 m_total = 0;
    double m_fraction = 0;

    QToolButton* m_backArrow = nullptr;
    BusyIndicator* m_spinner = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_back = nullptr;
};
