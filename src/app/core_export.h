/*
 * Exports core symbols when building the core library, and imports them everywhere else.
 */
#pragma once

#include <QtGlobal>

#if defined(CORVANTA_CORE_LIBRARY)
#define CORVANTA_CORE_EXPORT Q_DECL_EXPORT
#else
#define CORVANTA_CORE_EXPORT Q_DECL_IMPORT
#endif
