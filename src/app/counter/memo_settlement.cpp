/*
 * Gathers the unanswered sale and line steps into texts the cashier reads, and settles them in
 * order: the sale first, then line changes and removals.
 */
#include "counter/memo_settlement.h"

#include "core/log_categories.h"
#include "counter/counter_backend.h"
#include "counter/counter_sale.h"
#include "counter/memo_lines.h"

#include <QDebug>

QStringList MemoSettlement::pending(CounterBackend* backend)
{
    QStringList out;
    // Without a backend nothing counts as pending, so settle returns at once.
    if (!backend)
        return out;
    if (const auto sale = CounterSale::unsettled(backend))
        out << *sale;
    out << MemoLines::unsettled(backend->client());
    return out;
}

QString MemoSettlement::noticeText(const QStringList& pending)
{
    return QStringLiteral("No answer from the server for: %1. The memo may not show what the server holds until "
                          "this is finished.")
        .arg(pending.join(QStringLiteral("; ")));
}

QCoro::Task<QStringList> MemoSettlement::settle(CounterBackend* backend, Preferences* preferences)
{
    const QStringList before = pending(backend);
    if (before.isEmpty())
        co_return before;
    qCInfo(lcCounter).noquote() << QStringLiteral("memo settle: ") + before.join(QStringLiteral("; "));
    // The sale first: a change or removal can only be of a line that is on the memo.
    co_await CounterSale::finishPending(backend, preferences);
    co_await MemoLines::finishPending(backend->client());
    // The answer is the list taken before finishing, not a fresh check.
    co_return before;
}
