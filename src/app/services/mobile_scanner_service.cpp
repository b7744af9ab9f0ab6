/*
 * Forwards every call to the one MobileScannerServer it creates in the constructor. The server is
 * a QObject child of the service, so Qt's parent ownership deletes it with the service.
 */
#include "services/mobile_scanner_service.h"

#include "platform/preferences.h"
#include "services/mobile_scanner_server.h"

MobileScannerService::MobileScannerService(Preferences& preferences, quint16 port, QObject* parent)
    : QObject(parent)
    , m_server(new MobileScannerServer(preferences, port, this))
{
}

MobileScannerService::~MobileScannerService() = default;

QCoro::Task<QString> MobileScannerService::start()
{
    // The server's own task is handed back, so its convention of an empty text on success passes
    // through unchanged.
    return m_server->start();
}

void MobileScannerService::stop()
{
    m_server->stop();
}

quint16 MobileScannerService::port() const
{
    return m_server->port();
}

QString MobileScannerService::localIp() const
{
    return m_server->localIp();
}

QString MobileScannerService::pairingUrl() const
{
    return m_server->pairingUrl();
}

bool MobileScannerService::isRunning() const
{
    return m_server->isRunning();
}

bool MobileScannerService::isMobileConnected() const
{
    return m_server->isMobileConnected();
}
