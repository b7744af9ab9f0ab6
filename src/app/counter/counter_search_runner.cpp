#include "counter/counter_search_runner.h"

#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "counter/counter_backend.h"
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
    m_results.clear();
    m_busy = false;
    m_message = message;
    emit changed();
}

void CounterSearchRunner::textChanged(const QString& text)
{
    // A newer keystroke overtakes the running search: it is dropped before it merges into the cache, and the
    // search this edit schedules applies instead.
    ++m_generation;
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
    QPointer<CounterSearchRunner> self(this);
    const quint64 mine = ++m_generation;
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty()) {
        m_results.clear();
        m_busy = false;
        m_message = QStringLiteral("User not logged in");
        emit changed();
        co_return;
    }
    const QString q = CounterSearch::cleanQuery(text);
    if (q.size() < CounterSearch::kMinQueryLength) {
        m_results.clear();
        m_busy = false;
        m_message = startMessage();
        emit changed();
        co_return;
    }
    m_busy = true;
    m_message.clear();
    emit changed();

    QList<StockItem> results;
    QString error;
    try {
        // The backend request is on the wire while the cache is read.
        auto backendTask = m_backend->searchItems(owner, q);
        const QList<AllItemRow> cached = AllItemDB::searchItems(owner, q);
        const QJsonArray rows = co_await std::move(backendTask);
        if (!self || mine != m_generation)
            co_return;
        results = CounterSearch::mergeResults(owner, rows, cached);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self || mine != m_generation)
        co_return;
    if (!error.isNull()) {
        qCDebug(lcCounter).noquote() << "ISR/barcode search error: " + error + "\n";
        m_results.clear();
        m_busy = false;
        m_message = QStringLiteral("Error loading items");
        emit changed();
        co_return;
    }
    m_results = results;
    m_busy = false;
    m_lastQuery = q;
    m_message = results.isEmpty() ? QStringLiteral("No item found") : QString();
    emit changed();
    emit applied(q);
}

int CounterSearchRunner::firstNotOnMemo() const
{
    static const QString onMemo = QStringLiteral("SELECT 1 FROM memo_draft WHERE item_id = ?1 LIMIT 1");
    SqliteStatement& st = MemoDB::database().cached(onMemo);
    for (int i = 0; i < m_results.size(); ++i) {
        st.reset();
        st.bindText(1, m_results.at(i).id.toUtf8());
        const bool found = st.step();
        st.reset();
        if (!found)
            return i;
    }
    return -1;
}
