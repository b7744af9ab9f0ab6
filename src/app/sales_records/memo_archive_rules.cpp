/*
 * Turns memo date texts into display text and into a millisecond order key, and builds the compact
 * master list from this computer's record dates plus the server's headers. HeaderJoin appends
 * headers that have no local copy after the local entries and then has MasterMemoList::sortFrom
 * merge them in. The same newest-first order, with unordered memos last, is kept by sortMemos over
 * a whole list and by insertSorted for one memo. The rest reshapes records: a stored or listed
 * copy with its parsed lines, a server memo turned into a FinalMemo for storing under the
 * signed-in account, search matching, receipt content and column widths.
 */
#include "sales_records/memo_archive_rules.h"
#include "sales_records/return_figures.h"

#include "backend/json_list_reader.h"
#include "backend/value_text.h"
#include "common/sales_return_rules.h"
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

/// A JSON value read as text and parsed as a decimal; absent or unparsable: 0.
double decimal(const QJsonValue& v)
{
    return Amounts::parseOr(ValueText::of(v), 0.0);
}

QString jsonText(const QJsonObject& o, const QString& key)
{
    return ValueText::of(o.value(key));
}

/// A server line as the store keeps it: the server's fields as they came, and the final ids and derived figures
/// of `line` beside them.
QVariantMap storedLine(QVariantMap raw, const SavedMemoItem& line)
{
    // The server's own final ids win: the line's ids are written in only when both id fields are
    // blank.
    const bool hasFinalIds = !ValueText::of(raw.value(QStringLiteral("final_item_id"))).trimmed().isEmpty()
        || !ValueText::of(raw.value(QStringLiteral("final_history_id"))).trimmed().isEmpty();
    if (!hasFinalIds) {
        raw.insert(QStringLiteral("final_item_id"), line.finalItemId);
        raw.insert(QStringLiteral("final_history_id"), line.finalHistoryId);
    }
    // The derived figures always replace any value the server sent under the same keys.
    raw.insert(QStringLiteral("tp"), line.tp.value());
    raw.insert(QStringLiteral("disc"), line.disc.value());
    raw.insert(QStringLiteral("green_tp"), line.greenTp.value());
    raw.insert(QStringLiteral("up"), line.up.value());
    raw.insert(QStringLiteral("one_qty_bby"), line.oneQtyBby.value());
    raw.insert(QStringLiteral("one_qty_bmp"), line.oneQtyBmp.value());
    raw.insert(QStringLiteral("one_qty_csp"), line.oneQtyCsp.value());
    return raw;
}

} // namespace

bool MemoArchiveRules::isReturnMemo(const QString& memoId)
{
    return SalesReturnRules::isReturnMemoId(memoId.trimmed());
}

QString MemoArchiveRules::memoKey(const QString& uid, const QString& memoId)
{
    // The uid keeps its case while the memo id is lowercased, so " u1 " and "AB12 " give
    // "u1|ab12", and ids differing only in case collide.
    return uid.trimmed() + QLatin1Char('|') + memoId.trimmed().toLower();
}

namespace {

// Reads `count` characters from `from` as a decimal number, or -1 at the first non-digit; e.g.
// "x07" from 1 for 2 gives 7. Callers check the length first, since no bound is checked here.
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
    // The outer optional says whether the text has one of the fast forms; the inner one is empty
    // when it does but names no real date or time, and parseIso then answers nothing without
    // trying its expressions.
    if (n < 10 || t[4] != u'-' || t[7] != u'-')
        return std::nullopt;
    const int y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    if (y < 0 || mo < 0 || d < 0)
        return std::nullopt;
    const QDate date(y, mo, d);
    if (n == 10)
        return date.isValid() ? std::optional<QDateTime>(QDateTime(date, QTime(0, 0))) : std::nullopt;
    // 19 characters means no fraction; 21, 22 and 23 carry one, two or three decimals after the
    // dot.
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
        // Decimals are scaled to milliseconds: ".5" gives 5 * 100 = 500 ms, ".05" gives 50 and
        // ".005" gives 5.
        ms = n == 21 ? frac * 100 : n == 22 ? frac * 10 : frac;
    }
    const QTime time(h, mi, sec, ms);
    // The date is checked only here on this path, together with the time.
    if (!date.isValid() || !time.isValid())
        return std::optional<QDateTime>();
    return std::optional<QDateTime>(QDateTime(date, time));
}

} // namespace

