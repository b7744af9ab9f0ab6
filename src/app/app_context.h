#pragma once

#include "utils/supervision.h"

#include <memory>

namespace backend {
class SupabaseClient;
}

class AboutUpdateCheck;
class AccessGuard;
class Preferences;
class ScannerBridge;
class SessionGuard;

/// The services the screens are given, created once at start-up and living as long as the window:
/// the supervision of the signed-in user, the phone scanner bridge and the about page's update check. Screens take what
/// they use through their constructors; tests build their own or pass none.
class AppContext
{
public:
    /// scannerBridge: the bridge start-up starts and the window's close stops; none means the
    /// program's own (the mobile scanner service). preferences: the store the pages read and write; none means the
    /// program's own. Given ones must outlive the context.
    explicit AppContext(ScannerBridge* scannerBridge = nullptr, Preferences* preferences = nullptr);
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
    AboutUpdateCheck* aboutUpdateCheck() const { return m_aboutUpdateCheck.get(); }
    Preferences* preferences() const { return m_preferences; }
    /// The one backend client the screens are given: start-up creates it, so routes ask for it when they
    /// build a page; null before then.
    static backend::SupabaseClient* client();

private:
    Supervision::Frame m_frame;
    std::unique_ptr<Supervision> m_supervision;
    std::unique_ptr<ScannerBridge> m_ownBridge;
    ScannerBridge* m_scannerBridge;
    std::unique_ptr<AboutUpdateCheck> m_aboutUpdateCheck;
    Preferences* m_preferences;
};
