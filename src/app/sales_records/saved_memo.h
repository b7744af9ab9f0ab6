#pragma once

#include "core_export.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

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

    double value() const { return m_value; }
    bool isPresent() const { return m_held != Held::absent; }
    /// The figure as the record held it: an integer without decimals, a real in its shortest text with ".0"
    /// when whole, a text unchanged; empty when absent.
    QString heldText() const;
    /// heldText, "0" when absent.
    QString cellText() const;

    bool operator==(const MemoFigure&) const = default;

private:
    enum class Held { absent, whole, real, text };
    Held m_held = Held::absent;
    double m_value = 0;
    qint64 m_whole = 0;
    QString m_text;
};

/// One line of a saved memo as its preview and receipt show it.
struct CORVANTA_CORE_EXPORT SavedMemoItem
{
    QString name;
    MemoFigure qty;
    MemoFigure up;
    MemoFigure tp;
    /// Present after the item derivation or when the record stores them.
    MemoFigure disc;
    MemoFigure greenTp;

    static SavedMemoItem fromRecord(const QVariantMap& item);
    static QList<SavedMemoItem> listOf(const QList<QVariantMap>& items);
};

/// A saved memo's header figures and texts, read once from its final memo record (a row of the store, a
/// downloaded memo, or a server header) so that the rules and the screens never look up a record's keys.
struct CORVANTA_CORE_EXPORT SavedMemo
{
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

    static SavedMemo fromRecord(const QVariantMap& record);

    /// The memo number shown: `display_memo_id` trimmed when not blank, else `memo_id`.
    QString shownMemoNumber() const;
    /// The text the preview's date is made of: `date_time`, else `created_at` (each when not blank), else
    /// `memo_date`.
    QString previewDateSource() const;
};
