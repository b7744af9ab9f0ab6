/*
 * Counts each printer listing and records each raw job, unless the job's printer is named in
 * `failing`, in which case it throws a PrintError with that message.
 */
#include "recording_printer_system.h"

#include "printing/print_error.h"

QList<WindowsPrinterDevice> RecordingPrinterSystem::installedPrinters()
{
    ++enumerations;
    return printers;
}

void RecordingPrinterSystem::printRaw(const QString& printerName, const QByteArray& bytes, const QString& jobName)
{
    if (failing.contains(printerName))
        throw PrintError(failing.value(printerName));
    jobs.append(Job { printerName, bytes, jobName });
}