std::optional<QDateTime> MemoArchiveRules::parseIso(const QString& raw)
{
    if (const auto fast = fastIso(raw))
        return *fast;
    // Fallback forms: a year of four to six digits with an optional sign, a 'T', 't' or space
    // before the time, optional minutes, seconds and fraction, and an optional 'Z' or signed hour
    // offset.
    static const QRegularExpression dateOnly(QStringLiteral("^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})[Tt ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
                       "\\s*(?:([zZ])|([+-])(\\d{2})(?::?(\\d{2}))?)?$"));
    // The fast path sees the text untrimmed, so padded text always lands here.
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
    // The fraction is padded and cut to three digits: "5" becomes "500" ms and "1234" becomes
    // "123".
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime t(hour, minute, second, ms);
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    // A zoned time is moved to local time, so every result is local wall-clock time.
    if (!m.captured(8).isEmpty())
        return QDateTime(d, t, Qt::UTC).toLocalTime();
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds east; a "-" makes it negative.
        const int offset = sign * (m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60);
        return QDateTime(d, t, QTimeZone(offset)).toLocalTime();
    }
    // With no zone the text is read as local time.
    return QDateTime(d, t);
}

QString MemoArchiveRules::formatDateTime(const QString& text)
{
    // Blank text shows kNoDate, and text that does not parse is shown as it came.
    if (text.trimmed().isEmpty())
        return kNoDate;
    const auto at = parseIso(text);
    if (!at)
        return text;
    const QDate d = at->date();
    const QTime t = at->time();
    // Twelve-hour clock: hour 0 shows as 12 AM, hour 12 as 12 PM, and 13:05 as "1:05 PM"; the hour
    // is not zero-padded.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1-%2-%3  %4:%5 %6")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(hour12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

std::optional<QDateTime> MemoArchiveRules::sortMoment(const SavedMemo& memo)
{
    return parseIso(memo.sortText());
}

namespace {

/// A memo's place in the memo order: its local wall-clock time in ms counted from Julian day 0. Making a local
/// QDateTime asks the time zone for every memo, which at a shop's tens of thousands of memos is most of the
/// ordering's time; the two forms nearly every memo carries are read from their digits instead, and wall-clock time
/// orders memos as their moments do.
std::optional<qint64> orderKeyOfText(const QString& text)
{
    // Consecutive days differ by 86,400,000, so a later wall-clock time always has the larger key.
    const auto wall
        = [](const QDate& d, const QTime& t) { return d.toJulianDay() * qint64(86400000) + t.msecsSinceStartOfDay(); };
    const qsizetype n = text.size();
    // Only the exact lengths of the fractionless forms take the fast path; anything else, or text
    // whose shape fails the check below, goes through parseIso.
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
            // A fast-form text naming no real date gets no order; it does not fall through to
            // parseIso.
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

std::optional<qint64> orderKey(const SavedMemo& memo)
{
    return orderKeyOfText(memo.sortText());
}

/// The sort text of a local record: `memo_date`, else `created_at` (a null column is absent).
QString localSortText(const std::optional<QString>& memoDate, const std::optional<QString>& createdAt)
{
    // A present memo_date wins even when it is blank, and then the record gets no order rather
    // than its created_at.
    return memoDate ? *memoDate : createdAt.value_or(QString());
}

} // namespace

namespace {

/// Puts the server's headers that have no local copy into a list of this computer's records: each header read as
/// it comes, then all of them ordered into the list at the end.
class HeaderJoin
{
public:
    // Every entry already in the list when the join starts is taken as a local record; headers are
    // appended after `m_from`, which marks where the unsorted part starts for both finish and
    // dropAll.
    explicit HeaderJoin(MemoArchiveRules::CompactMasterList& list)
        : m_list(list)
        , m_from(list.memos.size())
        , m_account(list.memos.accountId())
    {
        m_localKeys.reserve(qsizetype(m_from));
        for (size_t i = 0; i < m_from; ++i)
            m_localKeys.insert(MemoArchiveRules::memoKey(list.memos.ownerOf(i), list.memos.memoIdOf(i)));
    }

    void add(const QJsonValue& v)
    {
        if (!v.isObject())
            return;
        const QJsonObject h = v.toObject();
        const QString id = jsonText(h, m_memoIdKey).trimmed();
        if (id.isEmpty())
            return;
        if (MemoArchiveRules::isReturnMemo(id)) {
            m_list.skippedServerReturns << id;
            return;
        }
        const QJsonValue rawUid = h.value(m_uidKey);
        // An absent or null uid means the account; a uid present but blank is kept as given for
        // the entry and only matched against local keys as the account.
        const QString uid = rawUid.isUndefined() || rawUid.isNull() ? m_account : ValueText::of(rawUid);
        if (m_localKeys.contains(MemoArchiveRules::memoKey(uid.trimmed().isEmpty() ? m_account : uid, id)))
            return;
        const SavedMemo::HeaderFields fields = SavedMemo::HeaderFields::of(h);
        // A header sorts by its `date_time` unless the server sent the record's own date fields too.
        const std::optional<qint64> order = h.contains(m_memoDateKey) || h.contains(m_createdAtKey)
            ? orderKey(SavedMemo::fromHeader(fields, m_account))
            : orderKeyOfText(fields.dateTime);
        // Headers are checked against local records only, not against headers added earlier in the
        // same answer.
        m_list.memos.appendServer(id, uid, fields, order);
    }
    /// The headers read so far taken back: the answer was not a list after all.
    void dropAll()
    {
        m_list.memos.truncate(m_from);
        m_list.skippedServerReturns.clear();
    }
    void finish() { m_list.memos.sortFrom(m_from); }

private:
    MemoArchiveRules::CompactMasterList& m_list;
    const size_t m_from;
    const QString m_account;
    QSet<QString> m_localKeys;
    const QString m_memoIdKey = QStringLiteral("memo_id");
    const QString m_uidKey = QStringLiteral("uid");
    const QString m_memoDateKey = QStringLiteral("memo_date");
    const QString m_createdAtKey = QStringLiteral("created_at");
};

} // namespace

MemoArchiveRules::CompactMasterList
MemoArchiveRules::buildCompactMasterList(const std::vector<FinalMemoDB::MemoDates>& local, const QJsonArray& headers,
                                         const QString& accountId)
{
    // Ids are trimmed, blank ones are dropped, and return memos are only recorded by id.
    CompactMasterList out { MasterMemoList(accountId), {}, {} };
    for (const FinalMemoDB::MemoDates& record : local) {
        const QString memoId = record.memoId.trimmed();
        if (memoId.isEmpty())
            continue;
        if (isReturnMemo(memoId)) {
            out.skippedLocalReturns << memoId;
            continue;
        }
        out.memos.appendLocal(memoId, record.uid, record.memoDate, record.createdAt,
                              orderKeyOfText(localSortText(record.memoDate, record.createdAt)));
    }
    // Local records first, then headers, as the list they came in: memos that sort equal keep that order.
    out.memos.sortFrom(0);
    // An empty header array leaves the sorted local list as the whole answer.
    if (headers.isEmpty())
        return out;
    HeaderJoin join(out);
    for (const QJsonValue& v : headers)
        join.add(v);
    join.finish();
    return out;
}

MemoArchiveRules::CompactMasterList MemoArchiveRules::joinServerHeaders(CompactMasterList own, QByteArrayView answer)
{
    HeaderJoin join(own);
    // The answer is streamed value by value; when it proves not to be a list, whatever headers
    // were added are taken back and the local list is still returned.
    if (!JsonListReader::forEach(answer, [&join](const QJsonValue& v) { join.add(v); }))
        join.dropAll();
    join.finish();
    return own;
}

void MemoArchiveRules::sortMemos(QList<SavedMemo>& memos)
{
    // Each memo's moment is parsed once, not at every comparison.
    std::vector<std::optional<qint64>> moments;
    moments.reserve(memos.size());
    for (const SavedMemo& m : memos)
        moments.push_back(orderKey(m));
    std::vector<qsizetype> order(memos.size());
    std::iota(order.begin(), order.end(), 0);
    // Newest first, a memo with a moment before one without, and a stable sort keeps ties in their
    // given order; keys [5, none, 9] come out as 9, 5, none.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto& x = moments[a];
        const auto& y = moments[b];
        if (x && y)
            return *x > *y;
        // Two memos without a moment compare equal, so they stay in the order they had.
        return x.has_value() && !y.has_value();
    });
    QList<SavedMemo> sorted;
    sorted.reserve(memos.size());
    for (qsizetype i : order)
        sorted.append(std::move(memos[i]));
    memos = std::move(sorted);
}

