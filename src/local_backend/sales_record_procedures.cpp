#include "local_backend/sales_record_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/applied_keys.h"
#include "local_backend/counter_rows.h"
#include "local_backend/customer_due_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/memo_headers.h"

#include "common/sales_return_rules.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace localbackend {

namespace {

const QString kRecordsSellHistory = QStringLiteral("sell_history");

void requireRecordsAccount(const CallContext& ctx)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
}

QString isoMoment(const QJsonObject& row)
{
    return MemoHeaders::isoMoment(row.value(QStringLiteral("date_time")).toString(),
                                  row.value(QStringLiteral("created_at")).toString());
}

/// The caller's rows of one memo or of every memo, in the order they were written.
QList<QJsonObject> ownRows(CallContext& ctx, const QJsonObject& match)
{
    QJsonObject m = match;
    m.insert(QStringLiteral("woner_uid"), ctx.uid);
    QList<QJsonObject> rows;
    for (const QJsonValue& v : ctx.backend->rows(kRecordsSellHistory, m))
        rows.append(v.toObject());
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("id")).toDouble() < b.value(QStringLiteral("id")).toDouble();
    });
    return rows;
}

QJsonValue sellHistoryMemoById(CallContext& ctx, const QJsonObject& args)
{
    requireRecordsAccount(ctx);
    const QString memoId = argText(args, "p_memo_id").trimmed();
    if (memoId.isEmpty())
        return QJsonValue();
    const QList<QJsonObject> rows = ownRows(ctx, { { QStringLiteral("memo_id"), memoId } });
    if (rows.isEmpty())
        return QJsonValue();
    QJsonArray items;
    for (const QJsonObject& r : rows) {
        // The hosted server names a line's ids the other way round: `item_id` carries the line's history id
        // and `history_id` the item's id. Clients swap them back when they store a downloaded memo.
        items.append(QJsonObject {
            { QStringLiteral("memo_id"), memoId },
            { QStringLiteral("history_id"), r.value(QStringLiteral("item_id")) },
            { QStringLiteral("item_id"), r.value(QStringLiteral("history_id")) },
            { QStringLiteral("name"), r.value(QStringLiteral("ans")) },
            { QStringLiteral("company"), r.value(QStringLiteral("company")) },
            { QStringLiteral("qty"), r.value(QStringLiteral("aqn")) },
            { QStringLiteral("bby"), r.value(QStringLiteral("bby")) },
            { QStringLiteral("bmp"), r.value(QStringLiteral("bmp")) },
            { QStringLiteral("csp"), r.value(QStringLiteral("csp")) },
            { QStringLiteral("sell_date"), r.value(QStringLiteral("sell_date")) },
            { QStringLiteral("snm"), r.value(QStringLiteral("snm")) },
        });
    }
    const QJsonObject first = rows.first();
    return QJsonObject {
        { QStringLiteral("memo_id"), memoId },
        { QStringLiteral("display_memo_id"), memoId },
        { QStringLiteral("uid"), ctx.uid },
        { QStringLiteral("items"), items },
        { QStringLiteral("sub_total"), first.value(QStringLiteral("sub_total")) },
        { QStringLiteral("disc"), first.value(QStringLiteral("disc")) },
        { QStringLiteral("prev_due"), first.value(QStringLiteral("prev_due")) },
        { QStringLiteral("payable"), first.value(QStringLiteral("payable")) },
        { QStringLiteral("paid"), first.value(QStringLiteral("paid")) },
        { QStringLiteral("due"), first.value(QStringLiteral("due")) },
        { QStringLiteral("customer_name"), first.value(QStringLiteral("customer_name")) },
        { QStringLiteral("customer_mobile"), first.value(QStringLiteral("mobile")) },
        { QStringLiteral("date_time"), isoMoment(first) },
    };
}

// --- the sales history reports: one day's rows, a page at a time ---

constexpr int kMaxLimit = 100;

/// A row's day as "yyyy-MM-dd": its history day (a sale's day; a return's own day, while its `sell_date` keeps the
/// day of the sale it returns), else its sale day, else the day of its counter date-time ("dd-MM-yyyy hh:mm AP"),
/// else the local day it was stored.
const char* const kRowDay
    = "COALESCE("
      "CASE WHEN trim(COALESCE(history_date, '')) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
      "THEN substr(trim(history_date), 1, 10) END, "
      "CASE WHEN trim(COALESCE(sell_date, '')) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
      "THEN substr(trim(sell_date), 1, 10) END, "
      "CASE WHEN trim(COALESCE(date_time, '')) GLOB '[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]*' "
      "THEN substr(trim(date_time), 7, 4) || '-' || substr(trim(date_time), 4, 2) || '-' || "
      "substr(trim(date_time), 1, 2) END, "
      "date(created_at, 'localtime'))";

/// A return's rows are kept under the returned memo's id followed by "r".
const char* const kIsReturn = "lower(substr(trim(COALESCE(memo_id, '')), -1)) = 'r'";

/// A paging parameter: missing or null takes the fallback, a number (or a number's text) is cut to a whole number
/// no larger than `high`. Anything else (letters, a list, a record, true/false) is refused as the database refuses
/// it, and so is a negative number, rather than answering another page than the one asked for.
int pagingArg(const QJsonObject& args, const char* name, int fallback, int high)
{
    const QJsonValue value = args.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return fallback;
    const std::optional<double> d = sentNumber(value);
    if (!d)
        throw Fault(400, QStringLiteral("invalid input syntax for type integer: \"%1\"").arg(QLatin1String(name)),
                    QStringLiteral("22P02"));
    if (*d < 0)
        throw Fault(400, QStringLiteral("%1 must not be negative").arg(QLatin1String(name)), QStringLiteral("2201X"));
    return int(std::min<double>(std::floor(*d), high));
}

struct DayPage
{
    QString day;
    int offset = 0;
    int limit = 10;
};

