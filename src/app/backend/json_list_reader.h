#pragma once

#include "core_export.h"

#include <QByteArrayView>
#include <QJsonValue>

#include <functional>

/// Reads a JSON list from its text one element at a time, each element decoded alone. A server's list of tens of
/// thousands of records decoded whole holds several times its text until the last record is read; read this way,
/// only the record at hand is held beside the text.
class CORVANTA_CORE_EXPORT JsonListReader
{
public:
    /// Calls `each` with every element of the list `text` holds, in order. False when the text (less the blanks
    /// around it) is not one JSON list, which a whole decode would refuse too; `each` has then been called for the
    /// elements before the fault, and the caller takes back what it did with them.
    static bool forEach(QByteArrayView text, const std::function<void(const QJsonValue&)>& each);
};
