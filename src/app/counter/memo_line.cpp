#include "counter/memo_line.h"

#include "backend/value_text.h"
#include "shared/amounts.h"

#include <cmath>

namespace {

QString textOf(const QVariant& value)
{
    // A null value reads as a null QString.
    if (value.isNull())
        return {};
    QString text = value.toString();
    // An empty text that was stored stays an empty text, not a null one.
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

QVariant textValue(const QString& text)
{
    // A null text is written as an empty QVariant, so the column gets no text; an empty text stays
    // an empty string.
    return text.isNull() ? QVariant() : QVariant(text);
}

bool isWhole(double value)
{
    // Finite, with no fraction, and under 1e15 in magnitude, so the qlonglong cast is exact.
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15;
}

} // namespace

MemoLine MemoLine::fromRow(const QVariantMap& row)
{
    MemoLine l;
    const QVariant id = row.value(QStringLiteral("id"));
    // A missing or null id leaves the line unstored.
    if (!id.isNull())
        l.id = id.toLongLong();
    l.memoId = textOf(row.value(QStringLiteral("memo_id")));
    l.historyId = textOf(row.value(QStringLiteral("history_id")));
    l.itemId = textOf(row.value(QStringLiteral("item_id")));
    l.name = textOf(row.value(QStringLiteral("name")));
    l.company = textOf(row.value(QStringLiteral("company")));
    const QVariant qty = row.value(QStringLiteral("qty"));
    l.qty = Amounts::toDouble(qty);
    // Judged by Amounts::holdsWholeNumber on the stored value, not on the converted double.
    l.wholeQty = Amounts::holdsWholeNumber(qty);
    l.unitPrice = Amounts::toDouble(row.value(QStringLiteral("up")));
    l.unitBuy = Amounts::toDouble(row.value(QStringLiteral("sfx")));
    l.totalPrice = Amounts::toDouble(row.value(QStringLiteral("tp")));
    l.buyTotal = Amounts::toDouble(row.value(QStringLiteral("bby")));
    l.mrpTotal = Amounts::toDouble(row.value(QStringLiteral("bmp")));
    l.charged = Amounts::toDouble(row.value(QStringLiteral("csp")));
    l.sellDate = textOf(row.value(QStringLiteral("sell_date")));
    l.createdAt = textOf(row.value(QStringLiteral("created_at")));
    return l;
}

QList<MemoLine> MemoLine::fromRows(const QList<QVariantMap>& rows)
{
    QList<MemoLine> lines;
    lines.reserve(rows.size());
    for (const auto& r : rows)
        lines.append(fromRow(r));
    return lines;
}

QVariantMap MemoLine::toRow() const
{
    QVariantMap row {
        { QStringLiteral("memo_id"), textValue(memoId) },
        { QStringLiteral("history_id"), textValue(historyId) },
        { QStringLiteral("item_id"), textValue(itemId) },
        { QStringLiteral("name"), textValue(name) },
        { QStringLiteral("company"), textValue(company) },
        { QStringLiteral("qty"), qtyValue() },
        { QStringLiteral("up"), unitPrice },
        { QStringLiteral("sfx"), unitBuy },
        { QStringLiteral("tp"), totalPrice },
        { QStringLiteral("bby"), buyTotal },
        { QStringLiteral("bmp"), mrpTotal },
        { QStringLiteral("csp"), charged },
        { QStringLiteral("sell_date"), textValue(sellDate) },
        { QStringLiteral("created_at"), textValue(createdAt) },
    };
    // id is left out when unknown, so an insert of this row does not bind a key of its own.
    if (id)
        row.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(*id));
    return row;
}

QList<QVariantMap> MemoLine::toRows(const QList<MemoLine>& lines)
{
    QList<QVariantMap> rows;
    rows.reserve(lines.size());
    for (const auto& l : lines)
        rows.append(l.toRow());
    return rows;
}

QVariant MemoLine::qtyValue() const
{
    // Both must hold: quantity 3 with wholeQty gives the integer 3, while 2.5, or any quantity
    // without wholeQty, stays a real.
    if (wholeQty && isWhole(qty))
        return QVariant::fromValue<qlonglong>(qlonglong(qty));
    return qty;
}

void MemoLine::setQty(double value)
{
    qty = value;
    // Decided from the value: 4.0 becomes whole and 4.5 does not.
    wholeQty = isWhole(value);
}

QString MemoLine::qtyText() const
{
    return Amounts::quantityText(qty);
}

QString MemoLine::chargedText() const
{
    return ValueText::shownNumber(charged);
}
