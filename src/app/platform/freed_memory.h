#pragma once

#include "core_export.h"

/// Handing memory back to the system. The C library keeps what a program frees for its next allocations; after a
/// page let go of a large answer (tens of megabytes of rows), the program would go on holding it while it runs.
class CORVANTA_CORE_EXPORT FreedMemory
{
public:
    /// Asks the C library, on a worker thread, to return its free pages to the system (glibc's malloc_trim); does
    /// nothing where the C library has no such call.
    static void handBack();
    /// Sets how the C library keeps memory for the whole process, before any thread is started: few arenas, so that
    /// what worker threads freed can be handed back; does nothing where the C library has no such setting.
    static void keepFootprintSmall();
};
