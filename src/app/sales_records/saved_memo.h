#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

struct FinalMemo;

/// A figure of a saved memo, read once from its record: the number it stands for (absent or unreadable: 0) and
/// the kind of value the record held. The preview shows a stored figure as it was held: two units kept as an
/// integer show as "2", kept as a real as "2.0", and a text as it is.
class CORVANTA_CORE_EXPORT MemoFigure
{
public:
    MemoFigure() = default;
    static MemoFigure of(const QVariant& value);
    /// A figure held as a real, as the store's REAL columns and the derived item figures hold it.
    static MemoFigure real(double value);
    /// A computed figure as `items_json` gives it back once written: a whole number (up to 2^53) comes back as an
    /// integer, any other as a real, and one that is not finite (written as null) as absent.
    static MemoFigure stored(double value);

    double value() const { return m_value; }
    /// value(), 0 when it is not finite.
    double finiteValue() const;
    bool isPresent() const { return m_held != Held::absent; }
    /// The figure as the record held it: an integer without decimals, a real in its shortest text with ".0"
    /// when whole, a text unchanged; empty when absent.
    QString heldText() const;
    /// heldText, "0" when absent.
    QString cellText() const;
    /// The figure as `items_json` gives it back once written (see stored); a text stays.
    MemoFigure rewritten() const;
    /// The figure in the kind it was held (integer, real or text; invalid when absent), for the printing service.
    QVariant toVariant() const;

    bool operator==(const MemoFigure&) const = default;

private:
    enum class Held { absent, whole, real, text };
    Held m_held = Held::absent;
    double m_value = 0;
    qint64 m_whole = 0;
    QString m_text;
};

/// One line of a saved memo (an element of `items_json`), read once: what the preview, the receipt and a return
/// read of it. Keys the program never reads stay in the store only.
struct CORVANTA_CORE_EXPORT SavedMemoItem
{
    QString name;
    MemoFigure qty;
    MemoFigure up;
    MemoFigure tp;
    /// Present after the item derivation or when the record stores them.
    MemoFigure disc;
    MemoFigure greenTp;
    /// The line's buy, MRP and charged totals.
    MemoFigure bby;
    MemoFigure bmp;
    MemoFigure csp;
    /// The per-unit figures of the derivation.
    MemoFigure oneQtyBby;
    MemoFigure oneQtyBmp;
    MemoFigure oneQtyCsp;
    /// Ids as held (empty when absent).
    QString itemId;
    QString historyId;
    QString finalItemId;
    QString finalHistoryId;
    QString company;
    QString sellDate;
    QString itemDate;
    /// The first of `item_name`, `name`, `ans` and `item` that is not blank, trimmed: the name a due record writes.
    QString recordName;

    static SavedMemoItem fromRecord(const QVariantMap& item);
    static QList<SavedMemoItem> listOf(const QList<QVariantMap>& items);

    /// The elements of `items_json` that are records, read keeping each number's kind as written ("2" an integer,
    /// "2.0" a real). Nothing when the text is blank or is not one JSON list; `allRecords` tells whether every
    /// element was a record.
    static std::optional<QList<SavedMemoItem>> listFromJson(const QString& itemsJson, bool* allRecords = nullptr);

    /// With the derived figures: `tp` = bmp, `disc` = bmp - csp, `green_tp` = csp and the per-unit figures, all
    /// reals (qty, bby, bmp and csp read as decimals, 0 when absent or unreadable).
    SavedMemoItem derived() const;
    /// Every figure as `items_json` gives it back once written (see MemoFigure::rewritten).
    SavedMemoItem rewritten() const;
    /// With the ids the line is returned under. A counter line keeps its own; the hosted server names a line's ids
    /// the other way round, so a line downloaded from it has them swapped. A line that has final ids keeps them.
    SavedMemoItem withFinalIds(bool fromServer) const;
    /// The line as the printing service reads it: `name`, `qty`, `up` and `tp` in the kinds they were held.
    QVariantMap receiptLine() const;

    bool operator==(const SavedMemoItem&) const = default;
};

/// A saved memo (a final memo record: a row of the store, a downloaded memo, or a server header), read once so that
/// the rules and the screens never look up a record's keys.
struct CORVANTA_CORE_EXPORT SavedMemo
{
    /// Where the screen holds the memo from: a record of this computer, or a server header not downloaded yet.
    enum class Source { local, database };

    Source source = Source::local;
    QString uid;
    /// As held, not trimmed: the receipt prints it so.
    QString memoId;
    /// Nothing when the record has no such field (a blank one is still there).
    std::optional<QString> displayMemoId;
    QString customerName;
    QString customerMobile;
    QString conditionText;
    QString shopInfo;
    /// As held; nothing when absent or null. `dateTime` is on server headers only.
    std::optional<QString> memoDate;
    std::optional<QString> createdAt;
    std::optional<QString> dateTime;
    MemoFigure totalPrice;
    MemoFigure discount;
    MemoFigure previousDue;
    MemoFigure payable;
    MemoFigure paid;
    MemoFigure currentDue;
    MemoFigure itemCount;
    /// `items_json` as held (empty when absent): its lines are read where a screen needs them.
    QString itemsJson;
    /// The lines as the screen holds them (derived, given final ids, ...).
    QList<SavedMemoItem> items;

    static SavedMemo fromRecord(const QVariantMap& record);

    /// What a row of `get_sell_history_memos` says of its memo, read once as texts: all that fromHeader takes from
    /// it, so that a list of tens of thousands of headers need not keep the rows themselves.
    struct HeaderFields
    {
        QString memoId;
        /// Nothing when the row names no uid (or null).
        std::optional<QString> uid;
        /// Nothing when the row has no such field.
        std::optional<QString> displayMemoId;
        /// Trimmed.
        QString mobile;
        QString dateTime;
        /// Nothing where the row has no such field, or null.
        std::optional<QString> memoDate;
        std::optional<QString> createdAt;

        static HeaderFields of(const QJsonObject& header);
    };
    /// A row of `get_sell_history_memos`: the memo id, `date_time` and `display_memo_id` as texts, the account id
    /// when it names no uid, marked "database".
    static SavedMemo fromHeader(const QJsonObject& header, const QString& accountId);
    static SavedMemo fromHeader(const HeaderFields& header, const QString& accountId);
    /// The record of a converted server memo as it was stored at `createdAt`, its items read back as `items_json`
    /// gives them.
    static SavedMemo fromFinalMemo(const FinalMemo& memo, const QString& createdAt);

    /// The memo id trimmed.
    QString id() const { return memoId.trimmed(); }
    /// The memo's uid trimmed, or `accountId` trimmed when it names none.
    QString ownerOr(const QString& accountId) const;
    /// The memo number shown: `display_memo_id` trimmed when not blank, else `memo_id`.
    QString shownMemoNumber() const;
    /// The title of its list row: `display_memo_id` when the record has that field (even blank), else `memo_id`.
    QString rowTitle() const;
    /// The text the preview's date is made of: `date_time`, else `created_at` (each when not blank), else
    /// `memo_date`.
    QString previewDateSource() const;
    /// The text a list row's date is made of: `created_at` when not blank, else `memo_date`.
    QString rowDateSource() const;
    /// The text the memo order reads: `memo_date`, else `created_at`, else `date_time` (the first present).
    QString sortText() const;
    /// The memo as the printing service reads it: its texts and the figures it prints, in the kinds they were held.
    QVariantMap receiptRecord() const;
};