/// The day and page of a report call. The day is exactly "yyyy-MM-dd" and a real calendar day: anything around
/// it, another form or a day such as 2026-02-31 is refused.
DayPage dayPage(const CallContext& ctx, const QJsonObject& args)
{
    requireRecordsAccount(ctx);
    DayPage p;
    const QJsonValue sent = args.value(QStringLiteral("p_selected_date"));
    const QString text = sent.isString() ? sent.toString() : QString();
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!form.match(text).hasMatch() || !day.isValid())
        throw Fault(400, QStringLiteral("invalid input syntax for type date: \"%1\"").arg(text.left(40)),
                    QStringLiteral("22007"));
    p.day = text;
    p.offset = pagingArg(args, "p_offset", 0, INT_MAX);
    p.limit = pagingArg(args, "p_limit", 10, kMaxLimit);
    return p;
}

QJsonValue number(const QVariant& v)
{
    return round3(v.toDouble());
}

// get_sell_history_page(p_selected_date, p_offset, p_limit): what the shop sold on the day, one row per item with
// its quantity and values summed over the day's sales (returns are listed on their own page), by item name.
QJsonValue sellHistoryPage(CallContext& ctx, const QJsonObject& args)
{
    const DayPage p = dayPage(ctx, args);
    const QString sql
        = QStringLiteral("SELECT item_id, MIN(ans) AS ans, SUM(aqn) AS aqn, SUM(bby) AS bby, SUM(bmp) AS bmp, "
                         "SUM(csp) AS csp FROM sell_history WHERE woner_uid = ?1 AND %1 = ?2 AND NOT (%2) "
                         "GROUP BY item_id ORDER BY lower(MIN(ans)), MIN(ans), item_id LIMIT ?3 OFFSET ?4")
              .arg(QLatin1String(kRowDay), QLatin1String(kIsReturn));
    QJsonArray out;
    for (const QVariantMap& r : ctx.store->db().query(sql, { ctx.uid, p.day, p.limit, p.offset })) {
        out.append(QJsonObject { { QStringLiteral("item_id"), r.value(QStringLiteral("item_id")).toString() },
                                 { QStringLiteral("ans"), r.value(QStringLiteral("ans")).toString() },
                                 { QStringLiteral("aqn"), number(r.value(QStringLiteral("aqn"))) },
                                 { QStringLiteral("bby"), number(r.value(QStringLiteral("bby"))) },
                                 { QStringLiteral("bmp"), number(r.value(QStringLiteral("bmp"))) },
                                 { QStringLiteral("csp"), number(r.value(QStringLiteral("csp"))) } });
    }
    return out;
}

/// The day's sale lines (returns false) or return lines (true), newest first, each with its seller and time.
QJsonValue historyLines(CallContext& ctx, const QJsonObject& args, bool returns)
{
    const DayPage p = dayPage(ctx, args);
    const QString sql
        = QStringLiteral("SELECT id, memo_id, item_id, ans, aqn, bby, bmp, csp, snm, date_time, "
                         "history_date FROM sell_history WHERE woner_uid = ?1 AND %1 = ?2 AND %3(%2) "
                         "ORDER BY id DESC LIMIT ?3 OFFSET ?4")
              .arg(QLatin1String(kRowDay), QLatin1String(kIsReturn), returns ? QString() : QStringLiteral("NOT "));
    QJsonArray out;
    for (const QVariantMap& r : ctx.store->db().query(sql, { ctx.uid, p.day, p.limit, p.offset })) {
        QJsonObject row;
        for (const char* name : { "memo_id", "item_id", "ans", "snm", "date_time", "history_date" })
            row.insert(QLatin1String(name), r.value(QLatin1String(name)).toString());
        for (const char* name : { "aqn", "bby", "bmp", "csp" })
            row.insert(QLatin1String(name), number(r.value(QLatin1String(name))));
        out.append(row);
    }
    return out;
}

QString fieldText(const QJsonObject& o, const char* name)
{
    return argText(o, name);
}

QJsonArray itemList(const QJsonObject& args)
{
    QJsonValue v = args.value(QStringLiteral("p_items"));
    if (v.isString())
        v = QJsonDocument::fromJson(v.toString().toUtf8()).array();
    if (!v.isArray())
        throw Fault(400, QStringLiteral("p_items must be a JSON array"), QStringLiteral("22023"));
    return v.toArray();
}

/// Return rows keep the sold line's history id followed by this mark and the return's number, so what is left
/// of a line after earlier returns can be read back from them.
const QString kReturnMark = QStringLiteral("/r");

/// The server's list of the returns it made (table `sales_return_due`), and the procedure that makes them.
const QString kReturnList = QStringLiteral("sales_return_due");
const QString kReturnProcedure = QStringLiteral("process_return_transaction_from_memo");

/// The sold line's history id and the return's number a return row carries in its history id; number 0 for a row
/// not in that form.
std::pair<QString, int> returnedLineOf(const QJsonObject& row)
{
    const QString history = row.value(QStringLiteral("history_id")).toString();
    const qsizetype mark = history.lastIndexOf(kReturnMark);
    if (mark < 0)
        return {};
    bool ok = false;
    const int number = history.mid(mark + kReturnMark.size()).toInt(&ok);
    return ok && number > 0 ? std::pair { history.left(mark), number } : std::pair<QString, int> {};
}

/// Each line's quantity, by the sold line's history id.
using LineQuantities = QHash<QString, double>;

bool sameQuantities(const LineQuantities& a, const LineQuantities& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (!b.contains(it.key()) || std::abs(b.value(it.key()) - it.value()) > 0.0005)
            return false;
    }
    return true;
}

/// Which of a memo's returns that the list of returns does not hold (made by a server before it kept the list) the
/// return procedure made: the key ledger keeps each applied step of it, and each such step of the memo from before
/// the list is matched to one return by the lines and quantities it returned. Rows under a return memo id that no
/// such step made were written some other way and are no return.
QSet<int> returnsTheLedgerShows(CallContext& ctx, const QString& memoId, const QMap<int, LineQuantities>& unlisted)
{
    if (unlisted.isEmpty())
        return {};
    QList<LineQuantities> steps;
    for (const QJsonValue& v : ctx.store->select(QStringLiteral("applied_step_key"),
                                                 { { QStringLiteral("owner_uid"), ctx.uid },
                                                   { QStringLiteral("procedure"), kReturnProcedure },
                                                   { QStringLiteral("state"), QStringLiteral("applied") } })) {
        const QJsonObject step = v.toObject();
        const QJsonObject args = step.value(QStringLiteral("args")).toObject();
        // A step that names its return number was listed when it was made.
        if (argTextTrimmed(args, "p_memo_id") != memoId
            || step.value(QStringLiteral("effect")).toObject().contains(QStringLiteral("return_no")))
            continue;
        QJsonValue items = args.value(QStringLiteral("p_items"));
        if (items.isString())
            items = QJsonDocument::fromJson(items.toString().toUtf8()).array();
        LineQuantities lines;
        for (const QJsonValue& l : items.toArray()) {
            const QJsonObject line = l.toObject();
            lines[argTextTrimmed(line, "final_history_id")] += round3(storedNumber(line.value(QStringLiteral("nqty"))));
        }
        steps.append(lines);
    }
    QSet<int> shown;
    for (auto it = unlisted.constBegin(); it != unlisted.constEnd(); ++it) {
        const auto step = std::find_if(steps.begin(), steps.end(),
                                       [&](const LineQuantities& lines) { return sameQuantities(lines, it.value()); });
        if (step == steps.end())
            continue;
        shown.insert(it.key());
        steps.erase(step);
    }
    return shown;
}

