#pragma once

#include "core_export.h"
#include "sales_records/saved_memo.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

/// The saved memo archive's master list: every listable memo, in the memo order, as the archive holds it until the
/// memo's page comes in. A shop's archive holds tens of thousands of memos for as long as the page is open, so the
/// list keeps them compact: a small fixed entry a memo (its place in the order, its kind and where its texts start)
/// and every text in one block of UTF-8, the account's own id not repeated. A memo is read out of it (as a Memo)
/// only when its page comes in.
class CORVANTA_CORE_EXPORT MasterMemoList
{
public:
    /// One memo read out of the list: what identifies and orders it and, for a server-only memo, what its header
    /// says (it is downloaded by it).
    struct Memo
    {
        /// Trimmed.
        QString memoId;
        /// As the record or header holds it (a header naming none: the account).
        QString uid;
        bool local = false;
        /// Its place in the memo order; nothing when its sort text does not parse.
        std::optional<qint64> order;
        /// A local record's dates as stored (nothing where the column is null).
        std::optional<QString> memoDate;
        std::optional<QString> createdAt;
        /// A server memo's header as the memo reads it.
        std::optional<SavedMemo::HeaderFields> header;

        /// The memo as the master list holds it: a local one with its ids and dates, a server one as its header.
        SavedMemo toMemo(const QString& accountId) const;
    };

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Memo;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Memo;

        const_iterator(const MasterMemoList* list, size_t at)
            : m_list(list)
            , m_at(at)
        {
        }
        Memo operator*() const { return m_list->at(m_at); }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        const MasterMemoList* m_list;
        size_t m_at;
    };

    MasterMemoList() = default;
    /// An empty list of `accountId`'s memos: a memo of that account keeps no uid of its own.
    explicit MasterMemoList(const QString& accountId);

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    Memo at(size_t index) const;
    Memo front() const { return at(0); }
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }
    const QString& accountId() const { return m_account; }
    /// The uid a memo is listed under (the account when its own is blank), trimmed, and its memo id, without
    /// reading its other texts.
    QString ownerOf(size_t index) const;
    QString memoIdOf(size_t index) const;

    /// A record of this computer, at the end of the list.
    void appendLocal(const QString& memoId, const QString& uid, const std::optional<QString>& memoDate,
                     const std::optional<QString>& createdAt, std::optional<qint64> order);
    /// A server memo by its header, at the end of the list; `uid` is the header's or, naming none, the account's.
    void appendServer(const QString& memoId, const QString& uid, const SavedMemo::HeaderFields& header,
                      std::optional<qint64> order);
    /// Leaves only the first `count` memos, dropping those appended after them (not sorted yet) and their texts.
    void truncate(size_t count);
    /// Puts the memos from `from` on into the memo order and merges them into the ones before, which are in it:
    /// newest first, a memo whose order is known before one whose is not, and memos that sort equal in the order
    /// they were appended. The list is then complete: the room kept for growing is let go.
    void sortFrom(size_t from);
    void clear();

private:
    struct Entry
    {
        qint64 order = 0;
        /// Where its texts start in m_text.
        quint32 text = 0;
        quint8 flags = 0;
    };
    enum Flag : quint8 { kLocal = 1, kOrdered = 2, kHeaderNamesUid = 4 };

    void appendText(const std::optional<QString>& text, const QString* same = nullptr);
    Entry startEntry(std::optional<qint64> order, quint8 flags);

    QString m_account;
    std::vector<Entry> m_entries;
    QByteArray m_text;
};
