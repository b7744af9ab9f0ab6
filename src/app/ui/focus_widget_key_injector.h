#pragma once

#include "services/key_injector.h"

/// Off Windows there is no system-wide key injection, so a paired phone types into this program only:
/// each character becomes a key press and release sent to the widget holding the keyboard focus. They
/// pass the application's event filters like real keys, so the sales page's key handler sees them first.
class FocusWidgetKeyInjector : public KeyInjector
{
public:
    bool sendUnicodeUnit(char16_t unit, QString* error) override;

    /// Installs the process-wide instance as the keyboard service's injector unless one is installed
    /// already (Windows has SendInput from the start). Call once the QApplication exists.
    static void installIfNeeded();

private:
    bool deliver(const QString& text, QString* error);

    // A character outside the Basic Multilingual Plane arrives as two units but is one key press.
    char16_t m_pendingHigh = 0;
};
