#pragma once

#include "core_export.h"

#include <QString>

/// The folder `CorvantaQuendra` under the user's Documents folder, where the counter keeps its databases.
class CORVANTA_CORE_EXPORT CounterDataFolder
{
public:
    /// Creates the folder (with missing parents) when needed and answers its path.
    static QString ensure();
};
