#pragma once

#include <QBuffer>

/// A device that accepts writes until `failAfter` bytes, then refuses them (a full disk, a printer
/// that went away).
class FailDevice : public QBuffer
{
public:
    explicit FailDevice(qint64 failAfter = 0, QObject* parent = nullptr);

protected:
    qint64 writeData(const char* data, qint64 len) override;

private:
    qint64 m_failAfter;
    qint64 m_written = 0;
};
