// Returns one line of one of the signed-in shop's past sales through the return procedures, for the Sales Return
// shot of scripts/screenshots.sh: the first memo (newest first) sold to no customer, with two lines or more and no
// return yet, gets its first line back whole, its refund booked on "cash", as the return page sends them. Prints the
// memo id. The session and the backend are the program's (as screenshot_sign_in keeps them).

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "platform/preferences.h"
#include "utils/local_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

const QString kCash = QStringLiteral("cash");

/// The memo to return a line of: the first (newest first) sold to no customer, with two lines or more and no return
/// yet; its rows, newest first. Nothing when there is none.
std::optional<std::pair<QString, QJsonArray>> memoToReturn(const QJsonArray& rows)
{
    QStringList memos;
    QHash<QString, QJsonArray> lines;
    for (const QJsonValue& v : rows) {
        const QString memoId = v.toObject().value(QStringLiteral("memo_id")).toString();
        if (!lines.contains(memoId))
            memos << memoId;
        lines[memoId].append(v);
    }
    for (const QString& memoId : std::as_const(memos)) {
        const QJsonArray sold = lines.value(memoId);
        if (memoId.endsWith(QLatin1Char('r'), Qt::CaseInsensitive) || lines.contains(memoId + QLatin1Char('r'))
            || sold.size() < 2 || !sold.first().toObject().value(QStringLiteral("mobile")).toString().isEmpty())
            continue;
        return std::pair { memoId, sold };
    }
    return std::nullopt;
}

/// The return of `line` whole, refunded in full, as the return page sends it.
QJsonObject returnArgs(const QString& memoId, const QJsonObject& line, const QString& user, const QString& key)
{
    const double csp = line.value(QStringLiteral("csp")).toDouble();
    const QJsonObject returned { { QStringLiteral("final_item_id"), line.value(QStringLiteral("item_id")) },
                                 { QStringLiteral("final_history_id"), line.value(QStringLiteral("history_id")) },
                                 { QStringLiteral("name"), line.value(QStringLiteral("ans")) },
                                 { QStringLiteral("item_date"), line.value(QStringLiteral("sell_date")) },
                                 { QStringLiteral("company"), line.value(QStringLiteral("company")) },
                                 { QStringLiteral("nqty"), line.value(QStringLiteral("aqn")) },
                                 { QStringLiteral("nbby"), line.value(QStringLiteral("bby")) },
                                 { QStringLiteral("nbmp"), line.value(QStringLiteral("bmp")) },
                                 { QStringLiteral("fcsp"), csp },
                                 { QStringLiteral("ndisc"), line.value(QStringLiteral("bmp")).toDouble() - csp } };
    return { { QStringLiteral("p_memo_id"), memoId },
             { QStringLiteral("p_items"), QJsonArray { returned } },
             { QStringLiteral("p_rf"), csp },
             { QStringLiteral("p_rd"), csp },
             { QStringLiteral("p_final_return_price"), csp },
             { QStringLiteral("p_due"), 0 },
             { QStringLiteral("p_due_collect"), 0 },
             { QStringLiteral("p_new_due"), 0 },
             { QStringLiteral("p_username"), user },
             { QStringLiteral("p_memo_date"), line.value(QStringLiteral("sell_date")) },
             { QStringLiteral("p_date_time"),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) },
             { QStringLiteral("p_idempotency_key"), key } };
}

/// The refund of `amount` leaving the cash drawer today.
QJsonObject refundArgs(double amount, const QString& key)
{
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    return { { QStringLiteral("p_method_key"), kCash }, { QStringLiteral("p_amount"), -amount },
             { QStringLiteral("p_day"), day },          { QStringLiteral("p_month"), day.left(7) },
             { QStringLiteral("p_year"), day.left(4) }, { QStringLiteral("p_idempotency_key"), key } };
}

QCoro::Task<int> returnOneLine(backend::SupabaseClient* client, Preferences* prefs)
{
    QTextStream err(stderr);
    try {
        co_await client->auth().restoreSession();
        const QString uid = client->auth().currentUserId();
        if (uid.isEmpty()) {
            err << "No session is kept: run screenshot_sign_in first." << Qt::endl;
            co_return 1;
        }
        const auto session = co_await LocalSession::load(*prefs);
        const QString user = session ? session->value(LocalSession::kUsername) : QString();
        const QJsonArray rows = co_await client->from(QStringLiteral("sell_history"))
                                    .select(QStringLiteral("id,memo_id,item_id,history_id,ans,company,sell_date,aqn,"
                                                           "bby,bmp,csp,mobile"))
                                    .eq(QStringLiteral("woner_uid"), uid)
                                    .order(QStringLiteral("id"), false)
                                    .execute();
        const auto memo = memoToReturn(rows);
        if (!memo) {
            err << "No memo of two lines or more sold to no customer is waiting for a return." << Qt::endl;
            co_return 1;
        }
        // The memo's first line, written first (the rows came newest first).
        const QJsonObject line = memo->second.last().toObject();
        const QString key = QStringLiteral("screenshot-return:") + memo->first;
        co_await client->rpc(QStringLiteral("process_return_transaction_from_memo"),
                             returnArgs(memo->first, line, user, key));
        co_await client->rpc(QStringLiteral("increment_client_payment_method"),
                             refundArgs(line.value(QStringLiteral("csp")).toDouble(), key + QStringLiteral(":cash")));
        QTextStream(stdout) << memo->first << Qt::endl;
        co_return 0;
    } catch (...) {
        err << "The return failed: " << FailureText::of(std::current_exception()) << Qt::endl;
    }
    co_return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own names: they choose the folder its preferences are kept in.
    QCoreApplication::setApplicationName(QStringLiteral("Corvanta Tavo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QCoreApplication app(argc, argv);
    Preferences prefs(Preferences::programFile());
    const std::unique_ptr<backend::SupabaseClient> client(backend::createConfiguredClient(&prefs));
    return QCoro::waitFor(returnOneLine(client.get(), &prefs));
}
