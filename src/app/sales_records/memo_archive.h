#pragma once

#include "core_export.h"
#include "sales_records/master_memo_list.h"
#include "sales_records/memo_archive_rules.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include <qcorotask.h>

class SalesRecordsBackend;
class SavedMemoSource;

/// The state of the saved memo archive: the master list of every listable memo (records kept on this computer
/// and the server's headers without a local copy), the memos brought into view ten at a time, the search over
/// them and the memo opened into the preview. Server-only memos are downloaded and stored locally when their
/// page is reached. Owned by the page; every step that resumes after an await checks that it still exists.
class CORVANTA_CORE_EXPORT MemoArchive : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit MemoArchive(SalesRecordsBackend& backend, QObject* parent = nullptr);
    /// Lets go of the lists and hands what they held back to the system.
    ~MemoArchive() override;

    /// The master list: local memos with their ids and dates only (their records are read when their page comes
    /// in), server memos as their headers. Made on each call.
    QList<SavedMemo> masterList() const;
    int masterCount() const { return int(m_master.size()); }
    const QList<SavedMemo>& loadedList() const { return m_loaded; }
    const QList<SavedMemo>& shownList() const { return m_shown; }
    QString query() const { return m_query; }
    /// The memo in the preview, its lines in `items`.
    const std::optional<SavedMemo>& selectedMemo() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    /// Why the last load of the archive failed, as the user reads it; empty while a load runs and after a success.
    const QString& loadFailure() const { return m_loadFailure; }
    bool isPageLoading() const { return m_pageLoading; }
    bool hasMore() const { return m_hasMore; }
    int nextIndex() const { return m_nextIndex; }
    QString shopInfo() const;
    QString conditionText() const;
    /// Whether this loaded memo is the one in the preview (same memo id and account).
    bool isSelected(const SavedMemo& memo) const;

    /// Rebuilds the master list and brings in the first page; nothing while a page load runs.
    QCoro::Task<> loadMemos();
    /// The next ten memos of the master list into view.
    QCoro::Task<> loadNextMemoPage(QString uid);
    /// "Load More": the next page for the signed-in account.
    QCoro::Task<> loadMore();
    /// The local record of a memo, downloaded and stored first when this computer has none.
    QCoro::Task<SavedMemo> prepareDatabaseMemoForLocal(SavedMemo header);
    void addMemoToLoadedList(const SavedMemo& memo, const QString& uid);
    void onSearchChanged(const QString& text);
    /// Opens a memo into the preview; a failure keeps the previous selection and is reported.
    QCoro::Task<> selectMemo(SavedMemo memo);
    QCoro::Task<> loadShopCondition();
    /// Deletes the copy on this computer and loads the archive again.
    QCoro::Task<> deleteMemo(SavedMemo memo);

signals:
    /// The lists, the selection or a flag changed.
    void changed();
    /// A message for the user: "Failed to open memo: ...", "Memo deleted successfully", ...
    void notice(const QString& text, bool isError);

private:
    /// `get_sell_history_memos` as the server wrote it.
    QCoro::Task<QByteArray> loadSellHistoryMemos(QString uid);
    /// Leaves in view only the memos of the pages brought in so far over the master list.
    void keepLoadedPages(const QString& uid);
    void rebuildShown();
    void selectFromLoaded(const SavedMemo& memo);
    /// Shows the selected memo as it stands after its returns, once the server has told them.
    QCoro::Task<> showAfterReturns(SavedMemo memo);
    void clearSelection();
    void resetLists();
    /// Stores a page's downloaded server memos in one write and brings the stored ones into view.
    void storeDownloaded(const QList<FinalMemo>& memos, const QString& uid);

    SalesRecordsBackend& m_backend;
    MasterMemoList m_master;
    QList<SavedMemo> m_loaded;
    QList<SavedMemo> m_shown;
    QString m_query;
    std::optional<SavedMemo> m_selected;
    int m_nextIndex = 0;
    bool m_loading = true;
    QString m_loadFailure;
    bool m_pageLoading = false;
    bool m_hasMore = false;
    QSet<QString> m_inFlight;
    quint64 m_loadSerial = 0;
    SavedMemoSource* m_source = nullptr;
};
