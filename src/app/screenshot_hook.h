#pragma once

#include <QObject>

class QWidget;

/// A developer aid for looking at the real window: when CORVANTA_SCREENSHOT names a PNG file, the
/// window is grabbed into it once it has settled, and the program ends. CORVANTA_SCREENSHOT_SIZE
/// ("600x800") resizes the window first; CORVANTA_SCREENSHOT_ROUTE opens a named route first.
class ScreenshotHook : public QObject
{
    Q_OBJECT
public:
    /// Arms the hook when the environment asks for a screenshot; does nothing otherwise.
    static void armFromEnvironment(QWidget* window);

private:
    using QObject::QObject;
};