/// A memo's returns as the server knows them: its return rows (under the memo id + "r") and the list of returns.
struct MemoReturns
{
    /// What came back of each line, over every return row.
    LineQuantities returned;
    /// What each line came back for (the return rows' prices), over every return row.
    LineQuantities returnedFor;
    /// The highest return number a row or the list holds.
    int lastNumber = 0;
    /// The rows of each return the return procedure made, by number.
    QMap<int, QList<QJsonObject>> made;
    /// What each listed return collected of the customer's due, by number. A listed return took it off the
    /// customer's due itself; one made before the list left that to its due record.
    QMap<int, double> listed;

    static MemoReturns of(CallContext& ctx, const QString& memoId)
    {
        MemoReturns m;
        QMap<int, QList<QJsonObject>> rowsOf;
        for (const QJsonObject& r : ownRows(ctx, { { QStringLiteral("memo_id"), memoId + QLatin1Char('r') } })) {
            const auto [line, number] = returnedLineOf(r);
            if (number == 0)
                continue;
            m.returned[line] += r.value(QStringLiteral("aqn")).toDouble();
            m.returnedFor[line] += r.value(QStringLiteral("csp")).toDouble();
            m.lastNumber = std::max(m.lastNumber, number);
            rowsOf[number].append(r);
        }
        for (const QJsonValue& v : ctx.store->select(
                 kReturnList, { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("memo_id"), memoId } })) {
            const QJsonObject r = v.toObject();
            const int number = r.value(QStringLiteral("return_no")).toInt();
            m.listed.insert(number, r.value(QStringLiteral("collected")).toDouble());
            m.lastNumber = std::max(m.lastNumber, number);
        }
        QMap<int, LineQuantities> unlisted;
        for (auto it = rowsOf.constBegin(); it != rowsOf.constEnd(); ++it) {
            if (m.listed.contains(it.key()))
                continue;
            LineQuantities lines;
            for (const QJsonObject& r : it.value())
                lines[returnedLineOf(r).first] += r.value(QStringLiteral("aqn")).toDouble();
            unlisted.insert(it.key(), lines);
        }
        const QSet<int> shown = returnsTheLedgerShows(ctx, memoId, unlisted);
        for (auto it = rowsOf.constBegin(); it != rowsOf.constEnd(); ++it) {
            if (m.listed.contains(it.key()) || shown.contains(it.key()))
                m.made.insert(it.key(), it.value());
        }
        return m;
    }

    /// A row of the latest return the return procedure made: the memo as it stood after it. Nothing without one.
    std::optional<QJsonObject> latest() const
    {
        if (made.isEmpty())
            return std::nullopt;
        return made.last().first();
    }
};

/// The figures of a return as the server works them out from the memo it holds: the return price R of the returned
/// quantities (each line's charged amount pro rata), the due D the page settles (never above the memo's due left),
/// and the refund P. R first settles D; what R leaves (F) is the customer's in cash. Refunding less than F keeps the
/// rest in the shop (the final return price falls to P + D); refunding more leaves the excess as a new due.
struct ReturnSettlement
{
    double returnPrice = 0; // R
    double due = 0; // D
    double refunded = 0; // P
    double refundable = 0; // F
    double newDue = 0; // ND
    double dueCollected = 0; // DC
    double finalReturnPrice = 0; // FR

    static ReturnSettlement of(double returnPrice, double due, double refunded)
    {
        ReturnSettlement s;
        s.returnPrice = returnPrice;
        s.due = due;
        s.refunded = refunded;
        s.refundable = returnPrice > 0 && returnPrice >= due ? returnPrice - due : 0;
        s.newDue = std::max(0.0, returnPrice >= due ? refunded - s.refundable : due - returnPrice + refunded);
        s.dueCollected = std::max(0.0, s.refundable > refunded ? due : due - s.newDue);
        s.finalReturnPrice = s.refundable > refunded ? refunded + due : returnPrice;
        return s;
    }
};

/// How far a sent amount may stray from the server's own figure: the page works in unrounded reals over amounts
/// the counter cleaned to three decimals, and shows the refund with two.
constexpr double kLineSlack = 0.001;
constexpr double kReturnSlack = 0.01;

/// Refuses a figure the page sent that is not a finite number within the shop bound or below 0.
double sentAmount(const QJsonObject& args, const char* name)
{
    return notNegative(numericArgOrZeroIfBlank(args, name), name);
}

/// The due a return of `memoId` may settle: the customer's due as it stands on the server (the person row of the
/// memo's mobile), but only once the memo's own due record is in the customer's history. Before that the memo's due
/// is on nobody's books, and settling it would take an older due of the customer's that the return does not bear.
/// Nothing when the memo's due is on nobody's books (no mobile, no due record of it); 0 for a customer without a
/// row.
std::optional<double> dueOnTheBooks(CallContext& ctx, const QString& mobile, const QString& memoId)
{
    if (mobile.trimmed().isEmpty())
        return std::nullopt;
    if (!SalesReturnRules::saleDueRecorded(CustomerDueRows::entriesOfMemo(ctx, mobile.trimmed(), memoId), memoId))
        return std::nullopt;
    return CustomerDueRows::dueOf(ctx, mobile);
}

