#include "services/key_injector.h"

KeyInjector::~KeyInjector() = default;
