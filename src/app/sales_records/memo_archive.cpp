#include "sales_records/memo_archive.h"

#include "backend/failure_text.h"
#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "db/final_memo_db.h"
#include "platform/freed_memory.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/return_figures.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/saved_memo_source.h"

#include <QDebug>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <qcorofuture.h>

#include <memory>
#include <stdexcept>

namespace {

using Rules = MemoArchiveRules;

/// A record read from the store as the archive holds it when it is not listed through listedCopy: its lines as
/// stored.
SavedMemo storedCopy(SavedMemo record)
{
    return Rules::withStoredItems(std::move(record));
}

/// What a step away from the window's thread made, or why it could not.
template <typename T> struct OffThread
{
    T value {};
    QString error;
};

/// What a future hands over: shared, so that the future's own copy and the caller's are one (a shop's lists run to
/// megabytes, and the futures live as long as the load).
template <typename T> using Handed = std::shared_ptr<OffThread<T>>;

/// Runs `work` on the thread pool; its answer, or the text of what it threw, comes back through the future. The
/// work touches no archive: the page may be gone when it ends.
template <typename T, typename Work> QFuture<Handed<T>> runOffThread(Work work)
{
    auto promise = std::make_shared<QPromise<Handed<T>>>();
    QFuture<Handed<T>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        auto out = std::make_shared<OffThread<T>>();
        try {
            out->value = work();
        } catch (...) {
            out->error = FailureText::of(std::current_exception());
        }
        promise->addResult(std::move(out));
        promise->finish();
    });
    return future;
}

/// The ids and dates of the account's records, on a connection of its own: a shop keeps tens of thousands of
/// memos, and their records are read only when their page comes into view.
std::vector<FinalMemoDB::MemoDates> readLocalDates(const QString& storePath, const QString& uid)
{
    SqliteDb reader(storePath);
    reader.exec(QStringLiteral("PRAGMA query_only = ON"));
    std::vector<FinalMemoDB::MemoDates> local = FinalMemoDB::memoDates(reader, uid);
    reader.close();
    return local;
}

} // namespace

