#pragma once

#include "core_export.h"

#include <QString>

/// Decides whether a downloaded installer may be started. On Windows its Authenticode signature
/// must verify; where signatures cannot be checked nothing is refused. Tests put their own in place.
class CORVANTA_CORE_EXPORT InstallerSignatureCheck
{
public:
    virtual ~InstallerSignatureCheck() = default;

    /// Empty when the installer may be started, otherwise why it may not.
    virtual QString refusal(const QString& path);

    static InstallerSignatureCheck& instance();
    /// Replaces the check (null puts the system's back); the caller keeps ownership.
    static void setInstance(InstallerSignatureCheck* check);
};
