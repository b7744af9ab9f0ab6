/*
 * Installs a message handler that appends each message's text to a mutex-guarded global list and
 * forwards the message to the handler that was there before. Its LogCategorySwitch member keeps
 * the named categories on while the capture lives.
 */
#include "message_log_capture.h"

#include <QMutex>

namespace {
QMutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // Messages may arrive from any thread, so appends and reads share one mutex.
        QMutexLocker lock(&g_mutex);
        g_lines << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

MessageLogCapture::MessageLogCapture(const QStringList& categories)
    : m_switch(categories)
{
    // The lines are global, so each new capture starts empty and drops any earlier capture's
    // lines.
    clear();
    m_previous = qInstallMessageHandler(capture);
    // The free handler forwards messages through this single global slot, which is why only one
    // capture may live at a time.
    g_previous = m_previous;
}

MessageLogCapture::~MessageLogCapture()
{
    qInstallMessageHandler(m_previous);
    g_previous = nullptr;
}

QStringList MessageLogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

bool MessageLogCapture::hasLineStartingWith(const QString& prefix) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

bool MessageLogCapture::mentions(const QString& text) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.contains(text); });
}

void MessageLogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}
