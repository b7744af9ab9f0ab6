#pragma once

#include <QWidget>

#include <qcorotask.h>

class AppContext;
class Navigator;
class QStackedWidget;
class WindowManager;

/// The root of the screen tree: the named routes over one stack, with the update gate as the first
/// page, and the window-close handler.
class MyApp : public QWidget
{
    Q_OBJECT
public:
    /// windowManager: whose close event ends the program (may be null in tests). context: the
    /// services the screens are given; it must outlive the root.
    MyApp(WindowManager* windowManager, AppContext& context, QWidget* parent = nullptr);
    ~MyApp() override;

    Navigator* navigator() const { return m_navigator; }

    /// Stops the context's scanner bridge, then destroys the window, whatever the stop's outcome.
    QCoro::Task<> onWindowClose();

private:
    QStackedWidget* m_stack;
    Navigator* m_navigator;
    WindowManager* m_windowManager;
    AppContext& m_context;
};
