#pragma once

#include "printing/printer_system.h"

#include <QHash>

/// A print system for tests: lists the printers it was given and records every raw job.
/// A printer named in `failing` refuses jobs with that message.
class RecordingPrinterSystem : public PrinterSystem
{
public:
    struct Job
    {
        QString printer;
        QByteArray bytes;
        QString jobName;
    };

    QList<WindowsPrinterDevice> printers;
    QList<Job> jobs;
    QHash<QString, QString> failing;
    int enumerations = 0;

    QList<WindowsPrinterDevice> installedPrinters() override;
    void printRaw(const QString& printerName, const QByteArray& bytes, const QString& jobName) override;
};
