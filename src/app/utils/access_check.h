#pragma once

#include "core_export.h"

#include <QObject>

#include <qcorotask.h>

/// The access check that session supervision runs: afresh at every start of supervision, and again
/// after changes of the account's staff users. The program's is the access guard.
class CORVANTA_CORE_EXPORT AccessCheck
{
public:
    virtual ~AccessCheck() = default;

    /// Forgets any earlier block, binds the check to the screen and checks at once.
    virtual QCoro::Task<> restart(QObject* screen) = 0;
    /// One more check for the screen.
    virtual QCoro::Task<> recheck(QObject* screen) = 0;
};
