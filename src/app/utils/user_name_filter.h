#pragma once

#include "core_export.h"

#include <QString>

/// What the user-name field accepts while typing: nothing, or ASCII letters, digits and single
/// blanks, not starting with a blank (one blank at the end is allowed while the next word comes).
class CORVANTA_CORE_EXPORT UserNameFilter
{
public:
    static bool accepts(const QString& text);
};
