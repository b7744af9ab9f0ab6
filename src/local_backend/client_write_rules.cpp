/*
 * Checks a client's direct inserts, updates and deletes against the table's `ClientWrites` rules,
 * and throws a `Fault` with SQLSTATE 42501 to refuse one. Service callers pass untouched. A write
 * naming an unknown or serial column is left to the store. Otherwise the column rights come first,
 * then the insert-only rules (start-at-zero and fixed values), and last the bounds on every number
 * and text sent. Deletes are judged only by the table's `deletable` flag.
 */
#include "local_backend/client_write_rules.h"

#include "local_backend/local_backend.h"
#include "local_backend/procedure_args.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace localbackend {

namespace {

// A caller with a user is forbidden (403); one without a user is unauthenticated (401).
int statusFor(const Caller& caller)
{
    return caller.isUser() ? 403 : 401;
}

// With a column, the detail names it as server-written; without one, as from `checkDelete`, the
// detail is left empty.
[[noreturn]] void deniedTable(const TableDecl& table, const Caller& caller, const QString& column = {})
{
    throw Fault(
        statusFor(caller), QStringLiteral("permission denied for table %1").arg(table.name), QStringLiteral("42501"),
        column.isEmpty() ? QString() : QStringLiteral("Column \"%1\" is written by the server only.").arg(column));
}

// Used for values the rules forbid, as against columns the client may not write; `why` becomes the
// detail.
[[noreturn]] void violatesPolicy(const TableDecl& table, const Caller& caller, const QString& why)
{
    throw Fault(statusFor(caller),
                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name),
                QStringLiteral("42501"), why);
}

// A value `sentNumber` cannot read as a number counts as not zero, so a start-at-zero column
// refuses it.
bool isZero(const QJsonValue& v)
{
    const std::optional<double> n = sentNumber(v);
    return n && *n == 0;
}

// Every number a client writes is a shop's figure: finite and within the bound the procedures keep.
void checkNumbers(const TableDecl& table, const QJsonObject& values, const Caller& caller)
{
    const ClientWrites& rules = table.clientWrites;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDecl* column = table.column(it.key());
        // Only Numeric and Int columns carry figures; columns the table does not declare are
        // skipped here.
        if (!column || (column->type != ColumnType::Numeric && column->type != ColumnType::Int))
            continue;
        // A null or absent value has no figure to bound.
        if (it.value().isNull() || it.value().isUndefined())
            continue;
        const std::optional<double> n = sentNumber(it.value());
        if (!n)
            continue; // not a number at all: the column's own type refuses it
        // The bound holds both ways and includes its own value: an amount of exactly
        // `kLargestShopAmount`, or its negative, overflows.
        if (std::abs(*n) >= kLargestShopAmount)
            throw numericOverflow(it.key());
        // A negative figure is refused only for columns listed in `notNegative`; elsewhere any
        // sign within the bound passes.
        if (*n < 0 && rules.notNegative.contains(it.key()))
            violatesPolicy(table, caller, QStringLiteral("%1 may not be below 0.").arg(it.key()));
    }
}

/// The text columns a client writes that hold an id, a name or a day: each shown in lists and on receipts as one
/// line, so held to the rules of the procedures' ids and names. Every other text is a free text (a record text, a
/// note, an invoice), which may hold line breaks but not without bound.
bool isIdOrNameColumn(const QString& column)
{
    // Built once on first use. Membership is by column name alone, whatever the table, so any
    // column named `date` or `name` is held to `checkIdOrName`.
    static const QSet<QString> all {
        QStringLiteral("name"),        QStringLiteral("cname"),
        QStringLiteral("method_name"), QStringLiteral("emp_name"),
        QStringLiteral("username"),    QStringLiteral("role"),
        QStringLiteral("customer"),    QStringLiteral("mobile"),
        QStringLiteral("pid"),         QStringLiteral("comid"),
        QStringLiteral("method_key"),  QStringLiteral("emp_id"),
        QStringLiteral("inv_id"),      QStringLiteral("hist_id"),
        QStringLiteral("item_id"),     QStringLiteral("history_id"),
        QStringLiteral("memo_id"),     QStringLiteral("date"),
        QStringLiteral("app_name"),    QStringLiteral("platform"),
        QStringLiteral("build_type"),  QStringLiteral("latest_version_name"),
    };
    return all.contains(column);
}

