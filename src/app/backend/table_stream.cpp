/*
 * Keeps a live copy of a table's rows, optionally narrowed to rows where one column equals one
 * value. It loads every row through PagedRead, then applies each realtime insert, update and
 * delete to the local list by primary key and emits rowsChanged. Each successful subscribe of the
 * stream's channel triggers a full reload. reload and applyChange share m_reloading and
 * m_reloadAgain, so a change that arrives during a read causes another read instead of being
 * overwritten by older rows. cancel removes the channel and stops further signals.
 */
#include "backend/supabase_client.h"

#include "backend/paged_read.h"
#include "backend/realtime_client.h"
#include "backend/value_text.h"

namespace backend {

namespace {

// Values from the change feed and from a select may differ only in number representation.
bool sameValue(const QJsonValue& a, const QJsonValue& b)
{
    // Example: 5 and 5.0 both write as 5 and so match; non-numeric values compare as JSON.
    if (a.isDouble() || b.isDouble())
        return ValueText::of(a, QStringLiteral("null")) == ValueText::of(b, QStringLiteral("null"));
    return a == b;
}

// Makes channel names distinct, e.g. stream-items-1 and stream-items-2 for two streams on one
// table.
int streamCounter = 0;

} // namespace

TableStream::TableStream(SupabaseClient* client, const QString& table, const QStringList& primaryKey,
                         const QString& eqColumn, const QJsonValue& eqValue)
    : QObject(client)
    , m_client(client)
    , m_table(table)
    , m_primaryKey(primaryKey)
    , m_eqColumn(eqColumn)
    , m_eqValue(eqValue)
{
    // Realtime filter text in the form column=eq.value, e.g. shop_id=eq.7; empty means every row
    // of the table.
    const QString filter = eqColumn.isEmpty()
        ? QString()
        : eqColumn + QStringLiteral("=eq.") + ValueText::of(eqValue, QStringLiteral("null"));
    m_channel = client->channel(QStringLiteral("stream-%1-%2").arg(table).arg(++streamCounter));
    m_channel->onPostgresChanges(ChangeEvent::All, table, filter,
                                 [this](const RealtimeChange& change) { applyChange(change); });
    // Every (re)join reloads: changes made while the link was down were never delivered.
    m_channel->subscribe([this](SubscribeStatus status, const QString&) {
        if (status == SubscribeStatus::Subscribed)
            reload();
    });
    // The first load starts at once instead of waiting for the subscribe callback.
    reload();
}

TableStream::~TableStream()
{
    cancel();
}

void TableStream::cancel()
{
    // A second call finds no channel and only sets the flag again.
    m_cancelled = true;
    if (m_channel)
        m_client->removeChannel(m_channel);
    m_channel = nullptr;
}

// Empty when any key column is missing, and also when m_primaryKey is empty; applyChange then
// treats the row as unknown and reloads.
QJsonArray TableStream::keyOf(const QJsonObject& row) const
{
    QJsonArray key;
    for (const QString& column : m_primaryKey) {
        if (!row.contains(column))
            return {};
        key.append(row.value(column));
    }
    return key;
}

// Linear scan comparing values in primaryKey order, the order keyOf builds them in; -1 when no row
// matches.
static qsizetype indexOfKey(const QJsonArray& rows, const QStringList& primaryKey, const QJsonArray& key)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        bool same = true;
        for (qsizetype k = 0; k < primaryKey.size() && same; ++k)
            same = sameValue(row.value(primaryKey.at(k)), key.at(k));
        if (same)
            return i;
    }
    return -1;
}

// At most one read runs at a time. A call during a read only sets m_reloadAgain, and the running
// loop reads once more.
QCoro::Task<> TableStream::reload()
{
    if (m_cancelled)
        co_return;
    if (m_reloading) {
        m_reloadAgain = true;
        co_return;
    }
    // self guards against the stream being destroyed during the await.
    QPointer<TableStream> self(this);
    m_reloading = true;
    QJsonArray rows;
    do {
        m_reloadAgain = false;
        TableQuery query = m_client->from(m_table).select();
        if (!m_eqColumn.isEmpty())
            query.eq(m_eqColumn, m_eqValue);
        // Read in ranges by key order, so a table larger than the server's row cap comes whole.
        for (const QString& column : m_primaryKey)
            query.order(column);
        QString error;
        try {
            rows = co_await PagedRead::all(query);
        } catch (const BackendError& e) {
            error = e.message();
        }
        // The stream was destroyed while reading, so no member may be touched.
        if (!self)
            co_return;
        // A failed read emits failed, keeps the old rows and drops any pending re-read.
        if (!error.isEmpty()) {
            m_reloading = false;
            if (!m_cancelled)
                emit failed(error);
            co_return;
        }
    } while (m_reloadAgain && !m_cancelled); // a change arrived while reading: read again
    m_reloading = false;
    if (m_cancelled)
        co_return;
    // Emits only when the rows differ, or on the first load even if it is empty.
    const bool changed = !m_loaded || rows != m_rows;
    m_rows = rows;
    m_loaded = true;
    if (changed)
        emit rowsChanged(m_rows);
}

void TableStream::applyChange(const RealtimeChange& change)
{
    if (m_cancelled)
        return;
    // A change during a read is applied now and also forces a re-read, since the read's rows may
    // predate it and would overwrite it.
    if (m_reloading)
        m_reloadAgain = true;
    const bool isDelete = change.type == QStringLiteral("DELETE");
    const QJsonObject& source = isDelete ? change.oldRecord : change.record;
    const QJsonArray key = keyOf(source);
    if (key.isEmpty()) {
        reload(); // the event does not say which row: read them all
        return;
    }
    const qsizetype at = indexOfKey(m_rows, m_primaryKey, key);
    // A row whose eq column now holds another value has left the filter and is removed; if the
    // event lacks that column, the row is kept.
    const bool stillMatches
        = m_eqColumn.isEmpty() || !source.contains(m_eqColumn) || sameValue(source.value(m_eqColumn), m_eqValue);
    if (isDelete || !stillMatches) {
        if (at < 0)
            return;
        m_rows.removeAt(at);
    } else if (at >= 0) {
        // An update replaces the whole stored row with the event's record.
        m_rows.replace(at, change.record);
    } else {
        m_rows.append(change.record);
    }
    emit rowsChanged(m_rows);
}

} // namespace backend
