#pragma once

#include "core_export.h"

#include <QString>

/// Decides whether a downloaded installer may be started. On Windows its Authenticode signature
/// must verify; where signatures cannot be checked nothing is refused. Users are given one (tests
/// their own) or hold this one.
class CORVANTA_CORE_EXPORT InstallerSignatureCheck
{
public:
    virtual ~InstallerSignatureCheck() = default;

    /// Empty when the installer may be started, otherwise why it may not.
    virtual QString refusal(const QString& path);
};
