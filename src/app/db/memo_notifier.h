#pragma once

#include "core_export.h"

#include <QObject>

/// The change signal of the open memo's lines. The composition root holds one and hands it to whoever
/// changes `memo_draft` (they call notify()) and to the counter screen and memo panel (they connect to
/// notified() while they are shown).
class CORVANTA_CORE_EXPORT MemoNotifier : public QObject
{
    Q_OBJECT
public:
    explicit MemoNotifier(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    void notify() { emit notified(); }

signals:
    void notified();
};
