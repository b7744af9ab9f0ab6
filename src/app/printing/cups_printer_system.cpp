/*
 * Lists CUPS queues and sends raw jobs to them, opening a separate connection to the configured
 * server for each call. typeFromDeviceUri() classifies each listed queue by the scheme of its
 * device URI. Without CUPS support, listing returns nothing and printing always throws.
 */
#include "printing/cups_printer_system.h"

#include "printing/print_error.h"

#ifdef CORVANTA_HAVE_CUPS
#include <cups/cups.h>
#endif

CupsPrinterSystem::CupsPrinterSystem(QString server)
    : m_server(std::move(server))
{
}

QString CupsPrinterSystem::typeFromDeviceUri(const QString& deviceUri)
{
    // Queue names and device paths say nothing about the connection (a queue called "receipt" holds
    // "ip"); only the scheme does.
    const QString scheme = deviceUri.section(u':', 0, 0).trimmed().toLower();
    static const QStringList network { "socket", "ipp", "ipps", "lpd", "http", "https", "dnssd" };
    if (network.contains(scheme))
        return QStringLiteral("wifi");
    if (scheme == QLatin1String("usb") || scheme == QLatin1String("ippusb"))
        return QStringLiteral("usb");
    if (scheme == QLatin1String("parallel"))
        return QStringLiteral("parallel");
    // An empty or unknown scheme, as for a queue without a device URI, ends here.
    return QStringLiteral("windows");
}

#ifdef CORVANTA_HAVE_CUPS

namespace {

// Owns the HTTP connection for one call, and the destructor closes it, so every return and throw
// after opening releases it. `http` stays null when connecting fails.
struct Connection
{
    http_t* http = nullptr;
    explicit Connection(const QString& server)
    {
        const QByteArray host = server.isEmpty() ? QByteArray(cupsServer()) : server.toUtf8();
        // An empty server name falls back to the user's default server. The connection uses the
        // IPP port and the user's encryption setting, and it blocks with a 10 second timeout.
        http = httpConnect2(host.constData(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
    }
    ~Connection()
    {
        if (http)
            httpClose(http);
    }
};

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

} // namespace

QList<WindowsPrinterDevice> CupsPrinterSystem::installedPrinters()
{
    Connection c(m_server);
    // An unreachable server reads as "no printers" rather than as an error.
    if (!c.http)
        return {};
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(c.http, &dests);
    QList<WindowsPrinterDevice> out;
    for (int i = 0; i < count; ++i) {
        const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        // A queue without a device-uri option is typed from an empty URI.
        out.append(WindowsPrinterDevice { QString::fromUtf8(dests[i].name),
                                          typeFromDeviceUri(QString::fromUtf8(uri ? uri : "")) });
    }
    cupsFreeDests(count, dests);
    return out;
}

void CupsPrinterSystem::printRaw(const QString& printerName, const QByteArray& bytes, const QString& jobName)
{
    Connection c(m_server);
    if (!c.http)
        throw PrintError(QStringLiteral("Failed to open printer"));
    const QByteArray name = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(c.http, name.constData(), nullptr);
    if (!dest)
        throw PrintError(QStringLiteral("Failed to open printer"));
    // A stopped or rejecting queue would hold the receipt until someone notices; the cashier
    // must know now, while the customer is still at the counter.
    const QByteArray state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const QByteArray accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    cupsFreeDests(1, dest);
    // In IPP, printer-state 5 means the printer is stopped.
    if (state == "5")
        throw PrintError(QStringLiteral("Printer is stopped"));
    if (accepting == "false")
        throw PrintError(QStringLiteral("Printer is not accepting jobs"));

    const QByteArray title = jobName.toUtf8();
    const int job = cupsCreateJob(c.http, name.constData(), title.constData(), 0, nullptr);
    if (job == 0)
        throw PrintError(QStringLiteral("Failed to start print job: %1").arg(lastError()));
    if (cupsStartDocument(c.http, name.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        // The message is read before the cancel, which makes further CUPS calls that could replace
        // the last error.
        const QString error = lastError();
        cupsCancelJob2(c.http, name.constData(), job, 0);
        throw PrintError(QStringLiteral("Failed to start print job: %1").arg(error));
    }
    if (cupsWriteRequestData(c.http, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        const QString error = lastError();
        // The open document request is finished first, then the job is cancelled.
        cupsFinishDocument(c.http, name.constData());
        cupsCancelJob2(c.http, name.constData(), job, 0);
        throw PrintError(QStringLiteral("Failed to write to printer: %1").arg(error));
    }
    // Only statuses up to IPP_STATUS_OK_CONFLICTING count as success.
    if (cupsFinishDocument(c.http, name.constData()) > IPP_STATUS_OK_CONFLICTING)
        throw PrintError(QStringLiteral("Failed to finish print job: %1").arg(lastError()));
}

#else

QList<WindowsPrinterDevice> CupsPrinterSystem::installedPrinters()
{
    return {};
}

void CupsPrinterSystem::printRaw(const QString&, const QByteArray&, const QString&)
{
    throw PrintError(QStringLiteral("Failed to open printer"));
}

#endif