/// Takes what a return collected off the customer's due as it stands (never below 0), so that a collection at
/// Customers/Due that follows sees what the customer still owes; the history row's amount follows the due, as a
/// collection's does.
void takeOffCustomerDue(CallContext& ctx, const QString& mobile, double collected)
{
    const QJsonObject person = CustomerDueRows::match(ctx.uid, QStringLiteral("person"), mobile);
    const QJsonArray persons = ctx.backend->rows(QStringLiteral("customer_due"), person);
    if (persons.isEmpty())
        return;
    double due
        = round3(std::max(0.0, persons.first().toObject().value(QStringLiteral("amount")).toDouble() - collected));
    if (due == 0)
        due = 0; // no -0 in the books
    ctx.backend->updateRows(QStringLiteral("customer_due"), person, { { QStringLiteral("amount"), due } });
    const QJsonObject record = CustomerDueRows::match(ctx.uid, QStringLiteral("record"), mobile);
    if (!ctx.backend->rows(QStringLiteral("customer_due"), record).isEmpty())
        ctx.backend->updateRows(QStringLiteral("customer_due"), record, { { QStringLiteral("amount"), due } });
}

/// A figure the page worked out itself: when sent, it must be the server's within `slack` (409 otherwise, so the
/// page can show the figures again). An older page that leaves it out is not held to it: nothing is stored from it.
void checkSentFigure(const QJsonObject& args, const char* name, double expected, double slack, const QString& memoId,
                     const QString& what)
{
    const QJsonValue v = args.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
        return;
    if (std::abs(sentAmount(args, name) - expected) > slack)
        throw Fault(409,
                    QStringLiteral("%1 does not match the return on memo %2. %1: %3")
                        .arg(what, memoId, QString::number(round3(expected), 'f', 2)));
}

/// The sale day of a memo line: its `sell_date`, else the day of its counter date-time, else today.
QDate saleDayOf(const QJsonObject& soldRow)
{
    const QDate day
        = QDate::fromString(soldRow.value(QStringLiteral("sell_date")).toString().trimmed().left(10), Qt::ISODate);
    if (day.isValid())
        return day;
    const QDateTime at = QDateTime::fromString(soldRow.value(QStringLiteral("date_time")).toString().trimmed(),
                                               QStringLiteral("dd-MM-yyyy hh:mm AP"));
    return at.isValid() ? at.date() : QDate::currentDate();
}

/// Takes one returned line off the per-item sales of its memo's day, month and all-time (yearly bucket) rows, so
/// the per-item pages show what was sold net. The day table keeps one row per sale, so the return is a row of its
/// own there with negative figures; the month and all-time rows fall by it.
void takeOffItemSales(CallContext& ctx, const QDate& saleDay, const QJsonObject& back)
{
    QJsonObject dayRow = back;
    dayRow.insert(QStringLiteral("owner_uid"), ctx.uid);
    dayRow.insert(QStringLiteral("sell_date"), saleDay.toString(QStringLiteral("yyyy-MM-dd")));
    for (const char* column : { "qty", "bby", "bmp", "csp" })
        dayRow.insert(QLatin1String(column), round3(-back.value(QLatin1String(column)).toDouble()));
    ctx.backend->insertRow(QStringLiteral("day_item_sell"), dayRow);
    for (const auto& [table, bucketColumn, bucket] :
         { std::tuple { QStringLiteral("month_item_sell"), QStringLiteral("sell_month"),
                        saleDay.toString(QStringLiteral("yyyy-MM")) },
           std::tuple { QStringLiteral("lfst_item_sell"), QStringLiteral("sell_lfst"),
                        saleDay.toString(QStringLiteral("yyyy")) } }) {
        const QJsonObject match { { QStringLiteral("owner_uid"), ctx.uid },
                                  { bucketColumn, bucket },
                                  { QStringLiteral("item_id"), back.value(QStringLiteral("item_id")) } };
        const QJsonArray found = ctx.backend->rows(table, match);
        QJsonObject values;
        for (const char* column : { "qty", "bby", "bmp", "csp" }) {
            const double current
                = found.isEmpty() ? 0.0 : found.first().toObject().value(QLatin1String(column)).toDouble();
            values.insert(QLatin1String(column), round3(current - back.value(QLatin1String(column)).toDouble()));
        }
        if (found.isEmpty()) {
            // The sale's totals step has not landed yet: the row starts from the return, and the sale fills it.
            QJsonObject row = match;
            row.insert(QStringLiteral("ans"), back.value(QStringLiteral("ans")));
            row.insert(QStringLiteral("company"), back.value(QStringLiteral("company")));
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                row.insert(it.key(), it.value());
            ctx.backend->insertRow(table, row);
        } else {
            ctx.backend->updateRows(table, match, values);
        }
    }
}

