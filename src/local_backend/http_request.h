#pragma once

#include "common/http_request_head.h"

#include <QByteArray>
#include <QString>

namespace localbackend {

/// One parsed HTTP/1.1 request: its head as the shared parser reads it, and its body.
struct HttpRequest : http::RequestHead
{
    QByteArray body;
    QString peer; // the client's address, for per-address limits
};

} // namespace localbackend
