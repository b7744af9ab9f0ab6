/*
 * Installs itself as the keyboard service's injector when built and restores the previous injector
 * when destroyed. It records a key-down and a key-up for each unit it is asked to send.
 */
#include "recording_key_injector.h"

#include "services/windows_keyboard_service.h"

RecordingKeyInjector::RecordingKeyInjector()
    : m_previous(WindowsKeyboardService::instance().injector())
{
    WindowsKeyboardService::instance().setInjector(this);
}

RecordingKeyInjector::~RecordingKeyInjector()
{
    WindowsKeyboardService::instance().setInjector(m_previous);
}

bool RecordingKeyInjector::sendUnicodeUnit(char16_t unit, QString* error)
{
    // When a failure text is set, the send fails and nothing is recorded.
    if (!m_failure.isEmpty()) {
        if (error)
            *error = m_failure;
        return false;
    }
    m_keys.append({ unit, true });
    m_keys.append({ unit, false });
    return true;
}

QString RecordingKeyInjector::typedText() const
{
    QString text;
    // Only down entries are spelled out, so each unit counts once even though it is recorded
    // twice.
    for (const Key& k : m_keys) {
        if (k.down)
            text.append(QChar(k.unit));
    }
    return text;
}
