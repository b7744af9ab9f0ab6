#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace localbackend {

/// Counts attempts per key (a client address, an e-mail address) in a sliding time window.
class AttemptLimiter
{
public:
    void configure(int maxAttempts, int windowSeconds);

    /// 0 when one more attempt under this key is allowed now, else the whole seconds until one is.
    int retryAfter(const QString& key, qint64 nowMs);
    void count(const QString& key, qint64 nowMs);

private:
    void prune(QList<qint64>& times, qint64 nowMs) const;

    QHash<QString, QList<qint64>> m_attempts;
    int m_max = 0; // 0: no limit
    qint64 m_windowMs = 300000;
};

} // namespace localbackend
