#pragma once

#include "core_export.h"
#include "db/final_memo_db.h"
#include "printing/receipt_content.h"
#include "sales_records/master_memo_list.h"
#include "sales_records/saved_memo.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

/// The rules of the saved memo archive that need no screen: which memos are listed and in which order, the
/// derived item figures, a server memo turned into a final memo record, the search, the date text and the value
/// texts of a stored memo. The sales return screen reuses them.
class CORVANTA_CORE_EXPORT MemoArchiveRules
{
public:
    static inline const QString kNoDate = QStringLiteral("No Date");

    /// A memo id that ends with "r" or "R" once trimmed: a return memo, never listed.
    static bool isReturnMemo(const QString& memoId);
    /// uid + "|" + memo id in lower case, both trimmed: two records with the same key are the same memo.
    static QString memoKey(const QString& uid, const QString& memoId);

    using MasterMemo = MasterMemoList::Memo;
    struct CompactMasterList
    {
        MasterMemoList memos;
        /// Return memo ids left out, from this computer and from the server, for the diagnostic lines.
        QStringList skippedLocalReturns;
        QStringList skippedServerReturns;
    };
    /// Local records (highest row id first) followed by the server headers that have no local copy; blank ids and
    /// return memos left out; in the memo order. The items of a local record are read when it comes into view
    /// (listedCopy), not for the whole archive at once.
    static CompactMasterList buildCompactMasterList(const std::vector<FinalMemoDB::MemoDates>& local,
                                                    const QJsonArray& headers, const QString& accountId);
    /// The list of this computer's records alone (buildCompactMasterList with no header) joined with the server's
    /// headers as `get_sell_history_memos` wrote them: the same list as buildCompactMasterList makes of the records
    /// and the decoded answer, the headers read from the text one at a time. An answer that is not one JSON list
    /// lists no header, as its decode gives none.
    static CompactMasterList joinServerHeaders(CompactMasterList own, QByteArrayView answer);

    /// The moment a memo sorts by: `memo_date`, else `created_at`, else `date_time` (the first present), parsed.
    static std::optional<QDateTime> sortMoment(const SavedMemo& memo);
    /// Newest first; a memo whose sort text parses before one whose text does not; equal ones keep their order.
    static void sortMemos(QList<SavedMemo>& memos);
    /// Puts a memo into a list in the memo order, after the memos that sort equal to it (as appending and sorting
    /// again would).
    static void insertSorted(QList<SavedMemo>& memos, const SavedMemo& memo);

    /// An ISO-8601 date or date-time (also with a blank for the "T", an hour-only offset or more than three
    /// decimals of a second) as a local moment; nothing when the text does not parse.
    static std::optional<QDateTime> parseIso(const QString& text);
    /// "05-03-2026  9:07 PM"; "No Date" for a blank text; a text that does not parse comes back unchanged.
    static QString formatDateTime(const QString& text);

    /// A local record as the loaded list holds it: its items derived as `items_json` would give them back once
    /// written (as stored when `items_json` is not a list of records; none when blank or not a list).
    static SavedMemo listedCopy(SavedMemo record);
    /// The record with the items `items_json` holds, not derived (none when blank or not a list).
    static SavedMemo withStoredItems(SavedMemo record);
    /// Whether a memo is shown for a query (lower case, 2 characters or more) while a page comes in: memo id,
    /// shown memo id, customer name or mobile contains it.
    static bool matchesLoadedFilter(const SavedMemo& memo, const QString& query);
    /// Whether a memo answers the search field's query: mobile, memo id, shown memo id, `created_at`,
    /// `memo_date` or the date texts of the last two contain it.
    static bool matchesSearch(const SavedMemo& memo, const QString& query);

    /// The server memo as a final memo record of the signed-in account, its lines with their final ids (as the
    /// server names them) and derived figures beside the server's own fields. Throws FinalMemoError when the server
    /// memo or its header names another account, or when it holds no items.
    static FinalMemo fromServerMemo(const SavedMemo& header, const QJsonObject& serverMemo, const QString& accountId,
                                    const QString& conditionText, const QString& shopInfo);

    /// Whether a summary row with this value text is left out.
    static bool isZeroText(const QString& text);
    /// The date text shown by the preview: `date_time`, else `created_at`, else `memo_date`.
    static QString shownDate(const SavedMemo& memo);
    /// The date text shown by a list row: `created_at` when not blank, else `memo_date`.
    static QString rowDate(const SavedMemo& memo);

    /// The receipt of a saved memo: its texts and amounts as stored, its items as given; the number printed is
    /// `memo_id`.
    static ReceiptContent receiptContent(const SavedMemo& memo, const QList<QVariantMap>& items);

    /// Widths of the Qty, U.P and T.P columns: the widest of the heading and every item's value text, plus 10.
    struct ColumnWidths
    {
        int qty = 0;
        int up = 0;
        int tp = 0;
        QMap<QString, double> raw() const;
    };
    static ColumnWidths columnWidths(const QList<SavedMemoItem>& items,
                                     const std::function<int(const QString&)>& measure);
};
