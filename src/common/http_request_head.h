#pragma once

#include "common/common_export.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace http {

/// The head of one HTTP/1.x request; header names are kept in lower case.
struct CORVANTA_COMMON_EXPORT RequestHead
{
    QByteArray method;
    QByteArray target; // exactly as sent, query included
    QString path; // percent-decoded once
    QByteArray rawQuery; // exactly as sent: parameters are decoded one by one later
    QByteArray version; // "HTTP/1.1" or "HTTP/1.0"
    QHash<QByteArray, QByteArray> headers;

    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
    /// The lower-cased, comma-separated tokens of a header ("keep-alive, Upgrade" gives both).
    QList<QByteArray> headerTokens(const char* name) const;
};

/// The one reader of request heads for the servers of this program (the local backend and the scanner bridge).
/// Strict: what a proxy and this server could read differently (bare line feeds, folded or duplicate length
/// headers, both a length and a transfer coding) is refused rather than guessed.
class CORVANTA_COMMON_EXPORT RequestHeadParser
{
public:
    /// Looks at the head bytes received so far (up to `end`, the index of the blank line, or all of them when
    /// it is -1): an error text for bytes no valid request holds, so that binary input is refused without
    /// waiting for the rest. Empty when nothing is wrong yet.
    static QByteArray problem(const QByteArray& received, qsizetype end, qsizetype maxRequestLine);

    /// Parses a whole head, without its blank line. False with `error` set when it is not a valid request.
    /// A header that comes twice is kept as one, its values joined by ", ".
    static bool parse(const QByteArray& head, qsizetype maxQueryBytes, RequestHead& request, QByteArray* error);
};

} // namespace http
