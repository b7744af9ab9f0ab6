#pragma once

#ifdef _WIN32

#include "core_export.h"
#include "services/key_injector.h"

/// Windows: each code unit becomes one SendInput call with a KEYEVENTF_UNICODE key-down and key-up, which
/// reaches whichever application is in the foreground.
class CORVANTA_CORE_EXPORT SendInputKeyInjector : public KeyInjector
{
public:
    bool sendUnicodeUnit(char16_t unit, QString* error) override;
};

#endif
