#pragma once

#include <QWidget>

#include <qcorotask.h>

#include <functional>

/// The program cannot go on until it is updated (or maintenance ends): two ways to update and a
/// retry that the caller supplies.
class Preferences;
class SystemOpener;

class AppForceUpdatePage : public QWidget
{
    Q_OBJECT
public:
    using RetryAction = std::function<void(QWidget* page)>;

    /// prefs: where an in-app download is recorded (none: nowhere); opener: what starts the installer and opens
    /// the download page (the desktop's when null). Both must outlive the page and the update page it opens.
    AppForceUpdatePage(const QString& title, const QString& message, const QString& updateUrl, RetryAction retry,
                       Preferences* prefs, SystemOpener* opener = nullptr, QWidget* parent = nullptr);

    QString updateUrl() const { return m_updateUrl; }

private:
    QCoro::Task<> showUpdateMethodDialog();

    QString m_title;
    QString m_message;
    QString m_updateUrl;
    RetryAction m_retry;
    Preferences* m_prefs;
    SystemOpener* m_opener;
};
