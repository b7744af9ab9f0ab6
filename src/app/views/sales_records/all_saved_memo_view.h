#pragma once

#include "views/widgets/memo_list_parts.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class MemoArchive;
class QListView;
class SalesRecordsBackend;
class SavedMemoListModel;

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
    void placeLoadMore();
    void rebuildPreview();
    /// The shown memo on `row` of the list, found by its key (the list may be a step behind the archive).
    std::optional<SavedMemo> shownMemoAt(int row) const;
    QCoro::Task<> confirmDeleteMemo(SavedMemo memo);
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
    SavedMemoListModel* m_model = nullptr;
    QListView* m_list = nullptr;
    /// The progress indicator or the message shown in place of the list.
    QPointer<QWidget> m_listMessage;
    /// The list's last row while more memos can be brought in: the "Load More" button.
    QPointer<QWidget> m_loadMoreRow;
};
