#pragma once

#include <QStringList>
#include <QUrl>
#include <QWebSocket>

/// Plays the Corvanta Scanner phone app against the scanner link: opens the pairing URL, sends messages
/// and keeps every text message the PC answers.
class ScannerPhoneClient
{
public:
    ScannerPhoneClient();

    /// Opens `url` and waits until the link is up or fails. True when connected.
    bool open(const QUrl& url, int timeoutMs = 5000);
    void send(const QString& text) { m_socket.sendTextMessage(text); }
    void sendReady();
    void sendBarcode(const QString& value);

    /// Waits until `count` answers have arrived. True when they did.
    bool waitForAnswers(int count, int timeoutMs = 5000);
    /// Waits until the PC closed the link. True when it did.
    bool waitForClosed(int timeoutMs = 5000);

    const QStringList& answers() const { return m_answers; }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }
    QWebSocket& socket() { return m_socket; }

private:
    QWebSocket m_socket;
    QStringList m_answers;
    bool m_failed = false;
};
