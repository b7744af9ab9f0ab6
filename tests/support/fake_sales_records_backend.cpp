/*
 * Fakes the sales records page's server calls from the test's settings: each call copies its
 * answer and error, waits on a timer, then answers or throws, recording the memo and history
 * calls. Headers can be held back with holdHeaders until the test clears it. The static header and
 * memo helpers build one header row and one memo for tests to store as answers.
 */
#include "fake_sales_records_backend.h"

#include <qcorotimer.h>

#include <chrono>
#include <stdexcept>

QCoro::Task<QJsonValue> FakeSalesRecordsBackend::sellHistoryMemos(QString uid, bool all)
{
    Q_UNUSED(uid);
    Q_UNUSED(all);
    ++headerCalls;
    const QString error = headersError;
    const QJsonValue answer = headers;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // holdHeaders is read again every 5 ms, so the test releases the call by clearing it; the
    // error and answer were taken before, so changing them during the hold has no effect.
    while (holdHeaders)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return answer;
}

QCoro::Task<QJsonValue> FakeSalesRecordsBackend::sellHistoryMemoById(QString memoId)
{
    memoCalls << memoId;
    const QString error = memoErrors.value(memoId);
    // A memo id that has none answers null; its error and delay are looked up by the same id.
    const QJsonValue answer = memos.value(memoId, QJsonValue());
    co_await QCoro::sleepFor(std::chrono::milliseconds(memoDelayMs.value(memoId, 1)));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return answer;
}

QCoro::Task<QJsonArray> FakeSalesRecordsBackend::memoReturnRows(QString uid, QString memoId)
{
    Q_UNUSED(uid);
    const QString error = returnRowsError;
    const QJsonArray answer = returnRows.value(memoId);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return answer;
}

QCoro::Task<double> FakeSalesRecordsBackend::customerDue(QString uid, QString mobile, QString memoId)
{
    Q_UNUSED(uid);
    // A memo in unrecordedMemos answers a due of 0 whatever the mobile; otherwise the due stored
    // for the mobile as passed.
    const double due = unrecordedMemos.contains(memoId) ? 0.0 : customerDues.value(mobile);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return due;
}

QCoro::Task<ShopTexts::Texts> FakeSalesRecordsBackend::shopTexts(QString uid)
{
    Q_UNUSED(uid);
    const QString error = textsError;
    const ShopTexts::Texts answer = texts;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return answer;
}

QCoro::Task<std::optional<QJsonValue>> FakeSalesRecordsBackend::accountValues(QString uid)
{
    Q_UNUSED(uid);
    const QString error = valuesError;
    const std::optional<QJsonValue> answer = values;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return answer;
}

QCoro::Task<QJsonValue> FakeSalesRecordsBackend::historyPage(QString procedure, QString day, int offset, int limit)
{
    historyCalls.append({ procedure, day, offset, limit });
    const QString error = historyError;
    const QJsonArray all = dayRows.value(day);
    QJsonArray page;
    // The page is cut before the wait: with 5 rows for the day, offset 4 and limit 2 give one row,
    // offset 5 none.
    for (qsizetype i = offset; i < all.size() && page.size() < limit; ++i)
        page.append(all.at(i));
    co_await QCoro::sleepFor(std::chrono::milliseconds(dayDelayMs.value(day, 1)));
    // Noted before a failing page throws, so failed pages count as answered.
    historyAnswered << day;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return page;
}

QJsonObject FakeSalesRecordsBackend::header(const QString& memoId, const QString& dateTime, const QString& uid)
{
    // The memo id doubles as the display id; the mobile carries spaces on both sides.
    QJsonObject h {
        { "memo_id", memoId }, { "display_memo_id", memoId }, { "date_time", dateTime }, { "mobile", " 01711000001 " }
    };
    if (!uid.isEmpty())
        h.insert("uid", uid);
    return h;
}

QJsonObject FakeSalesRecordsBackend::memo(const QString& dateTime, double qty, double bmp, double csp,
                                          const QString& uid)
{
    // One item with its quantity; sub_total, payable and paid all equal bmp, so memo(t, 2, 30, 28)
    // is paid in full with due 0 and csp 28 on the item.
    QJsonObject m { { "items",
                      QJsonArray { QJsonObject {
                          { "name", "Napa" }, { "qty", qty }, { "bby", 8 }, { "bmp", bmp }, { "csp", csp } } } },
                    { "customer_name", "Rahim" },
                    { "customer_mobile", " 01711000001 " },
                    { "sub_total", bmp },
                    { "disc", 0 },
                    { "prev_due", 0 },
                    { "payable", bmp },
                    { "paid", bmp },
                    { "due", 0 },
                    { "date_time", dateTime } };
    if (!uid.isEmpty())
        m.insert("uid", uid);
    return m;
}
