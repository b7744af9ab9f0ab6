#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace localbackend {

class LocalBackend;
struct CallContext;

/// The money procedures of the customer dues page: `customer_due_action` (collect a payment of a customer's
/// due, or add to it), the daily counters of cash out and in, other costs and supplier due payments.
void registerMoneyProcedures(LocalBackend& backend);

/// `customer_due_action` itself, for the demo seeder: changes the customer's due and records it in the
/// customer's history; throws Fault on a refusal.
QJsonValue customerDueAction(CallContext& ctx, const QJsonObject& args);

/// `update_daily_cash_outin(p_amount, p_is_cash_out, p_date)`: counts a cash out or cash in in the dashboards'
/// counter rows of its day, month, year and all time; once per idempotency key.
QJsonValue updateDailyCashOutIn(CallContext& ctx, const QJsonObject& args);

/// `add_other_cost_record(p_name, p_mobile, p_amount, p_reason, p_date)`: one `other_cost` row of the caller with
/// a new history id and the details lines "Name: ", "Mobile: " and "Cost reason: ", counted in the day's, month's,
/// year's and all-time counter rows; answers the history id as a JSON string. Once per idempotency key: a repeat
/// answers the same id.
QJsonValue addOtherCostRecord(CallContext& ctx, const QJsonObject& args);

/// `pay_company_due(p_comid, p_amount)`: lowers the caller's supplier due by the payment, refused with "Payment
/// cannot be greater than company due." when the due as it stands is lower; once per idempotency key.
QJsonValue payCompanyDue(CallContext& ctx, const QJsonObject& args);

} // namespace localbackend
