#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

class MobileScannerServer;
class Preferences;

/// The program's one phone scanner bridge. It owns one MobileScannerServer for the life of the process.
class CORVANTA_CORE_EXPORT MobileScannerService : public QObject
{
    Q_OBJECT
public:
    /// A bridge on `port` (the program's: MobileScannerServer::DefaultPort); 0 binds an ephemeral port.
    MobileScannerService(Preferences& preferences, quint16 port, QObject* parent = nullptr);
    ~MobileScannerService() override;

    /// Answers an empty text once the server runs, else the error.
    QCoro::Task<QString> start();
    void stop();

    quint16 port() const;
    QString localIp() const;
    QString pairingUrl() const;
    bool isRunning() const;
    bool isMobileConnected() const;

    MobileScannerServer& server() { return *m_server; }

private:
    MobileScannerServer* m_server;
};
