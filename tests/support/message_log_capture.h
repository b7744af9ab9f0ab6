#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/// Collects every Qt log message (qDebug, qInfo, qWarning, ...) written while it lives, and still passes
/// them on to the previous handler. One at a time.
class MessageLogCapture
{
public:
    MessageLogCapture();
    ~MessageLogCapture();

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    /// True when any line starts with `prefix`.
    bool hasLineStartingWith(const QString& prefix) const;
    /// True when any line contains `text` anywhere.
    bool mentions(const QString& text) const;
    void clear();

private:
    QtMessageHandler m_previous;
};
