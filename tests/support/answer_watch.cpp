#include "answer_watch.h"

#include "backend/supabase_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

AnswerWatch::AnswerWatch(backend::SupabaseClient* client, QObject* parent)
    : QObject(parent)
{
    // The manager tells of a finished reply within the reply's own signal, which also resumes the client's
    // waiting request: a test that sees the count sees what the answer led to.
    connect(client->network(), &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
        const QString path = reply->url().path();
        ++m_counts[path.section(QLatin1Char('/'), -1)];
        ++m_total;
    });
}

int AnswerWatch::waiting(backend::SupabaseClient* client)
{
    // The manager owns its replies until the client lets them go.
    int n = 0;
    for (const QNetworkReply* reply : client->network()->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        n += reply->isFinished() ? 0 : 1;
    return n;
}
