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

QString text(const QVariantMap& record, const QString& key)
{
    return ValueText::of(record.value(key));
}

MemoFigure figure(const QVariantMap& record, const QString& key)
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
    i.name = text(item, QStringLiteral("name"));
    i.qty = figure(item, QStringLiteral("qty"));
    i.up = figure(item, QStringLiteral("up"));
    i.tp = figure(item, QStringLiteral("tp"));
    i.disc = figure(item, QStringLiteral("disc"));
    i.greenTp = figure(item, QStringLiteral("green_tp"));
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
    m.uid = text(record, QStringLiteral("uid"));
    m.memoId = text(record, QStringLiteral("memo_id"));
    if (record.contains(QStringLiteral("display_memo_id")))
        m.displayMemoId = text(record, QStringLiteral("display_memo_id"));
    m.customerName = text(record, QStringLiteral("customer_name"));
    m.customerMobile = text(record, QStringLiteral("customer_mobile"));
    m.conditionText = text(record, QStringLiteral("condition_text"));
    m.shopInfo = text(record, QStringLiteral("shop_info"));
    m.memoDate = presentText(record, QStringLiteral("memo_date"));
    m.createdAt = presentText(record, QStringLiteral("created_at"));
    m.dateTime = presentText(record, QStringLiteral("date_time"));
    m.totalPrice = figure(record, QStringLiteral("total_price"));
    m.discount = figure(record, QStringLiteral("discount"));
    m.previousDue = figure(record, QStringLiteral("previous_due"));
    m.payable = figure(record, QStringLiteral("payable"));
    m.paid = figure(record, QStringLiteral("paid"));
    m.currentDue = figure(record, QStringLiteral("current_due"));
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
