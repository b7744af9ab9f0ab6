#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

/// A developer aid for measuring start-up: when CORVANTA_STARTUP_TIMES names a file, the program writes into it
/// one line per moment of its start, "<moment> <nanoseconds on the steady clock>", and ends once the counter is
/// usable. The moments: "gate" (the sign-in gate is created and starts its wait), "handover" (the wait is over
/// and the gate opens the next route) and "counter" (the sales page has painted a frame while its search box holds
/// the focus, and what waited for that frame has run, so the first key typed lands in it at once). The steady clock is
/// the system's monotonic one, so a parent that read it before starting the program can subtract. Off (and nothing is
/// watched) unless the variable is set.
class StartupTrace : public QObject
{
    Q_OBJECT
public:
    /// Arms the trace when the environment asks for it; does nothing otherwise.
    static void armFromEnvironment();
    /// Notes a moment of the start; does nothing unless armed.
    static void mark(const char* moment);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StartupTrace(const QString& path);
    void write(const char* moment);
    /// Runs after the paint that queued it has reached the screen.
    void checkCounterUsable();

    QString m_path;
    QPointer<QWidget> m_counter;
    bool m_checkQueued = false;
    bool m_done = false;
};