void MemoArchiveRules::insertSorted(QList<SavedMemo>& memos, const SavedMemo& memo)
{
    // The list must already be in the memo order. The comparator asks whether the new memo sorts
    // before `other`, so it goes behind every memo equal to it; a memo with no moment goes to the
    // end. With keys [9, 5, none], a new 5 lands at index 2.
    const std::optional<qint64> key = orderKey(memo);
    // The first memo that sorts after the new one; only log(n) of the others are parsed.
    const auto pos
        = std::upper_bound(memos.begin(), memos.end(), key, [](const std::optional<qint64>& x, const SavedMemo& other) {
              const auto t = orderKey(other);
              if (!x)
                  return false;
              if (!t)
                  return true;
              return *x > *t;
          });
    memos.insert(pos, memo);
}

SavedMemo MemoArchiveRules::listedCopy(SavedMemo record)
{
    record.source = SavedMemo::Source::local;
    bool allRecords = false;
    const auto items = SavedMemoItem::listFromJson(record.itemsJson, &allRecords);
    // Lines that do not parse leave the copy with no lines rather than failing.
    record.items.clear();
    if (!items)
        return record;
    if (!allRecords) {
        // Left as stored: the derivation is for a list of records only.
        record.items = *items;
        return record;
    }
    record.items.reserve(items->size());
    // Each line of a record list is derived and then rewritten before being listed.
    for (const SavedMemoItem& item : *items)
        record.items.append(item.derived().rewritten());
    return record;
}

