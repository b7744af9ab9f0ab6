#pragma once

#include "core_export.h"
#include "items/item_details.h"
#include "shared/item_record.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct SQLiteItemModel;

/// One catalogue hit of the add-item page, read once from a row of the shared catalogue or of the medicine
/// catalogue: what picking it puts into the form.
struct CORVANTA_CORE_EXPORT AddItemHit
{
    /// Id, name, strength, form, size, unit, company, generic name and the two prices. The id is kept as the
    /// catalogue holds it; the prices as the catalogue wrote them ("12.00" stays "12.00"), since the form's price
    /// fields show them unchanged. A medicine catalogue row has no unit and no buy price.
    StockItem item;
    /// The product category; empty for a medicine catalogue row.
    QString category;
    /// The details the form's editor takes over; nothing when the row carries none in a known mode, which leaves
    /// the editor as it was.
    std::optional<ItemDetails> details;

    /// A `global_item_dictionary` row: a null column is empty text, `mrp` and `buy_price` as text, the form as
    /// stored.
    static AddItemHit fromGlobalRow(const QJsonObject& row);
    /// A medicine catalogue row, its abbreviated form written out as the form field writes it.
    static AddItemHit fromLocalRow(const SQLiteItemModel& model);

    bool operator==(const AddItemHit&) const = default;
};
