/*
 * Carries out the backend requests of the saved memo archive and the sales return screen through a
 * backend client, and adds a default for the raw memo list and a helper that loads the shop texts.
 * Every Supabase request reaches the client through signedInClient, so with no client each one
 * throws the same "Not connected" error. The memo list is fetched as raw text by
 * sellHistoryMemoText and decoded on the thread pool by sellHistoryMemos, while the base class
 * default goes the other way and writes the decoded answer out again. customerDue reads in a fixed
 * order: the customer's history record first, then the amount only when that history holds the
 * memo's due record.
 */
#include "sales_records/sales_records_backend.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "common/sales_return_rules.h"
#include "core/log_categories.h"
#include "sales_records/saved_memo.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QThreadPool>

#include <qcorofuture.h>

#include <memory>

#include <stdexcept>

QCoro::Task<QByteArray> SalesRecordsBackend::sellHistoryMemoText(QString uid, bool all)
{
    // The Supabase backend overrides this method and does not call sellHistoryMemos from it, so
    // the two never call each other in a loop there. Any answer that is neither a list nor an
    // object (null, a number, a string) comes out as the text "null".
    const QJsonValue answer = co_await sellHistoryMemos(uid, all);
    if (answer.isArray())
        co_return QJsonDocument(answer.toArray()).toJson(QJsonDocument::Compact);
    if (answer.isObject())
        co_return QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact);
    co_return QByteArrayLiteral("null");
}

SupabaseSalesRecordsBackend::SupabaseSalesRecordsBackend(backend::SupabaseClient* client)
    : m_client(client)
{
}

backend::SupabaseClient& SupabaseSalesRecordsBackend::signedInClient() const
{
    // Throwing here rather than handing back a null reference makes every request fail with one
    // message when no client was given.
    if (!m_client)
        throw std::runtime_error("Not connected to the backend.");
    return *m_client;
}

QString SupabaseSalesRecordsBackend::ownerUid() const
{
    // Unlike the requests, this never throws: no client simply means nobody is signed in.
    return m_client ? m_client->auth().currentUserId() : QString();
}

QCoro::Task<QJsonValue> SupabaseSalesRecordsBackend::sellHistoryMemos(QString uid, bool all)
{
    // The raw text comes through the virtual call, so a subclass that overrides only the text
    // still gets its answer decoded here.
    const QByteArray text = co_await sellHistoryMemoText(uid, all);
    // A shop's headers run to megabytes: decoded on the thread pool, the window keeps repainting meanwhile.
    auto promise = std::make_shared<QPromise<QJsonValue>>();
    QFuture<QJsonValue> decoded = promise->future();
    // The promise is started before the pool task is queued, so the future is running before any
    // result is added.
    promise->start();
    QThreadPool::globalInstance()->start([promise, text] {
        // finish() after the single addResult resumes the awaiting coroutine with exactly that one
        // result.
        promise->addResult(backend::SupabaseClient::rpcAnswer(text));
        promise->finish();
    });
    const QJsonValue answer = co_await decoded;
    co_return answer;
}

QCoro::Task<QByteArray> SupabaseSalesRecordsBackend::sellHistoryMemoText(QString uid, bool all)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_uid"), uid);
    args.insert(QStringLiteral("p_all"), all);
    const QByteArray text = co_await signedInClient().rpcText(QStringLiteral("get_sell_history_memos"), args);
    co_return text;
}

QCoro::Task<QJsonValue> SupabaseSalesRecordsBackend::sellHistoryMemoById(QString memoId)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_memo_id"), memoId);
    const QJsonValue answer = co_await signedInClient().rpc(QStringLiteral("get_sell_history_memo_by_id"), args);
    co_return answer;
}

