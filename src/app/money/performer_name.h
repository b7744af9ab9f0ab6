#pragma once

#include "core/log_categories.h"
#include "core_export.h"

#include <QString>

#include <optional>

#include <qcorotask.h>

class Preferences;

/// The staff user name a money or staff page writes into its records as the performer.
namespace PerformerName {

/// The local session record's `username`; empty without a record. A record that cannot be read gives nothing,
/// logged after `failureLine` in `category`, so the page keeps the name it had.
CORVANTA_CORE_EXPORT QCoro::Task<std::optional<QString>> load(Preferences& prefs, QString failureLine,
                                                              LogCategory category = &lcMoney);

} // namespace PerformerName
