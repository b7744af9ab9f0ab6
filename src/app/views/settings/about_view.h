#pragma once

#include "platform/system_opener.h"

#include <QWidget>

#include <qcorotask.h>

class AboutUpdateCheck;
class QLabel;
class QPushButton;
class QStackedWidget;

/// Help & Support: the product's name, a help request by web mail, the update check and the video
/// tutorial.
class AboutView : public QWidget
{
    Q_OBJECT
public:
    /// updateCheck: what "Check for Update" asks (outlives the page); none: the check has no
    /// update information. links: what opens the web-mail, update and video addresses (outlives the
    /// page); none: the system's browser.
    explicit AboutView(AboutUpdateCheck* updateCheck = nullptr, SystemOpener* links = nullptr,
                       QWidget* parent = nullptr);
    ~AboutView() override;

    static constexpr int cardMaxWidth = 520;

    bool isChecking() const { return m_checking; }
    /// The web-mail address that Send opens for a typed problem.
    static QString helpMailAddress(const QString& problem);

signals:
    /// An update check has ended (its dialog or page may still be shown).
    void updateCheckSettled();

private:
    QCoro::Task<> checkUpdate();
    void showUpdateDialog(const QString& title, const QString& message, const QString& updateUrl);
    void openHelpDialog();
    void openYoutube();
    void refreshUpdateRow();

    AboutUpdateCheck* m_updateCheck;
    SystemOpener m_systemLinks;
    SystemOpener* m_links;
    bool m_checking = false;
    QStackedWidget* m_updateTrail = nullptr;
};