QCoro::Task<QJsonArray> SupabaseSalesRecordsBackend::memoReturnRows(QString uid, QString memoId)
{
    // A return row is stored under the memo id with "r" appended, and rows are matched on the
    // account column `woner_uid` as it is spelled.
    const QJsonArray rows = co_await signedInClient()
                                .from(QStringLiteral("sell_history"))
                                .select(QStringLiteral("id,history_id,aqn,due,sub_total,disc,payable,paid"))
                                .eq(QStringLiteral("woner_uid"), uid)
                                .eq(QStringLiteral("memo_id"), memoId + QLatin1Char('r'))
                                .order(QStringLiteral("id"), false)
                                .execute();
    co_return rows;
}

QCoro::Task<double> SupabaseSalesRecordsBackend::customerDue(QString uid, QString mobile, QString memoId)
{
    // The first read is the customer's "record" row. maybeSingle gives nothing when the account
    // has no such row.
    const std::optional<QJsonObject> record = co_await signedInClient()
                                                  .from(QStringLiteral("customer_due"))
                                                  .select(QStringLiteral("buy_hist"))
                                                  .eq(QStringLiteral("uid"), uid)
                                                  .eq(QStringLiteral("customer"), QStringLiteral("record"))
                                                  .eq(QStringLiteral("mobile"), mobile)
                                                  .maybeSingle();
    // With no history row, or no due record of this memo in `buy_hist`, the due counts as 0 and
    // the second read is skipped.
    if (!record || !SalesReturnRules::saleDueRecorded(record->value(QStringLiteral("buy_hist")), memoId))
        co_return 0.0;
    const std::optional<QJsonObject> row = co_await signedInClient()
                                               .from(QStringLiteral("customer_due"))
                                               .select(QStringLiteral("amount"))
                                               .eq(QStringLiteral("uid"), uid)
                                               .eq(QStringLiteral("customer"), QStringLiteral("person"))
                                               .eq(QStringLiteral("mobile"), mobile)
                                               .maybeSingle();
    // A missing "person" row also gives 0.
    co_return row ? MemoFigure::of(row->value(QStringLiteral("amount")).toVariant()).finiteValue() : 0.0;
}

QCoro::Task<ShopTexts::Texts> SupabaseSalesRecordsBackend::shopTexts(QString uid)
{
    // m_client is passed as it is, not through signedInClient, so a null client goes to
    // ShopTexts::load instead of throwing here.
    const ShopTexts::Texts texts = co_await ShopTexts::load(m_client, uid);
    co_return texts;
}

QCoro::Task<std::optional<QJsonValue>> SupabaseSalesRecordsBackend::accountValues(QString uid)
{
    const std::optional<QJsonObject> row = co_await signedInClient()
                                               .from(QStringLiteral("control_client"))
                                               .select(QStringLiteral("values"))
                                               .eq(QStringLiteral("uid"), uid)
                                               .maybeSingle();
    if (!row)
        co_return std::nullopt;
    // A record without `values` gives an undefined JSON value rather than nothing.
    co_return row->value(QStringLiteral("values"));
}

QCoro::Task<QJsonValue> SupabaseSalesRecordsBackend::historyPage(QString procedure, QString day, int offset, int limit)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_selected_date"), day);
    args.insert(QStringLiteral("p_offset"), offset);
    args.insert(QStringLiteral("p_limit"), limit);
    const QJsonValue answer = co_await signedInClient().rpc(procedure, args);
    co_return answer;
}

QCoro::Task<std::optional<ShopTexts::Texts>> loadShopTexts(SalesRecordsBackend& backend)
{
    // A blank account id makes no request at all.
    const QString uid = backend.ownerUid().trimmed();
    if (uid.isEmpty()) {
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("SHOP CONDITION LOAD: UID NULL");
        co_return std::nullopt;
    }
    // Every failure, including the "Not connected" throw, is logged and turned into nothing, so
    // the caller never sees an exception.
    try {
        ShopTexts::Texts texts = co_await backend.shopTexts(uid);
        co_return texts;
    } catch (...) {
        qCDebug(lcSalesRecords).noquote()
            << QStringLiteral("SHOP CONDITION LOAD ERROR: ") + FailureText::of(std::current_exception());
    }
    co_return std::nullopt;
}
