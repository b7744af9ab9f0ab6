#pragma once

#include "core_export.h"
#include "items/write_off_rules.h"

#include <QList>

#include <qcorotask.h>

#include <optional>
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

    /// The write-off got no answer (a time-out, a lost connection): it may have been applied, and it is kept, as it
    /// was captured, to be finished by the next save of the item or the page's next opening.
    class CORVANTA_CORE_EXPORT NoAnswer : public std::runtime_error
    {
    public:
        NoAnswer(const QString& itemName, double qty, const QString& reason);
    };

    /// An unfinished write-off as it was captured.
    struct Unfinished
    {
        QString itemType;
        QString itemId;
        QString itemName;
        double qty = 0;
    };

    /// `add_item_expire_damage_stock` for `entry`, or for the item's unfinished write-off, in which case the call
    /// throws EarlierWriteOffFinished unless that was this very write-off (same quantity and date). Throws NoAnswer
    /// when the call may have reached the server and stays unfinished, else what the call throws. The client must
    /// outlive the call.
    static QCoro::Task<> send(backend::SupabaseClient* client, WriteOffRules::Entry entry);

    /// The unfinished write-offs of `itemType` ("expire", "damage") for the account signed in on `client`.
    static QList<Unfinished> unfinished(backend::SupabaseClient* client, const QString& itemType);
    /// The unfinished write-off of one item, if there is one.
    static std::optional<Unfinished> pending(backend::SupabaseClient* client, const QString& itemType,
                                             const QString& itemId);
    /// Finishes the item's unfinished write-off with what it captured (nothing when there is none). Throws as send.
    static QCoro::Task<> finish(backend::SupabaseClient* client, QString itemType, QString itemId);
};
