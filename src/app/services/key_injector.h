#pragma once

#include "core_export.h"

#include <QString>

/// Delivers synthetic key presses to whatever currently takes keyboard input. Each platform has its own
/// (SendInput on Windows, the focused widget elsewhere); tests install a recording one.
class CORVANTA_CORE_EXPORT KeyInjector
{
public:
    virtual ~KeyInjector();

    /// Presses and releases one key carrying the UTF-16 code unit `unit` as its text. A character outside
    /// the Basic Multilingual Plane arrives as two calls, high surrogate first. Returns false with `error`
    /// set when the key could not be delivered.
    virtual bool sendUnicodeUnit(char16_t unit, QString* error) = 0;
};
