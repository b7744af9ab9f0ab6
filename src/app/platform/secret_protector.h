#pragma once

#include "core_export.h"

#include <QString>

/// Protects secrets kept in the preference file for the current user. On Windows the value is
/// sealed with the user's data-protection API (DPAPI) and stored as "dpapi:" + base64; elsewhere
/// the preference file itself is readable by the user only, and the value is kept as it is.
class CORVANTA_CORE_EXPORT SecretProtector
{
public:
    static QString protect(const QString& secret);
    /// A value that is not sealed is answered as it is (a record written before sealing existed);
    /// one that cannot be unsealed (another user, a damaged value) answers the empty text.
    static QString unprotect(const QString& stored);
    static bool isSealed(const QString& stored);
};