// A return against a memo of the caller's account. The returned lines are written as rows under the memo id + "r"
// (one per line and return), the stock goes back to the items, the memo's due left falls by what the return
// collected and the dashboards' counters see the return. Every amount is checked against the memo the server
// holds, so no caller can book a return the memo does not bear:
// - a line must be on the memo, its quantity above 0 and within what is left of it after earlier returns;
// - a line's return price is what its quantity sold for, rounded once over all the line's returns
//   (SalesReturnRules::linePrice), so the returns of a line never come back for more than it sold for; its final
//   price `fcsp` lies between 0 and that; its buy and MRP values are the memo line's own pro rata, whatever the page
//   sent;
// - the due D the return settles is the smaller of the memo's due left and the customer's due as it stands (a due
//   the customer paid elsewhere is not collected again), and none while the memo's own due record is not in the
//   customer's history (the customer's due then holds nothing of this memo); `p_due` must be that D (409: the page
//   shows other figures and must show these before it asks again);
// - the refund `p_rd`, rounded to three decimals as it is booked, is not above the return price R (the refunds of a
//   line's returns never add up to more than it sold for); the refundable `p_rf` (F = R - D), the due collected
//   `p_due_collect`, the new due `p_new_due` and the final return price `p_final_return_price` are the ones R, D
//   and P give; the lines' final prices add up to the final return price (no return price is hidden or made up).
// A refused call writes nothing. The return rows carry the memo as it stands after the return, worked out here
// (the sent `p_uprice` ... `p_udue` are read as numbers and otherwise ignored): sub total and discount less the
// returned lines' share, payable less the final return price, paid less the refund, and the due left. The
// returned lines come off the per-item sales of the memo's day, month and year. What the return collects of the
// due comes off the customer's due at once, and the return is listed (`sales_return_due`) with it, for its due
// record.
QJsonValue processReturn(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    requireRecordsAccount(ctx);
    const QString memoId = argText(args, "p_memo_id").trimmed();
    if (memoId.isEmpty())
        throw Fault(400, QStringLiteral("Memo ID is required."));
    if (SalesReturnRules::isReturnMemoId(memoId))
        throw Fault(400, QStringLiteral("Return memo is not allowed: %1").arg(memoId));
    const QList<QJsonObject> sold = ownRows(ctx, { { QStringLiteral("memo_id"), memoId } });
    if (sold.isEmpty())
        throw Fault(404, QStringLiteral("Memo not found: %1").arg(memoId));
    const QJsonArray lines = itemList(args);
    if (lines.isEmpty())
        throw Fault(400, QStringLiteral("No returned items."));
    // Figures the server works out itself are still read, so a page that sends junk for them hears of it.
    for (const char* name : { "p_tnbby", "p_tnbmp", "p_rf", "p_final_return_price", "p_new_due", "p_udue" })
        sentAmount(args, name);
    for (const char* name : { "p_uprice", "p_udisc", "p_upay", "p_upaid", "p_ndisc" })
        numericArgOrZeroIfBlank(args, name);
    const double refund = sentAmount(args, "p_rd");
    const double sentDue = sentAmount(args, "p_due");
    const double sentCollected = sentAmount(args, "p_due_collect");

    const QString returnId = memoId + QLatin1Char('r');
    const MemoReturns earlier = MemoReturns::of(ctx, memoId);
    const QHash<QString, double>& returnedBefore = earlier.returned;
    const int number = earlier.lastNumber + 1;
    // The memo as it stands before this return: its latest return's figures, else its own.
    const QJsonObject standing = earlier.latest().value_or(sold.first());

    // The due the return settles: never more than the memo still owes after its earlier returns, nor more than
    // the customer owes now, so a due is never collected twice (by an earlier return, or at Customers/Due).
    const QString mobile = sold.first().value(QStringLiteral("mobile")).toString().trimmed();
    const double owed = std::max(0.0, standing.value(QStringLiteral("due")).toDouble());
    const std::optional<double> onTheBooks = dueOnTheBooks(ctx, mobile, memoId);
    const double previousDue = onTheBooks ? round3(std::min(owed, *onTheBooks)) : 0.0;
    if (std::abs(sentDue - previousDue) > 0.0005)
        throw Fault(409,
                    QStringLiteral("The due this return settles on memo %1 is %2 (what the memo and the customer "
                                   "still owe). Check the refund and confirm again.")
                        .arg(memoId, QString::number(previousDue, 'f', 2)));

    bookingDay(args, "p_date_time"); // a real day, not ahead of the server's
    const QString when = argText(args, "p_date_time").trimmed();
    QDateTime moment = QDateTime::fromString(when, Qt::ISODate);
    if (!moment.isValid())
        moment = QDateTime::currentDateTime();
    const QString momentText = moment.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
    const QString day = moment.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString username = argText(args, "p_username").trimmed();

    // Everything is read and checked before the first row is written.
    QList<QJsonObject> rows;
    QHash<QString, qsizetype> rowOfLine; // a line listed twice is kept as one row: history ids are unique
    QHash<QString, double> returningNow;
    QHash<QString, double> returningFor;
    // The memo's lines by history id, so a return of many lines finds each in one step.
    QHash<QString, qsizetype> soldLine;
    for (qsizetype i = 0; i < sold.size(); ++i)
        soldLine.insert(sold.at(i).value(QStringLiteral("history_id")).toString(), i);
    QHash<QString, double> stockBack;
    double byp = 0;
    double mrp = 0;
    double price = 0;
    double returnPrice = 0;
    double lineDiscount = 0;
    struct ItemBack
    {
        QDate saleDay;
        QJsonObject back;
    };
    QList<ItemBack> itemSales;
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const QString itemId = fieldText(line, "final_item_id").trimmed();
        const QString historyId = fieldText(line, "final_history_id").trimmed();
        const auto found = soldLine.constFind(historyId);
        if (historyId.isEmpty() || found == soldLine.constEnd()
            || sold.at(*found).value(QStringLiteral("item_id")).toString() != itemId)
            throw Fault(400, QStringLiteral("Item is not on memo %1: %2").arg(memoId, historyId));
        const auto match = sold.cbegin() + *found;
        // Stock keeps three decimals: a quantity that rounds to 0 would give nothing back, and one rounded up
        // would give back more than the line sold.
        const double qty = round3(numericOrZeroIfBlank(line.value(QStringLiteral("nqty")), QStringLiteral("nqty")));
        if (!(qty > 0))
            throw Fault(400, QStringLiteral("Return quantity must be above 0: %1").arg(historyId));
        const double soldQty = match->value(QStringLiteral("aqn")).toDouble();
        const double left = soldQty - returnedBefore.value(historyId) - returningNow.value(historyId);
        const QString name = match->value(QStringLiteral("ans")).toString();
        const QString lineName = name.isEmpty() ? historyId : name;
        // A small tolerance: quantities arrive as binary fractions such as 0.1 + 0.2.
        if (qty - left > 1e-9) {
            throw Fault(400,
                        QStringLiteral("Return quantity exceeds what is left of %1 on memo %2. Left: %3")
                            .arg(lineName, memoId)
                            .arg(round3(std::max(0.0, left))));
        }
        returningNow[historyId] += qty;
        stockBack[itemId] += qty;
        for (const char* name : { "nbby", "nbmp", "ndisc" })
            numericOrZeroIfBlank(line.value(QLatin1String(name)), QLatin1String(name));
        const double fcsp = numericOrZeroIfBlank(line.value(QStringLiteral("fcsp")), QStringLiteral("fcsp"));
        if (fcsp < 0)
            throw Fault(400, QStringLiteral("Return values must not be negative: %1").arg(historyId));
        const double share = soldQty > 0 ? qty / soldQty : 0;
        const double soldFor
            = SalesReturnRules::linePrice(match->value(QStringLiteral("csp")).toDouble(), soldQty, soldQty - left, qty);
        if (fcsp - soldFor > kLineSlack)
            throw Fault(400,
                        QStringLiteral("Return price of %1 exceeds what it sold for on memo %2. Sold for: %3")
                            .arg(lineName, memoId)
                            .arg(round3(soldFor)));
        // The page's slack is the line's, once: however many returns take a line back, their prices add up to no
        // more than what all they returned sold for (with that slack), nor ever to more than the line sold for.
        const double lineCharged = round3(match->value(QStringLiteral("csp")).toDouble());
        const double returnedQty = soldQty - left + qty;
        const double allowed = std::min(
            lineCharged,
            SalesReturnRules::linePrice(match->value(QStringLiteral("csp")).toDouble(), soldQty, 0, returnedQty)
                + kLineSlack);
        const double backFor
            = round3(earlier.returnedFor.value(historyId) + returningFor.value(historyId) + round3(fcsp));
        if (backFor - allowed > 1e-9)
            throw Fault(400,
                        QStringLiteral("Return prices of %1 add up to more than it sold for on memo %2. Sold for: %3, "
                                       "returned before for: %4")
                            .arg(lineName, memoId)
                            .arg(round3(std::min(lineCharged, allowed - kLineSlack)))
                            .arg(round3(earlier.returnedFor.value(historyId) + returningFor.value(historyId))));
        returningFor[historyId] += round3(fcsp);
        const double nbby = match->value(QStringLiteral("bby")).toDouble() * share;
        const double nbmp = match->value(QStringLiteral("bmp")).toDouble() * share;
        byp += nbby;
        mrp += nbmp;
        price += fcsp;
        returnPrice += soldFor;
        lineDiscount += nbmp - soldFor;
        itemSales.append({ saleDayOf(*match),
                           QJsonObject { { QStringLiteral("item_id"), itemId },
                                         { QStringLiteral("ans"), match->value(QStringLiteral("ans")) },
                                         { QStringLiteral("company"), match->value(QStringLiteral("company")) },
                                         { QStringLiteral("qty"), qty },
                                         { QStringLiteral("bby"), nbby },
                                         { QStringLiteral("bmp"), nbmp },
                                         { QStringLiteral("csp"), fcsp } } });
        if (const auto seen = rowOfLine.constFind(historyId); seen != rowOfLine.constEnd()) {
            QJsonObject& row = rows[*seen];
            for (const auto& [column, value] : { std::pair { "aqn", qty }, std::pair { "bby", nbby },
                                                 std::pair { "bmp", nbmp }, std::pair { "csp", fcsp } })
                row.insert(QLatin1String(column), round3(row.value(QLatin1String(column)).toDouble() + value));
            continue;
        }
        rowOfLine.insert(historyId, rows.size());
        rows.append(QJsonObject {
            { QStringLiteral("woner_uid"), ctx.uid },
            { QStringLiteral("memo_id"), returnId },
            { QStringLiteral("item_id"), itemId },
            { QStringLiteral("history_id"), historyId + kReturnMark + QString::number(number) },
            // The day of the sale it returns, as the memo's line holds it.
            { QStringLiteral("sell_date"), match->value(QStringLiteral("sell_date")).toString() },
            { QStringLiteral("history_date"), day },
            { QStringLiteral("ans"), fieldText(line, "name") },
            { QStringLiteral("company"), fieldText(line, "company").trimmed() },
            { QStringLiteral("date_time"), momentText },
            { QStringLiteral("aqn"), round3(qty) },
            { QStringLiteral("bby"), round3(nbby) },
            { QStringLiteral("bmp"), round3(nbmp) },
            { QStringLiteral("csp"), round3(fcsp) },
            { QStringLiteral("snm"), username },
            { QStringLiteral("adj_date"), argText(args, "p_memo_date").trimmed() },
            { QStringLiteral("mobile"), argText(args, "p_mobile").trimmed() },
            { QStringLiteral("customer_name"), argText(args, "p_name").trimmed() },
        });
    }

    returnPrice = round3(returnPrice);
    const ReturnSettlement s = ReturnSettlement::of(returnPrice, previousDue, refund);
    // The refund is booked with three decimals: booked, it is at most the return price, so no number of small
    // returns refunds more than the goods sold for.
    if (round3(refund) > returnPrice + 1e-9)
        throw Fault(400,
                    QStringLiteral("Refund exceeds the return price on memo %1. Return price: %2")
                        .arg(memoId)
                        .arg(returnPrice));
    if (std::abs(sentCollected - s.dueCollected) > kReturnSlack)
        throw Fault(400,
                    QStringLiteral("Due collected does not match the return on memo %1. Due collected: %2")
                        .arg(memoId)
                        .arg(round3(s.dueCollected)));
    checkSentFigure(args, "p_rf", s.refundable, kReturnSlack, memoId, QStringLiteral("Refundable"));
    checkSentFigure(args, "p_new_due", s.newDue, kReturnSlack, memoId, QStringLiteral("New due"));
    checkSentFigure(args, "p_final_return_price", s.finalReturnPrice, kReturnSlack, memoId,
                    QStringLiteral("Final return price"));
    if (std::abs(s.finalReturnPrice - price) > kReturnSlack)
        throw Fault(400,
                    QStringLiteral("Returned prices do not add up to the final return price on memo %1. Final return "
                                   "price: %2")
                        .arg(memoId)
                        .arg(round3(s.finalReturnPrice)));
    // What the memo still owes is what the customer still owes of it: a due the customer paid elsewhere since is
    // no longer the memo's either, so the due left starts from D. A memo whose due is on nobody's books yet keeps
    // owing it: its due record may still come, and a later return then settles it.
    const double collected = round3(std::min(s.dueCollected, previousDue));
    const double dueLeft = onTheBooks ? round3(std::max(0.0, previousDue - collected)) : owed;
    const auto standingFigure = [&](const char* column) { return standing.value(QLatin1String(column)).toDouble(); };
    const double payableLeft = round3(standingFigure("payable") - s.finalReturnPrice);
    const QJsonObject memoAfter {
        { QStringLiteral("sub_total"), round3(standingFigure("sub_total") - s.finalReturnPrice - lineDiscount) },
        { QStringLiteral("disc"), round3(standingFigure("disc") - lineDiscount) },
        { QStringLiteral("payable"), payableLeft },
        // Paid is what the customer's money left in the shop: what the memo's payable keeps less what it still owes.
        { QStringLiteral("paid"), round3(payableLeft - dueLeft) },
    };
    for (QJsonObject& r : rows) {
        // The due before and after this return, as the server holds it: what later returns and the customer's due
        // record read; and the memo as it stands after it, what a reprint shows.
        r.insert(QStringLiteral("prev_due"), previousDue);
        r.insert(QStringLiteral("due"), dueLeft);
        for (auto it = memoAfter.constBegin(); it != memoAfter.constEnd(); ++it)
            r.insert(it.key(), it.value());
    }

    for (const QJsonObject& r : rows)
        ctx.backend->insertRow(kRecordsSellHistory, r);
    if (collected > 0)
        takeOffCustomerDue(ctx, mobile, collected);
    ctx.store->insertRow(kReturnList,
                         { { QStringLiteral("owner_uid"), ctx.uid },
                           { QStringLiteral("memo_id"), memoId },
                           { QStringLiteral("return_no"), number },
                           { QStringLiteral("collected"), collected } });
    effect.insert(QStringLiteral("return_no"), number);
    effect.insert(QStringLiteral("collected"), collected);
    // The server's copy of the memo shows the due it has left, as a reprint of the memo must.
    ctx.backend->updateRows(kRecordsSellHistory,
                            { { QStringLiteral("woner_uid"), ctx.uid }, { QStringLiteral("memo_id"), memoId } },
                            { { QStringLiteral("due"), dueLeft } });
    for (auto it = stockBack.constBegin(); it != stockBack.constEnd(); ++it) {
        const QJsonObject match { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), it.key() } };
        const QJsonArray items = ctx.backend->rows(QStringLiteral("all_client_data"), match);
        // An item deleted since the sale takes no stock back; the return itself still stands.
        if (items.isEmpty())
            continue;
        const double stock = items.first().toObject().value(QStringLiteral("htl")).toDouble();
        ctx.backend->updateRows(
            QStringLiteral("all_client_data"), match,
            { { QStringLiteral("htl"), round3(stock + it.value()) },
              { QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
    }
    for (const ItemBack& b : std::as_const(itemSales))
        takeOffItemSales(ctx, b.saleDay, b.back);
    const QDate today = moment.date();
    CounterRows::addToAllPeriods(ctx, today, QStringLiteral("chartc"),
                                 { { QStringLiteral("cnta"), round3(byp) },
                                   { QStringLiteral("cntb"), round3(mrp) },
                                   { QStringLiteral("cntc"), round3(price) },
                                   { QStringLiteral("cntg"), round3(refund) } });
    if (refund > 0)
        CounterRows::addToAllPeriods(ctx, today, QStringLiteral("chart_countb"), { { QStringLiteral("cnth"), 1 } });
    // The due the return settles is a due collected, as a collection at the counter is ("chartb" `cntg`): the
    // sale counted it as a due sale, and the cash box would otherwise miss what the drawer kept.
    if (collected > 0) {
        CounterRows::addToAllPeriods(ctx, today, QStringLiteral("chartb"), { { QStringLiteral("cntg"), collected } });
        CounterRows::addToAllPeriods(ctx, today, QStringLiteral("chart_countb"), { { QStringLiteral("cntg"), 1 } });
    }
    CounterRows::addToAllPeriods(ctx, today, QStringLiteral("product"), { { QStringLiteral("cnta"), 1 } });
    effect.insert(QStringLiteral("return_memo_id"), returnId);
    return QJsonObject {
        { QStringLiteral("status"), QStringLiteral("ok") }, { QStringLiteral("memo_id"), memoId },
        { QStringLiteral("return_memo_id"), returnId },     { QStringLiteral("rows"), int(rows.size()) },
        { QStringLiteral("due_collected"), collected },     { QStringLiteral("due_left"), dueLeft }
    };
}

/// The memo a due record text names on its "Memo ID: " line; empty when it names none.
QString memoIdOfRecord(const QString& text)
{
    static const QString label = QStringLiteral("Memo ID: ");
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed();
    }
    return {};
}

