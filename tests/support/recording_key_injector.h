#pragma once

#include "services/key_injector.h"

#include <QList>
#include <QString>

/// Records every key press it is asked for instead of delivering it, and installs itself as the keyboard
/// service's injector for as long as it lives.
class RecordingKeyInjector : public KeyInjector
{
public:
    struct Key
    {
        char16_t unit;
        bool down;
        bool operator==(const Key& other) const = default;
    };

    RecordingKeyInjector();
    ~RecordingKeyInjector() override;

    bool sendUnicodeUnit(char16_t unit, QString* error) override;

    const QList<Key>& keys() const { return m_keys; }
    /// The text the recorded key-downs spell.
    QString typedText() const;
    void clear() { m_keys.clear(); }
    /// Makes every following press fail with `error` (empty: succeed again).
    void failWith(const QString& error) { m_failure = error; }

private:
    QList<Key> m_keys;
    QString m_failure;
    KeyInjector* m_previous;
};
