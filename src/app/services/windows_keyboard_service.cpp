/*
 * A process-wide singleton types text by passing each UTF-16 code unit to a KeyInjector; the
 * non-owning injector pointer is its only state and setInjector swaps it.
 */
#include "services/windows_keyboard_service.h"

#include "services/key_injector.h"

#ifdef _WIN32
#include "services/send_input_key_injector.h"
#endif

WindowsKeyboardService& WindowsKeyboardService::instance()
{
    static WindowsKeyboardService service;
    return service;
}

WindowsKeyboardService::WindowsKeyboardService()
{
#ifdef _WIN32
    // A function-local static, so the SendInput injector lives until program exit and the stored
    // pointer never dangles.
    static SendInputKeyInjector sendInput;
    m_injector = &sendInput;
#endif
}

void WindowsKeyboardService::setInjector(KeyInjector* injector)
{
    m_injector = injector;
}

bool WindowsKeyboardService::sendText(const QString& text, QString* error)
{
    for (const QChar unit : text) {
        if (!sendUnicodeCharacter(unit.unicode(), error))
            return false;
    }
    return true;
}

bool WindowsKeyboardService::sendUnicodeCharacter(char16_t unit, QString* error)
{
    // With no injector installed every key fails, and sendText stops at the first unit.
    if (!m_injector) {
        if (error)
            *error = QStringLiteral("No keyboard input is available on this system");
        return false;
    }
    return m_injector->sendUnicodeUnit(unit, error);
}