/// One return of a memo that collected a due, and what of it the customer's history has yet to record.
struct ReturnDue
{
    int number = 0;
    double collected = 0;
    /// Whether the return took what it collected off the customer's due itself (a listed return); one made before
    /// the list left that to its due record.
    bool takenOff = false;
    double unrecorded = 0;
};

/// The returns of a memo that collected a due, in their order, each with what the customer's history (`history`)
/// has not recorded of it yet. A record names its memo and its return's number; one written before records named
/// their return took off the earliest of the returns made before the list first.
QList<ReturnDue> returnDuesOf(CallContext& ctx, const QString& memoId, const QJsonArray& history)
{
    QHash<int, double> recorded;
    double unnumbered = 0;
    for (const QJsonValue& v : history) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("action")).toString() != QLatin1String("return")
            || e.value(QStringLiteral("memo_id")).toString() != memoId)
            continue;
        const double collected = e.value(QStringLiteral("collected")).toDouble();
        if (e.contains(QStringLiteral("return_no")))
            recorded[e.value(QStringLiteral("return_no")).toInt()] += collected;
        else
            unnumbered += collected;
    }
    const MemoReturns returns = MemoReturns::of(ctx, memoId);
    QList<ReturnDue> out;
    for (auto it = returns.made.constBegin(); it != returns.made.constEnd(); ++it) {
        ReturnDue r;
        r.number = it.key();
        r.takenOff = returns.listed.contains(r.number);
        // A return before the list kept what it collected on its rows: the due it found less the due it left.
        const QJsonObject row = it.value().first();
        r.collected = r.takenOff ? returns.listed.value(r.number)
                                 : std::max(0.0,
                                            round3(row.value(QStringLiteral("prev_due")).toDouble()
                                                   - row.value(QStringLiteral("due")).toDouble()));
        r.unrecorded = std::max(0.0, round3(r.collected - recorded.value(r.number)));
        if (!r.takenOff) {
            const double earlier = std::min(r.unrecorded, unnumbered);
            r.unrecorded = round3(r.unrecorded - earlier);
            unnumbered -= earlier;
        }
        if (r.unrecorded > 0)
            out.append(r);
    }
    return out;
}

