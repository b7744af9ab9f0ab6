#pragma once

#include "utils/supervision.h"

#include <memory>

namespace backend {
class SupabaseClient;
}

class AboutUpdateCheck;
class AccessGuard;
class Clock;
class MemoNotifier;
class MobileScannerService;
class Preferences;
class ScannerBridge;
class SettingsRoleCheck;
class SessionGuard;

/// The composition root: the services the screens are given, created once at start-up and living as long
/// as the window. The backend client, the preference store, the clock, the open memo's change signal, the
/// supervision of the signed-in user, the phone scanner bridge and the about page's update check. Screens
/// and services take what they use through their constructors and never reach for a global.
class AppContext
{
public:
    /// What a context is built over; given parts must outlive the context. The store is required. A null
    /// client is a program without a backend (every call then fails as not connected), a null clock the real
    /// one, a null bridge the mobile scanner service over the store.
    struct Parts
    {
        backend::SupabaseClient* client = nullptr;
        Preferences* preferences = nullptr;
        const Clock* clock = nullptr;
        ScannerBridge* scannerBridge = nullptr;
    };

    /// The program's own: the preference file in the application-data folder, a client for the backend the
    /// build or the environment names kept in that store, the real clock, the mobile scanner service.
    AppContext();
    /// Over the given parts; throws std::invalid_argument without a store.
    explicit AppContext(Parts parts);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Supervision* supervision() const { return m_supervision.get(); }
    /// How supervision moves the main frame: the frame installs it when it is built with this context. Until
    /// then supervision moves nothing.
    void setFrame(Supervision::Frame frame) { m_frame = std::move(frame); }
    /// The supervision's two guards, for the screens that start, stop or suspend it.
    SessionGuard* sessionGuard() const;
    AccessGuard* accessGuard() const;
    ScannerBridge* scannerBridge() const { return m_scannerBridge; }
    /// The phone scanner service the program's bridge starts and stops, built over the context's preferences;
    /// none when the context was given a bridge of its own.
    MobileScannerService* mobileScannerService() const { return m_mobileScanner.get(); }
    /// How the settings ask whether the signed-in user is the owner, over the context's client and store.
    SettingsRoleCheck* settingsRoleCheck() const { return m_settingsRoleCheck.get(); }
    AboutUpdateCheck* aboutUpdateCheck() const { return m_aboutUpdateCheck.get(); }
    Preferences* preferences() const { return m_preferences; }
    /// The one backend client every page and service is given.
    backend::SupabaseClient* client() const { return m_client; }
    const Clock* clock() const { return m_clock; }
    /// The open memo's change signal, shared by whoever changes the memo's lines and whoever shows them.
    MemoNotifier* memoNotifier() const { return m_memoNotifier.get(); }

private:
    struct Owned
    {
        std::unique_ptr<Preferences> preferences;
        std::unique_ptr<backend::SupabaseClient> client;
    };
    AppContext(Owned owned, Parts parts);

    // What the context made itself comes first, then the client and the store: supervision and the scanner
    // service are built over them.
    std::unique_ptr<Preferences> m_ownPreferences;
    std::unique_ptr<backend::SupabaseClient> m_ownClient;
    Preferences* m_preferences;
    backend::SupabaseClient* m_client;
    const Clock* m_clock;
    std::unique_ptr<MemoNotifier> m_memoNotifier;
    Supervision::Frame m_frame;
    std::unique_ptr<Supervision> m_supervision;
    std::unique_ptr<MobileScannerService> m_mobileScanner;
    std::unique_ptr<ScannerBridge> m_ownBridge;
    ScannerBridge* m_scannerBridge;
    std::unique_ptr<AboutUpdateCheck> m_aboutUpdateCheck;
    std::unique_ptr<SettingsRoleCheck> m_settingsRoleCheck;
};
