/*
 * Wraps the SQLite C API. SqliteDb owns one connection, SqliteStatement owns one prepared
 * statement on it, and SqliteTransaction brackets work between BEGIN IMMEDIATE and COMMIT or
 * ROLLBACK. Each failed call is thrown as a SqliteError carrying SQLite's message, its primary
 * code and the file. Statements from prepare() belong to the caller. Those from cached() belong to
 * the database and are finalised in close() before the handle is released, so a reference from
 * cached() must not be used after close(), open() or move assignment.
 */
#include "common/sqlite_db.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

QString fileOf(sqlite3* db)
{
    // "main" names the primary database of the connection; a null handle gives an empty path.
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

SqliteError errorOf(sqlite3* db, int code)
{
    return SqliteError(QString::fromUtf8(sqlite3_errmsg(db)), code, fileOf(db));
}

SqliteError lastError(sqlite3* db)
{
    // The extended code is passed on, and the SqliteError constructor masks it with 0xff to the
    // primary code: SQLITE_IOERR_READ becomes SQLITE_IOERR.
    return errorOf(db, sqlite3_extended_errcode(db));
}

} // namespace

bool SqliteError::isDamage() const
{
    return m_code == SQLITE_CORRUPT || m_code == SQLITE_NOTADB;
}

bool SqliteError::isStorageFault() const
{
    return isDamage() || m_code == SQLITE_IOERR || m_code == SQLITE_FULL || m_code == SQLITE_CANTOPEN
        || m_code == SQLITE_READONLY || m_code == SQLITE_PROTOCOL;
}

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql)
    : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement in `sql` is compiled; text after it is ignored, since no tail
    // pointer is requested. A failure throws from the constructor.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK)
        throw lastError(db);
}

SqliteStatement::~SqliteStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
{
    // The moved-from object is left with a null statement, so its destructor finalises nothing.
    other.m_stmt = nullptr;
}

SqliteStatement& SqliteStatement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    // An invalid or null QVariant binds SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        // A bool binds as the integer 0 or 1.
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local array may die after the
            // call.
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        // Every other type, QString included, binds as the UTF-8 text of toString().
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw lastError(m_db);
    return *this;
}

SqliteStatement& SqliteStatement::bind(const QString& name, const QVariant& value)
{
    // The name must be written as it appears in the SQL, prefix included (":id"). An index of 0
    // means no such parameter, and the error then carries code 0.
    const int index = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    if (index == 0)
        throw SqliteError(QStringLiteral("no parameter %1").arg(name));
    return bind(index, value);
}

SqliteStatement& SqliteStatement::bindAll(const QVariantList& values)
{
    // QVariantList positions are 0-based and SQLite's are 1-based, so value i goes to parameter i
    // + 1.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, QByteArrayView utf8)
{
    // A null view binds empty text, not NULL.
    if (sqlite3_bind_text64(m_stmt, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK)
        throw lastError(m_db);
    return *this;
}

SqliteStatement& SqliteStatement::bindInt64(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw lastError(m_db);
    return *this;
}

bool SqliteStatement::step()
{
    // Any result other than ROW or DONE throws, including a busy database once the busy timeout
    // has run out.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw lastError(m_db);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // Bindings are cleared as well, so a reset statement starts with every parameter NULL.
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QVariant SqliteStatement::value(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        // Integers come back as qlonglong, whatever their size.
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(m_stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, i);
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, i));
    }
    case SQLITE_NULL:
        return {};
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
        // This branch handles SQLITE_TEXT.
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i));
    }
    }
}

qint64 SqliteStatement::int64(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

QString SqliteStatement::text(int i) const
{
    const QByteArrayView bytes = utf8(i);
    // A NULL column gives a null pointer from sqlite3_column_text, and so a null QString.
    return bytes.isNull() ? QString() : QString::fromUtf8(bytes);
}

QByteArrayView SqliteStatement::utf8(int i) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    // The byte count is read after the text, so it measures the text form just produced.
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
}

QVariantMap SqliteStatement::row() const
{
    QVariantMap m;
    // QVariantMap is keyed by name, so two columns with the same name keep only the later value.
    for (int i = 0; i < columnCount(); ++i)
        m.insert(columnName(i), value(i));
    return m;
}

