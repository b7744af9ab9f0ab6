#pragma once

#include "platform/window_manager.h"

#include <QPointer>

class QWidget;

/// The window manager over a Qt top-level widget, for every platform Qt runs on.
class QtWindowManager : public WindowManager
{
    Q_OBJECT
public:
    /// window: the top-level widget; it must emit closing() from its close event when it is a
    /// MainWindow, else closing is not reported.
    explicit QtWindowManager(QWidget* window, QObject* parent = nullptr);

    QCoro::Task<> ensureInitialized() override;
    void waitUntilReadyToShow(std::function<void()> onReady) override;
    bool isFullScreen() const override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    void setFullScreen(bool on) override;
    void restore() override;
    void setSize(const QSize& size) override;
    void center() override;
    void setMinimumSize(const QSize& size) override;
    void show() override;
    void focus() override;
    void destroy() override;

private:
    QPointer<QWidget> m_window;
};
