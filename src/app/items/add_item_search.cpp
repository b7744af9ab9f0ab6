/*
 * Turns shared-catalogue JSON rows and local catalogue models into hits for the add-item page,
 * merges the two lists, and works out the page's texts, keyboard selection and scrolling. merge is
 * the main path: it converts the shared rows, appends local rows whose id the shared rows lack,
 * then keeps the first hit of each duplicateKey, so on a collision a shared hit wins over a local
 * one. Every method is static and keeps no state between calls.
 */
#include "items/add_item_search.h"

#include "models/sqlite_item_model.h"

#include <QHash>
#include <QSet>

QList<AddItemHit> AddItemSearch::convertGlobalItems(const QJsonArray& rows)
{
    QList<AddItemHit> hits;
    hits.reserve(rows.size());
    for (const QJsonValue& row : rows)
        hits.append(AddItemHit::fromGlobalRow(row.toObject()));
    return hits;
}

QList<AddItemHit> AddItemSearch::convertLocalItems(const QList<SQLiteItemModel>& models)
{
    QList<AddItemHit> hits;
    hits.reserve(models.size());
    for (const SQLiteItemModel& m : models)
        hits.append(AddItemHit::fromLocalRow(m));
    return hits;
}

QString AddItemSearch::normalizeForm(const QString& form)
{
    // Built once, on the first call. The keys are lower-case and have no dots because the lookup
    // text is trimmed, lower-cased and stripped of every dot first.
    static const QHash<QString, QString> table {
        { QStringLiteral("tab"), QStringLiteral("Tablet") },
        { QStringLiteral("tablet"), QStringLiteral("Tablet") },
        { QStringLiteral("cap"), QStringLiteral("Capsule") },
        { QStringLiteral("capsule"), QStringLiteral("Capsule") },
        { QStringLiteral("syr"), QStringLiteral("Syrup") },
        { QStringLiteral("syrup"), QStringLiteral("Syrup") },
        // Only the abbreviation: the catalogue's full word "suppository" stays as it is written.
        { QStringLiteral("supp"), QStringLiteral("Suppository") },
        { QStringLiteral("sus"), QStringLiteral("Suspension") },
        { QStringLiteral("susp"), QStringLiteral("Suspension") },
        { QStringLiteral("suspension"), QStringLiteral("Suspension") },
        { QStringLiteral("inj"), QStringLiteral("Injection") },
        { QStringLiteral("injection"), QStringLiteral("Injection") },
        { QStringLiteral("inf"), QStringLiteral("Infusion") },
        { QStringLiteral("infusion"), QStringLiteral("Infusion") },
        { QStringLiteral("crm"), QStringLiteral("Cream") },
        { QStringLiteral("cream"), QStringLiteral("Cream") },
        { QStringLiteral("oint"), QStringLiteral("Ointment") },
        { QStringLiteral("ointment"), QStringLiteral("Ointment") },
        { QStringLiteral("gel"), QStringLiteral("Gel") },
        { QStringLiteral("drop"), QStringLiteral("Drops") },
        { QStringLiteral("drops"), QStringLiteral("Drops") },
    };
    const QString t = form.trimmed().toLower().remove(u'.');
    // On a miss the original text comes back untouched, blanks included: " Tab. " becomes "tab"
    // and gives "Tablet", while " Lotion " is returned with its blanks.
    return table.value(t, form);
}

QString AddItemSearch::duplicateKey(const AddItemHit& hit)
{
    // The fields are joined with no separator and only ASCII letters and digits survive, so "Napa
    // 500"+"mg" and "Napa"+"500 mg" both key as "napa500mg". Bengali letters and punctuation are
    // dropped, so hits that differ only in them share a key.
    const QString joined = hit.item.name + hit.item.strength + hit.item.form + hit.item.size;
    QString key;
    key.reserve(joined.size());
    for (const QChar c : joined) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            key += c;
    }
    return key.toLower();
}

AddItemSearch::Merged AddItemSearch::merge(const QJsonArray& globalRows, const QList<SQLiteItemModel>& localRows)
{
    QList<AddItemHit> all = convertGlobalItems(globalRows);
    QSet<QString> globalIds;
    for (const AddItemHit& hit : std::as_const(all)) {
        // Blank ids never enter the set, so a local row with an empty iid is always appended.
        if (!hit.item.id.isEmpty())
            globalIds.insert(hit.item.id);
    }
    for (const SQLiteItemModel& m : localRows) {
        if (!globalIds.contains(m.iid))
            all.append(AddItemHit::fromLocalRow(m));
    }

    Merged merged;
    // This is counted after local rows with a shared id are dropped but before the duplicate-key
    // pass, so mergedCount minus hits.size() is the number of duplicates removed.
    merged.mergedCount = int(all.size());
    QSet<QString> seen;
    for (const AddItemHit& hit : std::as_const(all)) {
        const QString key = duplicateKey(hit);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        merged.hits.append(hit);
    }
    return merged;
}

int AddItemSearch::indexOfId(const QList<AddItemHit>& hits, const QString& id)
{
    for (int i = 0; i < hits.size(); ++i) {
        // Linear scan; when ids repeat, only the first index is returned.
        if (hits.at(i).item.id == id)
            return i;
    }
    return -1;
}

int AddItemSearch::selectionDown(int selected, int count)
{
    // Down from none lands on the first hit and stops at the last: with count 3, -1 gives 0, 1
    // gives 2 and 2 stays 2; an index past the end is pulled back to count - 1.
    if (count <= 0)
        return -1;
    if (selected < 0)
        return 0;
    return qMin(selected + 1, count - 1);
}

int AddItemSearch::selectionUp(int selected, int count)
{
    if (count <= 0)
        return -1;
    // Up from the first hit or from none stays on 0; with count 3, 2 gives 1 and an out-of-range 5
    // gives 2.
    if (selected <= 0)
        return 0;
    return qMin(selected - 1, count - 1);
}

QString AddItemSearch::title(const AddItemHit& hit)
{
    QStringList parts;
    for (const QString& value : { hit.item.name, hit.item.strength, hit.item.form, hit.item.size }) {
        // The blank test trims, but the value is appended as it stands, with its own spaces.
        if (!value.trimmed().isEmpty())
            parts << value;
    }
    return parts.join(u' ');
}

QString AddItemSearch::subtitle(const AddItemHit& hit)
{
    QStringList parts;
    for (const auto& [label, value] :
         { std::pair { "Company: ", hit.item.company }, std::pair { "Generic: ", hit.item.genericName },
           std::pair { "MRP: ", hit.item.salePriceText } }) {
        // Each label goes before the untrimmed value; with only a company and a price set, the
        // result is "Company: X   |   MRP: Y".
        if (!value.trimmed().isEmpty())
            parts << QLatin1String(label) + value;
    }
    return parts.join(QStringLiteral("   |   "));
}

int AddItemSearch::scrollOffset(int index, int maximum)
{
    // The row's top minus 20, floored at 0 and capped at maximum; a negative maximum counts as 0.
    // Index 0 gives 0, and index 3 gives 199, or 150 when maximum is 150.
    return qBound(0, index * 73 - 20, qMax(0, maximum));
}
