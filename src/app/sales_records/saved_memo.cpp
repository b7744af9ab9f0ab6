/*
 * Converts memo records between store maps, server headers, JSON item lists and final memos while
 * keeping the kind of each number. MemoFigure remembers whether a value came as a whole number, a
 * real, text or nothing, so it is written back the way it came. KindKeepingJson parses items_json
 * with integers and reals kept apart, and SavedMemoItem builds each line from those maps,
 * recomputes derived figures and fills final ids. SavedMemo builds from a store record, a server
 * header or a FinalMemo and chooses which memo number, date and receipt fields to show.
 */
#include "sales_records/saved_memo.h"

#include "backend/value_text.h"
#include "db/final_memo_db.h"
#include "shared/amounts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// A missing, invalid or null value gives nullopt, so a missing date stays apart from an empty one;
// savedText instead passes even a missing value to ValueText::of.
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

// True only for a value that is present and has text other than spaces.
bool notBlank(const std::optional<QString>& t)
{
    return t && !t->trimmed().isEmpty();
}

QString headerText(const QJsonObject& o, const QString& key)
{
    return ValueText::of(o.value(key));
}

/// A JSON reader that keeps the kind of each number as written: "2" reads as an integer and "2.0" as a real.
/// (QJsonDocument reads every whole number as an integer.) Nothing for text that is not one JSON value.
class KindKeepingJson
{
public:
    // Only a reference to the text is kept, so the text must outlive the reader; listFromJson uses
    // it within one expression.
    explicit KindKeepingJson(const QString& text)
        : m_s(text)
    {
    }

    // The whole text must be one value with only whitespace after it: "[1] x" stops before the x
    // and gives nullopt.
    std::optional<QVariant> read()
    {
        QVariant v = value();
        space();
        if (!m_ok || m_i != m_s.size())
            return std::nullopt;
        return v;
    }

private:
    void space()
    {
        while (m_i < m_s.size() && (m_s[m_i] == u' ' || m_s[m_i] == u'\n' || m_s[m_i] == u'\r' || m_s[m_i] == u'\t'))
            ++m_i;
    }
    // Skips whitespace, then consumes `c` only when it is next; otherwise the position stays past
    // the whitespace.
    bool take(QChar c)
    {
        space();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    // Callers check m_ok after each nested value, and read() rejects the whole text once it is
    // false.
    QVariant fail()
    {
        m_ok = false;
        return {};
    }
    // Literals are matched by prefix, so "[truex]" reads true and then fails when neither ',' nor
    // ']' follows; anything unmatched goes to number(), which fails on a token it cannot read.
    QVariant value()
    {
        // Items are flat records; a deeper nesting than this is not an items list.
        if (++m_depth > 64)
            return fail();
        space();
        QVariant v;
        if (m_i >= m_s.size())
            v = fail();
        else if (m_s[m_i] == u'{')
            v = object();
        else if (m_s[m_i] == u'[')
            v = array();
        else if (m_s[m_i] == u'"')
            v = string();
        else if (m_s.mid(m_i, 4) == QLatin1String("true"))
            m_i += 4, v = true;
        else if (m_s.mid(m_i, 5) == QLatin1String("false"))
            m_i += 5, v = false;
        else if (m_s.mid(m_i, 4) == QLatin1String("null"))
            m_i += 4, v = QVariant::fromValue(nullptr);
        else
            v = number();
        --m_depth;
        return v;
    }
    // Keys must be strings; a key given twice keeps its last value, as QVariantMap::insert
    // replaces.
    QVariant object()
    {
        ++m_i;
        QVariantMap m;
        if (take(u'}'))
            return m;
        do {
            space();
            if (m_i >= m_s.size() || m_s[m_i] != u'"')
                return fail();
            const QString key = string().toString();
            if (!take(u':'))
                return fail();
            m.insert(key, value());
            if (!m_ok)
                return {};
        } while (take(u','));
        return take(u'}') ? QVariant(m) : fail();
    }
    // "[]" is an empty list, while "[1,]" fails because the empty token after the comma reads as
    // no number.
    QVariant array()
    {
        ++m_i;
        QVariantList l;
        if (take(u']'))
            return l;
        do {
            l.append(value());
            if (!m_ok)
                return {};
        } while (take(u','));
        return take(u']') ? QVariant(l) : fail();
    }
    QVariant string()
    {
        ++m_i;
        QString out;
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i++];
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_i >= m_s.size())
                break;
            const QChar e = m_s[m_i++];
            switch (e.unicode()) {
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                bool ok = false;
                const ushort code = m_s.mid(m_i, 4).toUShort(&ok, 16);
                if (!ok || m_i + 4 > m_s.size())
                    return fail();
                // Surrogate pairs arrive as two escapes and make one character in UTF-16 again.
                out += QChar(code);
                m_i += 4;
                break;
            }
            default:
                out += e;
            }
        }
        return fail();
    }
    // Digits and signs are scanned; any '.', 'e' or 'E' marks a real. "2" gives the integer 2,
    // "2.0" and "1e3" give doubles, and an integer too long for qlonglong falls through to a
    // double.
    QVariant number()
    {
        const qsizetype start = m_i;
        bool real = false;
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == u'.' || c == u'e' || c == u'E')
                real = true;
            else if (!(c.isDigit() || c == u'-' || c == u'+'))
                break;
            ++m_i;
        }
        const QString token = m_s.mid(start, m_i - start);
        bool ok = false;
        if (!real) {
            const qlonglong n = token.toLongLong(&ok);
            if (ok)
                return n;
        }
        const double d = token.toDouble(&ok);
        return ok ? QVariant(d) : fail();
    }

    const QString& m_s;
    qsizetype m_i = 0;
    int m_depth = 0;
    bool m_ok = true;
};

} // namespace

