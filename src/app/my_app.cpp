/*
 * Builds the root widget: one stacked widget driven by a Navigator whose named routes each create
 * their screen from a factory. The update gate is pushed as the first page and is given a factory
 * for the auth gate. The navigator is published as the process-wide route instance for as long as
 * this root is alive. When the window manager reports a close, onWindowClose stops the scanner
 * bridge and then destroys the window.
 */
#include "my_app.h"

#include "app_context.h"
#include "app_update/app_update_service.h"
#include "app_update/pages/app_update_gate_page.h"
#include "auth_gate.h"
#include "layout/home_screen.h"
#include "platform/window_manager.h"
#include "screens/log_in_screen.h"
#include "screens/no_internet_screen.h"
#include "screens/ph_sign_screen.h"
#include "services/scanner_bridge.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

MyApp::MyApp(WindowManager* windowManager, AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_windowManager(windowManager)
    , m_context(context)
{
    setObjectName(QStringLiteral("myApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack->setObjectName(QStringLiteral("routeStack"));
    layout->addWidget(m_stack);

    m_navigator = new Navigator(m_stack, this);
    backend::SupabaseClient* client = context.client();
    Preferences* prefs = context.preferences();
    // The factories capture the client and preferences pointers by value but the context by
    // reference, so the context must outlive every screen the navigator can still create.
    m_navigator->addRoute(QStringLiteral("/signup"), [client] { return new PhSignScreen(client); });
    m_navigator->addRoute(QStringLiteral("/login"), [client, prefs] { return new LogInScreen(client, prefs); });
    m_navigator->addRoute(QStringLiteral("/home"), [&context] { return new HomeScreen(context); });
    m_navigator->addRoute(QStringLiteral("/no-internet"),
                          [&context, client] { return new NoInternetScreen(client, context.sessionGuard()); });
    // The destructor clears this global only while it still points at this navigator.
    RouteNavigator::setInstance(m_navigator);

    // The gate's factory captures this local pointer rather than this.
    Navigator* navigator = m_navigator;
    m_navigator->push(
        new AppUpdateGatePage([navigator, client] { return new AuthGate(AuthGate::clientSession(client), navigator); },
                              navigator, new AppUpdateService(client, prefs)));

    if (m_windowManager) {
        connect(m_windowManager, &WindowManager::closeRequested, this, [this] { onWindowClose(); });
    }
}

MyApp::~MyApp()
{
    // Leaves the global alone if another root has replaced it since.
    if (RouteNavigator::instance() == m_navigator)
        RouteNavigator::setInstance(nullptr);
}

QCoro::Task<> MyApp::onWindowClose()
{
    // The stop is awaited and the window manager may be deleted meanwhile; the guard then turns
    // destroy into a no-op.
    QPointer<WindowManager> windowManager(m_windowManager);
    auto* bridge = m_context.scannerBridge(); // not inside the co_await (a g++ 12 fault)
    co_await ScannerBridge::stopLogged(bridge);
    if (windowManager)
        windowManager->destroy();
}