// The customer's due record of a return that collected part of the customer's due. The record must come from a
// return: its text names the memo ("Memo ID: " line, as the return page writes it), the memo is the caller's, sold
// to this mobile, and a return of it that the return procedure made collected a due that no earlier record has
// recorded; the record is for that due: `p_previous_due` less `p_current_due` is what the return collected (409
// naming the figure otherwise). The return itself took that due off the customer's due, so the record adds its
// entry to the customer's history and leaves the due as it stands; only a return made before the server listed its
// returns left the due to its record, which then lowers the due as it stands (never below 0) by what it collected.
// Without such a return the call is refused (409) and nothing changes.
QJsonValue saveDueReturnRecord(CallContext& ctx, const QJsonObject& args, QJsonObject&)
{
    requireRecordsAccount(ctx);
    const QString mobile = argText(args, "p_mobile").trimmed();
    if (mobile.isEmpty())
        throw Fault(400, QStringLiteral("Mobile number is required."));
    const QString name = argText(args, "p_customer_name").trimmed();
    const double sentCollected = round3(sentAmount(args, "p_previous_due") - sentAmount(args, "p_current_due"));
    const QString text = argText(args, "p_record_text");
    const QString memoId = memoIdOfRecord(text);
    if (memoId.isEmpty() || SalesReturnRules::isReturnMemoId(memoId))
        throw Fault(400, QStringLiteral("The record must name the returned memo (\"Memo ID: \" line)."));
    const QList<QJsonObject> sold = ownRows(ctx, { { QStringLiteral("memo_id"), memoId } });
    if (sold.isEmpty())
        throw Fault(404, QStringLiteral("Memo not found: %1").arg(memoId));
    if (sold.first().value(QStringLiteral("mobile")).toString().trimmed() != mobile)
        throw Fault(409, QStringLiteral("Memo %1 was not sold to %2.").arg(memoId, mobile));

    const QString table = QStringLiteral("customer_due");
    const QJsonObject record { { QStringLiteral("uid"), ctx.uid },
                               { QStringLiteral("customer"), QStringLiteral("record") },
                               { QStringLiteral("mobile"), mobile } };
    // Only the history's entries naming the memo are read: the record costs the same however long the history is.
    const bool recordRowMissing = !CustomerDueRows::recordAmount(ctx, mobile);
    const QList<ReturnDue> dues = returnDuesOf(ctx, memoId, CustomerDueRows::entriesOfMemo(ctx, mobile, memoId));
    if (dues.isEmpty())
        throw Fault(409, QStringLiteral("No due collected by a return of memo %1 is left to record.").arg(memoId));
    const auto due = std::find_if(dues.begin(), dues.end(), [&](const ReturnDue& r) {
        return std::abs(r.unrecorded - sentCollected) <= kReturnSlack;
    });
    if (due == dues.end())
        throw Fault(409,
                    QStringLiteral("The record is not for the due a return of memo %1 collected. Due collected: %2")
                        .arg(memoId, QString::number(dues.first().unrecorded, 'f', 2)));

    const QJsonObject person = CustomerDueRows::match(ctx.uid, QStringLiteral("person"), mobile);
    const QJsonArray persons = ctx.backend->rows(table, person);
    double standing = 0;
    if (persons.isEmpty()) {
        QJsonObject row = person;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("amount"), 0);
        ctx.backend->insertRow(table, row);
    } else {
        standing = persons.first().toObject().value(QStringLiteral("amount")).toDouble();
        if (!due->takenOff)
            standing = round3(std::max(0.0, standing - due->unrecorded));
        QJsonObject values { { QStringLiteral("amount"), standing } };
        if (!name.isEmpty())
            values.insert(QStringLiteral("name"), name);
        ctx.backend->updateRows(table, person, values);
    }

    if (recordRowMissing) {
        QJsonObject row = record;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("amount"), standing);
        ctx.backend->insertRow(table, row);
    } else {
        QJsonObject values { { QStringLiteral("amount"), standing } };
        if (!name.isEmpty())
            values.insert(QStringLiteral("name"), name);
        ctx.backend->updateRows(table, record, values);
    }
    CustomerDueRows::appendEntry(ctx, mobile,
                                 QJsonObject { { QStringLiteral("date"), argText(args, "p_record_date_time") },
                                               { QStringLiteral("action"), QStringLiteral("return") },
                                               { QStringLiteral("record"), text },
                                               { QStringLiteral("perform"), argText(args, "p_perform_by") },
                                               { QStringLiteral("memo_id"), memoId },
                                               { QStringLiteral("return_no"), due->number },
                                               { QStringLiteral("collected"), due->unrecorded } });
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("mobile"), mobile },
                         { QStringLiteral("amount"), standing },
                         { QStringLiteral("collected"), due->unrecorded } };
}

} // namespace

