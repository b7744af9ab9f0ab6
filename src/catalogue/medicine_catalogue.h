#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#if defined(CORVANTA_CATALOGUE_LIBRARY)
#define CORVANTA_CATALOGUE_EXPORT Q_DECL_EXPORT
#else
#define CORVANTA_CATALOGUE_EXPORT Q_DECL_IMPORT
#endif

/// The demo medicine catalogue: invented brands over real generic names, written as the `items` table the add-item
/// page searches, and the shared backend catalogue rows made from the same list. The same seed always gives the
/// same rows.
namespace catalogue {

/// One catalogue row. A null QString is written as NULL.
struct CORVANTA_CATALOGUE_EXPORT Row
{
    QString isr; // search key: name, strength, form and size, lower-cased, only a-z, 0-9 and "."
    QString iid; // the item id of name, strength, normalised form and size
    QString ans;
    QString str;
    QString bfs;
    QString siz;
    QString dpr;
    QString bgn;
    QString bbg;

    bool operator==(const Row&) const = default;
};

/// `count` rows from `seed`: brands with their strengths, forms as catalogues abbreviate them, sizes and MRPs,
/// among them a few Bengali names and a few null columns.
CORVANTA_CATALOGUE_EXPORT QList<Row> generate(quint32 seed, int count);
/// A row of the given texts, its search key and item id formed from them.
CORVANTA_CATALOGUE_EXPORT Row makeRow(const QString& name, const QString& strength, const QString& form,
                                      const QString& size, const QString& mrp, const QString& generic,
                                      const QString& company);
/// Writes the rows as table `items` into a new file at `path` (replacing one that is there) in one transaction.
/// Throws SqliteError on failure.
CORVANTA_CATALOGUE_EXPORT void write(const QString& path, const QList<Row>& rows);

/// About `count` rows of `global_item_dictionary` made from `rows`: a third under the same item id as a catalogue
/// row, a third with a catalogue row's name, strength, form and size under an id with a unit, and a third of
/// brands the catalogue does not have. Each carries a unit, a category, MRP, buy price and plain or table details.
CORVANTA_CATALOGUE_EXPORT QJsonArray dictionaryRows(const QList<Row>& rows, quint32 seed, int count);

/// The seed and size of the catalogue the program ships.
constexpr quint32 kShippedSeed = 20240;
constexpr int kShippedRows = 24000;

} // namespace catalogue
