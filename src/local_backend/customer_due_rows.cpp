/*
 * Keeps each customer's due in `customer_due` rows of two kinds per account and mobile. A `person`
 * row holds the current due; a `record` row has its history kept as separate `customer_due_entry`
 * rows. `keepHistoryApart` installs triggers when the store opens. They move any JSON array
 * written into a record's `buy_hist` into entries, clear the column, and drop the entries when the
 * record row is deleted. `entriesOfMemo` and `appendEntry` read and add entries. `takeBack`
 * reverses one step's effect on the person row, the record row and the step's entry.
 */
#include "local_backend/customer_due_rows.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace localbackend::CustomerDueRows {

namespace {

const QString kTable = QStringLiteral("customer_due");

// Turns the effect's key constants into the QString keys `effect` is read by.
QString dueKey(const char* name)
{
    return QString::fromLatin1(name);
}

QString entryText(const QJsonValue& entry)
{
    // Compact text, compared with `json(?)` when a step's entry is matched for removal.
    return QString::fromUtf8(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact));
}

/// The body of the triggers that move a list written into a record row's `buy_hist` into its entries (in the list's
/// order) and clear the column; any other value written there stays, and the entries go.
QString moveHistoryBody()
{
    // `json_valid` guards `json_type`, which fails on text that is not JSON. Any value that is not
    // an array gives null, so the test is false.
    const QString isList
        = QStringLiteral("(CASE WHEN json_valid(new.buy_hist) THEN json_type(new.buy_hist) END) = 'array'");
    // Deleting first makes a written list replace the whole history. A non-list becomes `[]`, so
    // the entries go and the column keeps its value; `ORDER BY key` keeps the list's order.
    return QStringLiteral(
               "BEGIN "
               "DELETE FROM customer_due_entry WHERE uid = new.uid AND mobile = new.mobile; "
               "INSERT INTO customer_due_entry (uid, mobile, entry) SELECT new.uid, new.mobile, "
               "json_quote(value) FROM json_each(CASE WHEN %1 THEN new.buy_hist ELSE '[]' END) ORDER BY key; "
               "UPDATE customer_due SET buy_hist = NULL WHERE rowid = new.rowid AND %1; "
               "END")
        .arg(isList);
}

} // namespace

void keepHistoryApart(LocalStore& store)
{
    // Runs on each opening, in one transaction. `IF NOT EXISTS` makes reopening an existing file
    // harmless.
    store.addOpenStep([&store] {
        SqliteDb& db = store.db();
        SqliteTransaction tx(db);
        // Only record rows with a value in `buy_hist` fire the triggers.
        const QString when = QStringLiteral("WHEN new.customer = 'record' AND new.buy_hist IS NOT NULL ");
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS customer_due__history_inserted AFTER INSERT ON "
                               "customer_due ")
                + when + moveHistoryBody());
        // The trigger's own `SET buy_hist = NULL` is an update of `buy_hist`, but the `IS NOT
        // NULL` guard stops it from firing again.
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS customer_due__history_written AFTER UPDATE OF buy_hist ON "
                               "customer_due ")
                + when + moveHistoryBody());
        // Indexes the same trimmed memo expression that `entriesOfMemo` filters on.
        db.exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS customer_due_entry__memo ON customer_due_entry (uid, mobile, "
                           "trim(json_extract(entry, '$.memo_id')))"));
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS customer_due__history_gone AFTER DELETE ON customer_due "
                               "WHEN old.customer = 'record' BEGIN "
                               "DELETE FROM customer_due_entry WHERE uid = old.uid AND mobile = old.mobile; END"));
        // Histories a file of the earlier layout holds in the rows themselves.
        db.exec(QStringLiteral("UPDATE customer_due SET buy_hist = buy_hist WHERE customer = 'record' AND buy_hist IS "
                               "NOT NULL AND (CASE WHEN json_valid(buy_hist) THEN json_type(buy_hist) END) = 'array'"));
        tx.commit();
    });
}

// Empty when the account has no record row for the mobile; a null amount reads as 0.
std::optional<double> recordAmount(CallContext& ctx, const QString& mobile)
{
    const QList<QVariantMap> rows = ctx.store->db().query(
        QStringLiteral("SELECT amount FROM customer_due WHERE uid = ? AND customer = 'record' AND mobile = ?"),
        { ctx.uid, mobile });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(QStringLiteral("amount")).toDouble();
}

QJsonArray entriesOfMemo(CallContext& ctx, const QString& mobile, const QString& memoId)
{
    QJsonArray out;
    // Memo ids are compared trimmed on both sides. `ORDER BY id` returns entries in the order they
    // were added.
    const QList<QVariantMap> rows
        = ctx.store->db().query(QStringLiteral("SELECT entry FROM customer_due_entry WHERE uid = ? AND mobile = ? AND "
                                               "trim(json_extract(entry, '$.memo_id')) = ? ORDER BY id"),
                                { ctx.uid, mobile, memoId.trimmed() });
    for (const QVariantMap& row : rows)
        out.append(QJsonDocument::fromJson(row.value(QStringLiteral("entry")).toString().toUtf8()).object());
    return out;
}

