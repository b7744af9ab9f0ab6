#pragma once

#include "utils/access_check.h"

#include <QList>

/// An access check that only records what session supervision asks of it: true for a fresh start,
/// false for a check after a staff-user change.
class RecordingAccessCheck : public AccessCheck
{
public:
    QList<bool> checks;

    QCoro::Task<> restart(QObject*) override
    {
        checks.append(true);
        co_return;
    }
    QCoro::Task<> recheck(QObject*) override
    {
        checks.append(false);
        co_return;
    }
};
