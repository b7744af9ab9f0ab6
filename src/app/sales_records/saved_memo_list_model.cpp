/*
 * Turns saved memos into display rows and keeps them in a list model whose last row, while
 * m_footer is set, is the "Load More" button rather than a memo. SavedMemoRow::of reads each memo
 * once. show compares the new rows with the held ones by key: a page added at the end becomes an
 * insert, a row changed in place becomes a dataChanged, and any other change becomes a reset. data
 * and memoAt treat the row just past m_rows as the footer.
 */
#include "sales_records/saved_memo_list_model.h"

#include "sales_records/memo_archive_rules.h"

using Rules = MemoArchiveRules;

SavedMemoRow SavedMemoRow::of(const SavedMemo& memo, bool selected)
{
    SavedMemoRow row;
    row.memoId = memo.id();
    // Built by the archive rules from the raw uid and the trimmed memo id, so it can be compared
    // without building the rest of the row.
    row.key = keyOf(memo);
    row.title = memo.rowTitle();
    row.date = Rules::rowDate(memo);
    row.customerName = memo.customerName.trimmed();
    row.customerMobile = memo.customerMobile.trimmed();
    row.selected = selected;
    return row;
}

QString SavedMemoRow::keyOf(const SavedMemo& memo)
{
    return Rules::memoKey(memo.uid, memo.id());
}

SavedMemoListModel::SavedMemoListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void SavedMemoListModel::show(QList<SavedMemoRow> rows, bool footer)
{
    // Held rows are kept only when the new list is at least as long and each held key reappears at
    // the same index. For example, held [a,b] with new [a,b,c] keeps both and inserts c, while new
    // [b,a] or [a] resets.
    const qsizetype kept = m_rows.size();
    bool sameKeys = rows.size() >= kept;
    for (qsizetype i = 0; sameKeys && i < kept; ++i)
        sameKeys = rows.at(i).key == m_rows.at(i).key;
    if (!sameKeys) {
        beginResetModel();
        m_rows = std::move(rows);
        m_footer = footer;
        endResetModel();
        return;
    }
    // Only rows whose content differs, such as a toggled selection, signal a change, so the view
    // repaints nothing else.
    for (qsizetype i = 0; i < kept; ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
    // The new tail is moved out of the parameter, which is this call's own copy, only after the
    // held rows were compared.
    if (rows.size() > kept) {
        beginInsertRows({}, int(kept), int(rows.size() - 1));
        for (qsizetype i = kept; i < rows.size(); ++i)
            m_rows.append(std::move(rows[i]));
        endInsertRows();
    }
    // The footer sits at index m_rows.size(), after any appended rows, so it is inserted or
    // removed only once the memo rows are settled.
    if (footer != m_footer) {
        const int at = int(m_rows.size());
        if (footer) {
            beginInsertRows({}, at, at);
            m_footer = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, at, at);
            m_footer = false;
            endRemoveRows();
        }
    } else if (m_footer) {
        // The button's state (a page loading) may have changed.
        emit dataChanged(index(int(m_rows.size())), index(int(m_rows.size())));
    }
}

const SavedMemoRow* SavedMemoListModel::memoAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int SavedMemoListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children under a valid parent. The footer adds one row beyond the memos.
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_footer ? 1 : 0);
}

QVariant SavedMemoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SavedMemoRow* memo = memoAt(index.row());
    // Answered for every row in range: true only where memoAt finds no memo, which is the row
    // after the last memo.
    if (role == FooterRole)
        return memo == nullptr;
    if (!memo)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return memo->title;
    case MemoIdRole:
        return memo->memoId;
    case DateRole:
        return memo->date;
    case CustomerNameRole:
        return memo->customerName;
    case CustomerMobileRole:
        return memo->customerMobile;
    case SelectedRole:
        return memo->selected;
    default:
        return {};
    }
}
