#pragma once

#include "core_export.h"

#include <QObject>

/// The process-wide change signal of the open memo's lines. Whoever changes `memo_draft` calls notify();
/// the counter screen and the memo panel connect to notified() while they are shown.
class CORVANTA_CORE_EXPORT MemoNotifier : public QObject
{
    Q_OBJECT
public:
    static MemoNotifier& instance();

    void notify() { emit notified(); }

signals:
    void notified();

private:
    MemoNotifier() = default;
};
