#pragma once

#include "core_export.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

struct SavedMemo;

/// One row of the saved memo list as it is shown: read once from the archive's record, so that painting a row
/// never looks into the record again.
struct CORVANTA_CORE_EXPORT SavedMemoRow
{
    /// The memo's key in the archive (account and memo id): the same memo keeps its key across loads.
    QString key;
    QString memoId;
    /// `display_memo_id` when the record has that field (even blank), else `memo_id`.
    QString title;
    /// The date text of `created_at` when not blank, else of `memo_date`.
    QString date;
    /// Trimmed; a blank one is not shown.
    QString customerName;
    QString customerMobile;
    bool selected = false;

    bool operator==(const SavedMemoRow&) const = default;

    static SavedMemoRow of(const SavedMemo& memo, bool selected);
    /// The memo's `key` without reading the rest of the row.
    static QString keyOf(const SavedMemo& memo);
};

/// The saved memo list: one row per shown memo and, while more pages can be brought in, a last row that holds
/// the "Load More" button. The list is a model so that a thousand memos cost a thousand small records rather
/// than a thousand widgets, and bringing in a page adds only its rows.
class CORVANTA_CORE_EXPORT SavedMemoListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        MemoIdRole = Qt::UserRole + 1,
        DateRole,
        CustomerNameRole,
        CustomerMobileRole,
        SelectedRole,
        /// True on the "Load More" row.
        FooterRole,
    };

    explicit SavedMemoListModel(QObject* parent = nullptr);

    /// Shows `rows`, followed by the "Load More" row while `footer`. A list that only grew at its end inserts
    /// the new rows, rows that changed in place are updated, and only another change resets the list, so the
    /// view keeps its place and lays out no more than what changed.
    void show(QList<SavedMemoRow> rows, bool footer);

    int memoCount() const { return int(m_rows.size()); }
    bool hasFooter() const { return m_footer; }
    /// The memo on `row`; null for the "Load More" row and outside the list.
    const SavedMemoRow* memoAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<SavedMemoRow> m_rows;
    bool m_footer = false;
};
