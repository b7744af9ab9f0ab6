#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

/// A developer aid for looking at the real window: when CORVANTA_SCREENSHOT names a PNG file, the window is
/// grabbed into it on its first frame, and the program ends. CORVANTA_SCREENSHOT_ROUTE ("/home") opens that
/// named route in place of the start-up pages first, and the grab is of the route's first frame;
/// CORVANTA_SCREENSHOT_SIZE ("600x800") resizes the window first.
class ScreenshotHook : public QObject
{
    Q_OBJECT
public:
    /// Arms the hook when the environment asks for a screenshot; does nothing otherwise.
    static void armFromEnvironment(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenshotHook(QWidget* window, const QString& path, const QString& route, const QSize& size);
    /// Polled until the window shows its root page; then arranges the window and waits for its next frame.
    void waitForRoute();
    void grab();

    QPointer<QWidget> m_window;
    QString m_path;
    QString m_route;
    QSize m_size;
    QTimer m_poll;
    int m_polls = 0;
    bool m_waitingForFrame = false;
};
