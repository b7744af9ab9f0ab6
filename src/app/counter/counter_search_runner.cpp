/*
 * Drives the counter's item search. An edit restarts a single-shot delay timer whose timeout
 * searches the pending trimmed text, and Enter searches at once. Every edit, reset and search
 * raises m_generation. A search keeps its own number and, after awaiting the backend, drops its
 * outcome if the number has moved or the runner is gone. A search starts the backend request,
 * reads the local item cache, may send a price check ahead, then merges both into m_results and
 * keeps each backend row by trimmed item id for backendRow. Listeners get changed for every
 * visible state change, and applied only when a search's results land.
 */
#include "counter/counter_search_runner.h"

#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "counter/counter_backend.h"
#include "counter/counter_item_checks.h"
#include "counter/counter_search.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "shared/item_record.h"

#include <QDebug>
#include <QPointer>

#include <exception>

CounterSearchRunner::CounterSearchRunner(CounterBackend* backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_message(startMessage())
{
    // Single shot, so each edit restarts one countdown instead of queueing timeouts; the timeout
    // searches m_pending, the text of the latest edit.
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, [this] { search(m_pending); });
}

QString CounterSearchRunner::startMessage()
{
    return QStringLiteral("Type minimum 3 character");
}

void CounterSearchRunner::reset(const QString& message)
{
    // Any search still running is overtaken by this reset.
    ++m_generation;
    // Dropping the read-ahead here makes takePriceReadAhead return null until a later search sends
    // a new one.
    m_priceReadAhead.reset();
    m_results.clear();
    m_backendRows.clear();
    m_busy = false;
    m_message = message;
    emit changed();
}

void CounterSearchRunner::textChanged(const QString& text)
{
    // A newer keystroke overtakes the running search: it is dropped before it merges into the cache, and the
    // search this edit schedules applies instead.
    ++m_generation;
    // Stopped before the empty check, so an emptied box never fires the earlier pending search.
    m_delay.stop();
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        reset(startMessage());
        return;
    }
    m_pending = t;
    m_delay.start();
}

void CounterSearchRunner::submit(const QString& text)
{
    m_delay.stop();
    const QString t = text.trimmed();
    // Shorter text is ignored: results, message and busy state stay as they were.
    if (t.size() >= CounterSearch::kMinQueryLength)
        search(t);
}

void CounterSearchRunner::clear()
{
    m_delay.stop();
    reset(startMessage());
}

bool CounterSearchRunner::replaceResult(const StockItem& item)
{
    // Linear scan by id; only the first result with that id is replaced.
    for (auto& r : m_results) {
        if (r.id == item.id) {
            r = item;
            return true;
        }
    }
    return false;
}

QCoro::Task<> CounterSearchRunner::search(QString text)
{
    // Checked after each resume before any member is touched, since the runner may have been
    // destroyed while this coroutine was suspended.
    QPointer<CounterSearchRunner> self(this);
    // Pre-increment makes this search the newest, so any search still suspended sees a mismatch
    // when it resumes.
    const quint64 mine = ++m_generation;
    m_priceReadAhead.reset();
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty()) {
        m_results.clear();
        m_busy = false;
        m_message = QStringLiteral("User not logged in");
        emit changed();
        co_return;
    }
    // The minimum length is checked on the cleaned query, not on the text as passed in.
    const QString q = CounterSearch::cleanQuery(text);
    if (q.size() < CounterSearch::kMinQueryLength) {
        m_results.clear();
        m_busy = false;
        m_message = startMessage();
        emit changed();
        co_return;
    }
    // Busy is published before the first await, so the screen shows progress while both reads run.
    m_busy = true;
    m_message.clear();
    emit changed();

    QList<StockItem> results;
    QJsonArray rows;
    QString error;
    try {
        // The backend request is on the wire while the cache is read.
        auto backendTask = m_backend->searchItems(owner, q);
        const QList<AllItemRow> cached = AllItemDB::searchItems(owner, q);
        // Only a query of at least kAutoSelectLength sends a price check ahead; shorter ones leave
        // m_priceReadAhead null after the reset above.
        if (q.size() >= CounterSearch::kAutoSelectLength)
            sendPriceCheckAhead(owner, cached);
        rows = co_await std::move(backendTask);
        // An overtaken search stops here without merging, so its rows never reach the cache or the
        // screen.
        if (!self || mine != m_generation)
            co_return;
        results = CounterSearch::mergeResults(owner, rows, cached);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // This check also covers the exception path: an error raised by an overtaken search is dropped
    // without a message.
    if (!self || mine != m_generation)
        co_return;
    // error stays null unless the catch ran.
    if (!error.isNull()) {
        qCDebug(lcCounter).noquote() << "ISR/barcode search error: " + error + "\n";
        m_results.clear();
        m_backendRows.clear();
        m_busy = false;
        m_message = QStringLiteral("Error loading items");
        emit changed();
        co_return;
    }
    m_results = results;
    m_backendRows.clear();
    // Ids go through toVariant, so numeric item_id values also become text; a repeated id keeps
    // the later row, and a row without item_id is kept under an empty key.
    for (const QJsonValue& row : rows)
        m_backendRows.insert(row.toObject().value(QStringLiteral("item_id")).toVariant().toString().trimmed(),
                             row.toObject());
    m_busy = false;
    // Only an applied search updates lastQuery.
    m_lastQuery = q;
    m_message = results.isEmpty() ? QStringLiteral("No item found") : QString();
    emit changed();
    emit applied(q);
}

void CounterSearchRunner::sendPriceCheckAhead(const QString& owner, const QList<AllItemRow>& cached)
{
    // A code long enough to select by itself: the cached item it will select has its price check sent now.
    try {
        // Only the first cached row with a non-blank id that is not yet on the memo gets a
        // read-ahead; if none qualifies, nothing is sent.
        for (const AllItemRow& row : cached) {
            const QString id = row.itemId.trimmed();
            if (!id.isEmpty() && !onMemo(id)) {
                m_priceReadAhead = PriceReadAhead::start(m_backend, owner, id);
                return;
            }
        }
    } catch (const std::exception& e) {
        // The selection reads the prices itself.
        qCDebug(lcCounter).noquote() << "Price check ahead not sent: " + QString::fromUtf8(e.what());
    }
}

bool CounterSearchRunner::onMemo(const QString& itemId)
{
    // The fixed statement text lets cached() hand back the same prepared statement on each call.
    static const QString sql = QStringLiteral("SELECT 1 FROM memo_draft WHERE item_id = ?1 LIMIT 1");
    SqliteStatement& st = MemoDB::database().cached(sql);
    // Reset before binding clears any earlier step, and reset after keeps the statement from
    // staying mid-step between calls; step is true when a row exists.
    st.reset();
    st.bindText(1, itemId.toUtf8());
    const bool found = st.step();
    st.reset();
    return found;
}

int CounterSearchRunner::firstNotOnMemo() const
{
    // One memo query per result, stopping at the first item not on the memo.
    for (int i = 0; i < m_results.size(); ++i) {
        if (!onMemo(m_results.at(i).id))
            return i;
    }
    return -1;
}

std::optional<QJsonObject> CounterSearchRunner::backendRow(const QString& itemId) const
{
    // Trimmed to match the keys written when the search applied.
    const auto found = m_backendRows.constFind(itemId.trimmed());
    if (found == m_backendRows.constEnd())
        return std::nullopt;
    return *found;
}

std::shared_ptr<PriceReadAhead> CounterSearchRunner::takePriceReadAhead()
{
    // Handed over once: the member becomes null, so a second call returns null.
    return std::exchange(m_priceReadAhead, nullptr);
}
