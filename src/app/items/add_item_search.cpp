#include "items/add_item_search.h"

#include "backend/value_text.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

namespace {

QString columnText(const QJsonObject& row, const char* column)
{
    return ValueText::of(row.value(QLatin1String(column)));
}

} // namespace

QList<QVariantMap> AddItemSearch::convertGlobalItems(const QJsonArray& rows)
{
    QList<QVariantMap> hits;
    hits.reserve(rows.size());
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue details = row.value(QStringLiteral("details"));
        hits.append({
            { QStringLiteral("iid"), columnText(row, "item_id") },
            { QStringLiteral("ans"), columnText(row, "item_name") },
            { QStringLiteral("str"), columnText(row, "strength") },
            { QStringLiteral("bfs"), columnText(row, "form_name") },
            { QStringLiteral("siz"), columnText(row, "size_name") },
            { QStringLiteral("bgn"), columnText(row, "generic_name") },
            { QStringLiteral("bbg"), columnText(row, "company_name") },
            { QStringLiteral("unt"), columnText(row, "unit_type") },
            { QStringLiteral("cat"), columnText(row, "category_name") },
            { QStringLiteral("dpr"), columnText(row, "mrp") },
            { QStringLiteral("sfx"), columnText(row, "buy_price") },
            { QStringLiteral("details"),
              details.isNull() || details.isUndefined() ? QVariant(QVariantMap {}) : details.toVariant() },
        });
    }
    return hits;
}

QList<QVariantMap> AddItemSearch::convertLocalItems(const QList<SQLiteItemModel>& models)
{
    QList<QVariantMap> hits;
    hits.reserve(models.size());
    for (const SQLiteItemModel& m : models) {
        hits.append({
            { QStringLiteral("iid"), m.iid },
            { QStringLiteral("ans"), m.ans },
            { QStringLiteral("str"), m.str },
            { QStringLiteral("bfs"), normalizeForm(m.bfs) },
            { QStringLiteral("siz"), m.siz },
            { QStringLiteral("bgn"), m.bgn },
            { QStringLiteral("bbg"), m.bbg },
            { QStringLiteral("unt"), QString() },
            { QStringLiteral("cat"), QString() },
            { QStringLiteral("dpr"), m.dpr },
            { QStringLiteral("sfx"), QString() },
            { QStringLiteral("details"), QVariantMap {} },
        });
    }
    return hits;
}

QString AddItemSearch::normalizeForm(const QString& form)
{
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
    return table.value(t, form);
}

QString AddItemSearch::duplicateKey(const QVariantMap& hit)
{
    const QString joined = hit.value(QStringLiteral("ans")).toString() + hit.value(QStringLiteral("str")).toString()
        + hit.value(QStringLiteral("bfs")).toString() + hit.value(QStringLiteral("siz")).toString();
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
    QSet<QString> globalIds;
    for (const QJsonValue& row : globalRows) {
        const QString id = ValueText::of(row.toObject().value(QStringLiteral("item_id")));
        if (!id.isEmpty())
            globalIds.insert(id);
    }
    QList<SQLiteItemModel> kept;
    for (const SQLiteItemModel& m : localRows) {
        if (!globalIds.contains(m.iid))
            kept.append(m);
    }
    QList<QVariantMap> all = convertGlobalItems(globalRows);
    all += convertLocalItems(kept);

    Merged merged;
    merged.mergedCount = int(all.size());
    QSet<QString> seen;
    for (const QVariantMap& hit : std::as_const(all)) {
        const QString key = duplicateKey(hit);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        merged.hits.append(hit);
    }
    return merged;
}

int AddItemSearch::indexOfId(const QList<QVariantMap>& hits, const QString& iid)
{
    for (int i = 0; i < hits.size(); ++i) {
        if (hits.at(i).value(QStringLiteral("iid")).toString() == iid)
            return i;
    }
    return -1;
}

int AddItemSearch::selectionDown(int selected, int count)
{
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
    if (selected <= 0)
        return 0;
    return qMin(selected - 1, count - 1);
}

QString AddItemSearch::title(const QVariantMap& hit)
{
    QStringList parts;
    for (const char* key : { "ans", "str", "bfs", "siz" }) {
        const QString value = hit.value(QLatin1String(key)).toString();
        if (!value.trimmed().isEmpty())
            parts << value;
    }
    return parts.join(u' ');
}

QString AddItemSearch::subtitle(const QVariantMap& hit)
{
    QStringList parts;
    for (const auto& [label, key] :
         { std::pair { "Company: ", "bbg" }, std::pair { "Generic: ", "bgn" }, std::pair { "MRP: ", "dpr" } }) {
        const QString value = hit.value(QLatin1String(key)).toString();
        if (!value.trimmed().isEmpty())
            parts << QLatin1String(label) + value;
    }
    return parts.join(QStringLiteral("   |   "));
}

int AddItemSearch::scrollOffset(int index, int maximum)
{
    return qBound(0, index * 73 - 20, qMax(0, maximum));
}
