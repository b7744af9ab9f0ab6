#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace localbackend {

class LocalBackend;
struct CallContext;

/// The money procedures of the customer dues page: `customer_due_action` (collect a payment of a customer's
/// due, or add to it), and the daily counters of cash out and in.
void registerMoneyProcedures(LocalBackend& backend);

/// `customer_due_action` itself, for the demo seeder: changes the customer's due and records it in the
/// customer's history; throws Fault on a refusal.
QJsonValue customerDueAction(CallContext& ctx, const QJsonObject& args);

/// `update_daily_cash_outin(p_amount, p_is_cash_out, p_date)`: counts a cash out or cash in in the dashboards'
/// counter rows of its day, month, year and all time; once per idempotency key.
QJsonValue updateDailyCashOutIn(CallContext& ctx, const QJsonObject& args);

} // namespace localbackend
