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
const QString kBalanceFrom = QStringLiteral("balanceFrom");
/// Writes of the balance tried before giving up while other bookings keep moving it.
constexpr int kBalanceAttempts = 5;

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
        // The balance is written compare-and-set: the new amount only over the amount it was worked out from,
        // noted on disk before the write and dropped when an answer says the write was not made. A retry after a
        // lost answer that finds the amount still where the write started knows the write did not land and makes
        // it again; one that finds it moved takes it as landed, so a booking another computer made meanwhile is
        // neither overwritten nor applied a second time.
        for (int attempt = 0; attempt < kBalanceAttempts; ++attempt) {
            auto read = client->from(kPersons).select(QStringLiteral("amount"));
            read.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("pid"), pid);
            const QJsonArray rows = co_await read.execute();
            if (rows.size() != 1)
                throw std::runtime_error(std::string("Person not found"));
            const QJsonValue stored = rows.first().toObject().value(QStringLiteral("amount"));
            const double now = balanceOf(stored);
            const QJsonValue from = operation->noted(kBalanceFrom);
            if (from.isDouble() && from.toDouble() != now)
                co_return; // the earlier write, whose answer was lost, landed
            const double after = std::round((now + (cashOut ? -total : total)) * 100.0) / 100.0;
            operation->note(kBalanceFrom, now);
            auto update = client->from(kPersons).update({ { QStringLiteral("amount"), after } });
            update.select(QStringLiteral("amount"));
            update.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("pid"), pid);
            update.eq(QStringLiteral("amount"), stored.isString() ? stored : QJsonValue(now));
            QJsonArray written;
            try {
                written = co_await update.execute();
            } catch (const backend::BackendError& e) {
                // An answer, even an error, says the write was not made; only a lost one leaves it open.
                if (!e.isNetworkError())
                    operation->note(kBalanceFrom, QJsonValue());
                throw;
            }
            if (!written.isEmpty())
                co_return;
            // Answered with no row: another booking moved the amount after the read; this write did not land.
            operation->note(kBalanceFrom, QJsonValue());
        }
        throw std::runtime_error(std::string("The balance of this person keeps changing: try again."));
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
