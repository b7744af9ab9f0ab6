#pragma once

#include "core_export.h"
#include "items/write_off_rules.h"

#include <qcorotask.h>

#include <stdexcept>

namespace backend {
class SupabaseClient;
}

/// Sends one expired or damaged write-off. It takes stock, so it is a resumable operation of its item: the
/// parameters, its history id among them (which the server applies once), are captured on disk before the call.
/// A write-off whose call got no answer stays unfinished, also across a restart of the program; the next save of the
/// same item finishes it with what it captured, whatever the dialog now holds. Only a refusal frees it. No stock is
/// written off twice.
class CORVANTA_CORE_EXPORT WriteOffSave
{
public:
    /// The save finished an earlier write-off of the item instead of the one in the dialog, which was not sent. Its
    /// text names the earlier quantity.
    class CORVANTA_CORE_EXPORT EarlierWriteOffFinished : public std::runtime_error
    {
    public:
        EarlierWriteOffFinished(const QString& itemName, double qty);
    };

    /// `add_item_expire_damage_stock` for `entry`, or for the item's unfinished write-off, in which case the call
    /// throws EarlierWriteOffFinished unless that was this very write-off (same quantity and date). Throws what the
    /// call throws. The client must outlive the call.
    static QCoro::Task<> send(backend::SupabaseClient* client, WriteOffRules::Entry entry);
};
