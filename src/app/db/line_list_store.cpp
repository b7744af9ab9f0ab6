/*
 * Keeps an editable list of lines in one SQLite file per list; StockUpdateDB, PurchReturnDb and
 * StockTransferDB each hold one LineListStore as a function-local static. Every operation first
 * calls database(), which opens the file, creates or upgrades the table in one transaction, stamps
 * the file's user version and keeps the handle until close(). The Variant decides whether
 * insertItem keeps the entry's percent text or starts the line at "0".
 */
#include "db/line_list_store.h"

#include "common/sqlite_db.h"
#include "core/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace {

// Columns that carry a '0' default get "0" instead of an empty string, so an empty field reads
// back like a column added by upgradeTable.
QString orZero(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// The order matters to getItems: id sits at index 0 and is read as an integer, and every later
// column is read as text under its own name.
const QString kColumns = QStringLiteral("id, item_id, full_name, qty, dialog_mrp, tbuy, unit_buy, unit_buy2, "
                                        "percent_text, pmrp, current_htl, current_dpr, current_sfx, created_at");

} // namespace

LineListStore::LineListStore(QString fileName, int schemaVersion, Variant variant)
    : m_fileName(std::move(fileName))
    , m_version(schemaVersion)
    , m_variant(variant)
{
}

LineListStore::~LineListStore() = default;

QString LineListStore::safePath() const
{
    // Throws rather than answering a path whose folder could not be made, so database() never
    // opens a file in a missing folder.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString folder = QDir(support).filePath(QStringLiteral("CorvantaQuendra"));
    if (!QDir().mkpath(folder))
        throw SqliteError(QStringLiteral("cannot create folder %1").arg(folder));
    return QDir(folder).filePath(m_fileName);
}

void LineListStore::createTable(SqliteDb& db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stock_update_list ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "item_id TEXT NOT NULL, "
                           "full_name TEXT NOT NULL, "
                           "qty TEXT NOT NULL, "
                           "dialog_mrp TEXT NOT NULL, "
                           "tbuy TEXT NOT NULL DEFAULT '0', "
                           "unit_buy TEXT NOT NULL DEFAULT '0', "
                           "unit_buy2 TEXT NOT NULL DEFAULT '0', "
                           "percent_text TEXT NOT NULL DEFAULT '0', "
                           "pmrp TEXT NOT NULL DEFAULT '0', "
                           "current_htl TEXT NOT NULL, "
                           "current_dpr TEXT NOT NULL, "
                           "current_sfx TEXT NOT NULL, "
                           "created_at TEXT NOT NULL)"));
}

void LineListStore::upgradeTable(SqliteDb& db, int oldVersion)
{
    // Column names come from this fixed list only.
    const auto add = [&db](const char* column) {
        // SQLite adds a NOT NULL column to a table that already has rows only when the column has
        // a default, hence '0' on every added column.
        db.exec(QStringLiteral("ALTER TABLE stock_update_list ADD COLUMN %1 TEXT NOT NULL DEFAULT '0'")
                    .arg(QLatin1String(column)));
    };
    // The steps add up in order: a file at version 1 gains pmrp, tbuy, unit_buy, unit_buy2 and
    // percent_text, one at 3 only the last three, and one at 4 only a new version number.
    if (oldVersion < 2)
        add("pmrp");
    if (oldVersion < 3)
        add("tbuy");
    if (oldVersion < 4) {
        add("unit_buy");
        add("unit_buy2");
        add("percent_text");
    }
}

SqliteDb& LineListStore::database()
{
    if (m_db && m_db->isOpen())
        return *m_db;
    const QString path = safePath();
    auto fresh = std::make_unique<SqliteDb>(path);
    const int found = fresh->userVersion();
    if (found > m_version) {
        // No step leads down: the file stays as the newer program wrote it.
        fresh->close();
        throw SqliteError(QStringLiteral("%1 has version %2, newer than this program's %3; it was left unchanged")
                              .arg(m_fileName)
                              .arg(found)
                              .arg(m_version));
    }
    if (found < m_version) {
        // Schema change and new user version share one transaction; if createTable or upgradeTable
        // throws, commit is never reached and m_db is not replaced.
        SqliteTransaction tx(*fresh);
        // Version 0 gets the full table (IF NOT EXISTS leaves an existing one as it is); any
        // version from 1 up to m_version - 1 is upgraded in place.
        if (found == 0)
            createTable(*fresh);
        else
            upgradeTable(*fresh, found);
        fresh->setUserVersion(m_version);
        tx.commit();
        qCDebug(lcPurchases).noquote()
            << QStringLiteral("LINE LIST %1 AT VERSION %2 (WAS %3)").arg(m_fileName).arg(m_version).arg(found);
    }
    m_db = std::move(fresh);
    return *m_db;
}

