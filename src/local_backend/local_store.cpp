#include "local_backend/local_store.h"

#include "local_backend/column_path.h"
#include "local_backend/local_backend.h"
#include "local_backend/value_compare.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

namespace localbackend {

namespace {

QString keyText(const QJsonObject& row, const QStringList& columns, bool* hasNull)
{
    QJsonArray values;
    for (const QString& c : columns) {
        const QJsonValue v = row.value(c);
        if (v.isNull() || v.isUndefined())
            *hasNull = true;
        values.append(v);
    }
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

QString listText(const QJsonObject& row, const QStringList& columns)
{
    QStringList values;
    for (const QString& c : columns)
        values.append(ColumnPath::asText(row.value(c)).toString());
    return values.join(QStringLiteral(", "));
}

} // namespace

LocalStore::LocalStore(QObject* parent)
    : QObject(parent)
{
}

LocalStore::~LocalStore() = default;

void LocalStore::open(const QString& path)
{
    m_db.open(path);
    m_db.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                             "CREATE TABLE IF NOT EXISTS table_rows (rid INTEGER PRIMARY KEY, tbl TEXT NOT NULL,"
                             " body TEXT NOT NULL)"));
    m_tables.clear();
    m_serials.clear();
    m_nextRid = 1;
    SqliteStatement st = m_db.prepare(QStringLiteral("SELECT rid, tbl, body FROM table_rows ORDER BY rid"));
    while (st.step()) {
        const qint64 rid = st.value(0).toLongLong();
        const QString tbl = st.value(1).toString();
        m_nextRid = qMax(m_nextRid, rid + 1);
        const TableDecl* decl = TableSchema::find(tbl);
        if (!decl)
            continue; // a table no longer served stays in the file untouched
        const QJsonObject row = QJsonDocument::fromJson(st.value(2).toString().toUtf8()).object();
        m_tables[tbl].insert(rid, row);
        for (const ColumnDecl& c : decl->columns) {
            if (c.defaultKind == ColumnDefault::Serial) {
                const qint64 v = static_cast<qint64>(row.value(c.name).toDouble());
                m_serials[tbl] = qMax(m_serials.value(tbl, 1), v + 1);
            }
        }
    }
}

void LocalStore::close()
{
    m_db.close();
    m_tables.clear();
}

const TableDecl& LocalStore::table(const QString& name) const
{
    const TableDecl* decl = TableSchema::find(name);
    if (!decl) {
        throw Fault(404, QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name),
                    QStringLiteral("PGRST205"));
    }
    return *decl;
}

bool LocalStore::mayRead(const TableDecl& table, const Caller& caller, const QJsonObject& row) const
{
    if (caller.isService() || !table.isOwned())
        return true;
    return caller.isUser() && row.value(table.ownerColumn).toString() == caller.uid;
}

bool LocalStore::mayWrite(const TableDecl& table, const Caller& caller, const QJsonObject& row) const
{
    if (caller.isService())
        return true;
    if (!caller.isUser())
        return false;
    return !table.isOwned() || row.value(table.ownerColumn).toString() == caller.uid;
}

void LocalStore::refuse(const TableDecl& table, const Caller& caller) const
{
    // As the hosted REST layer answers a row-level security refusal: 401 without a user, 403 with one.
    throw Fault(caller.isUser() ? 403 : 401,
                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name),
                QStringLiteral("42501"));
}

QList<QJsonObject> LocalStore::visibleRows(const TableDecl& table, const Caller& caller) const
{
    QList<QJsonObject> out;
    const Rows rows = m_tables.value(table.name);
    for (const QJsonObject& row : rows) {
        if (mayRead(table, caller, row))
            out.append(row);
    }
    return out;
}

void LocalStore::checkColumns(const TableDecl& table, const QJsonObject& values) const
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!table.column(it.key())) {
            throw Fault(400,
                        QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                            .arg(it.key(), table.name),
                        QStringLiteral("PGRST204"));
        }
    }
}

