/*
 * Reads the performer name from the local session record, turning a failure to read it into a
 * logged warning and an empty optional instead of an exception.
 */
#include "money/performer_name.h"

#include "backend/failure_text.h"
#include "utils/local_session.h"

namespace PerformerName {

QCoro::Task<std::optional<QString>> load(Preferences& prefs, QString failureLine, LogCategory category)
{
    try {
        const auto record = co_await LocalSession::load(prefs);
        co_return record ? record->value(LocalSession::kUsername) : QString();
    } catch (...) {
        qCWarning(category).noquote() << failureLine + FailureText::of(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace PerformerName
