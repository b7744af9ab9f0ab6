#include "local_backend/money_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/applied_keys.h"
#include "local_backend/counter_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QJsonArray>

#include <cmath>

namespace localbackend {

namespace {

const QString kTable = QStringLiteral("customer_due");
const QString kCollect = QStringLiteral("collect");
const QString kDue = QStringLiteral("due");

QString moneyText(double v)
{
    return QString::number(v, 'f', 2);
}

QJsonObject match(const QString& uid, const QString& kind, const QString& mobile)
{
    return { { QStringLiteral("uid"), uid },
             { QStringLiteral("customer"), kind },
             { QStringLiteral("mobile"), mobile } };
}

/// Dues collected count in "chartb" `cntg` with their number in "chart_countb" `cntg`, as the checkout writes them.
void addCollected(CallContext& ctx, const QDate& day, double amount, int sign)
{
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chartb"), { { QStringLiteral("cntg"), sign * amount } });
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_countb"), { { QStringLiteral("cntg"), sign } });
}

QJsonValue dueActionStep(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    const QString mobile = argText(args, "p_mobile").trimmed();
    if (mobile.isEmpty())
        throw Fault(400, QStringLiteral("Mobile number is required."));
    const QString action = argText(args, "p_action").trimmed().toLower();
    if (action != kCollect && action != kDue)
        throw Fault(400, QStringLiteral("Unknown due action: %1").arg(action));
    const double amount = round2(numericArg(args, "p_amount"));
    if (!(amount > 0))
        throw Fault(400, QStringLiteral("Amount must be greater than 0."));

    const QJsonArray persons = ctx.backend->rows(kTable, match(ctx.uid, QStringLiteral("person"), mobile));
    if (persons.isEmpty())
        throw Fault(404, QStringLiteral("Customer not found: %1").arg(mobile));
    const QJsonObject person = persons.first().toObject();
    const double before = person.value(QStringLiteral("amount")).toDouble();
    const double after = round2(action == kCollect ? before - amount : before + amount);
    ctx.backend->updateRows(kTable, match(ctx.uid, QStringLiteral("person"), mobile),
                            { { QStringLiteral("amount"), after } });

    const QString record = action == kCollect ? QStringLiteral("Due collected: %1\nPrevious due: %2\nCurrent due: %3")
                                                    .arg(moneyText(amount), moneyText(before), moneyText(after))
                                              : QStringLiteral("Due added: %1\nPrevious due: %2\nCurrent due: %3")
                                                    .arg(moneyText(amount), moneyText(before), moneyText(after));
    const QJsonObject entry { { QStringLiteral("date"), argText(args, "p_record_date_time") },
                              { QStringLiteral("action"), action },
                              { QStringLiteral("record"), record },
                              { QStringLiteral("perform"), argText(args, "p_perform_by") } };
    const QJsonObject recordKey = match(ctx.uid, QStringLiteral("record"), mobile);
    const QJsonArray records = ctx.backend->rows(kTable, recordKey);
    effect.insert(QStringLiteral("person_amount"), before);
    effect.insert(QStringLiteral("record_before"), records.isEmpty() ? QJsonValue() : records.first());
    if (records.isEmpty()) {
        QJsonObject row = recordKey;
        row.insert(QStringLiteral("name"), person.value(QStringLiteral("name")));
        row.insert(QStringLiteral("amount"), after);
        row.insert(QStringLiteral("buy_hist"), QJsonArray { entry });
        ctx.backend->insertRow(kTable, row);
    } else {
        // A history that is not a list (written by hand) starts over as a list.
        const QJsonValue stored = records.first().toObject().value(QStringLiteral("buy_hist"));
        QJsonArray history = stored.isArray() ? stored.toArray() : QJsonArray();
        history.append(entry);
        ctx.backend->updateRows(kTable, recordKey,
                                { { QStringLiteral("amount"), after }, { QStringLiteral("buy_hist"), history } });
    }

    QDate day = QDate::fromString(argText(args, "p_record_date").trimmed(), Qt::ISODate);
    if (!day.isValid())
        day = QDate::currentDate();
    if (action == kCollect)
        addCollected(ctx, day, amount, 1);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("collected"), action == kCollect ? amount : 0.0);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("mobile"), mobile },
                         { QStringLiteral("amount"), after } };
}