QJsonValue LocalStore::coerce(const TableDecl& table, const ColumnDecl& column, const QJsonValue& value) const
{
    Q_UNUSED(table)
    if (value.isNull() || value.isUndefined())
        return QJsonValue::Null;
    const auto invalid = [&](const QString& typeName) {
        return Fault(400,
                     QStringLiteral("invalid input syntax for type %1: \"%2\"")
                         .arg(typeName, ColumnPath::asText(value).toString()),
                     QStringLiteral("22P02"));
    };
    switch (column.type) {
    case ColumnType::Text:
        return ColumnPath::asText(value);
    case ColumnType::Int: {
        const auto n = ValueCompare::number(value);
        if (!n || *n != static_cast<double>(static_cast<qint64>(*n)))
            throw invalid(QStringLiteral("bigint"));
        return *n;
    }
    case ColumnType::Numeric: {
        const auto n = ValueCompare::number(value);
        if (!n)
            throw invalid(QStringLiteral("numeric"));
        return *n;
    }
    case ColumnType::Bool: {
        if (value.isBool())
            return value;
        const auto b = ValueCompare::boolean(ColumnPath::asText(value).toString());
        if (!b)
            throw invalid(QStringLiteral("boolean"));
        return *b;
    }
    case ColumnType::Json:
        return value;
    case ColumnType::Timestamptz: {
        const auto t = value.isString() ? ValueCompare::timestamp(value.toString()) : std::nullopt;
        if (!t)
            throw invalid(QStringLiteral("timestamp with time zone"));
        return ValueCompare::timestampText(*t);
    }
    }
    return value;
}

QJsonObject LocalStore::completeRow(const TableDecl& table, const QJsonObject& values, const Caller& caller)
{
    checkColumns(table, values);
    QJsonObject row;
    for (const ColumnDecl& c : table.columns) {
        if (values.contains(c.name)) {
            row.insert(c.name, coerce(table, c, values.value(c.name)));
            if (c.defaultKind == ColumnDefault::Serial && row.value(c.name).isDouble()) {
                m_serials[table.name] = qMax(m_serials.value(table.name, 1),
                                             static_cast<qint64>(row.value(c.name).toDouble()) + 1);
            }
            continue;
        }
        switch (c.defaultKind) {
        case ColumnDefault::None: row.insert(c.name, QJsonValue::Null); break;
        case ColumnDefault::Uuid: row.insert(c.name, QUuid::createUuid().toString(QUuid::WithoutBraces)); break;
        case ColumnDefault::Serial: {
            const qint64 next = m_serials.value(table.name, 1);
            m_serials[table.name] = next + 1;
            row.insert(c.name, static_cast<double>(next));
            break;
        }
        case ColumnDefault::Now:
            row.insert(c.name, ValueCompare::timestampText(QDateTime::currentDateTimeUtc()));
            break;
        case ColumnDefault::Value: row.insert(c.name, c.defaultValue); break;
        }
    }
    // The owner column defaults to the signed-in account, as a column default of auth.uid() would.
    if (table.isOwned() && caller.isUser() && row.value(table.ownerColumn).isNull())
        row.insert(table.ownerColumn, caller.uid);
    for (const QString& k : table.primaryKey) {
        if (row.value(k).isNull()) {
            throw Fault(400,
                        QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                            .arg(k, table.name),
                        QStringLiteral("23502"));
        }
    }
    return row;
}

void LocalStore::touch(const TableDecl& table, const QJsonObject& given, QJsonObject& row) const
{
    for (const ColumnDecl& c : table.columns) {
        if (c.touchedOnUpdate && !given.contains(c.name))
            row.insert(c.name, ValueCompare::timestampText(QDateTime::currentDateTimeUtc()));
    }
}

