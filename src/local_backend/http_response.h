/*
 * Holds one HTTP answer as a status, ordered headers and body, with builders for JSON and empty
 * answers; HttpConnection::write adds Content-Length and Connection itself.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>

namespace localbackend {

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Replaces the first header whose name matches ignoring case, keeping its position and
    // original spelling; otherwise appends.
    void setHeader(const QByteArray& name, const QByteArray& value)
    {
        for (auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                h.second = value;
                return;
            }
        }
        headers.append({ name, value });
    }

    static HttpResponse json(int status, const QJsonValue& value)
    {
        HttpResponse r;
        r.status = status;
        r.setHeader("Content-Type", "application/json; charset=utf-8");
        if (value.isObject())
            r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        else if (value.isArray())
            r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
        else {
            // QJsonDocument holds only containers: wrap a scalar and strip the brackets.
            QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
            // Example: the string "abc" wraps to ["abc"], and dropping the first and last byte
            // leaves "abc" with its quotes; null gives null.
            r.body = wrapped.mid(1, wrapped.size() - 2);
        }
        return r;
    }

    static HttpResponse empty(int status)
    {
        // No headers and no body, as a 204 needs.
        HttpResponse r;
        r.status = status;
        return r;
    }
};

} // namespace localbackend
