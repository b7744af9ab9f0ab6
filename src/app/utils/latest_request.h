#pragma once

#include "core_export.h"

#include <QtGlobal>

/// Numbers a screen's requests of one kind so that only the newest one's answer is applied: an answer that
/// arrives after a later request started is dropped, whatever order the answers come in.
class CORVANTA_CORE_EXPORT LatestRequest
{
public:
    /// Starts a request and answers its number.
    quint64 start() { return ++m_latest; }
    /// True while no later request has started (and none was cancelled since).
    bool isLatest(quint64 number) const { return number == m_latest; }
    /// Drops every request in flight: none of their answers counts any more.
    void cancel() { ++m_latest; }

private:
    quint64 m_latest = 0;
};
