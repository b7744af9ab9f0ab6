#pragma once

#include "core_export.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

/// The all-time sales of one item, summed from its `lfst_item_sell` rows.
struct CORVANTA_CORE_EXPORT ItemTotal
{
    QString itemId;
    QString name;
    qint64 qty = 0;
    double bby = 0;
    double bmp = 0;
    double csp = 0;
};

/// The item totals page's figures: the per-item rows summed, and the month rows read.
class CORVANTA_CORE_EXPORT ItemTotals
{
public:
    /// One total per `item_id` (a missing id is the empty one), named after its first row; quantities read as
    /// integers (2.7 counts 2, the text "2.5" counts 0), values as numbers (text with blanks around it is read).
    /// Sorted by name in character-code order (upper case first); equal names in no particular order.
    static QList<ItemTotal> sum(const QJsonArray& rows);

    /// The same sum taken a part of the rows at a time, as the reads bring them in; the parts must come in read
    /// order, since the first row of an item names its total.
    class CORVANTA_CORE_EXPORT Sum
    {
    public:
        void add(const QJsonArray& rows);
        /// The totals so far, sorted as sum() sorts them; the sum starts again empty.
        QList<ItemTotal> take();

    private:
        QList<ItemTotal> m_totals;
        QHash<QString, qsizetype> m_index;
    };

    /// One month row's figures, read as a total is (`name` is the row's `sell_month`).
    static ItemTotal monthRow(const QJsonObject& row);
    /// "Unnamed Item" for an empty name.
    static QString shownName(const QString& name);
};