bool returnCollectedDueOf(CallContext& ctx, const QString& memoId)
{
    for (const ReturnDue& r : returnDuesOf(ctx, memoId.trimmed(), {}))
        if (r.collected > 0)
            return true;
    return false;
}

void registerSalesRecordProcedures(LocalBackend& backend)
{
    MemoHeaders::registerProcedure(backend);
    backend.registerRpc(QStringLiteral("get_sell_history_memo_by_id"), &sellHistoryMemoById);
    backend.registerRpc(QStringLiteral("get_sell_history_page"), &sellHistoryPage);
    backend.registerRpc(QStringLiteral("get_sell_history_all"),
                        [](CallContext& ctx, const QJsonObject& args) { return historyLines(ctx, args, false); });
    backend.registerRpc(QStringLiteral("get_return_history_page"),
                        [](CallContext& ctx, const QJsonObject& args) { return historyLines(ctx, args, true); });
    // Money and stock steps: applied once per idempotency key, a repeat answered as done.
    for (const auto& [name, step] : { std::pair<QString, AppliedKeys::Step> {
                                          QStringLiteral("process_return_transaction_from_memo"), &processReturn },
                                      std::pair<QString, AppliedKeys::Step> {
                                          QStringLiteral("save_customer_due_return_record"), &saveDueReturnRecord } }) {
        backend.registerRpc(name, [name, step](CallContext& ctx, const QJsonObject& args) {
            return AppliedKeys::runOnce(ctx, args, name, step);
        });
    }
}

} // namespace localbackend
