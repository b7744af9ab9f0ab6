#pragma once

#include "core_export.h"

#include <QString>

class KeyInjector;

/// Types text into the active window as a keyboard-wedge scanner would: one Unicode key press per UTF-16
/// code unit, nothing added after the text. The keys go through the installed KeyInjector.
class CORVANTA_CORE_EXPORT WindowsKeyboardService
{
public:
    static WindowsKeyboardService& instance();

    /// Types `text`; an empty text types nothing. Stops at the first key that cannot be delivered and
    /// returns false with `error` set.
    bool sendText(const QString& text, QString* error = nullptr);

    /// Replaces the injector (not owned; nullptr removes it). On Windows SendInput is installed from the
    /// start; elsewhere the application installs its own once its window exists.
    void setInjector(KeyInjector* injector);
    KeyInjector* injector() const { return m_injector; }

private:
    WindowsKeyboardService();
    bool sendUnicodeCharacter(char16_t unit, QString* error);

    KeyInjector* m_injector = nullptr;
};
