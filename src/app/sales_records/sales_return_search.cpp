/*
 * Finds saved memos whose id contains the typed text, so a sales return can be made against one,
 * and opens the memo that is picked. A search first lists the matching memos stored on the device.
 * In the background it then reads the server's memo headers and downloads, saves locally and shows
 * each match the device does not yet have. Every search takes a number from m_searches, and the
 * results of a search that is no longer the latest are dropped; QPointer guards detect the object
 * being destroyed during any await. Return memos are left out at every step. Opening a memo loads
 * the shop condition texts, then reads the memo and its lines from the local store only.
 */
#include "sales_records/sales_return_search.h"

#include "backend/failure_text.h"
#include "core/log_categories.h"
#include "db/final_memo_db.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/return_figures.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/saved_memo_source.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <stdexcept>

namespace {

using Rules = MemoArchiveRules;

/// The lines of a stored record, each with its final ids (the local rule for lines stored without them) and the
/// derived figures; nothing when `items_json` is blank. Throws when it is not a JSON list.
std::optional<QList<SavedMemoItem>> storedLines(const SavedMemo& record)
{
    // A blank list returns nothing, so the caller keeps the items the record already had.
    if (record.itemsJson.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(record.itemsJson.toUtf8(), &error);
    // A parse error gives the parser's own message. Valid JSON that is not a list gets its own
    // message. Elements that are not objects are skipped without a word.
    if (!doc.isArray())
        throw std::runtime_error(error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                                         : std::string("items_json is not a list"));
    QList<SavedMemoItem> lines;
    for (const QJsonValue& v : doc.array()) {
        if (v.isObject())
            lines << SavedMemoItem::fromRecord(v.toObject().toVariantMap()).withFinalIds(false).derived();
    }
    return lines;
}

} // namespace

SalesReturnSearch::SalesReturnSearch(SalesRecordsBackend& backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_source(new SavedMemoSource(backend, this))
{
    // When the shop texts arrive from the source, the view refreshes through the same changed
    // signal.
    connect(m_source, &SavedMemoSource::textsLoaded, this, &SalesReturnSearch::changed);
}

QString SalesReturnSearch::shopInfo() const
{
    return m_source->shopInfo();
}

QString SalesReturnSearch::conditionText() const
{
    return m_source->conditionText();
}

void SalesReturnSearch::onSearchChanged(const QString& text)
{
    // The query is lower-cased, and the ids are lower-cased before each match below, so matching
    // ignores case.
    m_query = text.trimmed().toLower();
    // A query shorter than kMinQuery empties the list and the selection and cancels the running
    // searches instead of searching.
    if (m_query.size() < kMinQuery) {
        m_shown.clear();
        m_selected.reset();
        m_selectedLines.clear();
        m_loading = false;
        m_searches.cancel();
        emit changed();
        return;
    }
    searchMemos(m_query);
}

QCoro::Task<> SalesReturnSearch::searchMemos(QString query)
{
    // The number is taken before the account check, so even a search that stops there for lack of
    // an account replaces the earlier ones.
    const quint64 number = m_searches.start();
    QPointer<SalesReturnSearch> self(this);
    const QString uid = m_backend.ownerUid().trimmed();
    // With no account this returns without setting m_loading or emitting changed.
    if (uid.isEmpty())
        co_return;
    m_loading = true;
    emit changed();
    try {
        const QList<SavedMemo> records = FinalMemoDB::finalMemos(uid);
        QSet<QString> localIds;
        QList<SavedMemo> result;
        for (SavedMemo copy : records) {
            // localIds collects every stored id, matched or not and return memos included, so the
            // background load downloads none of them again.
            const QString id = copy.id().toLower();
            if (!id.isEmpty())
                localIds.insert(id);
            if (Rules::isReturnMemo(id) || !id.contains(query))
                continue;
            copy.source = SavedMemo::Source::local;
            // A bad `items_json` is only logged here; the memo is still listed with the items it
            // was read with.
            try {
                if (auto lines = storedLines(copy))
                    copy.items = std::move(*lines);
            } catch (...) {
                qCDebug(lcSalesRecords).noquote()
                    << QStringLiteral("LOCAL ITEM PARSE ERROR: ") + FailureText::of(std::current_exception());
            }
            result << copy;
        }
        // This check is needed even without an await, because the changed signal emitted above can
        // start a newer search synchronously.
        if (!m_searches.isLatest(number))
            co_return;
        m_found = result;
        m_shown = result;
        m_selected.reset();
        m_selectedLines.clear();
        m_loading = false;
        emit changed();
        // The background load starts only after the local list is shown. It takes its own copy of
        // the local ids, together with this search's number.
        loadMissingDatabaseMemosInBackground(uid, localIds, number, query);
    } catch (...) {
        qCDebug(lcSalesRecords).noquote()
            << QStringLiteral("SEARCH MEMO ERROR: ") + FailureText::of(std::current_exception());
        // Only the latest search's failure clears the list; a failure of an older search changes
        // nothing.
        if (self && m_searches.isLatest(number)) {
            m_found.clear();
            m_shown.clear();
            m_selected.reset();
            m_selectedLines.clear();
            m_loading = false;
            emit changed();
        }
    }
}

QCoro::Task<> SalesReturnSearch::loadMissingDatabaseMemosInBackground(QString uid, QSet<QString> localIds,
                                                                      quint64 number, QString query)
{
    QPointer<SalesReturnSearch> self(this);
    // m_backgroundRuns counts the loads in flight. It is lowered at the end only while the object
    // still exists.
    ++m_backgroundRuns;
    try {
        const QJsonValue answer = co_await m_backend.sellHistoryMemos(uid, false);
        if (!self)
            co_return;
        if (m_searches.isLatest(number) && answer.isArray()) {
            for (const QJsonValue& v : answer.toArray()) {
                // The check is repeated for every header, because each download awaits, and a
                // newer search may begin in the meantime.
                if (!m_searches.isLatest(number))
                    break;
                if (!v.isObject())
                    continue;
                const SavedMemo header = SavedMemo::fromHeader(v.toObject(), uid);
                const QString id = header.id();
                const QString key = id.toLower();
                // Return memos are detected on the id as given, while the other matches below use
                // the lower-cased key; each skip is logged.
                if (Rules::isReturnMemo(id)) {
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("RETURN MEMO -> SKIP LOAD: ") + id;
                    continue;
                }
                if (key.isEmpty() || !key.contains(query))
                    continue;
                if (localIds.contains(key)) {
                    qCDebug(lcSalesRecords).noquote()
                        << QStringLiteral("MEMO ALREADY LOCAL -> SKIP DATABASE FULL LOAD: ") + id;
                    continue;
                }
                // m_downloading is shared by overlapping runs, so two searches never download the
                // same memo at once. The key is removed after each attempt, on success and on
                // failure alike.
                if (m_downloading.contains(key)) {
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("MEMO ALREADY LOADING -> SKIP: ") + id;
                    continue;
                }
                m_downloading.insert(key);
                qCDebug(lcSalesRecords).noquote() << QStringLiteral("MEMO NOT LOCAL -> DATABASE FULL LOAD: ") + id;
                try {
                    const SavedMemo record = co_await prepareDatabaseMemoForLocal(header);
                    if (!self)
                        co_return;
                    // Adding the key to the local copy makes a duplicate header later in the same
                    // answer count as already local.
                    localIds.insert(key);
                    // When a newer search has started, the loop stops without listing this memo,
                    // even though it has already been saved on the device.
                    if (!m_searches.isLatest(number)) {
                        m_downloading.remove(key);
                        break;
                    }
                    bool replaced = false;
                    // An entry with the same id, compared without case, is replaced; otherwise the
                    // memo is appended. The whole found list is then sorted into m_shown.
                    for (SavedMemo& m : m_found) {
                        if (m.id().toLower() == key) {
                            m = record;
                            replaced = true;
                            break;
                        }
                    }
                    if (!replaced)
                        m_found << record;
                    m_shown = m_found;
                    Rules::sortMemos(m_shown);
                    emit changed();
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("DATABASE MEMO SAVED + SHOWN AS LOCAL: ") + id;
                } catch (...) {
                    if (!self)
                        co_return;
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("DATABASE MEMO LOAD/SAVE ERROR ") + id
                            + QStringLiteral(": ") + FailureText::of(std::current_exception());
                }
                m_downloading.remove(key);
            }
        }
    } catch (...) {
        if (self)
            qCDebug(lcSalesRecords).noquote()
                << QStringLiteral("BACKGROUND DATABASE MEMO LOAD ERROR: ") + FailureText::of(std::current_exception());
    }
    // changed is emitted at the end so the view can see that a background run has finished.
    if (self) {
        --m_backgroundRuns;
        emit changed();
    }
}

QCoro::Task<SavedMemo> SalesReturnSearch::prepareDatabaseMemoForLocal(SavedMemo header)
{
    const QString memoId = header.id();
    // These checks match those of selectMemo, but their messages lack the "Exception: " prefix.
    if (memoId.isEmpty())
        throw std::runtime_error("Memo ID not found");
    if (Rules::isReturnMemo(memoId))
        throw std::runtime_error(QStringLiteral("Return memo is not allowed: %1").arg(memoId).toStdString());
    const QString uid = m_backend.ownerUid().trimmed();
    // The conversion gives every line its final ids (swapped, as the server names them) and derived figures.
    // Nothing of this search is touched after the download: the page may be gone when the answer comes.
    const FinalMemo memo = co_await m_source->fetchServerMemo(header, memoId, uid);
    // A failed local save is only warned about; the memo is still returned and shown. Opening a
    // memo, however, reads the local store only.
    try {
        FinalMemoDB::saveFinalMemo(memo);
    } catch (...) {
        qCWarning(lcSalesRecords).noquote() << QStringLiteral("LOCAL MEMO SAVE SKIPPED/FAILED: ") + memoId
                + QStringLiteral(" -> ") + FailureText::of(std::current_exception());
    }
    // The second argument is the current local time as ISO text.
    co_return SavedMemo::fromFinalMemo(memo, QDateTime::currentDateTime().toString(Qt::ISODate));
}

QCoro::Task<> SalesReturnSearch::selectMemo(SavedMemo memo)
{
    QPointer<SalesReturnSearch> self(this);
    try {
        const QString memoId = memo.id();
        // The messages carry their own "Exception: " prefix, and the notice puts "Failed to open
        // memo: " before them.
        if (memoId.isEmpty())
            throw std::runtime_error("Exception: Memo ID not found");
        const QString uid = m_backend.ownerUid().trimmed();
        if (uid.isEmpty())
            throw std::runtime_error("Exception: User not logged in.");
        if (Rules::isReturnMemo(memoId))
            throw std::runtime_error(
                QStringLiteral("Exception: Return memo is not allowed: %1").arg(memoId).toStdString());
        // The shop condition is loaded before the memo is read. The object may be destroyed while
        // that is awaited.
        co_await loadShopCondition();
        if (!self)
            co_return;
        const auto stored = FinalMemoDB::finalMemo(uid, memoId);
        if (!stored)
            throw std::runtime_error("Exception: Memo is not available in local device.");
        SavedMemo record = *stored;
        QList<SavedMemoItem> lines;
        // Here an unreadable `items_json` throws, and the whole open fails with a notice; during a
        // search the same failure is only logged.
        if (auto read = storedLines(record))
            lines = std::move(*read);
        m_selected = m_source->opened(std::move(record));
        m_selectedLines = std::move(lines);
        emit changed();
    } catch (...) {
        // The error text is read before the object check, and the notice, flagged true, is sent
        // only while the object still exists.
        const QString error = FailureText::of(std::current_exception());
        if (self)
            emit notice(QStringLiteral("Failed to open memo: ") + error, true);
    }
}

QCoro::Task<> SalesReturnSearch::loadShopCondition()
{
    // The source's task is handed back as it is, so awaiting this awaits the source's load.
    return m_source->loadShopCondition();
}
