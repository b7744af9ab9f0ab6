#pragma once

#include "core_export.h"

#include <QString>

class SqliteDb;

/// The open memo's lines: table `memo_draft` of `memo.db`. Callers run their own statements on the handle.
class CORVANTA_CORE_EXPORT MemoDB
{
public:
    static constexpr int kSchemaVersion = 3;

    /// The handle, opened (created or upgraded) on first use and kept for the process.
    static SqliteDb& database();
    /// Releases the handle; the next use opens the file again (tests, and a Documents folder that moved).
    static void close();
};