void appendEntry(CallContext& ctx, const QString& mobile, const QJsonObject& entry)
{
    SqliteDb& db = ctx.store->db();
    // Clears any value left in `buy_hist`, so the history lives only in the entries. The cleared
    // value is NULL, so the triggers do not fire. No record row is created here.
    db.run(
        QStringLiteral("UPDATE customer_due SET buy_hist = NULL WHERE uid = ? AND customer = 'record' AND mobile = ? "
                       "AND buy_hist IS NOT NULL"),
        { ctx.uid, mobile });
    db.run(QStringLiteral("INSERT INTO customer_due_entry (uid, mobile, entry) VALUES (?, ?, json(?))"),
           { ctx.uid, mobile, entryText(entry) });
}

QJsonObject match(const QString& uid, const QString& kind, const QString& mobile)
{
    return { { QStringLiteral("uid"), uid },
             { QStringLiteral("customer"), kind },
             { QStringLiteral("mobile"), mobile } };
}

double dueOf(CallContext& ctx, const QString& mobile)
{
    // A blank mobile yields 0 without a read.
    if (mobile.trimmed().isEmpty())
        return 0;
    const QJsonArray persons = ctx.backend->rows(kTable, match(ctx.uid, QStringLiteral("person"), mobile.trimmed()));
    // A missing person row, or a negative stored amount, yields 0.
    return persons.isEmpty()
        ? 0.0
        : std::max(0.0, round3(persons.first().toObject().value(QStringLiteral("amount")).toDouble()));
}

void takeBack(CallContext& ctx, const QString& mobile, const QJsonObject& effect)
{
    const QJsonObject personKey = match(ctx.uid, QStringLiteral("person"), mobile);
    const QJsonArray persons = ctx.backend->rows(kTable, personKey);
    // Example: a due of 150 with a step that added 50 goes back to 100. If 120 has been collected
    // since, the due is 30, so taking the step back gives -20 and is refused. With no person row,
    // the due is 0 and the check cannot fail. The refusal comes before any write.
    double due = persons.isEmpty() ? 0.0
                                   : round3(persons.first().toObject().value(QStringLiteral("amount")).toDouble()
                                            - effect.value(dueKey(kPersonChange)).toDouble());
    // A due added by this step and collected since is money the customer paid: taking the step back would leave
    // a due below 0, which no collection could ever settle.
    if (due < 0)
        throw Fault(409, QStringLiteral("Cannot take back this step: the due of %1 would fall below 0.").arg(mobile),
                    QStringLiteral("23514"));
    if (due == 0)
        due = 0; // no -0 in the books

    const QJsonObject recordKey = match(ctx.uid, QStringLiteral("record"), mobile);
    bool historyLeft = false;
    // The record row and its history are touched only when a record row exists.
    if (const std::optional<double> recordBefore = recordAmount(ctx, mobile)) {
        // One entry equal to the step's leaves the history, the latest such: the others are neither read nor written.
        SqliteDb& db = ctx.store->db();
        // Removes only the newest entry whose JSON equals the step's entry.
        db.run(
            QStringLiteral("DELETE FROM customer_due_entry WHERE id = (SELECT id FROM customer_due_entry WHERE uid = ? "
                           "AND mobile = ? AND entry = json(?) ORDER BY id DESC LIMIT 1)"),
            { ctx.uid, mobile, entryText(effect.value(dueKey(kEntry))) });
        // History remains if any entry is left, or if `buy_hist` still holds a value.
        historyLeft = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM customer_due_entry WHERE uid = ? AND "
                                               "mobile = ?) OR EXISTS (SELECT 1 FROM customer_due WHERE uid = ? AND "
                                               "customer = 'record' AND mobile = ? AND buy_hist IS NOT NULL)"),
                                { ctx.uid, mobile, ctx.uid, mobile })
                          .toBool();
        // The record row is removed only when this step created it and no history remains.
        // Otherwise its amount falls by the step's record change.
        if (!historyLeft && effect.value(dueKey(kRecordCreated)).toBool()) {
            ctx.store->deleteRows(kTable, recordKey);
        } else {
            const double amount = *recordBefore - effect.value(dueKey(kRecordChange)).toDouble();
            ctx.backend->updateRows(kTable, recordKey, { { QStringLiteral("amount"), round3(amount) } });
        }
    }

    if (persons.isEmpty())
        return;
    // The person row is removed only when its due is back to 0, no history remains, and this step
    // created it. Otherwise it keeps the recomputed due.
    if (due == 0 && !historyLeft && effect.value(dueKey(kPersonCreated)).toBool())
        ctx.store->deleteRows(kTable, personKey);
    else
        ctx.backend->updateRows(kTable, personKey, { { QStringLiteral("amount"), due } });
}

} // namespace localbackend::CustomerDueRows
