/*
 * Wraps one backend procedure call as a step of a resumable operation, adding the step's
 * idempotency key to a copy of the call's arguments before sending it.
 */
#include "money/steps_on_client.h"

#include "backend/supabase_client.h"

QCoro::Task<> keyedCallStep(ResumableOperation& operation, QString step, backend::SupabaseClient* client, QString name,
                            QJsonObject args)
{
    const std::function<QCoro::Task<>(QString)> call = [client, name, args](QString key) -> QCoro::Task<> {
        QJsonObject keyed = args;
        keyed.insert(QStringLiteral("p_idempotency_key"), key);
        co_await client->rpc(name, keyed);
    };
    co_await operation.step(step, call);
}
