#include "local_backend/procedure_args.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace localbackend {

namespace {

/// The procedures' parameters that are ids or names, and the same in their lines.
const QSet<QString>& idAndNameParameters()
{
    static const QSet<QString> all {
        // ids
        QStringLiteral("p_memo_id"),
        QStringLiteral("p_item_id"),
        QStringLiteral("p_old_item_id"),
        QStringLiteral("p_comid"),
        QStringLiteral("p_emp_id"),
        QStringLiteral("p_method_key"),
        QStringLiteral("p_hist_id"),
        QStringLiteral("p_idempotency_key"),
        QStringLiteral("p_uid"),
        QStringLiteral("p_owner_uid"),
        QStringLiteral("p_mobile"),
        // names
        QStringLiteral("p_name"),
        QStringLiteral("p_customer_name"),
        QStringLiteral("p_company_name"),
        QStringLiteral("p_company"),
        QStringLiteral("p_emp_name"),
        QStringLiteral("p_method_name"),
        QStringLiteral("p_username"),
        QStringLiteral("p_user_name"),
        QStringLiteral("p_perform_by"),
        QStringLiteral("p_item_name"),
        QStringLiteral("p_transfer_for"),
        // an item's name and the parts it is shown with
        QStringLiteral("p_ans"),
        QStringLiteral("p_bgn"),
        QStringLiteral("p_bbg"),
        QStringLiteral("p_str"),
        QStringLiteral("p_bfs"),
        QStringLiteral("p_siz"),
        QStringLiteral("p_unt"),
        // days and date-times, stored as sent beside the record they date
        QStringLiteral("p_record_date_time"),
        QStringLiteral("p_record_date"),
        QStringLiteral("p_date_time"),
        QStringLiteral("p_date"),
        QStringLiteral("p_memo_date"),
        QStringLiteral("p_created_at"),
    };
    return all;
}

const QSet<QString>& idAndNameLineKeys()
{
    static const QSet<QString> all {
        QStringLiteral("item_id"),       QStringLiteral("history_id"),       QStringLiteral("memo_id"),
        QStringLiteral("final_item_id"), QStringLiteral("final_history_id"), QStringLiteral("name"),
        QStringLiteral("company"),       QStringLiteral("company_name"),     QStringLiteral("snm"),
        QStringLiteral("sell_date"),     QStringLiteral("date_time"),
    };
    return all;
}

bool isControl(char32_t c)
{
    if (c == U'\t')
        return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c == 0x2028 || c == 0x2029) // line and paragraph separators: line breaks as much as a newline is
        return true;
    // Bidirectional marks, embeddings, overrides and isolates.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/// Every text in `v`, however deep: under a key of `names` an id or name, anything else a free text.
void checkValue(const QJsonValue& v, const QString& key, const QSet<QString>& names)
{
    if (v.isString()) {
        if (names.contains(key))
            checkIdOrName(v.toString(), key);
        else
            checkFreeText(v.toString(), key);
    } else if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            checkValue(e, key, names);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            checkValue(it.value(), it.key(), names);
    }
}

} // namespace

void checkIdOrName(const QString& text, const QString& name)
{
    if (text.size() > kLongestIdOrName)
        throw Fault(400, QStringLiteral("value too long for %1: at most %2 characters").arg(name).arg(kLongestIdOrName),
                    QStringLiteral("22001"));
    for (const char32_t c : text.toUcs4())
        if (isControl(c))
            throw Fault(400, QStringLiteral("%1 must not hold control characters").arg(name), QStringLiteral("22023"));
}

void checkFreeText(const QString& text, const QString& name)
{
    if (text.size() > kLongestFreeText)
        throw Fault(400, QStringLiteral("value too long for %1: at most %2 characters").arg(name).arg(kLongestFreeText),
                    QStringLiteral("22001"));
}

void checkTextArgs(const QJsonObject& args)
{
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (it.key() == QLatin1String("p_items")) {
            // The lines are checked one by one, whether sent as an array or as its JSON text.
            QJsonValue lines = it.value();
            if (lines.isString())
                lines = QJsonDocument::fromJson(lines.toString().toUtf8()).array();
            for (const QJsonValue& line : lines.toArray())
                checkValue(line, it.key(), idAndNameLineKeys());
        } else if (it.value().isString()) {
            checkValue(it.value(), it.key(), idAndNameParameters());
        } else {
            // Other lists and objects (an item's details, say) hold free texts.
            static const QSet<QString> none;
            checkValue(it.value(), it.key(), none);
        }
    }
}

} // namespace localbackend
