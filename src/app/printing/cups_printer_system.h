#pragma once

#include "core_export.h"
#include "printing/printer_system.h"

/// CUPS print queues. A raw job reaches the device unfiltered, byte for byte.
class CORVANTA_CORE_EXPORT CupsPrinterSystem : public PrinterSystem
{
public:
    /// `server` is a host name or a local socket path; empty means the user's default server.
    explicit CupsPrinterSystem(QString server = {});

    QList<WindowsPrinterDevice> installedPrinters() override;
    void printRaw(const QString& printerName, const QByteArray& bytes, const QString& jobName) override;

    /// The printer type of a queue from the scheme of its device URI: "socket", "ipp", "ipps", "lpd",
    /// "http", "https" and "dnssd" reach a printer on the network ("wifi"), "usb" and "ippusb" one on
    /// USB, "parallel" one on the parallel port; any other device is a plain queue ("windows").
    static QString typeFromDeviceUri(const QString& deviceUri);

private:
    QString m_server;
};
