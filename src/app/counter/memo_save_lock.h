#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>

/// Held while Save & New runs, from its first check to its last step. The save deletes the lines it stored once
/// the sale is on record, and a failed save writes its copy of the memo back in place of `memo_draft`: a line
/// added meanwhile would be lost either way, so no line is added while the lock is held. Process-wide, because
/// a save goes on when the counter page that started it is closed.
class CORVANTA_CORE_EXPORT MemoSaveLock : public QObject
{
    Q_OBJECT
public:
    static MemoSaveLock& instance();

    bool isHeld() const { return m_holds > 0; }

    /// What SALE and MEMO ONLY answer while a save runs.
    static inline const QString kBusyMessage = QStringLiteral("The last memo is being saved. Please wait a moment.");

    /// Holds the lock for its own lifetime.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

signals:
    void changed(bool held);

private:
    MemoSaveLock() = default;
    void add(int delta);

    int m_holds = 0;
};
