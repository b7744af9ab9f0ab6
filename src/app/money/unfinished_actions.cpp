/*
 * Finishes and reports the operations left part-way. finish resumes each unfinished record with
 * the given body, one after another, skipping the subject `except`; finishAtOpening wraps it so a
 * failure is logged and answered as false; notice makes one line per unfinished record for the
 * page to show.
 */
#include "money/unfinished_actions.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "shared/amounts.h"

#include <QStringList>

namespace UnfinishedActions {

QCoro::Task<> finish(ResumableOperation& operation, ResumableOperation::Body body, QString what, QString busyText,
                     QString except)
{
    for (const ResumableOperation::Record& left : operation.unfinished()) {
        if (left.entry.subject == except)
            continue;
        qCInfo(lcMoney).noquote() << "Finishing an unfinished" << what << left.operationId << "after steps"
                                  << left.doneSteps.values();
        try {
            // A resume that answers false is treated as a failure carrying busyText.
            if (!co_await operation.resume(left.entry.subject, body))
                throw backend::BackendError(busyText);
        } catch (...) {
            // A record still pending after the failure stays to be retried, so the failure is
            // raised and later records are not tried; one no longer pending is only logged and the
            // loop goes on.
            if (operation.pending(left.entry.subject))
                throw;
            qCWarning(lcMoney).noquote() << "An unfinished" << what
                                         << "was refused:" << FailureText::of(std::current_exception());
        }
    }
}

QCoro::Task<bool> finishAtOpening(ResumableOperation& operation, ResumableOperation::Body body, QString what,
                                  QString busyText)
{
    try {
        co_await finish(operation, std::move(body), what, std::move(busyText));
    } catch (...) {
        qCWarning(lcMoney).noquote() << "An unfinished" << what
                                     << "could not be finished yet:" << FailureText::of(std::current_exception());
        co_return false;
    }
    co_return true;
}

QString notice(const ResumableOperation& operation, const QString& what)
{
    QStringList lines;
    for (const ResumableOperation::Record& left : operation.unfinished())
        lines << QStringLiteral("An earlier %1 of %2 (%3) is not finished yet: it is finished with the amounts it "
                                "started with when this page opens again or from its dialog.")
                     .arg(what, left.entry.subject, Amounts::moneyText(left.entry.total));
    return lines.join(u'\n');
}

} // namespace UnfinishedActions