void LocalStore::checkUnique(const TableDecl& table, const Rows& rows, const QList<Change>& changes) const
{
    QList<QStringList> constraints;
    if (!table.primaryKey.isEmpty())
        constraints.append(table.primaryKey);
    constraints += table.uniques;
    // Only written rows can collide: compare each of them with every other row, value by value.
    for (const QStringList& cols : constraints) {
        for (const Change& ch : changes) {
            if (ch.type == QLatin1String("DELETE"))
                continue;
            const QJsonObject& row = ch.record;
            bool hasNull = false;
            for (const QString& c : cols)
                hasNull = hasNull || row.value(c).isNull() || row.value(c).isUndefined();
            if (hasNull)
                continue;
            for (auto it = rows.begin(); it != rows.end(); ++it) {
                if (it.key() == ch.rid)
                    continue;
                bool same = true;
                for (const QString& c : cols) {
                    if (it.value().value(c) != row.value(c)) {
                        same = false;
                        break;
                    }
                }
                if (!same)
                    continue;
                throw Fault(409,
                            QStringLiteral("duplicate key value violates unique constraint \"%1\"")
                                .arg(table.uniqueName(cols)),
                            QStringLiteral("23505"),
                            QStringLiteral("Key (%1)=(%2) already exists.")
                                .arg(cols.join(QStringLiteral(", ")), listText(row, cols)));
            }
        }
    }
}

void LocalStore::commit(const TableDecl& table, Rows rows, const QList<Change>& changes)
{
    checkUnique(table, rows, changes);
    try {
        SqliteTransaction tx(m_db);
        for (const Change& ch : changes) {
            if (ch.type == QLatin1String("DELETE")) {
                m_db.run(QStringLiteral("DELETE FROM table_rows WHERE rid = ?"), {ch.rid});
            } else {
                m_db.run(QStringLiteral("INSERT OR REPLACE INTO table_rows (rid, tbl, body) VALUES (?, ?, ?)"),
                         {ch.rid, table.name,
                          QString::fromUtf8(QJsonDocument(ch.record).toJson(QJsonDocument::Compact))});
            }
        }
        tx.commit();
    } catch (const SqliteError& e) {
        throw Fault(500, QStringLiteral("could not store the change: %1").arg(e.message()), QStringLiteral("XX000"));
    }
    m_tables[table.name] = std::move(rows);
    for (const Change& ch : changes)
        emit rowChanged(table.name, ch.type, ch.record, ch.oldRecord);
}

QList<QJsonObject> LocalStore::insert(const QString& tableName, const QList<QJsonObject>& input,
                                      const Caller& caller, OnConflict onConflict,
                                      const QStringList& conflictColumns)
{
    const TableDecl& t = table(tableName);
    if (!caller.isService() && !caller.isUser())
        refuse(t, caller);
    QStringList target = conflictColumns.isEmpty() ? t.primaryKey : conflictColumns;
    if (onConflict != OnConflict::Error) {
        for (const QString& c : target)
            ColumnPath::parse(c, t);
        QStringList sortedTarget = target;
        sortedTarget.sort();
        bool known = false;
        QList<QStringList> constraints = t.uniques;
        constraints.append(t.primaryKey);
        for (QStringList cols : constraints) {
            cols.sort();
            known = known || cols == sortedTarget;
        }
        if (!known) {
            throw Fault(400,
                        QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT "
                                       "specification"),
                        QStringLiteral("42P10"));
        }
    }
    Rows rows = m_tables.value(t.name);
    const qint64 firstRid = m_nextRid;
    qint64 nextRid = m_nextRid;
    QList<Change> changes;
    QList<QJsonObject> result;
    for (const QJsonObject& values : input) {
        QJsonObject row = completeRow(t, values, caller);
        if (!mayWrite(t, caller, row))
            refuse(t, caller);
        if (onConflict != OnConflict::Error) {
            bool hasNull = false;
            const QString key = keyText(row, target, &hasNull);
            qint64 existingRid = 0;
            if (!hasNull) {
                for (auto it = rows.begin(); it != rows.end(); ++it) {
                    bool otherNull = false;
                    if (keyText(it.value(), target, &otherNull) == key && !otherNull) {
                        existingRid = it.key();
                        break;
                    }
                }
            }
            if (existingRid) {
                if (onConflict == OnConflict::Ignore)
                    continue;
                const QJsonObject old = rows.value(existingRid);
                if (!mayWrite(t, caller, old))
                    refuse(t, caller);
                QJsonObject merged = old;
                for (auto it = values.begin(); it != values.end(); ++it)
                    merged.insert(it.key(), row.value(it.key()));
                touch(t, values, merged);
                if (!mayWrite(t, caller, merged))
                    refuse(t, caller);
                rows.insert(existingRid, merged);
                changes.append(Change{QStringLiteral("UPDATE"), existingRid, merged, old});
                result.append(merged);
                continue;
            }
        }
        const qint64 rid = nextRid++;
        rows.insert(rid, row);
        changes.append(Change{QStringLiteral("INSERT"), rid, row, {}});
        result.append(row);
    }
    Q_UNUSED(firstRid)
    commit(t, std::move(rows), changes);
    m_nextRid = nextRid;
    return result;
}

