#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace localbackend {

class LocalBackend;
struct CallContext;

/// The money procedures of the customer dues page: `customer_due_action` (collect a payment of a customer's
/// due, or add to it).
void registerMoneyProcedures(LocalBackend& backend);

/// `customer_due_action` itself, for the demo seeder: changes the customer's due and records it in the
/// customer's history; throws Fault on a refusal.
QJsonValue customerDueAction(CallContext& ctx, const QJsonObject& args);

} // namespace localbackend
