/*
 * Opens the item catalogue lazily and searches it by its isr column. database() runs one opening
 * at a time: the first caller runs initDB, which copies the bundled asset into place in chunks
 * through copyAsset only when no file exists yet, then opens the file and creates the isr index.
 * Callers that arrive while that opening is under way wait on openingFinished and share its result
 * or its error text. A failed opening leaves m_db empty, so the next call tries again. searchByIsr
 * normalises the query and then runs a prefix LIKE search through a cached statement.
 */
#include "utils/sqlite_database_helper.h"

#include "backend/failure_text.h"
#include "core/app_paths.h"
#include "core/log_categories.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <qcorosignal.h>
#include <qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace {

const QString kAsset = QStringLiteral("assets/database/myitems.db");
// The copy hands the event loop back between pieces, so a large catalogue never freezes the page.
constexpr qsizetype kCopyChunk = 256 * 1024;

// Every failure here is thrown as std::runtime_error, with the message converted to a std::string.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

SQLiteDatabaseHelper::SQLiteDatabaseHelper()
    : SQLiteDatabaseHelper(Options {})
{
}

SQLiteDatabaseHelper::SQLiteDatabaseHelper(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

SQLiteDatabaseHelper::~SQLiteDatabaseHelper() = default;

SQLiteDatabaseHelper& SQLiteDatabaseHelper::instance()
{
    // Lives as long as the process, never destroyed at exit after the application object is gone.
    static auto* helper = new SQLiteDatabaseHelper;
    return *helper;
}

QString SQLiteDatabaseHelper::databasePath() const
{
    // A set documentsDir replaces the Documents folder: for example, "/tmp/t" gives
    // "/tmp/t/databases/myitems.db".
    const QString documents = m_options.documentsDir.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        : m_options.documentsDir;
    return QDir(documents).filePath(QStringLiteral("databases/myitems.db"));
}

QCoro::Task<SqliteDb*> SQLiteDatabaseHelper::database()
{
    if (m_db)
        co_return m_db.get();
    if (m_opening) {
        // A second first use: share the opening under way instead of copying the asset twice.
        QPointer<SQLiteDatabaseHelper> self(this);
        // The guard pointer tells whether this helper was destroyed during the wait; if it was, no
        // member may be touched.
        co_await qCoro(this, &SQLiteDatabaseHelper::openingFinished);
        if (!self)
            fail(QStringLiteral("The catalogue was closed"));
        if (m_db)
            co_return m_db.get();
        // The first opening failed, so this waiter throws that opening's recorded error text
        // rather than its original exception.
        fail(m_openError);
    }
    // The flag is set before the first suspension, so any call made while initDB waits takes the
    // sharing branch above.
    m_opening = true;
    std::unique_ptr<SqliteDb> opened;
    try {
        opened = co_await initDB();
    } catch (...) {
        // The flag and the error text are recorded before the signal, so woken waiters find m_db
        // empty and read m_openError. The rethrow gives this caller the original exception.
        m_opening = false;
        m_openError = FailureText::of(std::current_exception());
        qCWarning(lcItems).noquote() << "Catalogue open failed: " + m_openError;
        emit openingFinished();
        throw;
    }
    // m_db is set before openingFinished is emitted, so the woken waiters find it.
    m_db = std::move(opened);
    m_opening = false;
    emit openingFinished();
    co_return m_db.get();
}

QCoro::Task<std::unique_ptr<SqliteDb>> SQLiteDatabaseHelper::initDB()
{
    const QString path = databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A file that is there is used as it is, however old: the asset never replaces it.
    if (!QFile::exists(path)) {
        QFile asset(m_options.assetPath.isEmpty() ? AppPaths::asset(kAsset) : m_options.assetPath);
        if (!asset.open(QIODevice::ReadOnly))
            fail(QStringLiteral("SQLite asset not found.\nPlease put database file here: ") + kAsset
                 + QStringLiteral("\nOriginal error: ") + asset.errorString());
        const QByteArray bytes = asset.readAll();
        if (bytes.isEmpty())
            fail(QStringLiteral("SQLite asset is empty.\nPlease check file: ") + kAsset);
        co_await copyAsset(bytes, path);
    }
    auto db = std::make_unique<SqliteDb>();
    db->open(path);
    // The index is on the column that searchByIsr filters on; IF NOT EXISTS lets every opening run
    // this statement.
    db->exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_items_isr ON items(isr)"));
    co_return db;
}

QCoro::Task<> SQLiteDatabaseHelper::copyAsset(QByteArray bytes, QString path)
{
    QPointer<SQLiteDatabaseHelper> self(this);
    // A custom TargetOpener may return a device that is already open; only a closed device is
    // opened here, for writing.
    std::unique_ptr<QIODevice> out
        = m_options.openTarget ? m_options.openTarget(path) : std::make_unique<QSaveFile>(path);
    if (!out || (!out->isOpen() && !out->open(QIODevice::WriteOnly)))
        fail(QStringLiteral("SQLite asset copy failed: ") + (out ? out->errorString() : QString()));
    // For example, a 600 KiB asset is written in pieces of 256, 256 and 88 KiB, with the event
    // loop served after each piece.
    for (qsizetype at = 0; at < bytes.size(); at += kCopyChunk) {
        const qsizetype length = qMin(kCopyChunk, bytes.size() - at);
        if (out->write(bytes.constData() + at, length) != length) {
            // Without a commit the temporary file goes away: no cut-off catalogue is ever left in place.
            const QString error = out->errorString();
            if (auto* save = qobject_cast<QSaveFile*>(out.get()))
                save->cancelWriting();
            fail(QStringLiteral("SQLite asset copy failed: ") + error);
        }
        // A zero-length sleep resumes on a later pass of the event loop; if the helper is gone by
        // then, the copy stops before it touches members.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            fail(QStringLiteral("The catalogue was closed"));
    }
    // A device from a custom opener that is not a QSaveFile has no commit step; it is destroyed
    // together with out.
    if (auto* save = qobject_cast<QSaveFile*>(out.get())) {
        // commit() flushes the temporary file to disk and renames it into place.
        if (!save->commit())
            fail(QStringLiteral("SQLite asset copy failed: ") + save->errorString());
    }
    // This is counted only after every piece was written and any commit succeeded.
    ++m_assetCopies;
}

QString SQLiteDatabaseHelper::normalizeIsrQuery(const QString& query)
{
    QString out;
    out.reserve(query.size());
    // The checks are ASCII only, so accented letters are dropped: for example, " Ab-12.x/" becomes
    // "ab12.x".
    for (const QChar c : query) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.')
            out += c;
    }
    return out.toLower();
}

QCoro::Task<QList<SQLiteItemModel>> SQLiteDatabaseHelper::searchByIsr(QString query)
{
    // The catalogue is opened before the length check, so even a query that is too short can throw
    // the opening's failure.
    SqliteDb* db = co_await database();
    const QString n = normalizeIsrQuery(query);
    // For example, "a-" normalises to "a", which is one character and so gives no rows.
    if (n.size() < 2)
        co_return {};
    QList<SQLiteItemModel> out;
    // The statement is cached on the database and reused by every search.
    SqliteStatement& statement = db->cached(QStringLiteral("SELECT * FROM items WHERE isr LIKE ? LIMIT 50"));
    // Only a trailing % is added, which makes this a prefix match. Normalising has already removed
    // any % or _ from the query.
    statement.bind(1, n + u'%');
    while (statement.step())
        out.append(SQLiteItemModel::fromMap(statement.row()));
    // The reset lets the next search bind and step the cached statement again.
    statement.reset();
    co_return out;
}
