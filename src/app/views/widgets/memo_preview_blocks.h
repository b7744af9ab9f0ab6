#pragma once

#include "sales_records/memo_archive_rules.h"
#include "sales_records/saved_memo.h"

#include <QList>
#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

/// The blocks of a final memo's preview, in the layout of its receipt: the title bar with "Print", the header
/// (shop information, memo number, date), the item table, the condition and the money summary. Any preview of a
/// final memo record builds itself from these.
class MemoPreviewBlocks
{
public:
    using TextMeasure = std::function<int(const QString&)>;
    using DateText = std::function<QString(const QString&)>;

    /// Fills `preview` with the title bar over a scrolling column and answers the column, where the page puts the
    /// blocks 6 apart. Names and the shop's texts wrap (an item's name takes at most two lines and ends in an
    /// ellipsis), so the blocks keep to the pane's width; only figures too wide for it would scroll sideways.
    static QVBoxLayout* scrollingColumn(QWidget* preview, const std::function<void()>& onPrint);
    /// "Memo Preview" and a small "Print" button (objectName "previewPrintButton") that runs `onPrint`.
    static QWidget* titleBar(const std::function<void()>& onPrint);
    /// Shop information (when not blank), "Cash Memo ID: " + number and "Date & Time: " + date, centred.
    static QWidget* headerBlock(const SavedMemo& memo, const DateText& dateText);
    /// The heading row, a divider and one row per item, or "No items found".
    static QWidget* itemTable(const QList<SavedMemoItem>& items, const TextMeasure& measure);
    static QWidget* memoHeader(const MemoArchiveRules::ColumnWidths& widths);
    static QWidget* memoItemRow(const SavedMemoItem& item, int index, const MemoArchiveRules::ColumnWidths& widths);
    /// The condition text centred, "-" when empty.
    static QWidget* conditionBlock(const SavedMemo& memo);
    /// Total, discount, previous due, payable, paid and due; discount, previous due and due are left out when "0".
    static QWidget* summaryBlock(const SavedMemo& memo);
    /// objectName "summaryRow", property "label" holding the label.
    static QWidget* summaryRow(const QString& label, const QString& value);
    /// A block in its framed box.
    static QWidget* framed(QWidget* content);
};
