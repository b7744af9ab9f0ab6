/*
 * Refuses any write that would take the byte total past failAfter, whole and uncounted; accepted
 * bytes stay in the buffer.
 */
#include "fail_device.h"

FailDevice::FailDevice(qint64 failAfter, QObject* parent)
    : QBuffer(parent)
    , m_failAfter(failAfter)
{
}

qint64 FailDevice::writeData(const char* data, qint64 len)
{
    if (m_written + len > m_failAfter) {
        setErrorString("Device is full");
        return -1;
    }
    m_written += len;
    return QBuffer::writeData(data, len);
}
