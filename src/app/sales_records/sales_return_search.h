#pragma once

#include "core_export.h"
#include "sales_records/saved_memo.h"
#include "utils/latest_request.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include <qcorotask.h>

class SalesRecordsBackend;
class SavedMemoSource;

/// The memo search of the sales return screen: the memos of this computer whose id contains the query (3
/// characters or more) are listed at once; the server's memos that match and have no local copy are downloaded
/// one after another in the background, stored and added to the list while the search is still the current one.
/// Return memos are never listed or opened. Owned by the page; every step that resumes after an await checks
/// that it still exists and that its search is still the latest.
class CORVANTA_CORE_EXPORT SalesReturnSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMinQuery = 3;

    explicit SalesReturnSearch(SalesRecordsBackend& backend, QObject* parent = nullptr);

    const QList<SavedMemo>& foundMemos() const { return m_found; }
    const QList<SavedMemo>& shownMemos() const { return m_shown; }
    const std::optional<SavedMemo>& selectedMemo() const { return m_selected; }
    /// The selected memo's lines, each with its final ids and derived figures.
    const QList<SavedMemoItem>& selectedLines() const { return m_selectedLines; }
    bool isLoading() const { return m_loading; }
    QString query() const { return m_query; }
    /// Whether background downloads of the current search are still running.
    bool isDownloading() const { return m_backgroundRuns > 0; }
    QString shopInfo() const;
    QString conditionText() const;

    /// Every change of the search field: a query of 3 characters or more starts a search, a shorter one drops
    /// every running search and empties the list.
    void onSearchChanged(const QString& text);
    /// The local part of a search; starts the background part.
    QCoro::Task<> searchMemos(QString query);
    /// Opens a memo from the local store into the preview; a failure keeps the previous selection.
    QCoro::Task<> selectMemo(SavedMemo memo);
    QCoro::Task<> loadShopCondition();
    /// Downloads one server memo and stores it; answers the record built (also when storing failed).
    QCoro::Task<SavedMemo> prepareDatabaseMemoForLocal(SavedMemo header);

signals:
    void changed();
    /// A message for the user ("Failed to open memo: ...").
    void notice(const QString& text, bool isError);

private:
    QCoro::Task<> loadMissingDatabaseMemosInBackground(QString uid, QSet<QString> localIds, quint64 number,
                                                       QString query);

    SalesRecordsBackend& m_backend;
    LatestRequest m_searches;
    QList<SavedMemo> m_found;
    QList<SavedMemo> m_shown;
    std::optional<SavedMemo> m_selected;
    QList<SavedMemoItem> m_selectedLines;
    bool m_loading = false;
    QString m_query;
    QSet<QString> m_downloading;
    int m_backgroundRuns = 0;
    SavedMemoSource* m_source = nullptr;
};
