#ifdef _WIN32

#include "services/send_input_key_injector.h"

#include "platform/windows_unicode_input.h"

bool SendInputKeyInjector::sendUnicodeUnit(char16_t unit, QString* error)
{
    Q_UNUSED(error);
    // SendInput's answer is not examined: a key refused by a higher-integrity window is lost exactly as a
    // hardware scanner's key would be.
    WindowsUnicodeInput::send(static_cast<wchar_t>(unit));
    return true;
}

#endif
