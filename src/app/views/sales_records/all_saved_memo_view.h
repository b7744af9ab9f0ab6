#pragma once

#include "views/widgets/memo_list_parts.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

#include <qcorotask.h>

class MemoArchive;
class SalesRecordsBackend;

/// All Saved Memo: the archive of finished memos, those kept on this computer and those the server lists, ten at
/// a time and newest first; a search over the memos in view, the preview of the memo tapped with its reprint,
/// and the deletion of the copy kept on this computer.
class AllSavedMemoView : public QWidget
{
    Q_OBJECT
public:
    AllSavedMemoView(std::shared_ptr<SalesRecordsBackend> backend, MemoListParts::PrintAction print,
                     QWidget* parent = nullptr, MemoListParts::TextMeasure measure = {});
    ~AllSavedMemoView() override;

    MemoArchive& archive() const { return *m_archive; }
    /// The Print button's action on the selected memo; a failure is shown and the page stays usable.
    QCoro::Task<> printSelected();
    bool isPrinting() const { return m_printing; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void scheduleRefresh();
    void refresh();
    void rebuildList();
    /// Adds the memos that came after the listed ones without laying out the listed rows again; false when the
    /// change is another one.
    bool appendRows();
    void addLoadMore();
    void rebuildPreview();
    QWidget* keptOrNewRow(const QVariantMap& memo, bool selected, QWidget* kept);
    QWidget* buildRow(const QVariantMap& memo);
    QCoro::Task<> confirmDeleteMemo(QVariantMap memo);
    void showNotice(const QString& text, bool isError);

    std::shared_ptr<SalesRecordsBackend> m_backend;
    MemoListParts::PrintAction m_print;
    MemoListParts::TextMeasure m_measure;
    MemoArchive* m_archive = nullptr;
    bool m_refreshQueued = false;
    bool m_printing = false;

    MemoListParts::SearchBar m_bar;
    MemoListParts::Panes m_panes;
    QPointer<QWidget> m_preview;
    /// The rows on the list by memo key, reused while what they show is unchanged.
    QHash<QString, QWidget*> m_rows;
    QHash<QString, QWidget*> m_hiddenRows;
    /// Keys of the rows in the list's layout, in their order; empty while the list shows no rows.
    QStringList m_rowOrder;
    QIcon m_trashIcon;
};
