#pragma once

#include "platform/preferences.h"

#include <QTemporaryDir>

/// A preference store of the test's own, in a folder removed with it.
struct TempPreferences
{
    QTemporaryDir dir;
    Preferences prefs { dir.filePath(QStringLiteral("prefs.json")) };
};
