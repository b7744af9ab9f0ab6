#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

/// A tiny HTTP/1.0 server on 127.0.0.1 that answers each path as scripted: a status, a body sent
/// in pieces, with or without Content-Length (without it, the end of the body is the closed
/// connection), or a redirect. For download tests.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool sendLength = true;
        int pieces = 4;
        QByteArray location; // for a redirect status
    };

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    void setAnswer(const QString& path, const Answer& answer) { m_answers.insert(path, answer); }
    QString url(const QString& path) const;
    int requests() const { return m_requests; }

private:
    void serve(class QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    int m_requests = 0;
};
