/*
 * Builds the program's shared services once and hands them out by pointer. Both public
 * constructors delegate to the private one, which takes an owned store and client plus the given
 * parts; a given part always wins over an owned one, and the store is checked at once.
 * Supervision's frame moves read m_frame when they run, so they do nothing until setFrame installs
 * them. The scanner service and its bridge are built only when no bridge was given, and the role
 * check is set on the access guard in the body, after every member exists.
 */
#include "app_context.h"

#include "app_update/pages/update_service_about_check.h"
#include "backend/supabase_client.h"
#include "db/memo_notifier.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "services/account_check_service.h"
#include "services/mobile_scanner_server.h"
#include "services/mobile_scanner_service.h"
#include "services/scanner_bridge.h"
#include "services/settings_role_check.h"
#include "utils/supervision.h"

#include <stdexcept>

namespace {

// The bridge the program runs: the mobile scanner service, whose start answers an error text.
class MobileScannerBridge : public ScannerBridge
{
public:
    // Holds a reference only, so the service must outlive the bridge; the context declares the
    // service before the bridge, so the bridge is destroyed first.
    explicit MobileScannerBridge(MobileScannerService& service)
        : m_service(service)
    {
    }
    QCoro::Task<> start() override
    {
        // A non-empty error text becomes a thrown std::runtime_error, so callers of start see a
        // failure as an exception. An empty text means the service started.
        const QString error = co_await m_service.start();
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
    QCoro::Task<> stop() override
    {
        // The service stops without waiting, so the task completes at once.
        m_service.stop();
        co_return;
    }

private:
    MobileScannerService& m_service;
};

// Returns a non-null store unchanged. It runs inside the initialiser list, so the check comes
// before supervision, the scanner service and the checks dereference the store.
Preferences* requireStore(Preferences* prefs)
{
    if (!prefs)
        throw std::invalid_argument("The program's context needs a preference store");
    return prefs;
}

} // namespace

// Access supervision moves the main frame: home when access is granted, the account-status page while
// it is restricted. The frame is above the context, so it installs its moves (setFrame) when it is built.
AppContext::AppContext()
    : AppContext(
        [] {
            // The store is made first because the client is configured from it. The bundle is then
            // moved into the private constructor, which takes ownership.
            Owned owned;
            owned.preferences = std::make_unique<Preferences>(Preferences::programFile());
            owned.client.reset(backend::createConfiguredClient(owned.preferences.get()));
            return owned;
        }(),
        Parts {})
{
}

AppContext::AppContext(Parts parts)
    : AppContext(Owned {}, parts)
{
}

// Member initialisers run in declaration order. That puts the owned store and client before the
// pointers that choose between owned and given, and those before everything built over them.
// Reordering the fields in the header would make these read unset pointers.
AppContext::AppContext(Owned owned, Parts parts)
    : m_ownPreferences(std::move(owned.preferences))
    , m_ownClient(std::move(owned.client))
    , m_preferences(requireStore(parts.preferences ? parts.preferences : m_ownPreferences.get()))
    , m_client(parts.client ? parts.client : m_ownClient.get())
    , m_clock(parts.clock ? parts.clock : &Clock::real())
    , m_memoNotifier(std::make_unique<MemoNotifier>())
    , m_supervision(std::make_unique<Supervision>(
          Supervision::Frame { [this] {
                                  // Reads m_frame when called, so a frame installed later by
                                  // setFrame is honoured and an empty one does nothing.
                                  if (m_frame.gotoHome)
                                      m_frame.gotoHome();
                              },
                               [this](const QString& status) {
                                   if (m_frame.gotoAccountStatus)
                                       m_frame.gotoAccountStatus(status);
                               },
                               [this] { return m_frame.accountStatusShown && m_frame.accountStatusShown(); } },
          m_client, *m_preferences))
    , m_mobileScanner(parts.scannerBridge
                          ? nullptr
                          : std::make_unique<MobileScannerService>(*m_preferences, MobileScannerServer::DefaultPort))
    , m_ownBridge(m_mobileScanner ? std::make_unique<MobileScannerBridge>(*m_mobileScanner) : nullptr)
    , m_scannerBridge(parts.scannerBridge ? parts.scannerBridge : m_ownBridge.get())
    , m_aboutUpdateCheck(std::make_unique<UpdateServiceAboutCheck>(m_client, m_preferences))
    , m_settingsRoleCheck(std::make_unique<SettingsRoleCheck>(m_client, m_preferences))
{
    // Set in the body because it needs both the chosen client pointer and the finished supervision
    // object.
    m_supervision->access().setRoleCheck(AccountCheckService::over(m_client));
}

AppContext::~AppContext() = default;

SessionGuard* AppContext::sessionGuard() const
{
    // Both guards belong to supervision and live as long as the context.
    return &m_supervision->session();
}

AccessGuard* AppContext::accessGuard() const
{
    return &m_supervision->access();
}