SavedMemo MemoArchiveRules::withStoredItems(SavedMemo record)
{
    // Lines that do not parse leave the record with an empty list.
    record.items = SavedMemoItem::listFromJson(record.itemsJson).value_or(QList<SavedMemoItem>());
    return record;
}

bool MemoArchiveRules::matchesLoadedFilter(const SavedMemo& memo, const QString& query)
{
    // Fields are lowercased but the query is not, so the caller passes it lowercased; an uppercase
    // query matches nothing.
    return memo.memoId.toLower().contains(query) || memo.displayMemoId.value_or(QString()).toLower().contains(query)
        || memo.customerName.toLower().contains(query) || memo.customerMobile.toLower().contains(query);
}

bool MemoArchiveRules::matchesSearch(const SavedMemo& memo, const QString& query)
{
    const QString created = memo.createdAt.value_or(QString());
    const QString sold = memo.memoDate.value_or(QString());
    for (const QString& text :
         { memo.customerMobile, memo.memoId, memo.displayMemoId.value_or(QString()), created, sold }) {
        if (text.toLower().contains(query))
            return true;
    }
    // The dates are also matched as they are shown, so a query such as "pm" finds every afternoon
    // memo.
    return formatDateTime(created).toLower().contains(query) || formatDateTime(sold).toLower().contains(query);
}

