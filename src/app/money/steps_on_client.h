#pragma once

#include "core_export.h"
#include "shared/resumable_operation.h"

#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// The body of an operation whose steps `run` sends on `client` (which outlives every run of it).
inline ResumableOperation::Body stepsOnClient(backend::SupabaseClient& client,
                                              QCoro::Task<> (*run)(backend::SupabaseClient*, ResumableOperation&))
{
    backend::SupabaseClient* on = &client;
    return [on, run](ResumableOperation& operation) { return run(on, operation); };
}

/// Inside a body: the step `step` that calls the procedure `name` on `client` with `args` and the step's key as
/// `p_idempotency_key`, so a repeat whose answer was lost counts once.
CORVANTA_CORE_EXPORT QCoro::Task<> keyedCallStep(ResumableOperation& operation, QString step,
                                                 backend::SupabaseClient* client, QString name, QJsonObject args);