SqliteDb::SqliteDb(const QString& path)
{
    open(path);
}

SqliteDb::~SqliteDb()
{
    close();
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : m_db(other.m_db)
    , m_path(std::move(other.m_path))
    , m_statements(std::move(other.m_statements))
{
    other.m_db = nullptr;
}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = other.m_db;
        m_path = std::move(other.m_path);
        m_statements = std::move(other.m_statements);
        other.m_db = nullptr;
    }
    return *this;
}

void SqliteDb::open(const QString& path)
{
    close();
    // The parent directory is created so that SQLITE_OPEN_CREATE can make the file; ":memory:" has
    // no directory.
    if (path != QLatin1String(":memory:"))
        QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that holds the message. The handle is closed in
        // either case, and closing a null handle does nothing.
        const SqliteError error
            = db ? errorOf(db, rc) : SqliteError(QStringLiteral("cannot open %1").arg(path), rc, path);
        sqlite3_close(db);
        throw error;
    }
    m_db = db;
    m_path = path;
    // A locked database is retried for up to 2000 ms before the call reports busy.
    sqlite3_busy_timeout(m_db, 2000);
    // Foreign-key enforcement is set per connection, so it is switched on at each open.
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void SqliteDb::close()
{
    m_statements.clear(); // finalised before the handle goes
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDb::exec(const QString& sql)
{
    char* err = nullptr;
    // sqlite3_exec runs the statements in `sql` in turn and stops at the first failure. The
    // message SQLite allocates is freed before the throw.
    if (const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        throw SqliteError(msg, rc, fileOf(m_db));
    }
}

SqliteStatement SqliteDb::prepare(const QString& sql)
{
    if (!m_db)
        throw SqliteError(QStringLiteral("database is not open"));
    return SqliteStatement(m_db, sql);
}

SqliteStatement& SqliteDb::cached(const QString& sql)
{
    // The lookup is linear over every statement cached so far.
    for (auto& [text, statement] : m_statements) {
        // Callers keep their SQL in static strings, so the shared text usually matches by address.
        if (text.constData() == sql.constData() || text == sql) {
            statement->reset();
            return *statement;
        }
    }
    // The unique_ptr keeps each statement at a fixed address while the vector grows, so references
    // returned earlier stay valid until close().
    auto statement = std::make_unique<SqliteStatement>(prepare(sql));
    m_statements.emplace_back(sql, std::move(statement));
    return *m_statements.back().second;
}

int SqliteDb::run(const QString& sql, const QVariantList& values)
{
    auto st = prepare(sql);
    st.bindAll(values);
    while (st.step()) { }
    // sqlite3_changes gives the count of the last INSERT, UPDATE or DELETE completed on this
    // connection.
    return sqlite3_changes(m_db);
}

QList<QVariantMap> SqliteDb::query(const QString& sql, const QVariantList& values)
{
    auto st = prepare(sql);
    st.bindAll(values);
    QList<QVariantMap> rows;
    while (st.step())
        rows << st.row();
    return rows;
}

QVariant SqliteDb::scalar(const QString& sql, const QVariantList& values)
{
    auto st = prepare(sql);
    st.bindAll(values);
    // Only the first row is read; no row at all gives an invalid QVariant.
    return st.step() ? st.value(0) : QVariant();
}

qint64 SqliteDb::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool SqliteDb::inTransaction() const
{
    // Autocommit is off only inside an open transaction; a closed database reports false.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

int SqliteDb::userVersion()
{
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void SqliteDb::setUserVersion(int version)
{
    // PRAGMA takes no bound parameters; the value is an int, never text from outside.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteDb::tableExists(const QString& table)
{
    // Only tables count; a view or index with that name gives false.
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"), { table }).toInt()
        > 0;
}

bool SqliteDb::columnExists(const QString& table, const QString& column)
{
    return scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name=?"), { table, column }).toInt()
        > 0;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db)
    : m_db(db)
{
    // IMMEDIATE takes the write lock at the start, so a busy database fails here rather than
    // partway through the work.
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction()
{
    // Errors from the rollback are swallowed, because the destructor may run while another
    // exception unwinds, and a throw then would terminate.
    if (!m_done) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
}

void SqliteTransaction::commit()
{
    // When COMMIT throws, m_done stays false and the destructor attempts the rollback.
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}
