#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class AccessGuard;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class MobileScannerService;
class Preferences;
class SettingsRoleCheck;
class SessionGuard;

/// Settings: a row of chips above one settings page at a time. Two chips are for the account's
/// owner only; the role is asked of the backend each time the shell opens, and until it is known
/// the shell shows only a progress indicator.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend the pages work with; roleCheck: how the owner's role is asked (none: nobody is
    /// the owner, nothing is asked). scanner: the phone scanner service the program runs, which the scanner
    /// page shows (none: that page stays empty). prefs: the store the label page keeps its printer in.
    /// session, access: the supervision the profile and user pages end, suspend and check (none: no
    /// supervision). Everything given outlives the page.
    SettingsView(backend::SupabaseClient* client, SettingsRoleCheck* roleCheck, MobileScannerService* scanner,
                 Preferences& prefs, SessionGuard* session = nullptr, AccessGuard* access = nullptr,
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    struct SettingsItem
    {
        QString label;
        QString icon;
        bool ownerOnly = false;
    };
    /// The chips in their order.
    static const QList<SettingsItem>& items();
    /// "settingsChipPrintBarcode" for "Print Barcode".
    static QString chipObjectName(const QString& label);

    bool isLoading() const { return m_loading; }
    bool isOwner() const { return m_owner; }
    int selectedIndex() const { return m_selected; }
    /// The settings page under the chips.
    QWidget* currentSettingsPage() const { return m_page; }

signals:
    /// The role check has ended and the chips are shown.
    void roleLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadRole();
    void selectPage(int index);
    void showOwnerOnlyAlert();
    void buildShell();
    void refreshChips();
    void updateChipRowHeight();
    void showSelectedPage();
    QWidget* buildPage(int index) const;

    int m_selected = 0;
    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    SettingsRoleCheck* m_roleCheck;
    QPointer<SessionGuard> m_session;
    QPointer<AccessGuard> m_access;
    MobileScannerService* m_scanner = nullptr;
    bool m_owner = false;
    bool m_loading = true;

    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_chipScroll = nullptr;
    QList<QToolButton*> m_chips;
    QVBoxLayout* m_pageLayout = nullptr;
    QPointer<QWidget> m_page;
};
