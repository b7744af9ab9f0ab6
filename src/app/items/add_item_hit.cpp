/*
 * Turns a catalogue row, either a JSON object from the shared catalogue or a SQLiteItemModel from
 * the medicine catalogue, into the fields the add-item form takes when a hit is picked. JSON
 * columns are read as text through ValueText::of, and the details object is read only in its plain
 * or table mode.
 */
#include "items/add_item_hit.h"

#include "backend/value_text.h"
#include "items/add_item_search.h"
#include "models/sqlite_item_model.h"

#include <QJsonArray>

namespace {

QString hitColumn(const QJsonObject& row, const char* column)
{
    return ValueText::of(row.value(QLatin1String(column)));
}

/// The `details` object of a catalogue row in one of the record's two modes; an element of the table that is not
/// an object still counts as a row, an empty one.
std::optional<ItemDetails> readDetails(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject details = value.toObject();
    const QString mode = details.value(QStringLiteral("mode")).toString();
    ItemDetails out;
    if (mode == QLatin1String("plain")) {
        out.mode = ItemDetails::Mode::Plain;
        out.plainText = ValueText::of(details.value(QStringLiteral("text")));
        return out;
    }
    if (mode == QLatin1String("table")) {
        out.mode = ItemDetails::Mode::Table;
        const QJsonValue rows = details.value(QStringLiteral("rows"));
        // A missing or non-array rows value reads as an empty array, which gives a table with no
        // rows.
        for (const QJsonValue& r : rows.toArray()) {
            const QJsonObject cells = r.toObject();
            out.rows.append({ ValueText::of(cells.value(QStringLiteral("property"))),
                              ValueText::of(cells.value(QStringLiteral("value"))) });
        }
        return out;
    }
    // Any other mode, a missing one included, reads as no details.
    return std::nullopt;
}

} // namespace

AddItemHit AddItemHit::fromGlobalRow(const QJsonObject& row)
{
    AddItemHit hit;
    hit.item.id = hitColumn(row, "item_id");
    hit.item.name = hitColumn(row, "item_name");
    hit.item.strength = hitColumn(row, "strength");
    hit.item.form = hitColumn(row, "form_name");
    hit.item.size = hitColumn(row, "size_name");
    hit.item.genericName = hitColumn(row, "generic_name");
    hit.item.company = hitColumn(row, "company_name");
    hit.item.unit = hitColumn(row, "unit_type");
    // MRP and buy price stay as the catalogue's text, handed to setPrices in that order.
    hit.item.setPrices(hitColumn(row, "mrp"), hitColumn(row, "buy_price"));
    hit.category = hitColumn(row, "category_name");
    hit.details = readDetails(row.value(QStringLiteral("details")));
    return hit;
}

AddItemHit AddItemHit::fromLocalRow(const SQLiteItemModel& model)
{
    AddItemHit hit;
    hit.item.id = model.iid;
    hit.item.name = model.ans;
    hit.item.strength = model.str;
    hit.item.form = AddItemSearch::normalizeForm(model.bfs);
    hit.item.size = model.siz;
    hit.item.genericName = model.bgn;
    hit.item.company = model.bbg;
    // dpr fills the MRP slot and the buy price is left empty; unit, category and details keep
    // their defaults.
    hit.item.setPrices(model.dpr, QString());
    return hit;
}
