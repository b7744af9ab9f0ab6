#pragma once

#include "core_export.h"

#include <QString>

/// Where the module was loaded from: its data folder holds the bundled assets.
class CORVANTA_CORE_EXPORT AppPaths
{
public:
    static void setDataDir(const QString& dir);
    static QString dataDir();
    /// The bundled asset at a path such as "assets/images/ktuvel.png".
    static QString asset(const QString& relativePath);
};
