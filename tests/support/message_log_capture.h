#pragma once

#include "log_category_switch.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

/// Collects every Qt log message (qDebug, qInfo, qWarning, ...) written while it lives, and still passes
/// them on to the previous handler. One at a time. The program's categories are off in tests: name the ones
/// whose lines the test reads (a name ending in '*' names a family, "corvanta.*" all of them).
class MessageLogCapture
{
public:
    explicit MessageLogCapture(const QStringList& categories = {});
    ~MessageLogCapture();

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    /// True when any line starts with `prefix`.
    bool hasLineStartingWith(const QString& prefix) const;
    /// True when any line contains `text` anywhere.
    bool mentions(const QString& text) const;
    void clear();

private:
    LogCategorySwitch m_switch;
    QtMessageHandler m_previous;
};
