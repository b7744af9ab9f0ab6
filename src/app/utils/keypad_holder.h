#pragma once

#include "core/core_export.h"

#include <QObject>
#include <QString>

#include <optional>

/// Holds one optional text and tells listeners when it changes; the counter passes numpad keys to the sale
/// dialog through it (set to the key, then back to nothing, so a repeated key is delivered again).
class CORVANTA_CORE_EXPORT KeypadHolder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QString> value() const { return m_value; }
    void setValue(const std::optional<QString>& value)
    {
        if (value == m_value)
            return;
        m_value = value;
        emit changed();
    }
    /// Delivers one key.
    void press(const QString& key)
    {
        setValue(key);
        setValue(std::nullopt);
    }

signals:
    void changed();

private:
    std::optional<QString> m_value;
};
