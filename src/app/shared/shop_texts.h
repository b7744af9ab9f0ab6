#pragma once

#include "core_export.h"

#include <QString>

#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// The shop information and condition texts printed on receipts, kept in the account record
/// (`control_client.shop_condition`).
class CORVANTA_CORE_EXPORT ShopTexts
{
public:
    static inline const QString kDefaultShopInfo = QStringLiteral("Shop Info,\nTap to edit.");
    static inline const QString kDefaultCondition = QStringLiteral("Condition (Tap to edit.)");
    /// What an emptied condition is stored as.
    static inline const QString kEmptyCondition = QStringLiteral("Condition (click here)");

    struct Texts
    {
        std::optional<QString> shopInfo; // present and not blank
        std::optional<QString> condition; // present and not blank
    };

    /// Reads the account record; a row without an object in `shop_condition` gives nothing. Raises backend errors,
    /// and fails without a client.
    static QCoro::Task<Texts> load(backend::SupabaseClient* client, QString accountId);
    /// `update_client_shop_condition` with both texts; raises the backend's error, and fails without a client.
    static QCoro::Task<> save(backend::SupabaseClient* client, QString shopInfo, QString condition);
    /// The text stored for a condition typed into its dialog.
    static QString conditionToStore(const QString& typed);
    /// The text the condition dialog starts with.
    static QString conditionToEdit(const QString& current);
};
