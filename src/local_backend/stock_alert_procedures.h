#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace localbackend {

class LocalBackend;
struct CallContext;

/// The stock alert lists and write-offs: `get_company_list`, `get_low_stock_items`,
/// `add_item_expire_damage_stock`, `get_expired_stock`, `get_damage_stock`, `get_expired_entry` and
/// `get_damage_entry`.
void registerStockAlertProcedures(LocalBackend& backend);

/// `add_item_expire_damage_stock` itself, for the demo seeder: writes stock off and records it once per
/// `p_hist_id`; throws Fault on a refusal.
QJsonValue writeOffStock(CallContext& ctx, const QJsonObject& args);

} // namespace localbackend