// A value that Amounts::holdsWholeNumber accepts is whole, a double or float is real, and any
// other value is kept as its text, its number coming from Amounts::parseOr with 0.0 as the
// default.
MemoFigure MemoFigure::of(const QVariant& value)
{
    MemoFigure f;
    if (!value.isValid() || value.isNull())
        return f;
    if (Amounts::holdsWholeNumber(value)) {
        f.m_held = Held::whole;
        f.m_whole = value.toLongLong();
        f.m_value = double(f.m_whole);
        return f;
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return real(value.toDouble());
    f.m_held = Held::text;
    f.m_text = ValueText::of(value);
    f.m_value = Amounts::parseOr(f.m_text, 0.0);
    return f;
}

MemoFigure MemoFigure::real(double value)
{
    MemoFigure f;
    f.m_held = Held::real;
    f.m_value = value;
    return f;
}

MemoFigure MemoFigure::stored(double value)
{
    MemoFigure f;
    if (!std::isfinite(value))
        return f;
    // JSON keeps a whole number up to 2^53 as an integer; a larger one is written in its shortest form, which
    // reads back as an integer unless it took an exponent.
    constexpr double kExactWhole = 9007199254740992.0;
    const bool whole = value == std::trunc(value) && std::fabs(value) < 9.2e18
        && (std::fabs(value) <= kExactWhole
            || !QByteArray::number(value, 'g', QLocale::FloatingPointShortest).contains('e'));
    if (!whole)
        return real(value);
    f.m_held = Held::whole;
    f.m_whole = qint64(value);
    f.m_value = double(f.m_whole);
    return f;
}

// NaN and infinity count as 0, so derived() never divides or subtracts them.
double MemoFigure::finiteValue() const
{
    return std::isfinite(m_value) ? m_value : 0.0;
}

// An absent figure gives an empty string; cellText() shows "0" for it instead.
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

// Only real figures are re-kinded through stored(): a computed 4.0 becomes whole 4 and writes as
// "4", while whole and text figures stay as they are.
MemoFigure MemoFigure::rewritten() const
{
    return m_held == Held::real ? stored(m_value) : *this;
}

// An absent figure gives an invalid QVariant; the receipt builders skip it through isPresent().
QVariant MemoFigure::toVariant() const
{
    switch (m_held) {
    case Held::whole:
        return m_whole;
    case Held::real:
        return m_value;
    case Held::text:
        return m_text;
    case Held::absent:
        break;
    }
    return {};
}

// The name used for the record is the first non-blank of item_name, name, ans and item, and stays
// at its default when all four are blank.
SavedMemoItem SavedMemoItem::fromRecord(const QVariantMap& item)
{
    SavedMemoItem i;
    i.name = savedText(item, QStringLiteral("name"));
    i.qty = savedFigure(item, QStringLiteral("qty"));
    i.up = savedFigure(item, QStringLiteral("up"));
    i.tp = savedFigure(item, QStringLiteral("tp"));
    i.disc = savedFigure(item, QStringLiteral("disc"));
    i.greenTp = savedFigure(item, QStringLiteral("green_tp"));
    i.bby = savedFigure(item, QStringLiteral("bby"));
    i.bmp = savedFigure(item, QStringLiteral("bmp"));
    i.csp = savedFigure(item, QStringLiteral("csp"));
    i.oneQtyBby = savedFigure(item, QStringLiteral("one_qty_bby"));
    i.oneQtyBmp = savedFigure(item, QStringLiteral("one_qty_bmp"));
    i.oneQtyCsp = savedFigure(item, QStringLiteral("one_qty_csp"));
    i.itemId = savedText(item, QStringLiteral("item_id"));
    i.historyId = savedText(item, QStringLiteral("history_id"));
    i.finalItemId = savedText(item, QStringLiteral("final_item_id"));
    i.finalHistoryId = savedText(item, QStringLiteral("final_history_id"));
    i.company = savedText(item, QStringLiteral("company"));
    i.sellDate = savedText(item, QStringLiteral("sell_date"));
    i.itemDate = savedText(item, QStringLiteral("item_date"));
    for (const char* key : { "item_name", "name", "ans", "item" }) {
        const QString v = savedText(item, QString::fromLatin1(key)).trimmed();
        if (!v.isEmpty()) {
            i.recordName = v;
            break;
        }
    }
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

// Blank text, text that is not one JSON value, and a value that is not an array all give nullopt.
// Elements that are not objects are skipped and clear *allRecords: '[{"qty":2},3]' gives one item
// with false, and '[]' an empty list with true.
std::optional<QList<SavedMemoItem>> SavedMemoItem::listFromJson(const QString& itemsJson, bool* allRecords)
{
    if (allRecords)
        *allRecords = false;
    if (itemsJson.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QVariant> doc = KindKeepingJson(itemsJson).read();
    if (!doc || doc->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList elements = doc->toList();
    QList<SavedMemoItem> items;
    items.reserve(elements.size());
    bool all = true;
    for (const QVariant& v : elements) {
        if (v.typeId() == QMetaType::QVariantMap)
            items.append(fromRecord(v.toMap()));
        else
            all = false;
    }
    if (allRecords)
        *allRecords = all;
    return items;
}

// Figures are recomputed from qty, bby, bmp and csp as reals: qty 2, bmp 10, csp 9 give tp 10,
// disc 1, greenTp 9, up 5 and oneQtyCsp 4.5. A qty of 0 or less makes every per-unit figure 0.
SavedMemoItem SavedMemoItem::derived() const
{
    SavedMemoItem d = *this;
    const double q = qty.finiteValue();
    const double buy = bby.finiteValue();
    const double mrp = bmp.finiteValue();
    const double charged = csp.finiteValue();
    // A per-unit price is a quotient of stored totals: 4.8 / 6 is 0.7999999999999999 in binary, which the
    // preview and the reprinted receipt would show as it stands. Nine decimals keep every real fraction of a
    // Taka and drop only the noise of the division.
    const auto perUnit = [q](double v) { return q > 0 ? std::round(v / q * 1e9) / 1e9 : 0.0; };
    d.tp = MemoFigure::real(mrp);
    d.disc = MemoFigure::real(mrp - charged);
    d.greenTp = MemoFigure::real(charged);
    d.up = MemoFigure::real(perUnit(mrp));
    d.oneQtyBby = MemoFigure::real(perUnit(buy));
    d.oneQtyBmp = MemoFigure::real(perUnit(mrp));
    d.oneQtyCsp = MemoFigure::real(perUnit(charged));
    return d;
}

// Every figure, qty included, goes through MemoFigure::rewritten().
SavedMemoItem SavedMemoItem::rewritten() const
{
    SavedMemoItem r = *this;
    for (MemoFigure* f : { &r.qty, &r.up, &r.tp, &r.disc, &r.greenTp, &r.bby, &r.bmp, &r.csp, &r.oneQtyBby,
                           &r.oneQtyBmp, &r.oneQtyCsp })
        *f = f->rewritten();
    return r;
}

// Either final id already set leaves the line unchanged. Otherwise a server line swaps its ids:
// item "A" with history "B" gives final item "B" and final history "A", while a local line keeps
// them in place.
SavedMemoItem SavedMemoItem::withFinalIds(bool fromServer) const
{
    if (!finalItemId.trimmed().isEmpty() || !finalHistoryId.trimmed().isEmpty())
        return *this;
    SavedMemoItem l = *this;
    const QString item = itemId.trimmed();
    const QString history = historyId.trimmed();
    l.finalItemId = fromServer ? history : item;
    l.finalHistoryId = fromServer ? item : history;
    return l;
}

// The name is always written; qty, up and tp only when present.
QVariantMap SavedMemoItem::receiptLine() const
{
    QVariantMap line { { QStringLiteral("name"), name } };
    const auto put = [&line](const char* key, const MemoFigure& f) {
        if (f.isPresent())
            line.insert(QString::fromLatin1(key), f.toVariant());
    };
    put("qty", qty);
    put("up", up);
    put("tp", tp);
    return line;
}

// display_memo_id is set only when its key exists, so rowTitle() can tell a missing display number
// from an empty one.
SavedMemo SavedMemo::fromRecord(const QVariantMap& record)
{
    SavedMemo m;
    m.uid = savedText(record, QStringLiteral("uid"));
    m.memoId = savedText(record, QStringLiteral("memo_id"));
    if (record.contains(QStringLiteral("display_memo_id")))
        m.displayMemoId = savedText(record, QStringLiteral("display_memo_id"));
    // A record of the server may name the customer only by `name` and `mobile`.
    const auto firstNotBlank = [&record](const QString& key, const QString& otherKey) {
        const QString v = savedText(record, key);
        // The other key is used only when the first value is blank and the other key exists.
        return v.trimmed().isEmpty() && record.contains(otherKey) ? savedText(record, otherKey) : v;
    };
    m.customerName = firstNotBlank(QStringLiteral("customer_name"), QStringLiteral("name"));
    m.customerMobile = firstNotBlank(QStringLiteral("customer_mobile"), QStringLiteral("mobile"));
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
    m.itemCount = savedFigure(record, QStringLiteral("item_count"));
    m.itemsJson = savedText(record, QStringLiteral("items_json"));
    return m;
}

// uid and the two record dates become nullopt when missing or null, so fromHeader() can fall back;
// the mobile is trimmed.
SavedMemo::HeaderFields SavedMemo::HeaderFields::of(const QJsonObject& header)
{
    const auto present = [&header](const QString& key) -> std::optional<QString> {
        const QJsonValue v = header.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return ValueText::of(v);
    };
    HeaderFields f;
    f.memoId = headerText(header, QStringLiteral("memo_id"));
    f.uid = present(QStringLiteral("uid"));
    if (header.contains(QStringLiteral("display_memo_id")))
        f.displayMemoId = headerText(header, QStringLiteral("display_memo_id"));
    f.mobile = headerText(header, QStringLiteral("mobile")).trimmed();
    f.dateTime = headerText(header, QStringLiteral("date_time"));
    // A server that sends the record's own date fields too is ordered by them.
    f.memoDate = present(QStringLiteral("memo_date"));
    f.createdAt = present(QStringLiteral("created_at"));
    return f;
}

SavedMemo SavedMemo::fromHeader(const QJsonObject& header, const QString& accountId)
{
    return fromHeader(HeaderFields::of(header), accountId);
}

// A header with no uid takes `accountId`; the items are "[]", which listFromJson reads as an empty
// list.
SavedMemo SavedMemo::fromHeader(const HeaderFields& header, const QString& accountId)
{
    SavedMemo m;
    m.source = Source::database;
    m.memoId = header.memoId;
    m.uid = header.uid.value_or(accountId);
    m.displayMemoId = header.displayMemoId;
    m.customerMobile = header.mobile;
    m.dateTime = header.dateTime;
    m.memoDate = header.memoDate;
    m.createdAt = header.createdAt;
    m.itemsJson = QStringLiteral("[]");
    return m;
}

// Money figures arrive as reals and the item count as a whole number; dateTime stays unset, so the
// preview date comes from createdAt or memoDate.
SavedMemo SavedMemo::fromFinalMemo(const FinalMemo& memo, const QString& createdAt)
{
    SavedMemo m;
    m.uid = memo.uid;
    m.memoId = memo.memoId;
    m.displayMemoId = memo.displayMemoId;
    m.customerName = memo.customerName;
    m.customerMobile = memo.customerMobile;
    m.totalPrice = MemoFigure::real(memo.totalPrice);
    m.discount = MemoFigure::real(memo.discount);
    m.previousDue = MemoFigure::real(memo.previousDue);
    m.payable = MemoFigure::real(memo.payable);
    m.paid = MemoFigure::real(memo.paid);
    m.currentDue = MemoFigure::real(memo.currentDue);
    m.conditionText = memo.conditionText;
    m.shopInfo = memo.shopInfo;
    m.itemCount = MemoFigure::of(qint64(memo.items.size()));
    m.itemsJson
        = QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(memo.items)).toJson(QJsonDocument::Compact));
    m.memoDate = memo.memoDate;
    m.createdAt = createdAt;
    return m;
}

QString SavedMemo::ownerOr(const QString& accountId) const
{
    const QString u = uid.trimmed();
    return u.isEmpty() ? accountId.trimmed() : u;
}

// A blank display number falls back to memoId here, while rowTitle() uses any display number that
// is set: display "" gives memoId here and "" there.
QString SavedMemo::shownMemoNumber() const
{
    const QString display = displayMemoId.value_or(QString()).trimmed();
    return display.isEmpty() ? memoId : display;
}

QString SavedMemo::rowTitle() const
{
    return displayMemoId ? *displayMemoId : memoId;
}

// Blank values are passed over in the order dateTime, createdAt, memoDate; the last is returned
// even when blank.
QString SavedMemo::previewDateSource() const
{
    if (notBlank(dateTime))
        return *dateTime;
    if (notBlank(createdAt))
        return *createdAt;
    return memoDate.value_or(QString());
}

QString SavedMemo::rowDateSource() const
{
    return notBlank(createdAt) ? *createdAt : memoDate.value_or(QString());
}

// Presence decides here, not blankness: an empty memoDate still wins over createdAt.
QString SavedMemo::sortText() const
{
    if (memoDate)
        return *memoDate;
    if (createdAt)
        return *createdAt;
    return dateTime.value_or(QString());
}

// The text fields are always written; of the figures only total_price, discount, previous_due and
// paid are, each only when present.
QVariantMap SavedMemo::receiptRecord() const
{
    QVariantMap r { { QStringLiteral("memo_id"), memoId },
                    { QStringLiteral("shop_info"), shopInfo },
                    { QStringLiteral("customer_name"), customerName },
                    { QStringLiteral("customer_mobile"), customerMobile },
                    { QStringLiteral("condition_text"), conditionText } };
    const auto put = [&r](const char* key, const MemoFigure& f) {
        if (f.isPresent())
            r.insert(QString::fromLatin1(key), f.toVariant());
    };
    put("total_price", totalPrice);
    put("discount", discount);
    put("previous_due", previousDue);
    put("paid", paid);
    return r;
}
