#pragma once

#include "core_export.h"
#include "models/sqlite_item_model.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

/// The add-item page's catalogue hits, free of widgets. A hit is a map with item-record keys (`iid`, `ans`, `str`,
/// `bfs`, `siz`, `bgn`, `bbg`, `unt`, `cat`, `dpr`, `sfx` as texts and `details`).
class CORVANTA_CORE_EXPORT AddItemSearch
{
public:
    /// Hits of shared-catalogue rows: a null column is empty text, `mrp` and `buy_price` as text, the form as
    /// stored and `details` an empty map when null.
    static QList<QVariantMap> convertGlobalItems(const QJsonArray& rows);
    /// Hits of medicine-catalogue rows: the form through normalizeForm; no unit, category or buy price.
    static QList<QVariantMap> convertLocalItems(const QList<SQLiteItemModel>& models);
    /// A catalogue's abbreviated form as the form field writes it ("TAB." is "Tablet"); any other form unchanged.
    static QString normalizeForm(const QString& form);
    /// Name, strength, form and size joined, keeping only a-z, A-Z and 0-9, lower-cased.
    static QString duplicateKey(const QVariantMap& hit);

    struct Merged
    {
        QList<QVariantMap> hits;
        /// Hits before duplicates were dropped.
        int mergedCount = 0;
    };
    /// The shared catalogue's hits first, then the local rows whose id the shared rows do not carry; of hits
    /// sharing a duplicate key the first stays.
    static Merged merge(const QJsonArray& globalRows, const QList<SQLiteItemModel>& localRows);

    /// The index of the first hit with this `iid`, -1 when none.
    static int indexOfId(const QList<QVariantMap>& hits, const QString& iid);
    /// Keyboard moves over `count` hits from `selected` (-1 for none); -1 without hits.
    static int selectionDown(int selected, int count);
    static int selectionUp(int selected, int count);
    /// The hit row's title: name, strength, form and size that are not blank, joined by one blank.
    static QString title(const QVariantMap& hit);
    /// "Company: ", "Generic: " and "MRP: " with their values that are not blank, joined by "   |   ".
    static QString subtitle(const QVariantMap& hit);
    /// The list's scroll offset that shows hit `index` (rows of 73 px), clamped to 0..maximum.
    static int scrollOffset(int index, int maximum);
};
