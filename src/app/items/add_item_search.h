#pragma once

#include "core_export.h"
#include "items/add_item_hit.h"

#include <QJsonArray>
#include <QList>
#include <QString>

struct SQLiteItemModel;

/// The add-item page's catalogue hits, free of widgets.
class CORVANTA_CORE_EXPORT AddItemSearch
{
public:
    /// Hits of shared-catalogue rows, in the order received.
    static QList<AddItemHit> convertGlobalItems(const QJsonArray& rows);
    /// Hits of medicine-catalogue rows: the form through normalizeForm; no unit, category or buy price.
    static QList<AddItemHit> convertLocalItems(const QList<SQLiteItemModel>& models);
    /// A catalogue's abbreviated form as the form field writes it ("TAB." is "Tablet"); any other form unchanged.
    static QString normalizeForm(const QString& form);
    /// Name, strength, form and size joined, keeping only a-z, A-Z and 0-9, lower-cased.
    static QString duplicateKey(const AddItemHit& hit);

    struct Merged
    {
        QList<AddItemHit> hits;
        /// Hits before duplicates were dropped.
        int mergedCount = 0;
    };
    /// The shared catalogue's hits first, then the local rows whose id the shared rows do not carry; of hits
    /// sharing a duplicate key the first stays.
    static Merged merge(const QJsonArray& globalRows, const QList<SQLiteItemModel>& localRows);

    /// The index of the first hit with this id, -1 when none.
    static int indexOfId(const QList<AddItemHit>& hits, const QString& id);
    /// Keyboard moves over `count` hits from `selected` (-1 for none); -1 without hits.
    static int selectionDown(int selected, int count);
    static int selectionUp(int selected, int count);
    /// The hit row's title: name, strength, form and size that are not blank, joined by one blank.
    static QString title(const AddItemHit& hit);
    /// "Company: ", "Generic: " and "MRP: " with their values that are not blank, joined by "   |   ".
    static QString subtitle(const AddItemHit& hit);
    /// The list's scroll offset that shows hit `index` (rows of 73 px), clamped to 0..maximum.
    static int scrollOffset(int index, int maximum);
};
