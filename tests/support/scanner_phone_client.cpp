#include "scanner_phone_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

ScannerPhoneClient::ScannerPhoneClient()
{
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) { m_answers << text; });
    QObject::connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [this](QAbstractSocket::SocketError) { m_failed = true; });
}

bool ScannerPhoneClient::open(const QUrl& url, int timeoutMs)
{
    m_failed = false;
    m_socket.open(url);
    // An error ends the wait early, but only a connected socket counts as success, so both a
    // failure and a timeout return false.
    return QTest::qWaitFor([this] { return isConnected() || m_failed; }, timeoutMs) && isConnected();
}

void ScannerPhoneClient::sendReady()
{
    send(QStringLiteral(R"({"type":"scanner_ready"})"));
}

void ScannerPhoneClient::sendBarcode(const QString& value)
{
    const QJsonObject message { { "type", "barcode" }, { "value", value } };
    send(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

bool ScannerPhoneClient::waitForAnswers(int count, int timeoutMs)
{
    // Answers pile up across calls and are never cleared, so `count` is the running total since
    // construction, not the number of new answers.
    return QTest::qWaitFor([&] { return m_answers.size() >= count; }, timeoutMs);
}

bool ScannerPhoneClient::waitForClosed(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}