/// Puts the customer's rows and the counters back as they were before the action.
void revertDueAction(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    const QString mobile = argText(args, "p_mobile").trimmed();
    ctx.backend->updateRows(kTable, match(ctx.uid, QStringLiteral("person"), mobile),
                            { { QStringLiteral("amount"), effect.value(QStringLiteral("person_amount")) } });
    const QJsonObject recordKey = match(ctx.uid, QStringLiteral("record"), mobile);
    const QJsonValue old = effect.value(QStringLiteral("record_before"));
    if (!old.isObject()) {
        ctx.store->deleteRows(kTable, recordKey);
    } else {
        const QJsonObject row = old.toObject();
        ctx.backend->updateRows(kTable, recordKey,
                                { { QStringLiteral("amount"), row.value(QStringLiteral("amount")) },
                                  { QStringLiteral("buy_hist"), row.value(QStringLiteral("buy_hist")) } });
    }
    const double collected = effect.value(QStringLiteral("collected")).toDouble();
    if (collected > 0)
        addCollected(ctx, QDate::fromString(effect.value(QStringLiteral("day")).toString(), Qt::ISODate), collected,
                     -1);
}

/// A cash out counts in "chartb" `cntd` with its number in "chart_counta" `cntd`; a cash in in `cnte`.
void addCashOutIn(CallContext& ctx, const QDate& day, double amount, bool cashOut, int sign)
{
    const QString column = cashOut ? QStringLiteral("cntd") : QStringLiteral("cnte");
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chartb"), { { column, sign * amount } });
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_counta"), { { column, sign } });
}

bool cashOutArg(const QJsonObject& args)
{
    const QJsonValue v = args.value(QStringLiteral("p_is_cash_out"));
    if (v.isBool())
        return v.toBool();
    if (v.isString() && (v.toString() == QLatin1String("true") || v.toString() == QLatin1String("false")))
        return v.toString() == QLatin1String("true");
    throw Fault(400, QStringLiteral("invalid input syntax for type boolean: \"p_is_cash_out\""),
                QStringLiteral("22P02"));
}

QJsonValue dailyCashStep(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    const double amount = round2(numericArg(args, "p_amount"));
    if (!(amount > 0))
        throw Fault(400, QStringLiteral("Amount must be greater than 0."));
    const bool cashOut = cashOutArg(args);
    const QDate day = QDate::fromString(argText(args, "p_date").trimmed(), Qt::ISODate);
    if (!day.isValid())
        throw Fault(400, QStringLiteral("invalid input syntax for type date: \"p_date\""), QStringLiteral("22007"));
    addCashOutIn(ctx, day, amount, cashOut, 1);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("amount"), amount);
    effect.insert(QStringLiteral("cash_out"), cashOut);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } };
}

void revertDailyCash(CallContext& ctx, const QJsonObject&, const QJsonObject& effect)
{
    addCashOutIn(ctx, QDate::fromString(effect.value(QStringLiteral("day")).toString(), Qt::ISODate),
                 effect.value(QStringLiteral("amount")).toDouble(), effect.value(QStringLiteral("cash_out")).toBool(),
                 -1);
}

} // namespace

QJsonValue updateDailyCashOutIn(CallContext& ctx, const QJsonObject& args)
{
    return AppliedKeys::runOnce(ctx, args, QStringLiteral("update_daily_cash_outin"), &dailyCashStep);
}

QJsonValue customerDueAction(CallContext& ctx, const QJsonObject& args)
{
    return AppliedKeys::runOnce(ctx, args, QStringLiteral("customer_due_action"), &dueActionStep);
}

void registerMoneyProcedures(LocalBackend& backend)
{
    backend.registerRpc(QStringLiteral("customer_due_action"), &customerDueAction);
    AppliedKeys::registerRevert(QStringLiteral("customer_due_action"), &revertDueAction);
    backend.registerRpc(QStringLiteral("update_daily_cash_outin"), &updateDailyCashOutIn);
    AppliedKeys::registerRevert(QStringLiteral("update_daily_cash_outin"), &revertDailyCash);
}

} // namespace localbackend
