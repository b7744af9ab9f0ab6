#pragma once

// An operation left unfinished on this computer, as a failure without an answer leaves it: for the tests that
// check a page finishes (or leaves alone) what an earlier run left.

#include "backend/supabase_client.h"
#include "shared/resumable_operation.h"

#include <QCoroTask>

namespace unfinished {

/// Leaves `entry` unfinished under `kind` for `account`, its first step sent and its answer lost.
inline void leave(const QString& kind, const QString& account, const ResumableOperation::Entry& entry)
{
    ResumableOperation operation(kind, nullptr, account);
    const ResumableOperation::Body body = [](ResumableOperation& o) -> QCoro::Task<> {
        co_await o.step(QStringLiteral("sent"), [](QString) -> QCoro::Task<> {
            throw backend::BackendError(QStringLiteral("Request timed out"), 0);
            co_return;
        });
    };
    const auto run
        = [](ResumableOperation* o, ResumableOperation::Entry e, ResumableOperation::Body b) -> QCoro::Task<> {
        try {
            co_await o->run(e, b);
        } catch (const std::exception&) {
        }
    };
    QCoro::waitFor(run(&operation, entry, body));
}

} // namespace unfinished
