#pragma once

#include "engine_api.h"
#include "module_arguments.h"
#include "module_location.h"

#include <QByteArray>
#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class Win32TopLevelWindow;

/// The UI engine behind engine_api.h: runs the Qt application on the host's thread, loads the
/// application module from the data folder and builds its root view, which the host embeds.
class QtEngine : public QObject
{
    Q_OBJECT

public:
    explicit QtEngine(const CorvantaEngineProperties& properties);
    ~QtEngine() override;

    /// Starts Qt and loads the module; false (with error()) when the module cannot be used.
    bool start();
    QString error() const { return m_error; }

    /// Builds the module's root view at a size in physical pixels; null when the module gives none.
    QWidget* createRootView(int width, int height);
    QWidget* rootView() const { return m_rootView; }

    /// Known plug-in names only; the registrar is owned by the engine.
    CorvantaPluginRegistrarRef registrar(const char* pluginName);
    /// Names in the order their registrars were asked for.
    QStringList registrationOrder() const { return m_registrationOrder; }

    void setNextFrameCallback(CorvantaNextFrameCallback callback, void* userData);
    void forceRedraw();
    void reloadSystemFonts();
    bool handleTopLevelMessage(void* window, unsigned int message, uintptr_t wparam, intptr_t lparam, intptr_t* result);

    QStringList entryArguments() const { return m_arguments.entryArguments(); }
    const ModuleLocation& location() const { return m_location; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentNextFrame();

    ModuleLocation m_location;
    ModuleArguments m_arguments;
    QByteArray m_entrypoint;
    QString m_error;
    std::unique_ptr<QApplication> m_ownApplication;
    QLibrary m_module;
    QPointer<QWidget> m_rootView;
    CorvantaNextFrameCallback m_nextFrameCallback = nullptr;
    void* m_nextFrameData = nullptr;
    std::map<std::string, std::unique_ptr<std::string>> m_registrars;
    QStringList m_registrationOrder;
#ifdef _WIN32
    std::unique_ptr<Win32TopLevelWindow> m_topLevel;
#endif
};