QList<QJsonObject> LocalStore::update(const QString& tableName, const RowMatch& match, const QJsonObject& values,
                                      const Caller& caller)
{
    const TableDecl& t = table(tableName);
    checkColumns(t, values);
    QJsonObject coerced;
    for (auto it = values.begin(); it != values.end(); ++it)
        coerced.insert(it.key(), coerce(t, *t.column(it.key()), it.value()));
    for (const QString& k : t.primaryKey) {
        if (coerced.contains(k) && coerced.value(k).isNull()) {
            throw Fault(400,
                        QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                            .arg(k, t.name),
                        QStringLiteral("23502"));
        }
    }
    Rows rows = m_tables.value(t.name);
    QList<Change> changes;
    QList<QJsonObject> result;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const QJsonObject old = it.value();
        if (!mayWrite(t, caller, old) || !match(old))
            continue;
        QJsonObject row = old;
        for (auto v = coerced.begin(); v != coerced.end(); ++v)
            row.insert(v.key(), v.value());
        touch(t, coerced, row);
        if (!mayWrite(t, caller, row))
            refuse(t, caller);
        it.value() = row;
        changes.append(Change{QStringLiteral("UPDATE"), it.key(), row, old});
        result.append(row);
    }
    if (!changes.isEmpty())
        commit(t, std::move(rows), changes);
    return result;
}

QList<QJsonObject> LocalStore::remove(const QString& tableName, const RowMatch& match, const Caller& caller)
{
    const TableDecl& t = table(tableName);
    Rows rows = m_tables.value(t.name);
    QList<Change> changes;
    QList<QJsonObject> result;
    for (auto it = rows.begin(); it != rows.end();) {
        if (mayWrite(t, caller, it.value()) && match(it.value())) {
            changes.append(Change{QStringLiteral("DELETE"), it.key(), {}, it.value()});
            result.append(it.value());
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
    if (!changes.isEmpty())
        commit(t, std::move(rows), changes);
    return result;
}

LocalStore::RowMatch LocalStore::equalityMatch(const QJsonObject& match)
{
    return [match](const QJsonObject& row) {
        for (auto it = match.begin(); it != match.end(); ++it) {
            const QJsonValue v = row.value(it.key());
            if (v == it.value())
                continue;
            // Numbers and their text count as equal, as a typed column would read them.
            if (ColumnPath::asText(v) != ColumnPath::asText(it.value()))
                return false;
        }
        return true;
    };
}

QJsonArray LocalStore::select(const QString& tableName, const QJsonObject& match) const
{
    const TableDecl& t = table(tableName);
    const RowMatch m = equalityMatch(match);
    QJsonArray out;
    for (const QJsonObject& row : m_tables.value(t.name)) {
        if (m(row))
            out.append(row);
    }
    return out;
}

QJsonObject LocalStore::insertRow(const QString& tableName, const QJsonObject& row)
{
    const QList<QJsonObject> rows = insert(tableName, {row}, Caller::service());
    return rows.value(0);
}

QJsonArray LocalStore::updateRows(const QString& tableName, const QJsonObject& match, const QJsonObject& values)
{
    QJsonArray out;
    for (const QJsonObject& row : update(tableName, equalityMatch(match), values, Caller::service()))
        out.append(row);
    return out;
}

QJsonArray LocalStore::deleteRows(const QString& tableName, const QJsonObject& match)
{
    QJsonArray out;
    for (const QJsonObject& row : remove(tableName, equalityMatch(match), Caller::service()))
        out.append(row);
    return out;
}

bool LocalStore::isEmpty(const QString& tableName) const
{
    return m_tables.value(tableName).isEmpty();
}

} // namespace localbackend
