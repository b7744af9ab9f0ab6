#pragma once

#include "common/sqlite_db.h"
#include "core_export.h"
#include "models/sqlite_item_model.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

/// The medicine catalogue: `myitems.db` in the Documents folder's `databases`, copied once from the bundled asset
/// and afterwards only searched. One opening serves the whole process; a failed one is not kept, so the next
/// use tries again.
class CORVANTA_CORE_EXPORT SQLiteDatabaseHelper : public QObject
{
    Q_OBJECT
public:
    /// Opens the file the copy writes to. The default is a QSaveFile: the bytes go to a temporary file beside
    /// the target, which only a complete, flushed copy renames into place.
    using TargetOpener = std::function<std::unique_ptr<QIODevice>(const QString& path)>;

    struct Options
    {
        /// Folder holding `databases`; empty for the user's Documents folder.
        QString documentsDir;
        /// The asset file; empty for the bundled "assets/database/myitems.db".
        QString assetPath;
        TargetOpener openTarget;
    };

    SQLiteDatabaseHelper();
    explicit SQLiteDatabaseHelper(Options options, QObject* parent = nullptr);
    ~SQLiteDatabaseHelper() override;

    /// The process's catalogue.
    static SQLiteDatabaseHelper& instance();

    /// The open catalogue; the first use opens it (initDB) and keeps it. Uses that overlap the first opening
    /// wait for it and share its outcome. Throws the opening's failure.
    QCoro::Task<SqliteDb*> database();
    /// Up to 50 rows whose search key starts with the normalised query, in the order the catalogue returns them;
    /// none without a query (below 2 characters after normalising).
    QCoro::Task<QList<SQLiteItemModel>> searchByIsr(QString query);
    /// The query with everything but a-z, A-Z, 0-9 and "." removed, lower-cased.
    static QString normalizeIsrQuery(const QString& query);

    /// Where the catalogue file lives.
    QString databasePath() const;
    /// How many times the asset was copied into place.
    int assetCopies() const { return m_assetCopies; }

signals:
    void openingFinished();

private:
    QCoro::Task<std::unique_ptr<SqliteDb>> initDB();
    QCoro::Task<> copyAsset(QByteArray bytes, QString path);

    Options m_options;
    std::unique_ptr<SqliteDb> m_db;
    bool m_opening = false;
    QString m_openError;
    int m_assetCopies = 0;
};
