#include "qt_engine.h"

#include "module_entry.h"
#include "platform_plugin_names.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#ifdef _WIN32
#include "win32_top_level_window.h"

#include <windows.h>
#endif

QtEngine::QtEngine(const CorvantaEngineProperties& properties)
    : m_location(ModuleLocation::fromProperties(properties))
    , m_arguments(QByteArrayLiteral("Corvanta Tavo"), properties)
    , m_entrypoint(properties.entrypoint && properties.entrypoint[0] ? QByteArray(properties.entrypoint)
                                                                     : QByteArray(kDefaultModuleEntry))
{
}

QtEngine::~QtEngine()
{
    delete m_rootView.data();
    // The module stays mapped: objects it may have parented to the application are destroyed with
    // the application, after this, and their code must still be there.
}

bool QtEngine::start()
{
    if (!m_location.isValid()) {
        m_error = m_location.error();
        return false;
    }
    if (!QFileInfo::exists(m_location.modulePath())) {
        m_error = QStringLiteral("No application module at %1").arg(m_location.modulePath());
        return false;
    }
    if (!QCoreApplication::instance())
        m_ownApplication = std::make_unique<QApplication>(m_arguments.argc(), m_arguments.argv());
    m_module.setFileName(m_location.modulePath());
    if (!m_module.load()) {
        m_error = m_module.errorString();
        return false;
    }
    if (!m_module.resolve(m_entrypoint.constData())) {
        m_error = QStringLiteral("The module has no entry %1").arg(QString::fromUtf8(m_entrypoint));
        return false;
    }
    return true;
}

QWidget* QtEngine::createRootView(int width, int height)
{
    auto entry = reinterpret_cast<CorvantaRootViewEntry>(m_module.resolve(m_entrypoint.constData()));
    if (!entry)
        return nullptr;
    const QByteArray dataDir = m_location.dataFolder().toUtf8();
    m_rootView = entry(m_arguments.argc(), m_arguments.argv(), dataDir.constData());
    if (!m_rootView)
        return nullptr;
    m_rootView->installEventFilter(this);
#ifdef _WIN32
    // The view becomes a borderless native child that the host re-parents into its window; Qt keeps
    // treating it as a top level of its own, which is what keeps its geometry in client coordinates.
    m_rootView->setWindowFlags(Qt::FramelessWindowHint);
    m_rootView->setAttribute(Qt::WA_NativeWindow);
    HWND view = reinterpret_cast<HWND>(m_rootView->winId());
    SetWindowLongPtrW(view, GWL_STYLE, (GetWindowLongPtrW(view, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
#endif
    // Physical pixels in, device-independent pixels for Qt.
    const qreal ratio = m_rootView->devicePixelRatioF() > 0 ? m_rootView->devicePixelRatioF() : 1.0;
    m_rootView->resize(qRound(width / ratio), qRound(height / ratio));
    m_rootView->show();
    return m_rootView;
}

CorvantaPluginRegistrarRef QtEngine::registrar(const char* pluginName)
{
    if (!pluginName)
        return nullptr;
    const std::string name(pluginName);
    bool known = false;
    for (const auto& plugin : kPlatformPluginNames)
        known = known || plugin == name;
    if (!known)
        return nullptr;
    auto& registrar = m_registrars[name];
    if (!registrar)
        registrar = std::make_unique<std::string>(name);
    m_registrationOrder.append(QString::fromStdString(name));
    return reinterpret_cast<CorvantaPluginRegistrarRef>(registrar.get());
}

void QtEngine::setNextFrameCallback(CorvantaNextFrameCallback callback, void* userData)
{
    m_nextFrameCallback = callback;
    m_nextFrameData = userData;
}

void QtEngine::forceRedraw()
{
    if (m_rootView)
        m_rootView->update();
}

void QtEngine::reloadSystemFonts()
{
    if (auto* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::ApplicationFontChange));
}

bool QtEngine::handleTopLevelMessage(void* window, unsigned int message, uintptr_t wparam, intptr_t lparam,
                                     intptr_t* result)
{
#ifdef _WIN32
    // The window manager works on the window the messages come from: the host adopts the view only
    // after the plug-ins are registered, so that window is not known before.
    if (!m_topLevel && m_registrars.count("WindowManagerPlugin"))
        m_topLevel = std::make_unique<Win32TopLevelWindow>(static_cast<HWND>(window));
    if (!m_topLevel)
        return false;
    LRESULT answer = 0;
    const bool handled = m_topLevel->handleMessage(message, wparam, lparam, &answer);
    *result = answer;
    return handled;
#else
    Q_UNUSED(window);
    Q_UNUSED(message);
    Q_UNUSED(wparam);
    Q_UNUSED(lparam);
    Q_UNUSED(result);
    return false;
#endif
}

bool QtEngine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_rootView && event->type() == QEvent::Paint && m_nextFrameCallback) {
        // Called once the paint has gone out, not from inside it: the host shows its window then.
        QTimer::singleShot(0, this, [this] { presentNextFrame(); });
    }
    return QObject::eventFilter(watched, event);
}

void QtEngine::presentNextFrame()
{
    CorvantaNextFrameCallback callback = m_nextFrameCallback;
    m_nextFrameCallback = nullptr;
    if (callback)
        callback(m_nextFrameData);
}
