#pragma once

#include <QtGlobal>

#if defined(CORVANTA_APP_LIBRARY)
#define CORVANTA_APP_EXPORT Q_DECL_EXPORT
#else
#define CORVANTA_APP_EXPORT Q_DECL_IMPORT
#endif

extern "C" {
/// The module's one entry: both hosts call it with UTF-8 arguments and the absolute path of the
/// folder the module was loaded from. It runs the event loop and returns the exit code.
CORVANTA_APP_EXPORT int corvanta_app_main(int argc, char** argv, const char* dataDir);
}
