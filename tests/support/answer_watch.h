#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace backend {
class SupabaseClient;
}

/// Counts the answers a backend client has taken in, by the table, procedure or function the request
/// named, so a test can wait for a late answer to land before it checks that the answer changed nothing.
/// By the time a test sees an answer counted, the client has acted on it.
class AnswerWatch : public QObject
{
    Q_OBJECT
public:
    explicit AnswerWatch(backend::SupabaseClient* client, QObject* parent = nullptr);

    /// Answers (failures included) to requests of this table, procedure or function so far.
    int count(const QString& name) const { return m_counts.value(name); }
    /// Answers to every request so far.
    int total() const { return m_total; }
    /// Requests of the client that wait for their answer now.
    static int waiting(backend::SupabaseClient* client);

private:
    QHash<QString, int> m_counts;
    int m_total = 0;
};