void LineListStore::close()
{
    m_db.reset();
}

QList<QVariantMap> LineListStore::getItems()
{
    SqliteDb& db = database();
    QList<QVariantMap> rows;
    SqliteStatement st
        = db.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM stock_update_list ORDER BY id DESC"));
    while (st.step()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), st.int64(0));
        // Keys come from the statement's own column names, so they match kColumns; an empty table
        // gives an empty list.
        for (int i = 1; i < st.columnCount(); ++i)
            row.insert(st.columnName(i), st.text(i));
        rows.append(row);
    }
    return rows;
}

qint64 LineListStore::insertItem(const LineListEntry& e)
{
    SqliteDb& db = database();
    // Percent lists ignore entry.percentText and start at "0"; a transfer line keeps it, with
    // empty text stored as "0".
    const QString percent = m_variant == Variant::Transfer ? orZero(e.percentText) : QStringLiteral("0");
    // unit_buy and unit_buy2 are written as '0' on every insert, whatever the entry holds.
    db.run(QStringLiteral("INSERT INTO stock_update_list (item_id, full_name, qty, dialog_mrp, tbuy, unit_buy, "
                          "unit_buy2, percent_text, pmrp, current_htl, current_dpr, current_sfx, created_at) "
                          "VALUES (?, ?, ?, ?, ?, '0', '0', ?, ?, ?, ?, ?, ?)"),
           { e.itemId, e.fullName, e.qty, e.dialogMrp, orZero(e.tbuy), percent, orZero(e.pmrp), e.currentHtl,
             e.currentDpr, e.currentSfx, QDateTime::currentDateTime().toString(Qt::ISODateWithMs) });
    return db.lastInsertRowId();
}

void LineListStore::updatePercentText(qint64 id, const QString& percentText)
{
    database().run(QStringLiteral("UPDATE stock_update_list SET percent_text = ? WHERE id = ?"),
                   { orZero(percentText), id });
}

void LineListStore::updatePercentTexts(const QList<qint64>& ids, const QString& percentText)
{
    SqliteDb& db = database();
    // One transaction for every id, so the disk sees one commit; an empty id list commits a
    // transaction that changed nothing.
    SqliteTransaction tx(db);
    SqliteStatement st = db.prepare(QStringLiteral("UPDATE stock_update_list SET percent_text = ? WHERE id = ?"));
    for (qint64 id : ids) {
        // The one prepared statement is reset before each rebind so it can be stepped again; an id
        // that matches no row changes nothing.
        st.reset();
        st.bind(1, orZero(percentText)).bind(2, id);
        st.step();
    }
    tx.commit();
}

void LineListStore::updateTransferFields(qint64 id, const LineListTransferFields& f)
{
    SqliteDb& db = database();
    // A present currentHtl is written even when its text is empty; only an absent one keeps the
    // stored column.
    if (f.currentHtl)
        db.run(QStringLiteral("UPDATE stock_update_list SET dialog_mrp = ?, tbuy = ?, current_htl = ?, "
                              "current_dpr = ?, current_sfx = ? WHERE id = ?"),
               { f.dialogMrp, orZero(f.tbuy), *f.currentHtl, f.currentDpr, f.currentSfx, id });
    else
        db.run(QStringLiteral("UPDATE stock_update_list SET dialog_mrp = ?, tbuy = ?, current_dpr = ?, "
                              "current_sfx = ? WHERE id = ?"),
               { f.dialogMrp, orZero(f.tbuy), f.currentDpr, f.currentSfx, id });
}

void LineListStore::deleteItem(qint64 id)
{
    database().run(QStringLiteral("DELETE FROM stock_update_list WHERE id = ?"), { id });
}

bool LineListStore::isItemExists(const QString& itemId)
{
    // LIMIT 1 stops at the first match; the table allows repeated item ids, and any one of them
    // answers true.
    return !database()
                .query(QStringLiteral("SELECT id FROM stock_update_list WHERE item_id = ? LIMIT 1"), { itemId })
                .isEmpty();
}

void LineListStore::clearAll()
{
    database().run(QStringLiteral("DELETE FROM stock_update_list"));
}

LineListStore& StockUpdateDB::store()
{
    // Built on first call and kept for the process; the file name, version and variant bind each
    // list to its own file.
    static LineListStore s(QStringLiteral("stock_update.db"), kSchemaVersion, LineListStore::Variant::Percent);
    return s;
}

LineListStore& PurchReturnDb::store()
{
    static LineListStore s(QStringLiteral("purch_return.db"), kSchemaVersion, LineListStore::Variant::Percent);
    return s;
}

LineListStore& StockTransferDB::store()
{
    static LineListStore s(QStringLiteral("stock_transfer.db"), kSchemaVersion, LineListStore::Variant::Transfer);
    return s;
}
