#include "sales_records/saved_memo.h"

#include "backend/value_text.h"
#include "shared/amounts.h"

namespace {

std::optional<QString> presentText(const QVariantMap& record, const QString& key)
{
    const auto it = record.constFind(key);
    if (it == record.constEnd() || !it->isValid() || it->isNull())
        return std::nullopt;
    return ValueText::of(*it);
}

QString savedText(const QVariantMap& record, const QString& key)
{
    return ValueText::of(record.value(key));
}

MemoFigure savedFigure(const QVariantMap& record, const QString& key)
{
    return MemoFigure::of(record.value(key));
}

bool notBlank(const std::optional<QString>& t)
{
    return t && !t->trimmed().isEmpty();
}

} // namespace

MemoFigure MemoFigure::of(const QVariant& value)
{
    MemoFigure f;
    if (!value.isValid() || value.isNull())
        return f;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        f.m_held = Held::whole;
        f.m_whole = value.toLongLong();
        f.m_value = double(f.m_whole);
        return f;
    case QMetaType::Double:
    case QMetaType::Float:
        return real(value.toDouble());
    default:
        f.m_held = Held::text;
        f.m_text = ValueText::of(value);
        f.m_value = Amounts::parseOr(f.m_text, 0.0);
        return f;
    }
}

MemoFigure MemoFigure::real(double value)
{
    MemoFigure f;
    f.m_held = Held::real;
    f.m_value = value;
    return f;
}

QString MemoFigure::heldText() const
{
    switch (m_held) {
    case Held::whole:
        return QString::number(m_whole);
    case Held::real:
        return Amounts::recordText(m_value);
    case Held::text:
        return m_text;
    case Held::absent:
        break;
    }
    return {};
}

QString MemoFigure::cellText() const
{
    return isPresent() ? heldText() : QStringLiteral("0");
}

SavedMemoItem SavedMemoItem::fromRecord(const QVariantMap& item)
{
    SavedMemoItem i;
    i.name = savedText(item, QStringLiteral("name"));
    i.qty = savedFigure(item, QStringLiteral("qty"));
    i.up = savedFigure(item, QStringLiteral("up"));
    i.tp = savedFigure(item, QStringLiteral("tp"));
    i.disc = savedFigure(item, QStringLiteral("disc"));
    i.greenTp = savedFigure(item, QStringLiteral("green_tp"));
    return i;
}

QList<SavedMemoItem> SavedMemoItem::listOf(const QList<QVariantMap>& items)
{
    QList<SavedMemoItem> out;
    out.reserve(items.size());
    for (const QVariantMap& item : items)
        out.append(fromRecord(item));
    return out;
}

SavedMemo SavedMemo::fromRecord(const QVariantMap& record)
{
    SavedMemo m;
    m.uid = savedText(record, QStringLiteral("uid"));
    m.memoId = savedText(record, QStringLiteral("memo_id"));
    if (record.contains(QStringLiteral("display_memo_id")))
        m.displayMemoId = savedText(record, QStringLiteral("display_memo_id"));
    m.customerName = savedText(record, QStringLiteral("customer_name"));
    m.customerMobile = savedText(record, QStringLiteral("customer_mobile"));
    m.conditionText = savedText(record, QStringLiteral("condition_text"));
    m.shopInfo = savedText(record, QStringLiteral("shop_info"));
    m.memoDate = presentText(record, QStringLiteral("memo_date"));
    m.createdAt = presentText(record, QStringLiteral("created_at"));
    m.dateTime = presentText(record, QStringLiteral("date_time"));
    m.totalPrice = savedFigure(record, QStringLiteral("total_price"));
    m.discount = savedFigure(record, QStringLiteral("discount"));
    m.previousDue = savedFigure(record, QStringLiteral("previous_due"));
    m.payable = savedFigure(record, QStringLiteral("payable"));
    m.paid = savedFigure(record, QStringLiteral("paid"));
    m.currentDue = savedFigure(record, QStringLiteral("current_due"));
    return m;
}

QString SavedMemo::shownMemoNumber() const
{
    const QString display = displayMemoId.value_or(QString()).trimmed();
    return display.isEmpty() ? memoId : display;
}

QString SavedMemo::previewDateSource() const
{
    if (notBlank(dateTime))
        return *dateTime;
    if (notBlank(createdAt))
        return *createdAt;
    return memoDate.value_or(QString());
}
