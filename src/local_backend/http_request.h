#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace localbackend {

/// One parsed HTTP/1.1 request; header names are kept in lower case.
struct HttpRequest
{
    QByteArray method;
    QString path;        // percent-decoded once
    QByteArray rawQuery; // exactly as sent: parameters are decoded one by one later
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    QString peer; // the client's address, for per-address limits

    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
};

} // namespace localbackend
