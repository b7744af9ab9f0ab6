#include "services/mobile_scanner_service.h"

#include "platform/preferences.h"
#include "services/mobile_scanner_server.h"

MobileScannerService& MobileScannerService::instance()
{
    static auto* service = new MobileScannerService(Preferences::instance(), MobileScannerServer::DefaultPort);
    return *service;
}

MobileScannerService::MobileScannerService(Preferences& preferences, quint16 port, QObject* parent)
    : QObject(parent)
    , m_server(new MobileScannerServer(preferences, port, this))
{
}

MobileScannerService::~MobileScannerService() = default;

QCoro::Task<QString> MobileScannerService::start()
{
    return m_server->start();
}

void MobileScannerService::stop()
{
    m_server->stop();
}

QCoro::Task<bool> MobileScannerService::startAtLaunch()
{
    const QString error = co_await m_server->start();
    if (error.isEmpty())
        qInfo().noquote() << "Corvanta Scanner Server AUTO STARTED";
    else
        qInfo().noquote() << QStringLiteral("Scanner Server AUTO START ERROR: ") + error;
    co_return error.isEmpty();
}

void MobileScannerService::stopAtClose()
{
    // Stopping cannot fail (socket and server close errors are ignored), so there is no error line to write.
    m_server->stop();
    qInfo().noquote() << "Corvanta Scanner Server AUTO STOPPED";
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
