/*
 * Checks and splits the head of an HTTP/1.x request in two stages. problem() scans the bytes as
 * they arrive and refuses control bytes and lone line breaks before the head is complete. parse()
 * then takes the finished head: it checks the request line, splits the target into a decoded path
 * and a raw query, and gathers headers into a map keyed by lower-case name. Headers that could
 * frame a body ambiguously are refused. headerTokens() reads a stored header back as lower-cased
 * comma tokens.
 */
#include "common/http_request_head.h"

#include <QByteArrayView>
#include <QList>

namespace http {

namespace {

// Letters, digits and the listed symbols are the only characters a header name may hold; a space
// or any other byte fails the name.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

} // namespace

QList<QByteArray> RequestHead::headerTokens(const char* name) const
{
    QList<QByteArray> out;
    // Splitting an empty value gives one empty element, so a missing header yields a list of one
    // empty token.
    for (const QByteArray& t : header(name).split(','))
        out << t.trimmed().toLower();
    return out;
}

QByteArray RequestHeadParser::problem(const QByteArray& view, qsizetype end, qsizetype maxRequestLine)
{
    // The request line runs to the first CRLF, or over everything received when no CRLF has come
    // yet.
    const qsizetype lineEnd = view.indexOf("\r\n");
    qsizetype requestLineSize = lineEnd < 0 ? view.size() : lineEnd;
    // A carriage return that ends what has arrived may yet be followed by its line feed.
    if (lineEnd < 0 && view.endsWith('\r'))
        --requestLineSize;
    // Only printable ASCII (0x20 to 0x7e) passes in the request line. A line feed here is a bare
    // one, since a CRLF would already have ended the line.
    for (qsizetype i = 0; i < requestLineSize; ++i) {
        const auto c = static_cast<unsigned char>(view[i]);
        if (c < 0x20 || c > 0x7e) {
            if (c == '\n')
                return "bare line feed in request";
            return "bad request line";
        }
    }
    // The length is checked only after the characters, so binary input is reported as a bad line
    // rather than as too long.
    if (requestLineSize > maxRequestLine)
        return "query string too long";
    // Past the request line, the scan covers the headers up to and including the four bytes of the
    // CRLFCRLF at `end`, or all bytes received when `end` is -1.
    const qsizetype limit = end < 0 ? view.size() : end + 4;
    for (qsizetype i = requestLineSize; i < limit; ++i) {
        const auto c = static_cast<unsigned char>(view[i]);
        if (c == '\n' && (i == 0 || view[i - 1] != '\r'))
            return "bare line feed in request";
        // A carriage return that is the last byte received passes, because its line feed may still
        // arrive.
        if (c == '\r' && i + 1 < view.size() && view[i + 1] != '\n')
            return "bare carriage return in request";
        // Tab is the only control character allowed besides the line breaks; DEL (0x7f) is refused
        // too.
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
            return "control character in request head";
    }
    return {};
}

bool RequestHeadParser::parse(const QByteArray& head, qsizetype maxQueryBytes, RequestHead& request, QByteArray* error)
{
    const QList<QByteArray> lines = head.split('\n');
    // Splitting on LF leaves the CR at the end of each line, so the request line loses its last
    // byte. A one-line head has no line break and keeps all of its bytes.
    const QByteArray requestLine = lines.value(0).chopped(lines.size() > 1 ? 1 : 0);
    const QList<QByteArray> first = requestLine.split(' ');
    // Exactly three parts are needed. A double space yields an empty part, and so four parts,
    // which fails here.
    if (first.size() != 3 || (first[2] != "HTTP/1.1" && first[2] != "HTTP/1.0") || first[0].isEmpty()) {
        *error = "bad request line";
        return false;
    }
    // The method must be upper-case ASCII letters only, so "get" is refused.
    for (char c : first[0]) {
        if (c < 'A' || c > 'Z') {
            *error = "bad request line";
            return false;
        }
    }
    request.method = first[0];
    request.version = first[2];
    const QByteArray target = first[1];
    request.target = target;
    if (!target.startsWith('/') && target != "*") {
        *error = "bad request target";
        return false;
    }
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    if (request.rawQuery.size() > maxQueryBytes) {
        *error = "query string too long";
        return false;
    }
    // Decoding happens once: "%2F" becomes "/", while "%252F" becomes "%2F".
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    const bool http10 = first[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines are skipped, including the empty element after a final line break.
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t')) {
            *error = "folded header line";
            return false;
        }
        const qsizetype colon = line.indexOf(':');
        // colon <= 0 covers both a line with no colon and an empty name, as in ": x".
        if (colon <= 0) {
            *error = "bad header line";
            return false;
        }
        const QByteArray name = line.left(colon).toLower();
        for (char c : name) {
            if (!isTokenChar(c)) {
                *error = "bad header name";
                return false;
            }
        }
        // Two lengths, or two hosts, are how requests get smuggled past a proxy: never guess.
        if ((name == "content-length" || name == "host" || name == "transfer-encoding")
            && request.headers.contains(name)) {
            *error = "duplicate " + name + " header";
            return false;
        }
        // Any other repeated header is joined: "Accept: a" followed by "Accept: b" gives "a, b".
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto it = request.headers.find(name);
        if (it == request.headers.end())
            request.headers.insert(name, value);
        else
            *it += ", " + value;
    }
    // Only HTTP/1.1 requires Host; an HTTP/1.0 request may omit it.
    if (!http10 && !request.headers.contains("host")) {
        *error = "missing host header";
        return false;
    }
    if (request.headers.contains("transfer-encoding")) {
        // The value must be exactly "chunked" in any letter case; a list such as "gzip, chunked"
        // is refused.
        if (request.header("transfer-encoding").toLower() != "chunked") {
            *error = "unsupported transfer encoding";
            return false;
        }
        if (request.headers.contains("content-length")) {
            *error = "both content length and transfer encoding";
            return false;
        }
    }
    // insert replaces any Connection header sent, so every HTTP/1.0 request is treated as closing.
    if (http10)
        request.headers.insert("connection", "close");
    return true;
}

} // namespace http
