/*
 * Keeps, per key, the times of recent attempts and refuses once a key holds the maximum within the
 * window. retryAfter trims and reads a key's list, and count appends to it, sweeping emptied keys
 * once more than 4096 are held.
 */
#include "local_backend/attempt_limiter.h"

namespace localbackend {

namespace {
// Past this many keys, keys whose attempts have all left the window are dropped.
constexpr qsizetype kSweepAbove = 4096;
} // namespace

void AttemptLimiter::configure(int maxAttempts, int windowSeconds)
{
    m_max = qMax(0, maxAttempts);
    m_windowMs = qMax(1, windowSeconds) * 1000LL;
}

void AttemptLimiter::prune(QList<qint64>& times, qint64 nowMs) const
{
    qsizetype expired = 0;
    // Times are appended in call order, so the expired ones sit at the front; the scan stops at
    // the first one still inside the window.
    while (expired < times.size() && times[expired] <= nowMs - m_windowMs)
        ++expired;
    times.remove(0, expired);
}

int AttemptLimiter::retryAfter(const QString& key, qint64 nowMs)
{
    if (m_max <= 0)
        return 0;
    auto it = m_attempts.find(key);
    if (it == m_attempts.end())
        return 0;
    prune(*it, nowMs);
    if (it->size() < m_max)
        return 0;
    // Example: with a window of 300000 ms, an oldest kept time of 1000 and now at 200500, the wait
    // is 100500 ms, rounded up to 101 seconds and never less than 1.
    const qint64 waitMs = it->first() + m_windowMs - nowMs;
    return static_cast<int>(qMax<qint64>(1, (waitMs + 999) / 1000));
}

void AttemptLimiter::count(const QString& key, qint64 nowMs)
{
    if (m_max <= 0)
        return;
    if (m_attempts.size() > kSweepAbove) {
        for (auto it = m_attempts.begin(); it != m_attempts.end();) {
            prune(*it, nowMs);
            it = it->isEmpty() ? m_attempts.erase(it) : std::next(it);
        }
    }
    QList<qint64>& times = m_attempts[key];
    prune(times, nowMs);
    times.append(nowMs);
    // Only the newest attempts that can still refuse are kept.
    if (times.size() > m_max)
        times.remove(0, times.size() - m_max);
}

} // namespace localbackend
