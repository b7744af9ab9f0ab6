/*
 * Turns an `order` parameter into a list of terms, each a column path with a direction and a null
 * placement, and sorts rows in memory by those terms. `parse` splits the text on top-level commas
 * and reads each term's dot-separated modifiers. `sort` then compares two rows term by term and
 * moves on only when a term ties.
 */
#include "local_backend/row_order.h"

#include "local_backend/local_backend.h"
#include "local_backend/row_filter.h"
#include "local_backend/value_compare.h"

#include <algorithm>

namespace localbackend {

RowOrder RowOrder::parse(const QString& text, const TableDecl& table)
{
    RowOrder order;
    for (const QString& rawTerm : RowFilter::splitTopLevel(text)) {
        const QString termText = rawTerm.trimmed();
        if (termText.isEmpty())
            continue;
        QStringList parts = termText.split(QLatin1Char('.'));
        const QString column = parts.takeFirst();
        bool descending = false;
        std::optional<bool> nullsFirst;
        // Later modifiers override earlier ones, so `col.asc.desc` sorts descending.
        for (const QString& modifier : parts) {
            if (modifier == QLatin1String("asc"))
                descending = false;
            else if (modifier == QLatin1String("desc"))
                descending = true;
            else if (modifier == QLatin1String("nullsfirst"))
                nullsFirst = true;
            else if (modifier == QLatin1String("nullslast"))
                nullsFirst = false;
            else
                throw Fault(400, QStringLiteral("\"failed to parse order (%1)\" (line 1, column 1)").arg(text),
                            QStringLiteral("PGRST100"));
        }
        // As in SQL: nulls sort as if larger than every value unless told otherwise.
        order.m_terms.append(Term { ColumnPath::parse(column, table), descending, nullsFirst.value_or(descending) });
    }
    return order;
}

void RowOrder::sort(QList<QJsonObject>& rows) const
{
    // With no terms the rows keep their order.
    if (m_terms.isEmpty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [this](const QJsonObject& a, const QJsonObject& b) {
        for (const Term& term : m_terms) {
            const QJsonValue va = term.path.evalRaw(a);
            const QJsonValue vb = term.path.evalRaw(b);
            const bool na = va.isNull();
            const bool nb = vb.isNull();
            if (na || nb) {
                if (na && nb)
                    continue;
                // Only one side is null here. Null a before b when nulls come first; null b yields
                // true, b after a, when nulls come last.
                return na == term.nullsFirst;
            }
            int c = ValueCompare::compare(va, vb, term.path);
            if (c == 0)
                continue;
            // Direction flips only the value comparison; null placement is decided above.
            return term.descending ? c > 0 : c < 0;
        }
        // Full tie: false keeps the ordering strict and lets `stable_sort` keep input order.
        return false;
    });
}

} // namespace localbackend
