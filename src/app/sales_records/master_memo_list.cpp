#include "sales_records/master_memo_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

// Each text of a memo is written as a length, a 7-bit group a byte (the high bit set on all but the last), then its
// UTF-8: 0 for a text that is absent, 1 for one that is the memo's own id again (a header's raw and shown ids nearly
// always are), and the byte count plus 2 for any other. A local record's texts: memo id, uid (absent: the
// account's), memo date, created at. A server memo's: memo id, uid (absent: the account's), the header's memo id
// as written, its shown memo id, mobile, date_time, memo_date and created_at.

namespace {

constexpr quint32 kAbsent = 0;
constexpr quint32 kSameAsId = 1;
constexpr quint32 kTextBase = 2;

/// Reads the texts of one memo in the order they were written.
class MemoTexts
{
public:
    MemoTexts(const QByteArray& block, quint32 from)
        : m_at(block.constData() + from)
    {
    }

    std::optional<QString> next(const QString* id = nullptr)
    {
        quint32 length = 0;
        int shift = 0;
        for (;;) {
            const auto byte = quint8(*m_at++);
            length |= quint32(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
            shift += 7;
        }
        if (length == kAbsent)
            return std::nullopt;
        if (length == kSameAsId)
            return id ? *id : QString();
        const qsizetype bytes = qsizetype(length - kTextBase);
        QString text = QString::fromUtf8(m_at, bytes);
        m_at += bytes;
        return text;
    }
    QString text(const QString* id = nullptr) { return next(id).value_or(QString()); }

private:
    const char* m_at;
};

} // namespace

SavedMemo MasterMemoList::Memo::toMemo(const QString& accountId) const
{
    if (header)
        return SavedMemo::fromHeader(*header, accountId);
    SavedMemo m;
    m.uid = uid;
    m.memoId = memoId;
    m.memoDate = memoDate;
    m.createdAt = createdAt;
    return m;
}

MasterMemoList::MasterMemoList(const QString& accountId)
    : m_account(accountId)
{
}

MasterMemoList::Memo MasterMemoList::at(size_t index) const
{
    const Entry& e = m_entries.at(index);
    MemoTexts texts(m_text, e.text);
    Memo m;
    m.memoId = texts.text();
    m.uid = texts.next().value_or(m_account);
    m.local = e.flags & kLocal;
    if (e.flags & kOrdered)
        m.order = e.order;
    if (m.local) {
        m.memoDate = texts.next();
        m.createdAt = texts.next();
        return m;
    }
    SavedMemo::HeaderFields h;
    h.memoId = texts.text(&m.memoId);
    if (e.flags & kHeaderNamesUid)
        h.uid = m.uid;
    h.displayMemoId = texts.next(&m.memoId);
    h.mobile = texts.text();
    h.dateTime = texts.text();
    h.memoDate = texts.next();
    h.createdAt = texts.next();
    m.header = std::move(h);
    return m;
}

QString MasterMemoList::ownerOf(size_t index) const
{
    MemoTexts texts(m_text, m_entries.at(index).text);
    texts.next();
    const QString uid = texts.next().value_or(m_account).trimmed();
    return uid.isEmpty() ? m_account.trimmed() : uid;
}

QString MasterMemoList::memoIdOf(size_t index) const
{
    return MemoTexts(m_text, m_entries.at(index).text).text();
}

MasterMemoList::Entry MasterMemoList::startEntry(std::optional<qint64> order, quint8 flags)
{
    // The texts' offsets are kept in 32 bits: four gigabytes of memo ids and dates are beyond any shop.
    if (quint64(m_text.size()) > std::numeric_limits<quint32>::max())
        throw std::length_error("The saved memo list is too large");
    Entry e;
    e.text = quint32(m_text.size());
    e.flags = flags | (order ? kOrdered : 0);
    e.order = order.value_or(0);
    return e;
}

void MasterMemoList::appendText(const std::optional<QString>& text, const QString* same)
{
    QByteArray utf8;
    quint64 length = kAbsent;
    if (text && same && *text == *same) {
        length = kSameAsId;
    } else if (text) {
        utf8 = text->toUtf8();
        length = quint64(utf8.size()) + kTextBase;
    }
    do {
        const auto low = char(length & 0x7f);
        length >>= 7;
        m_text.append(length ? char(low | 0x80) : low);
    } while (length);
    m_text.append(utf8);
}

void MasterMemoList::appendLocal(const QString& memoId, const QString& uid, const std::optional<QString>& memoDate,
                                 const std::optional<QString>& createdAt, std::optional<qint64> order)
{
    const Entry e = startEntry(order, kLocal);
    appendText(memoId);
    appendText(uid == m_account ? std::nullopt : std::optional<QString>(uid));
    appendText(memoDate);
    appendText(createdAt);
    m_entries.push_back(e);
}

void MasterMemoList::appendServer(const QString& memoId, const QString& uid, const SavedMemo::HeaderFields& header,
                                  std::optional<qint64> order)
{
    const Entry e = startEntry(order, header.uid ? kHeaderNamesUid : 0);
    appendText(memoId);
    appendText(uid == m_account ? std::nullopt : std::optional<QString>(uid));
    appendText(header.memoId, &memoId);
    appendText(header.displayMemoId, &memoId);
    appendText(header.mobile);
    appendText(header.dateTime);
    appendText(header.memoDate);
    appendText(header.createdAt);
    m_entries.push_back(e);
}

void MasterMemoList::truncate(size_t count)
{
    if (count >= m_entries.size())
        return;
    m_text.truncate(qsizetype(m_entries.at(count).text));
    m_entries.resize(count);
}

void MasterMemoList::sortFrom(size_t from)
{
    const auto newer = [](const Entry& a, const Entry& b) {
        const bool x = a.flags & kOrdered;
        const bool y = b.flags & kOrdered;
        if (x && y)
            return a.order > b.order;
        return x && !y;
    };
    from = std::min(from, m_entries.size());
    const auto mid = m_entries.begin() + std::ptrdiff_t(from);
    std::stable_sort(mid, m_entries.end(), newer);
    // Stable: among memos that sort equal, the ones before `from` stay first.
    std::inplace_merge(m_entries.begin(), mid, m_entries.end(), newer);
    // The list is complete: the room its parts kept for growing goes.
    m_entries.shrink_to_fit();
    m_text.squeeze();
}

void MasterMemoList::clear()
{
    std::vector<Entry>().swap(m_entries);
    m_text = QByteArray();
}
