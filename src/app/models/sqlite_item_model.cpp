/*
 * Turns one catalogue row map into a SQLiteItemModel, reading each field from its same-named
 * column through ValueText::of; a missing column reaches it as an invalid QVariant.
 */
#include "models/sqlite_item_model.h"

#include "backend/value_text.h"

SQLiteItemModel SQLiteItemModel::fromMap(const QVariantMap& row)
{
    const auto text = [&row](const char* column) { return ValueText::of(row.value(QLatin1String(column))); };
    SQLiteItemModel m;
    m.iid = text("iid");
    m.ans = text("ans");
    m.str = text("str");
    m.bfs = text("bfs");
    m.siz = text("siz");
    m.dpr = text("dpr");
    m.bgn = text("bgn");
    m.bbg = text("bbg");
    return m;
}
