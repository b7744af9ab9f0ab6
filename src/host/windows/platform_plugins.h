#pragma once

#include "engine_api.h"

/// Registers the six platform plug-ins with the engine, in the order the module expects them.
void registerPlatformPlugins(CorvantaEngineRef engine);
