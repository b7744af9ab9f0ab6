#pragma once

#include <QString>

/// The answer of an attempt to start a downloaded installer.
struct InstallLaunchResult
{
    bool success = false;
    QString message;
};
