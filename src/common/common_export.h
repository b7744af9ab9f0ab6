/*
 * Exports the common library's symbols when building it, imports them otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(CORVANTA_COMMON_LIBRARY)
#define CORVANTA_COMMON_EXPORT Q_DECL_EXPORT
#else
#define CORVANTA_COMMON_EXPORT Q_DECL_IMPORT
#endif
