#pragma once

#include <QObject>

class QWidget;

/// Keeps an open window big enough for a part that shows up in it later (a note under a dialog's title): when the
/// part is shown, each scroll area around it and then the window grow by what the part needs, so nothing already
/// on the window is squeezed or pushed under a scroll. The window grows no taller than its screen, nor a dialog
/// taller than the window it opens over (a scroll area in it then scrolls); a window of a fixed width takes the
/// height its content needs at that width, also when it opened taller.
class GrowToFit : public QObject
{
    Q_OBJECT
public:
    /// Watches `part` from now on; the watcher lives as long as the part.
    static void watch(QWidget* part);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit GrowToFit(QWidget* part);
    void grow();

    QWidget* m_part;
    bool m_watchedWindow = false;
};
