/*
 * Refuses a call whose p_items carries more than kMostLines lines, with a 400 fault.
 */
#include "local_backend/call_lines.h"

#include "local_backend/local_backend.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace localbackend {

void checkLineCount(const QJsonObject& args)
{
    const QJsonValue v = args.value(QStringLiteral("p_items"));
    qsizetype count = 0;
    // p_items may be a JSON array or a string holding one. A string that does not parse as an
    // array counts as 0 lines, as does any other type.
    if (v.isArray())
        count = v.toArray().size();
    else if (v.isString())
        count = QJsonDocument::fromJson(v.toString().toUtf8()).array().size();
    if (count <= kMostLines)
        return;
    throw Fault(400,
                QStringLiteral("p_items holds %1 lines: a call carries at most %2, more than any memo or purchase of a "
                               "shop holds (a purchase takes at most %2 lines), so that no call keeps the others "
                               "waiting.")
                    .arg(count)
                    .arg(kMostLines),
                QStringLiteral("22023"));
}

} // namespace localbackend