// Every text a client writes is bounded as the procedures bound theirs.
void checkTexts(const TableDecl& table, const QJsonObject& values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDecl* column = table.column(it.key());
        if (!column)
            continue;
        // JSON columns are bounded as free text. Arrays and objects are measured as their compact
        // serialization; numbers, booleans and nulls are not checked here.
        if (column->type == ColumnType::Json) {
            if (it.value().isString())
                checkFreeText(it.value().toString(), it.key());
            else if (it.value().isArray())
                checkFreeText(QString::fromUtf8(QJsonDocument(it.value().toArray()).toJson(QJsonDocument::Compact)),
                              it.key());
            else if (it.value().isObject())
                checkFreeText(QString::fromUtf8(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact)),
                              it.key());
        } else if (column->type == ColumnType::Text && it.value().isString()) {
            // Text columns given a non-string value skip these checks.
            if (isIdOrNameColumn(it.key()))
                checkIdOrName(it.value().toString(), it.key());
            else
                checkFreeText(it.value().toString(), it.key());
        }
    }
}

// Unknown columns and generated ids are left to the store, which names them in its own refusal.
bool leftToStore(const TableDecl& table, const QJsonObject& values)
{
    // True as soon as any one key is undeclared or has a serial default.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDecl* column = table.column(it.key());
        if (!column || column->defaultKind == ColumnDefault::Serial)
            return true;
    }
    return false;
}

} // namespace

void ClientWriteRules::checkInsert(const TableDecl& table, const QList<QJsonObject>& rows, const Caller& caller,
                                   bool merge, const QStringList& conflictTarget)
{
    // The server's own writes skip every rule below.
    if (caller.isService())
        return;
    const ClientWrites& rules = table.clientWrites;
    for (const QJsonObject& row : rows) {
        if (leftToStore(table, row))
            return;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString& column = it.key();
            // An empty `insertable` list puts no limit on the columns.
            if (!rules.insertable.isEmpty() && !rules.insertable.contains(column))
                deniedTable(table, caller, column);
            // In a merge, an existing row takes the sent values, so each column must also be
            // updatable. The conflict target's columns only match, so they are exempt. Example:
            // with `updatable` holding `amount` and a conflict target of `mobile`, a row with
            // `mobile` and `amount` passes, but one that also has `name` is refused on `name`.
            if (merge && !rules.updatable.isEmpty() && !rules.updatable.contains(column)
                && !conflictTarget.contains(column))
                deniedTable(table, caller, column);
            // Only columns present in the row are tested; leaving a start-at-zero column out
            // passes this check.
            if (rules.startAtZero.contains(column) && !isZero(it.value()))
                violatesPolicy(table, caller, QStringLiteral("%1 of a new row starts at 0.").arg(column));
        }
        // A fixed column must be sent, and with exactly this value: a missing key reads as
        // undefined, which never equals a fixed value, so it is refused.
        for (auto it = rules.insertFixed.begin(); it != rules.insertFixed.end(); ++it) {
            if (row.value(it.key()) != it.value())
                violatesPolicy(table, caller,
                               QStringLiteral("A new row's %1 must be %2.").arg(it.key(), it.value().toString()));
        }
        // The value checks come last, so a column-rights refusal is reported before any overflow
        // or text fault.
        checkNumbers(table, row, caller);
        checkTexts(table, row);
    }
}

void ClientWriteRules::checkUpdate(const TableDecl& table, const QJsonObject& values, const Caller& caller)
{
    if (caller.isService())
        return;
    if (leftToStore(table, values))
        return;
    const ClientWrites& rules = table.clientWrites;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Updates face only the column rights and the value checks; start-at-zero and fixed values
        // apply to new rows alone.
        if (!rules.updatable.isEmpty() && !rules.updatable.contains(it.key()))
            deniedTable(table, caller, it.key());
    }
    checkNumbers(table, values, caller);
    checkTexts(table, values);
}

void ClientWriteRules::checkDelete(const TableDecl& table, const Caller& caller)
{
    // A table-level right: no row or column is consulted.
    if (!caller.isService() && !table.clientWrites.deletable)
        deniedTable(table, caller);
}

} // namespace localbackend
