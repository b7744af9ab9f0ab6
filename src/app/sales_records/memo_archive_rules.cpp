#include "sales_records/memo_archive_rules.h"
#include "sales_records/return_figures.h"

#include "backend/value_text.h"
#include "shared/amounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

QString textOf(const QVariant& v)
{
    return ValueText::of(v);
}

QString fieldText(const QVariantMap& m, const QString& key)
{
    return textOf(m.value(key));
}

/// A JSON value read as text and parsed as a decimal; absent or unparsable: 0.
double decimal(const QJsonValue& v)
{
    return Amounts::parseOr(ValueText::of(v), 0.0);
}

double decimal(const QVariant& v)
{
    return Amounts::parseOr(ValueText::of(v), 0.0);
}

QString jsonText(const QJsonObject& o, const QString& key)
{
    return ValueText::of(o.value(key));
}

/// The first of the keys whose value is present (even when it does not parse).
QString sortText(const QVariantMap& memo)
{
    for (const char* key : { "memo_date", "created_at", "date_time" }) {
        const QVariant v = memo.value(QString::fromLatin1(key));
        if (v.isValid() && !v.isNull())
            return textOf(v);
    }
    return {};
}

/// A JSON reader that keeps the kind of each number as written: "2" reads as an integer and "2.0" as a real.
/// (QJsonDocument reads every whole number as an integer.) Nothing for text that is not one JSON value.
class KindKeepingJson
{
public:
    explicit KindKeepingJson(const QString& text)
        : m_s(text)
    {
    }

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
    bool take(QChar c)
    {
        space();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    QVariant fail()
    {
        m_ok = false;
        return {};
    }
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

bool MemoArchiveRules::isReturnMemo(const QString& memoId)
{
    const QString id = memoId.trimmed();
    return id.endsWith(QLatin1Char('r'), Qt::CaseInsensitive);
}

QString MemoArchiveRules::memoKey(const QString& uid, const QString& memoId)
{
    return uid.trimmed() + QLatin1Char('|') + memoId.trimmed().toLower();
}

QString MemoArchiveRules::memoIdOf(const QVariantMap& memo)
{
    return fieldText(memo, QStringLiteral("memo_id")).trimmed();
}

QVariantMap MemoArchiveRules::deriveItem(QVariantMap item)
{
    const double qty = decimal(item.value(QStringLiteral("qty")));
    const double bby = decimal(item.value(QStringLiteral("bby")));
    const double bmp = decimal(item.value(QStringLiteral("bmp")));
    const double csp = decimal(item.value(QStringLiteral("csp")));
    // A per-unit price is a quotient of stored totals: 4.8 / 6 is 0.7999999999999999 in binary, which the
    // preview and the reprinted receipt would show as it stands. Nine decimals keep every real fraction of a
    // Taka and drop only the noise of the division.
    const auto perUnit = [qty](double v) { return qty > 0 ? std::round(v / qty * 1e9) / 1e9 : 0.0; };
    item.insert(QStringLiteral("tp"), bmp);
    item.insert(QStringLiteral("disc"), bmp - csp);
    item.insert(QStringLiteral("green_tp"), csp);
    item.insert(QStringLiteral("up"), perUnit(bmp));
    item.insert(QStringLiteral("one_qty_bby"), perUnit(bby));
    item.insert(QStringLiteral("one_qty_bmp"), perUnit(bmp));
    item.insert(QStringLiteral("one_qty_csp"), perUnit(csp));
    return item;
}

std::optional<QString> MemoArchiveRules::derivedItemsJson(const QString& itemsJson)
{
    if (itemsJson.trimmed().isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(itemsJson.toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QJsonArray out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            return std::nullopt;
        out.append(QJsonObject::fromVariantMap(deriveItem(v.toObject().toVariantMap())));
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

QList<QVariantMap> MemoArchiveRules::decodeItems(const QString& itemsJson)
{
    QList<QVariantMap> items;
    if (itemsJson.trimmed().isEmpty())
        return items;
    const std::optional<QVariant> doc = KindKeepingJson(itemsJson).read();
    if (!doc || doc->typeId() != QMetaType::QVariantList)
        return items;
    for (const QVariant& v : doc->toList()) {
        if (v.typeId() == QMetaType::QVariantMap)
            items.append(v.toMap());
    }
    return items;
}

QVariantMap MemoArchiveRules::normalizeHeader(const QJsonObject& header, const QString& accountId)
{
    QVariantMap m = header.toVariantMap();
    m.insert(kSourceKey, kDatabase);
    m.insert(QStringLiteral("memo_id"), jsonText(header, QStringLiteral("memo_id")));
    const QJsonValue uid = header.value(QStringLiteral("uid"));
    m.insert(QStringLiteral("uid"), uid.isUndefined() || uid.isNull() ? accountId : ValueText::of(uid));
    m.insert(QStringLiteral("date_time"), jsonText(header, QStringLiteral("date_time")));
    m.insert(QStringLiteral("mobile"), jsonText(header, QStringLiteral("mobile")).trimmed());
    m.insert(QStringLiteral("items_json"), QStringLiteral("[]"));
    return m;
}

MemoArchiveRules::MasterList MemoArchiveRules::buildMasterList(const QList<QVariantMap>& localRecords,
                                                               const QList<QVariantMap>& headers,
                                                               const QString& accountId)
{
    MasterList out;
    QSet<QString> localKeys;
    for (const QVariantMap& record : localRecords) {
        const QString id = memoIdOf(record);
        if (id.isEmpty())
            continue;
        if (isReturnMemo(id)) {
            out.skippedLocalReturns << id;
            continue;
        }
        QVariantMap copy = record;
        copy.insert(kSourceKey, kLocal);
        const QString uid = fieldText(record, QStringLiteral("uid")).trimmed();
        localKeys.insert(memoKey(uid.isEmpty() ? accountId : uid, id));
        out.memos.append(copy);
    }
    for (const QVariantMap& header : headers) {
        const QString id = memoIdOf(header);
        if (id.isEmpty())
            continue;
        if (isReturnMemo(id)) {
            out.skippedServerReturns << id;
            continue;
        }
        const QString uid = fieldText(header, QStringLiteral("uid")).trimmed();
        if (localKeys.contains(memoKey(uid.isEmpty() ? accountId : uid, id)))
            continue;
        QVariantMap copy = header;
        copy.insert(kSourceKey, kDatabase);
        out.memos.append(copy);
    }
    sortMemos(out.memos);
    return out;
}

namespace {

int digits(const QString& s, qsizetype from, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[from + i];
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

/// The two forms nearly every memo carries, read without a regular expression: "yyyy-MM-dd" and
/// "yyyy-MM-ddTHH:mm:ss" with up to three decimals, in local time. Nothing when the text has another form.
std::optional<std::optional<QDateTime>> fastIso(const QString& t)
{
    const qsizetype n = t.size();
    if (n < 10 || t[4] != u'-' || t[7] != u'-')
        return std::nullopt;
    const int y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    if (y < 0 || mo < 0 || d < 0)
        return std::nullopt;
    const QDate date(y, mo, d);
    if (n == 10)
        return date.isValid() ? std::optional<QDateTime>(QDateTime(date, QTime(0, 0))) : std::nullopt;
    if ((n != 19 && n != 21 && n != 22 && n != 23) || t[10] != u'T' || t[13] != u':' || t[16] != u':')
        return std::nullopt;
    const int h = digits(t, 11, 2), mi = digits(t, 14, 2), sec = digits(t, 17, 2);
    if (h < 0 || mi < 0 || sec < 0)
        return std::nullopt;
    int ms = 0;
    if (n > 19) {
        if (t[19] != u'.')
            return std::nullopt;
        const int frac = digits(t, 20, int(n - 20));
        if (frac < 0)
            return std::nullopt;
        ms = n == 21 ? frac * 100 : n == 22 ? frac * 10 : frac;
    }
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return std::optional<QDateTime>();
    return std::optional<QDateTime>(QDateTime(date, time));
}

} // namespace

std::optional<QDateTime> MemoArchiveRules::parseIso(const QString& raw)
{
    if (const auto fast = fastIso(raw))
        return *fast;
    static const QRegularExpression dateOnly(QStringLiteral("^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})[Tt ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
                       "\\s*(?:([zZ])|([+-])(\\d{2})(?::?(\\d{2}))?)?$"));
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const auto dateOf = [](const QRegularExpressionMatch& m) {
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    };
    if (const auto m = dateOnly.match(text); m.hasMatch()) {
        const QDate d = dateOf(m);
        if (!d.isValid())
            return std::nullopt;
        return QDateTime(d, QTime(0, 0));
    }
    const auto m = dateTime.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d = dateOf(m);
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime t(hour, minute, second, ms);
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    if (!m.captured(8).isEmpty())
        return QDateTime(d, t, Qt::UTC).toLocalTime();
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const int offset = sign * (m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60);
        return QDateTime(d, t, QTimeZone(offset)).toLocalTime();
    }
    return QDateTime(d, t);
}

QString MemoArchiveRules::formatDateTime(const QString& text)
{
    if (text.trimmed().isEmpty())
        return kNoDate;
    const auto at = parseIso(text);
    if (!at)
        return text;
    const QDate d = at->date();
    const QTime t = at->time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1-%2-%3  %4:%5 %6")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(hour12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

std::optional<QDateTime> MemoArchiveRules::sortMoment(const QVariantMap& memo)
{
    return parseIso(sortText(memo));
}

namespace {

/// A memo's place in the memo order: its local wall-clock time in ms counted from Julian day 0. Making a local
/// QDateTime asks the time zone for every memo, which at a shop's tens of thousands of memos is most of the
/// ordering's time; the two forms nearly every memo carries are read from their digits instead, and wall-clock time
/// orders memos as their moments do.
std::optional<qint64> orderKeyOfText(const QString& text)
{
    const auto wall
        = [](const QDate& d, const QTime& t) { return d.toJulianDay() * qint64(86400000) + t.msecsSinceStartOfDay(); };
    const qsizetype n = text.size();
    if (n == 10 || n == 19) {
        const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
        const bool shape = text[4] == u'-' && text[7] == u'-'
            && (n == 10 || (text[10] == u'T' && text[13] == u':' && text[16] == u':'));
        const int h = n == 19 ? digits(text, 11, 2) : 0;
        const int mi = n == 19 ? digits(text, 14, 2) : 0;
        const int sec = n == 19 ? digits(text, 17, 2) : 0;
        if (shape && y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && sec >= 0) {
            const QDate date(y, mo, d);
            const QTime time(h, mi, sec);
            if (!date.isValid() || !time.isValid())
                return std::nullopt;
            return wall(date, time);
        }
    }
    const auto at = MemoArchiveRules::parseIso(text);
    if (!at)
        return std::nullopt;
    return wall(at->date(), at->time());
}

std::optional<qint64> orderKey(const QVariantMap& memo)
{
    return orderKeyOfText(sortText(memo));
}

/// The sort text of a local record: `memo_date`, else `created_at` (a null column is absent).
QString localSortText(const QVariant& memoDate, const QVariant& createdAt)
{
    if (memoDate.isValid() && !memoDate.isNull())
        return textOf(memoDate);
    if (createdAt.isValid() && !createdAt.isNull())
        return textOf(createdAt);
    return {};
}

} // namespace

QVariantMap MemoArchiveRules::MasterMemo::toMap(const QString& accountId) const
{
    if (!local)
        return normalizeHeader(header, accountId);
    return { { QStringLiteral("uid"), uid },
             { QStringLiteral("memo_id"), memoId },
             { QStringLiteral("memo_date"), memoDate },
             { QStringLiteral("created_at"), createdAt },
             { kSourceKey, kLocal } };
}

MemoArchiveRules::CompactMasterList
MemoArchiveRules::buildCompactMasterList(const std::vector<FinalMemoDB::MemoDates>& local, const QJsonArray& headers,
                                         const QString& accountId)
{
    CompactMasterList out;
    std::vector<MasterMemo> memos;
    memos.reserve(local.size() + size_t(headers.size()));
    QSet<QString> localKeys;
    localKeys.reserve(qsizetype(local.size()));
    const QString memoIdKey = QStringLiteral("memo_id");
    const QString uidKey = QStringLiteral("uid");
    const QString dateTimeKey = QStringLiteral("date_time");
    const QString memoDateKey = QStringLiteral("memo_date");
    const QString createdAtKey = QStringLiteral("created_at");
    for (const FinalMemoDB::MemoDates& record : local) {
        MasterMemo m;
        m.memoId = record.memoId.trimmed();
        if (m.memoId.isEmpty())
            continue;
        if (isReturnMemo(m.memoId)) {
            out.skippedLocalReturns << m.memoId;
            continue;
        }
        m.local = true;
        m.uid = record.uid;
        m.memoDate = record.memoDate;
        m.createdAt = record.createdAt;
        const QString uid = m.uid.trimmed();
        localKeys.insert(memoKey(uid.isEmpty() ? accountId : uid, m.memoId));
        m.order = orderKeyOfText(localSortText(m.memoDate, m.createdAt));
        memos.push_back(std::move(m));
    }
    for (const QJsonValue& v : headers) {
        if (!v.isObject())
            continue;
        const QJsonObject h = v.toObject();
        const QString id = jsonText(h, memoIdKey).trimmed();
        if (id.isEmpty())
            continue;
        if (isReturnMemo(id)) {
            out.skippedServerReturns << id;
            continue;
        }
        const QJsonValue rawUid = h.value(uidKey);
        const QString uid = rawUid.isUndefined() || rawUid.isNull() ? accountId : ValueText::of(rawUid);
        if (localKeys.contains(memoKey(uid.trimmed().isEmpty() ? accountId : uid, id)))
            continue;
        MasterMemo m;
        m.memoId = id;
        m.uid = uid;
        // A header sorts by its `date_time` unless the server sent the record's own date fields too.
        m.order = h.contains(memoDateKey) || h.contains(createdAtKey) ? orderKey(normalizeHeader(h, accountId))
                                                                      : orderKeyOfText(jsonText(h, dateTimeKey));
        m.header = h;
        memos.push_back(std::move(m));
    }
    // Local records first, then headers, as the list they came in: memos that sort equal keep that order.
    std::vector<size_t> order(memos.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&memos](size_t a, size_t b) {
        const auto& x = memos[a].order;
        const auto& y = memos[b].order;
        if (x && y)
            return *x > *y;
        return x.has_value() && !y.has_value();
    });
    out.memos.reserve(memos.size());
    for (size_t i : order)
        out.memos.push_back(std::move(memos[i]));
    return out;
}

void MemoArchiveRules::sortMemos(QList<QVariantMap>& memos)
{
    // Each memo's moment is parsed once, not at every comparison.
    std::vector<std::optional<qint64>> moments;
    moments.reserve(memos.size());
    for (const QVariantMap& m : memos)
        moments.push_back(orderKey(m));
    std::vector<qsizetype> order(memos.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto& x = moments[a];
        const auto& y = moments[b];
        if (x && y)
            return *x > *y;
        return x.has_value() && !y.has_value();
    });
    QList<QVariantMap> sorted;
    sorted.reserve(memos.size());
    for (qsizetype i : order)
        sorted.append(std::move(memos[i]));
    memos = std::move(sorted);
}

void MemoArchiveRules::insertSorted(QList<QVariantMap>& memos, const QVariantMap& memo)
{
    const std::optional<qint64> key = orderKey(memo);
    // The first memo that sorts after the new one; only log(n) of the others are parsed.
    const auto pos = std::upper_bound(memos.begin(), memos.end(), key,
                                      [](const std::optional<qint64>& x, const QVariantMap& other) {
                                          const auto t = orderKey(other);
                                          if (!x)
                                              return false;
                                          if (!t)
                                              return true;
                                          return *x > *t;
                                      });
    memos.insert(pos, memo);
}

QVariantMap MemoArchiveRules::listedCopy(const QVariantMap& record)
{
    QVariantMap copy = record;
    copy.insert(kSourceKey, kLocal);
    if (const auto derived = derivedItemsJson(fieldText(record, QStringLiteral("items_json"))))
        copy.insert(QStringLiteral("items_json"), *derived);
    return copy;
}

bool MemoArchiveRules::matchesLoadedFilter(const QVariantMap& memo, const QString& query)
{
    for (const char* key : { "memo_id", "display_memo_id", "customer_name", "customer_mobile" }) {
        if (fieldText(memo, QString::fromLatin1(key)).toLower().contains(query))
            return true;
    }
    return false;
}

bool MemoArchiveRules::matchesSearch(const QVariantMap& memo, const QString& query)
{
    for (const char* key : { "customer_mobile", "memo_id", "display_memo_id", "created_at", "memo_date" }) {
        if (fieldText(memo, QString::fromLatin1(key)).toLower().contains(query))
            return true;
    }
    for (const char* key : { "created_at", "memo_date" }) {
        if (formatDateTime(fieldText(memo, QString::fromLatin1(key))).toLower().contains(query))
            return true;
    }
    return false;
}

FinalMemo MemoArchiveRules::fromServerMemo(const QVariantMap& header, const QJsonObject& serverMemo,
                                           const QString& accountId, const QString& conditionText,
                                           const QString& shopInfo)
{
    const QString account = accountId.trimmed();
    // A memo is kept under the signed-in account only: a record stored under another account's id would never
    // be found by this account's loads again.
    const QString serverUid = jsonText(serverMemo, QStringLiteral("uid")).trimmed();
    const QString headerUid = fieldText(header, QStringLiteral("uid")).trimmed();
    const QString owner = !serverUid.isEmpty() ? serverUid : headerUid;
    if (!owner.isEmpty() && owner != account)
        throw FinalMemoError(QStringLiteral("Memo belongs to another account."));

    QVariantList items;
    QJsonValue rawItems = serverMemo.value(QStringLiteral("items"));
    if (rawItems.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(rawItems.toString().toUtf8());
        rawItems = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
    }
    for (const QJsonValue& v : rawItems.toArray()) {
        if (v.isObject())
            // Stored with its final ids: the server names a line's ids the other way round.
            items.append(deriveItem(ReturnFigures::applyFinalItemIds(v.toObject().toVariantMap(), true)));
    }
    if (items.isEmpty())
        throw FinalMemoError(QStringLiteral("No memo items found."));

    FinalMemo memo;
    memo.uid = account;
    memo.memoId = memoIdOf(header);
    const QString display = fieldText(header, QStringLiteral("display_memo_id")).trimmed();
    memo.displayMemoId = display.isEmpty() ? memo.memoId : display;
    memo.customerName = jsonText(serverMemo, QStringLiteral("customer_name"));
    memo.customerMobile = jsonText(serverMemo, QStringLiteral("customer_mobile")).trimmed();
    memo.totalPrice = decimal(serverMemo.value(QStringLiteral("sub_total")));
    memo.discount = decimal(serverMemo.value(QStringLiteral("disc")));
    memo.previousDue = decimal(serverMemo.value(QStringLiteral("prev_due")));
    memo.payable = decimal(serverMemo.value(QStringLiteral("payable")));
    memo.paid = decimal(serverMemo.value(QStringLiteral("paid")));
    memo.currentDue = decimal(serverMemo.value(QStringLiteral("due")));
    memo.conditionText = conditionText;
    memo.shopInfo = shopInfo;
    memo.items = items;
    const QString serverDate = jsonText(serverMemo, QStringLiteral("date_time"));
    memo.memoDate = !serverDate.trimmed().isEmpty() ? serverDate : fieldText(header, QStringLiteral("date_time"));
    return memo;
}

QString MemoArchiveRules::valueText(const QVariant& value)
{
    // Every list row's texts pass through here: a figure is not read as a number on this path.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return Amounts::recordText(value.toDouble());
    case QMetaType::QString:
        return value.toString();
    default:
        return textOf(value);
    }
}

bool MemoArchiveRules::isZeroText(const QString& text)
{
    return text == QLatin1String("0") || text == QLatin1String("0.0");
}

QString MemoArchiveRules::shownMemoNumber(const QVariantMap& memo)
{
    const QString display = fieldText(memo, QStringLiteral("display_memo_id")).trimmed();
    return display.isEmpty() ? fieldText(memo, QStringLiteral("memo_id")) : display;
}

QString MemoArchiveRules::shownDate(const SavedMemo& memo)
{
    return formatDateTime(memo.previewDateSource());
}

QString MemoArchiveRules::rowDate(const QVariantMap& memo)
{
    const QString created = fieldText(memo, QStringLiteral("created_at"));
    return formatDateTime(created.trimmed().isEmpty() ? fieldText(memo, QStringLiteral("memo_date")) : created);
}

ReceiptContent MemoArchiveRules::receiptContent(const SavedMemo& memo, const QList<QVariantMap>& items)
{
    ReceiptContent c;
    c.shopInfo = memo.shopInfo;
    c.memoId = memo.memoId;
    c.lines = items;
    c.customerName = memo.customerName;
    c.customerMobile = memo.customerMobile;
    c.conditionText = memo.conditionText;
    c.totalPrice = memo.totalPrice.value();
    c.discount = memo.discount.value();
    c.previousDue = memo.previousDue.value();
    c.paid = memo.paid.value();
    return c;
}

QMap<QString, double> MemoArchiveRules::ColumnWidths::raw() const
{
    return { { QStringLiteral("qty"), double(qty) },
             { QStringLiteral("up"), double(up) },
             { QStringLiteral("tp"), double(tp) } };
}

MemoArchiveRules::ColumnWidths MemoArchiveRules::columnWidths(const QList<SavedMemoItem>& items,
                                                              const std::function<int(const QString&)>& measure)
{
    int qty = measure(QStringLiteral("Qty"));
    int up = measure(QStringLiteral("U.P"));
    int tp = measure(QStringLiteral("T.P"));
    for (const SavedMemoItem& item : items) {
        qty = std::max(qty, measure(item.qty.heldText()));
        up = std::max(up, measure(item.up.heldText()));
        tp = std::max(tp, measure(item.tp.heldText()));
    }
    return { qty + 10, up + 10, tp + 10 };
}