MemoArchive::MemoArchive(SalesRecordsBackend& backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_source(new SavedMemoSource(backend, this))
{
    connect(m_source, &SavedMemoSource::textsLoaded, this, [this] {
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("SHOP CONDITION LOADED: shopinfo=") + shopInfo()
                + QStringLiteral(" | condition=") + conditionText();
        emit changed();
    });
}

MemoArchive::~MemoArchive()
{
    // A shop's list runs to megabytes; the C library would keep them for this process's next allocations.
    m_master.clear();
    m_loaded = {};
    m_shown = {};
    FreedMemory::handBack();
}

QList<SavedMemo> MemoArchive::masterList() const
{
    const QString account = m_backend.ownerUid().trimmed();
    QList<SavedMemo> out;
    out.reserve(qsizetype(m_master.size()));
    for (const Rules::MasterMemo& m : m_master)
        out.append(m.toMemo(account));
    return out;
}

QString MemoArchive::shopInfo() const
{
    return m_source->shopInfo();
}

QString MemoArchive::conditionText() const
{
    return m_source->conditionText();
}

bool MemoArchive::isSelected(const SavedMemo& memo) const
{
    if (!m_selected)
        return false;
    const QString account = m_backend.ownerUid();
    const auto keyOf = [&account](const SavedMemo& m) { return Rules::memoKey(m.ownerOr(account), m.id()); };
    return keyOf(*m_selected) == keyOf(memo);
}

void MemoArchive::resetLists()
{
    m_nextIndex = 0;
    m_pageLoading = false;
    m_hasMore = false;
    m_master.clear();
    m_loaded.clear();
    m_shown.clear();
    clearSelection();
}

QCoro::Task<> MemoArchive::loadMemos()
{
    if (m_pageLoading)
        co_return;
    QPointer<MemoArchive> self(this);
    // A newer load (refresh pressed again) supersedes one still reading.
    const quint64 serial = ++m_loadSerial;
    m_loadFailure.clear();
    try {
        const QString uid = m_backend.ownerUid().trimmed();
        if (uid.isEmpty())
            throw std::runtime_error("User not logged in");
        resetLists();
        m_loading = true;
        emit changed();

        // This computer's records are read, and made their list, while the server lists its headers. A shop's own
        // memos need not wait for the server: they come into view as soon as they are read, and the server's join
        // in when its list arrives.
        const QString storePath = FinalMemoDB::database().path();
        // Made outside the co_await: the compiler would destroy a capturing lambda there twice.
        QFuture<Handed<Rules::CompactMasterList>> ownRead = runOffThread<Rules::CompactMasterList>(
            [storePath, uid] { return Rules::buildCompactMasterList(readLocalDates(storePath, uid), {}, uid); });
        // Held only until its answer is taken: a task keeps what it answered as long as it lives.
        auto serverList = std::make_optional(loadSellHistoryMemos(uid));
        const Handed<Rules::CompactMasterList> own = co_await ownRead;
        if (!self || serial != m_loadSerial)
            co_return;
        if (!own->error.isEmpty())
            throw std::runtime_error(own->error.toStdString());
        auto ownList = std::make_shared<Rules::CompactMasterList>(std::move(own->value));
        bool ownShown = false;
        if (!serverList->isReady() && !ownList->memos.empty()) {
            // A copy: the server's headers are joined to the list as it was read.
            m_master = ownList->memos;
            co_await loadNextMemoPage(uid);
            if (!self || serial != m_loadSerial)
                co_return;
            ownShown = true;
        }

        // The server's answer stays the text it came as: its headers are read from it one at a time as they join.
        QByteArray answer = co_await std::move(*serverList);
        serverList.reset();
        if (!self || serial != m_loadSerial)
            co_return;
        QFuture<Handed<Rules::CompactMasterList>> join = runOffThread<Rules::CompactMasterList>(
            [ownList, answer] { return Rules::joinServerHeaders(std::move(*ownList), answer); });
        // The answer and the own list are the join's alone from here: each goes when it is done with them.
        answer = QByteArray();
        ownList.reset();
        const Handed<Rules::CompactMasterList> joined = co_await join;
        if (!self || serial != m_loadSerial)
            co_return;
        if (!joined->error.isEmpty())
            throw std::runtime_error(joined->error.toStdString());
        Rules::CompactMasterList built = std::move(joined->value);
        for (const QString& id : built.skippedLocalReturns)
            qCDebug(lcSalesRecords).noquote() << QStringLiteral("SKIP RETURN MEMO FROM DEVICE: ") + id;
        for (const QString& id : built.skippedServerReturns)
            qCDebug(lcSalesRecords).noquote() << QStringLiteral("SKIP RETURN MEMO FROM DATABASE: ") + id;
        // The pages in view are brought in again over the whole list: the memos already in view stay (a memo is
        // listed once) and the server's newer ones join them in the memo order; an own memo that the server's
        // pushed past the last page goes back behind "Load More".
        // ("Load More" may have brought in more of the own memos meanwhile.)
        const int ownPages = ownShown ? m_nextIndex : 0;
        m_master = std::move(built.memos);
        m_nextIndex = 0;
        do {
            co_await loadNextMemoPage(uid);
            if (!self || serial != m_loadSerial)
                co_return;
        } while (m_nextIndex < ownPages && m_nextIndex < masterCount());
        if (ownPages > 0)
            keepLoadedPages(uid);
        // Making the list passed through more than it keeps (the server's answer, each header decoded on its way,
        // this computer's ids and dates): given back to the system now rather than held while the page is open and
        // after.
        FreedMemory::handBack();
    } catch (...) {
        const QString error = FailureText::of(std::current_exception());
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("FAILED TO LOAD MEMOS: ") + error;
        if (!self || serial != m_loadSerial)
            co_return;
        m_loading = false;
        resetLists();
        m_loadFailure = QStringLiteral("Failed to load saved memos: ") + error;
        emit changed();
        emit notice(m_loadFailure, true);
    }
}

QCoro::Task<QByteArray> MemoArchive::loadSellHistoryMemos(QString uid)
{
    if (uid.trimmed().isEmpty())
        co_return QByteArray();
    try {
        const QByteArray answer = co_await m_backend.sellHistoryMemoText(uid, false);
        co_return answer;
    } catch (...) {
        qCDebug(lcSalesRecords).noquote()
            << QStringLiteral("SELL HISTORY RPC LOAD ERROR: ") + FailureText::of(std::current_exception());
        throw;
    }
}

QCoro::Task<> MemoArchive::loadMore()
{
    QPointer<MemoArchive> self(this);
    try {
        co_await loadNextMemoPage(m_backend.ownerUid().trimmed());
    } catch (...) {
        const QString error = FailureText::of(std::current_exception());
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("FAILED TO LOAD MEMOS: ") + error;
        if (self)
            emit notice(QStringLiteral("Failed to load saved memos: ") + error, true);
    }
}

QCoro::Task<> MemoArchive::loadNextMemoPage(QString uid)
{
    if (m_pageLoading)
        co_return;
    if (m_nextIndex >= masterCount()) {
        m_hasMore = false;
        m_loading = false;
        emit changed();
        co_return;
    }
    QPointer<MemoArchive> self(this);
    m_pageLoading = true;
    // The list gives way to the progress indicator only while it has nothing to show.
    if (m_nextIndex == 0 && m_loaded.isEmpty())
        m_loading = true;
    emit changed();
    try {
        const int end = std::min<int>(m_nextIndex + kPageSize, masterCount());
        // The slice is copied: a reload may replace the master list while a download is awaited.
        std::vector<Rules::MasterMemo> slice;
        slice.reserve(size_t(end - m_nextIndex));
        for (int i = m_nextIndex; i < end; ++i)
            slice.push_back(m_master.at(size_t(i)));
        // The page's server memos are downloaded one by one and then stored together: one write to the disk for
        // the page rather than one for each memo, all while the window waits.
        QList<FinalMemo> downloaded;
        QStringList downloadedKeys;
        for (const Rules::MasterMemo& memo : slice) {
            const QString& id = memo.memoId;
            if (id.isEmpty())
                continue;
            const QString key = Rules::memoKey(uid, id);
            if (m_inFlight.contains(key))
                continue;
            if (memo.local) {
                // The master list holds only what orders it; the record is read as its page comes in (one
                // deleted since is left out).
                const QString memoUid = memo.uid.trimmed();
                if (auto record = FinalMemoDB::finalMemo(memoUid.isEmpty() ? uid : memoUid, id))
                    addMemoToLoadedList(Rules::listedCopy(std::move(*record)), uid);
                continue;
            }
            if (auto copy = FinalMemoDB::finalMemo(uid, id)) {
                addMemoToLoadedList(storedCopy(std::move(*copy)), uid);
                continue;
            }
            m_inFlight.insert(key);
            qCDebug(lcSalesRecords).noquote() << QStringLiteral("PAGE LOAD -> DATABASE FULL MEMO: ") + id;
            try {
                const QString account = m_backend.ownerUid().trimmed();
                if (account.isEmpty())
                    throw std::runtime_error("User not logged in");
                FinalMemo fetched = co_await m_source->fetchServerMemo(memo.toMemo(uid), id, account);
                if (!self)
                    co_return;
                downloaded.append(std::move(fetched));
                downloadedKeys.append(key);
                continue;
            } catch (...) {
                qCDebug(lcSalesRecords).noquote() << QStringLiteral("PAGE DATABASE MEMO FAILED: ") + id
                        + QStringLiteral(" -> ") + FailureText::of(std::current_exception());
            }
            if (!self)
                co_return;
            m_inFlight.remove(key);
        }
        storeDownloaded(downloaded, uid);
        for (const QString& key : std::as_const(downloadedKeys))
            m_inFlight.remove(key);
        m_nextIndex = end;
        m_hasMore = masterCount() > end;
        m_pageLoading = false;
        m_loading = false;
        emit changed();
    } catch (...) {
        if (self) {
            m_pageLoading = false;
            m_loading = false;
            emit changed();
        }
        throw;
    }
}

void MemoArchive::storeDownloaded(const QList<FinalMemo>& memos, const QString& uid)
{
    if (memos.isEmpty())
        return;
    QList<FinalMemoDB::SaveOutcome> outcomes;
    QString batchError;
    try {
        outcomes = FinalMemoDB::saveFinalMemos(memos);
    } catch (...) {
        batchError = FailureText::of(std::current_exception());
    }
    for (qsizetype i = 0; i < memos.size(); ++i) {
        const FinalMemo& memo = memos.at(i);
        const QString error = batchError.isEmpty() ? outcomes.at(i).error : batchError;
        // A tap may have stored the same memo meanwhile: its record is the memo asked for. Any other refusal
        // leaves the memo out of view.
        std::optional<SavedMemo> stored;
        try {
            stored = FinalMemoDB::finalMemo(memo.uid, memo.memoId);
        } catch (const SqliteError&) {
        }
        if (stored) {
            addMemoToLoadedList(storedCopy(std::move(*stored)), uid);
            continue;
        }
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("PAGE DATABASE MEMO FAILED: ") + memo.memoId
                + QStringLiteral(" -> ")
                + (error.isEmpty() ? QStringLiteral("Memo saved but local memo could not be loaded") : error);
    }
}

QCoro::Task<SavedMemo> MemoArchive::prepareDatabaseMemoForLocal(SavedMemo header)
{
    const QString memoId = header.id();
    if (memoId.isEmpty())
        throw std::runtime_error("Memo ID not found");
    const QString uid = m_backend.ownerUid().trimmed();
    if (uid.isEmpty())
        throw std::runtime_error("User not logged in");
    if (auto copy = FinalMemoDB::finalMemo(uid, memoId))
        co_return storedCopy(std::move(*copy));

    // Nothing of this archive is touched after the download: a page load may outlive it.
    const FinalMemo memo = co_await m_source->fetchServerMemo(header, memoId, uid);
    try {
        FinalMemoDB::saveFinalMemo(memo);
    } catch (const SqliteError&) {
        // A tap and a page load may store the same memo: the second store meets the first one's record, which
        // is the memo asked for. Any other failure stands.
        if (!FinalMemoDB::finalMemo(memo.uid, memo.memoId))
            throw;
    }
    auto stored = FinalMemoDB::finalMemo(memo.uid, memo.memoId);
    if (!stored)
        throw std::runtime_error("Memo saved but local memo could not be loaded");
    co_return storedCopy(std::move(*stored));
}

void MemoArchive::addMemoToLoadedList(const SavedMemo& memo, const QString& uid)
{
    const QString id = memo.id().toLower();
    if (id.isEmpty())
        return;
    const QString owner = memo.ownerOr(uid);
    for (const SavedMemo& m : std::as_const(m_loaded)) {
        if (m.id().toLower() == id && m.ownerOr(uid) == owner)
            return;
    }
    Rules::insertSorted(m_loaded, memo);
    rebuildShown();
    emit changed();
}

void MemoArchive::keepLoadedPages(const QString& uid)
{
    QSet<QString> inPages;
    for (int i = 0; i < m_nextIndex && i < masterCount(); ++i)
        inPages.insert(Rules::memoKey(m_master.ownerOf(size_t(i)), m_master.memoIdOf(size_t(i))));
    const qsizetype before = m_loaded.size();
    m_loaded.removeIf([&](const SavedMemo& m) { return !inPages.contains(Rules::memoKey(m.ownerOr(uid), m.id())); });
    if (m_loaded.size() == before)
        return;
    rebuildShown();
    emit changed();
}

void MemoArchive::rebuildShown()
{
    if (m_query.isEmpty()) {
        m_shown = m_loaded;
        return;
    }
    m_shown.clear();
    for (const SavedMemo& m : std::as_const(m_loaded)) {
        if (Rules::matchesLoadedFilter(m, m_query))
            m_shown.append(m);
    }
}

void MemoArchive::selectFromLoaded(const SavedMemo& memo)
{
    m_selected = memo;
    showAfterReturns(memo);
}

QCoro::Task<> MemoArchive::showAfterReturns(SavedMemo memo)
{
    QPointer<MemoArchive> self(this);
    const QString uid = m_backend.ownerUid().trimmed();
    const QString memoId = memo.id();
    if (uid.isEmpty() || memoId.isEmpty())
        co_return;
    QJsonArray rows;
    try {
        rows = co_await m_backend.memoReturnRows(uid, memoId);
    } catch (...) {
        // The memo stays shown as it was saved; its reprint then carries no return either.
        qCWarning(lcSalesRecords).noquote() << QStringLiteral("MEMO RETURNS LOAD ERROR: ") + memoId
                + QStringLiteral(" -> ") + FailureText::of(std::current_exception());
        co_return;
    }
    if (!self || rows.isEmpty() || !m_selected || !isSelected(memo) || m_selected->items != memo.items)
        co_return;
    m_selected = ReturnFigures::memoAfterReturns(memo, rows);
    emit changed();
}

void MemoArchive::clearSelection()
{
    m_selected.reset();
}

void MemoArchive::onSearchChanged(const QString& input)
{
    m_query = input.trimmed().toLower();
    clearSelection();
    if (m_query.isEmpty()) {
        m_shown = m_loaded;
        if (!m_loaded.isEmpty())
            selectFromLoaded(m_loaded.first());
    } else if (m_query.size() == 1) {
        m_shown.clear();
    } else {
        m_shown.clear();
        for (const SavedMemo& m : std::as_const(m_loaded)) {
            if (Rules::matchesSearch(m, m_query))
                m_shown.append(m);
        }
        if (!m_shown.isEmpty())
            selectFromLoaded(m_shown.first());
    }
    emit changed();
}

QCoro::Task<> MemoArchive::selectMemo(SavedMemo memo)
{
    QPointer<MemoArchive> self(this);
    try {
        const QString uid = m_backend.ownerUid().trimmed();
        if (uid.isEmpty())
            throw std::runtime_error("User not logged in");
        const QString memoId = memo.id();
        if (memoId.isEmpty())
            throw std::runtime_error("Memo ID not found");
        SavedMemo record;
        if (auto copy = FinalMemoDB::finalMemo(uid, memoId))
            record = storedCopy(std::move(*copy));
        else
            record = co_await prepareDatabaseMemoForLocal(memo);
        if (!self)
            co_return;
        co_await loadShopCondition();
        if (!self)
            co_return;
        record = m_source->opened(std::move(record));
        selectFromLoaded(record);

        const QString id = memoId.toLower();
        const QString recordUid = record.uid.trimmed();
        bool replaced = false;
        for (SavedMemo& m : m_loaded) {
            if (m.id().toLower() == id && m.ownerOr(uid) == recordUid) {
                m = record;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_loaded.append(record);
        m_shown = m_loaded;
        emit changed();
    } catch (...) {
        const QString error = FailureText::of(std::current_exception());
        if (self)
            emit notice(QStringLiteral("Failed to open memo: ") + error, true);
    }
}

QCoro::Task<> MemoArchive::loadShopCondition()
{
    return m_source->loadShopCondition();
}

QCoro::Task<> MemoArchive::deleteMemo(SavedMemo memo)
{
    QPointer<MemoArchive> self(this);
    const QString uid = m_backend.ownerUid().trimmed();
    const QString memoId = memo.id();
    if (uid.isEmpty() || memoId.isEmpty())
        co_return;
    try {
        FinalMemoDB::deleteMemo(uid, memoId);
    } catch (...) {
        emit notice(QStringLiteral("Delete failed: ") + FailureText::of(std::current_exception()), true);
        co_return;
    }
    co_await loadMemos();
    if (self)
        emit notice(QStringLiteral("Memo deleted successfully"), false);
}
