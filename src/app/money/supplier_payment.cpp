/*
 * Pays a supplier's due as a resumable operation and reads the due back. run takes the supplier
 * and total from the captured entry, calls pay_company_due under the "due" step's key, then books
 * each method's share as money out on the captured day through the booking ledger. freshDue reads
 * the one due row the backend holds for an account's supplier.
 */
#include "money/supplier_payment.h"

#include "backend/supabase_client.h"
#include "money/steps_on_client.h"
#include "shared/amounts.h"

#include <QJsonArray>
#include <QJsonObject>

namespace SupplierPayment {

const QString kTable = QStringLiteral("cli_company");

namespace {

const QString kDay = QStringLiteral("day");

QCoro::Task<> run(backend::SupabaseClient* client, ResumableOperation& action)
{
    const QString comid = action.entry().subject;
    const double total = action.entry().total;
    // The amount sent is the captured total, not the due read now, so a retry pays what the first
    // attempt captured.
    const QJsonObject args { { QStringLiteral("p_comid"), comid }, { QStringLiteral("p_amount"), total } };
    co_await keyedCallStep(action, QStringLiteral("due"), client, QStringLiteral("pay_company_due"), args);
    const QDate day = QDate::fromString(action.entry().values.value(kDay).toString(), Qt::ISODate);
    co_await PaymentSplitService::bookEntries(client, action.entry().amounts, day, PaymentSplitService::MoneyOut,
                                              &Amounts::cleanMoney, action.bookingLedger());
}

} // namespace

double dueOf(const QJsonValue& value)
{
    return Amounts::read(value).value_or(0);
}

QCoro::Task<double> freshDue(backend::SupabaseClient& client, QString uid, QString comid)
{
    const QJsonArray rows = co_await client.from(kTable)
                                .select(QStringLiteral("due"))
                                .eq(QStringLiteral("won_uid"), uid)
                                .eq(QStringLiteral("comid"), comid)
                                .limit(1)
                                .execute();
    // No row for this account and comid raises a 404 backend error instead of answering a due of
    // 0.
    if (rows.isEmpty())
        throw backend::BackendError(QStringLiteral("Company not found."), 404);
    co_return dueOf(rows.first().toObject().value(QStringLiteral("due")));
}

ResumableOperation::Entry entry(const QString& comid, const PaymentSplit& amounts, double total, QDate day)
{
    return { comid, amounts, total, { { kDay, day.toString(Qt::ISODate) } } };
}

ResumableOperation::Body steps(backend::SupabaseClient& client)
{
    return stepsOnClient(client, &run);
}

} // namespace SupplierPayment
