#include "startup_trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <chrono>

namespace {

StartupTrace*& armed()
{
    static StartupTrace* trace = nullptr;
    return trace;
}

const QString kCounterName = QStringLiteral("homeView");
const QString kSearchName = QStringLiteral("searchBox");

} // namespace

void StartupTrace::armFromEnvironment()
{
    const QString path = qEnvironmentVariable("CORVANTA_STARTUP_TIMES");
    if (path.isEmpty() || armed())
        return;
    armed() = new StartupTrace(path);
}

void StartupTrace::mark(const char* moment)
{
    if (StartupTrace* trace = armed())
        trace->write(moment);
}

StartupTrace::StartupTrace(const QString& path)
    : QObject(qApp)
    , m_path(path)
{
    qApp->installEventFilter(this);
}

void StartupTrace::write(const char* moment)
{
    const qint64 ns
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
    QFile file(m_path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(QByteArray(moment) + ' ' + QByteArray::number(ns) + '\n');
}

bool StartupTrace::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
        // A paint of the sales page, or of its search box alone once the focus moves into it.
        auto* widget = static_cast<QWidget*>(watched);
        const QString name = widget->objectName();
        if (name == kCounterName)
            m_counter = widget;
        if ((name == kCounterName || name == kSearchName) && m_counter && !m_checkQueued) {
            m_checkQueued = true;
            // Queued twice: the frame being painted reaches the screen, and whatever was queued while it was painted
            // (the steps that wait for the first frame) has run, before the check: a key typed meanwhile would wait.
            QMetaObject::invokeMethod(
                this,
                [this] { QMetaObject::invokeMethod(this, &StartupTrace::checkCounterUsable, Qt::QueuedConnection); },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void StartupTrace::checkCounterUsable()
{
    m_checkQueued = false;
    if (m_done || !m_counter)
        return;
    auto* search = m_counter->findChild<QWidget*>(kSearchName);
    if (!search || !search->hasFocus())
        return;
    m_done = true;
    write("counter");
    qApp->removeEventFilter(this);
    QCoreApplication::exit(0);
}