FinalMemo MemoArchiveRules::fromServerMemo(const SavedMemo& header, const QJsonObject& serverMemo,
                                           const QString& accountId, const QString& conditionText,
                                           const QString& shopInfo)
{
    const QString account = accountId.trimmed();
    // A memo is kept under the signed-in account only: a record stored under another account's id would never
    // be found by this account's loads again.
    const QString serverUid = jsonText(serverMemo, QStringLiteral("uid")).trimmed();
    const QString headerUid = header.uid.trimmed();
    // The server memo's uid takes precedence over the header's; when both are blank the memo is
    // taken as the account's.
    const QString owner = !serverUid.isEmpty() ? serverUid : headerUid;
    if (!owner.isEmpty() && owner != account)
        throw FinalMemoError(QStringLiteral("Memo belongs to another account."));

    QVariantList items;
    QJsonValue rawItems = serverMemo.value(QStringLiteral("items"));
    // Lines may come as a JSON text holding the array; a text that is no array yields no lines.
    if (rawItems.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(rawItems.toString().toUtf8());
        rawItems = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
    }
    for (const QJsonValue& v : rawItems.toArray()) {
        if (!v.isObject())
            continue;
        const QVariantMap raw = v.toObject().toVariantMap();
        // Stored with its final ids: the server names a line's ids the other way round.
        items.append(storedLine(raw, SavedMemoItem::fromRecord(raw).withFinalIds(true).derived()));
    }
    // Non-object entries were skipped above, so a memo whose lines are all non-objects is refused
    // here too.
    if (items.isEmpty())
        throw FinalMemoError(QStringLiteral("No memo items found."));

    FinalMemo memo;
    // Stored under the signed-in account whatever the server named, so this account's loads find
    // it again.
    memo.uid = account;
    memo.memoId = header.id();
    const QString display = header.displayMemoId.value_or(QString()).trimmed();
    // A blank display id falls back to the memo id.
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
    // The server memo's own date wins; otherwise the header's date, and an empty text when neither
    // is there.
    memo.memoDate = !serverDate.trimmed().isEmpty() ? serverDate : header.dateTime.value_or(QString());
    return memo;
}

bool MemoArchiveRules::isZeroText(const QString& text)
{
    // Only these two exact texts count: "0.00" or " 0" do not.
    return text == QLatin1String("0") || text == QLatin1String("0.0");
}

QString MemoArchiveRules::shownDate(const SavedMemo& memo)
{
    return formatDateTime(memo.previewDateSource());
}

QString MemoArchiveRules::rowDate(const SavedMemo& memo)
{
    return formatDateTime(memo.rowDateSource());
}

ReceiptContent MemoArchiveRules::receiptContent(const SavedMemo& memo, const QList<QVariantMap>& items)
{
    ReceiptContent c;
    c.shopInfo = memo.shopInfo;
    c.memoId = memo.memoId;
    // The lines are those passed in, not the memo's own items, so a caller can print lines it has
    // changed.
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
    // Each column starts at its heading's width so a column of narrow values still fits its
    // heading.
    int qty = measure(QStringLiteral("Qty"));
    int up = measure(QStringLiteral("U.P"));
    int tp = measure(QStringLiteral("T.P"));
    for (const SavedMemoItem& item : items) {
        qty = std::max(qty, measure(item.qty.heldText()));
        up = std::max(up, measure(item.up.heldText()));
        tp = std::max(tp, measure(item.tp.heldText()));
    }
    // Each width gains 10: a heading measuring 20 whose widest value measures 34 gives 44.
    return { qty + 10, up + 10, tp + 10 };
}
