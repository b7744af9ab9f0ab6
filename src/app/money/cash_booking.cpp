#include "money/cash_booking.h"

#include "backend/supabase_client.h"
#include "common/cash_record.h"
#include "money/steps_on_client.h"
#include "shared/amounts.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <stdexcept>

namespace CashBooking {

const QString kPersons = QStringLiteral("cash_outin");
const QString kHistory = QStringLiteral("cash_outin_history");

namespace {

const QString kCashOutValue = QStringLiteral("cashOut");
const QString kReasonValue = QStringLiteral("reason");

QCoro::Task<> run(backend::SupabaseClient* client, ResumableOperation& action)
{
    const ResumableOperation::Entry entry = action.entry();
    const QString uid = entry.values.value(QStringLiteral("uid")).toString();
    const QString pid = entry.subject;
    const bool cashOut = isCashOut(entry);
    const double total = entry.total;
    const QDateTime at = QDateTime::fromString(entry.values.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    const QString day = at.date().toString(QStringLiteral("yyyy-MM-dd"));
    co_await PaymentSplitService::bookEntries(client, entry.amounts, at.date(),
                                              cashOut ? PaymentSplitService::MoneyOut : PaymentSplitService::MoneyIn,
                                              &Amounts::cleanMoney, action.bookingLedger());

    ResumableOperation* operation = &action;
    const std::function<QCoro::Task<>(QString)> balance
        = [client, operation, uid, pid, total, cashOut](QString) -> QCoro::Task<> {
        auto read = client->from(kPersons).select(QStringLiteral("amount"));
        read.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("pid"), pid);
        const QJsonArray rows = co_await read.execute();
        if (rows.size() != 1)
            throw std::runtime_error(std::string("Person not found"));
        const double now = balanceOf(rows.first().toObject().value(QStringLiteral("amount")));
        // The balance a lost answer already wrote is not changed a second time.
        const QJsonValue written = operation->noted(QStringLiteral("balanceAfter"));
        if (written.isDouble() && std::abs(written.toDouble() - now) < 0.005)
            co_return;
        const double after = std::round((now + (cashOut ? -total : total)) * 100.0) / 100.0;
        operation->note(QStringLiteral("balanceAfter"), after);
        const QJsonObject change { { QStringLiteral("amount"), after } };
        auto update = client->from(kPersons).update(change);
        update.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("pid"), pid);
        co_await update.execute();
    };
    co_await action.step(QStringLiteral("balance"), balance);

    const QString record = CashRecord::text(at, entry.values.value(QStringLiteral("name")).toString(), pid, total,
                                            cashOut, reasonOf(entry));
    const QString histId = CashRecord::histId(entry.values.value(QStringLiteral("userName")).toString(), at);
    const std::function<QCoro::Task<>(QString)> history
        = [client, uid, day, pid, histId, record](QString) -> QCoro::Task<> {
        // A row a lost answer already wrote is not written twice.
        auto read = client->from(kHistory).select(QStringLiteral("hist_id"));
        read.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("hist_id"), histId);
        if (!(co_await read.execute()).isEmpty())
            co_return;
        const QJsonObject row { { QStringLiteral("uid"), uid },
                                { QStringLiteral("date"), day },
                                { QStringLiteral("pid"), pid },
                                { QStringLiteral("hist_id"), histId },
                                { QStringLiteral("history"), record } };
        co_await client->from(kHistory).insert(row).execute();
    };
    co_await action.step(QStringLiteral("history"), history);

    const QJsonObject args { { QStringLiteral("p_amount"), total },
                             { QStringLiteral("p_is_cash_out"), cashOut },
                             { QStringLiteral("p_date"), day } };
    co_await keyedCallStep(action, QStringLiteral("daily"), client, QStringLiteral("update_daily_cash_outin"), args);
}

} // namespace

double balanceOf(const QJsonValue& value)
{
    return Amounts::read(value).value_or(0);
}

ResumableOperation::Entry entry(const QString& pid, const PaymentSplit& amounts, double total, const QString& uid,
                                bool cashOut, const QString& name, const QString& reason, const QString& userName,
                                const QDateTime& at)
{
    return { pid,
             amounts,
             total,
             { { QStringLiteral("uid"), uid },
               { kCashOutValue, cashOut },
               { QStringLiteral("name"), name },
               { kReasonValue, reason },
               { QStringLiteral("userName"), userName },
               { QStringLiteral("at"), at.toString(Qt::ISODateWithMs) } } };
}

bool isCashOut(const ResumableOperation::Entry& entry)
{
    return entry.values.value(kCashOutValue).toBool();
}

QString reasonOf(const ResumableOperation::Entry& entry)
{
    return entry.values.value(kReasonValue).toString();
}

ResumableOperation::Body steps(backend::SupabaseClient& client)
{
    return stepsOnClient(client, &run);
}

} // namespace CashBooking
