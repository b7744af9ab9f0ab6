#pragma once

#include "core_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class SqliteDb;

/// One line as a screen hands it to the store. `percentText` is kept only by the transfer list; the purchase and
/// return lists always start a line at "0".
struct CORVANTA_CORE_EXPORT LineListEntry
{
    QString itemId;
    QString fullName;
    QString qty;
    QString dialogMrp;
    QString tbuy;
    QString pmrp;
    QString percentText;
    QString currentHtl;
    QString currentDpr;
    QString currentSfx;
};

/// What the transfer list rewrites in one line; the stock stays as it was when `currentHtl` is not given.
struct CORVANTA_CORE_EXPORT LineListTransferFields
{
    QString dialogMrp;
    QString tbuy;
    std::optional<QString> currentHtl;
    QString currentDpr;
    QString currentSfx;
};

/// The open line list of a purchase, a supplier return or a stock transfer: table `stock_update_list` of one file
/// in the application-support folder's `CorvantaQuendra`. One store per file; the handle is opened on first use
/// and kept. Rows come back as maps keyed by column name (`id` an integer, every other value a text), newest first.
class CORVANTA_CORE_EXPORT LineListStore
{
public:
    /// How a list uses `percent_text`: the purchase and return lists keep the list's discount percent there
    /// (written later), the transfer list the item's supplier key (written with the line).
    enum class Variant { Percent, Transfer };

    LineListStore(QString fileName, int schemaVersion, Variant variant);
    ~LineListStore();
    LineListStore(const LineListStore&) = delete;
    LineListStore& operator=(const LineListStore&) = delete;

    QString fileName() const { return m_fileName; }
    int schemaVersion() const { return m_version; }
    Variant variant() const { return m_variant; }

    /// The open handle: created, upgraded or opened as it stands. A file written by a newer program (a higher
    /// version) is refused with an SqliteError and left untouched.
    SqliteDb& database();
    /// Releases the handle; the next use opens the file again.
    void close();
    /// `CorvantaQuendra` under the application-support folder (created with its parents), then the file name.
    QString safePath() const;

    QList<QVariantMap> getItems();
    /// Inserts one line and answers its id. Empty `tbuy`, `pmrp` (and the transfer's `percentText`) are stored as "0".
    qint64 insertItem(const LineListEntry& entry);
    /// Sets `percent_text` of one line (an empty text as "0"). Percent lists only.
    void updatePercentText(qint64 id, const QString& percentText);
    /// Sets `percent_text` of the given lines to one text in one transaction. Percent lists only.
    void updatePercentTexts(const QList<qint64>& ids, const QString& percentText);
    /// Rewrites the prices (and the stock, when given) of one line. Transfer list only.
    void updateTransferFields(qint64 id, const LineListTransferFields& fields);
    void deleteItem(qint64 id);
    bool isItemExists(const QString& itemId);
    void clearAll();

    /// The list table with its fourteen columns (a new file).
    static void createTable(SqliteDb& db);
    /// Adds the columns a file of `oldVersion` lacks, after the ones it has.
    static void upgradeTable(SqliteDb& db, int oldVersion);

private:
    QString m_fileName;
    int m_version;
    Variant m_variant;
    std::unique_ptr<SqliteDb> m_db;
};

/// The static operations every list file offers, each over the one store of `File` (`File::store()`).
template <class File> class LineListFile
{
public:
    static SqliteDb& database() { return File::store().database(); }
    static QList<QVariantMap> getItems() { return File::store().getItems(); }
    static qint64 insertItem(const LineListEntry& entry) { return File::store().insertItem(entry); }
    static void deleteItem(qint64 id) { File::store().deleteItem(id); }
    static bool isItemExists(const QString& itemId) { return File::store().isItemExists(itemId); }
    static void clearAll() { File::store().clearAll(); }
};

/// A list file whose lines carry the list's discount percent, rewritten line by line.
template <class File> class PercentLineListFile : public LineListFile<File>
{
public:
    static void updateItemFields(qint64 id, const QString& percentText)
    {
        File::store().updatePercentText(id, percentText);
    }
};

/// The open purchase list (`stock_update.db`).
class CORVANTA_CORE_EXPORT StockUpdateDB : public PercentLineListFile<StockUpdateDB>
{
public:
    static constexpr int kSchemaVersion = 5;
    static LineListStore& store();
};

/// The open supplier-return list (`purch_return.db`).
class CORVANTA_CORE_EXPORT PurchReturnDb : public PercentLineListFile<PurchReturnDb>
{
public:
    static constexpr int kSchemaVersion = 1;
    static LineListStore& store();
};

/// The open stock-transfer list (`stock_transfer.db`).
class CORVANTA_CORE_EXPORT StockTransferDB : public LineListFile<StockTransferDB>
{
public:
    static constexpr int kSchemaVersion = 1;
    static LineListStore& store();
    static void updateItemFields(qint64 id, const LineListTransferFields& fields)
    {
        store().updateTransferFields(id, fields);
    }
};
