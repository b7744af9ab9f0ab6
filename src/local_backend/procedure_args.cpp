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
    };
    return all;
}

const QSet<QString>& idAndNameLineKeys()
{
    static const QSet<QString> all {
        QStringLiteral("item_id"),       QStringLiteral("history_id"),       QStringLiteral("memo_id"),
        QStringLiteral("final_item_id"), QStringLiteral("final_history_id"), QStringLiteral("name"),
        QStringLiteral("company"),       QStringLiteral("company_name"),     QStringLiteral("snm"),
    };
    return all;
}

bool isControl(char32_t c)
{
    if (c == U'\t')
        return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Bidirectional marks, embeddings, overrides and isolates.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void checkObject(const QJsonObject& o, const QSet<QString>& keys)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isString() && keys.contains(it.key()))
            checkIdOrName(it.value().toString(), it.key());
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

void checkIdsAndNames(const QJsonObject& args)
{
    checkObject(args, idAndNameParameters());
    QJsonValue lines = args.value(QStringLiteral("p_items"));
    if (lines.isString())
        lines = QJsonDocument::fromJson(lines.toString().toUtf8()).array();
    for (const QJsonValue& line : lines.toArray())
        checkObject(line.toObject(), idAndNameLineKeys());
}

} // namespace localbackend
