#include "local_backend/money_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/applied_keys.h"
#include "local_backend/counter_rows.h"
#include "local_backend/customer_due_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include <cmath>

namespace localbackend {

namespace {

const QString kDueTable = QStringLiteral("customer_due");
const QString kCollect = QStringLiteral("collect");
const QString kDue = QStringLiteral("due");

QString moneyText(double v)
{
    return QString::number(v, 'f', 2);
}

using CustomerDueRows::match;

/// What a payment of `amount` (in cents, at most `due` shown to the cent) takes off a due kept in thousandths (a
/// memo's, a return's or a purchase's due may carry three decimals): the due as shown, to the cent, is taken whole,
/// so the due neither goes below 0 nor keeps a part of a cent no payment could take; any other payment is taken
/// as it is, and the due keeps its thousandths.
double takenOfDue(double due, double amount)
{
    return std::abs(round3(due - amount)) <= 0.005 ? round3(due) : amount;
}

/// Dues collected count in "chartb" `cntg` with their number in "chart_countb" `cntg`, as the checkout writes them.
void addCollected(CallContext& ctx, const QDate& day, double amount, int sign)
{
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chartb"), { { QStringLiteral("cntg"), sign * amount } });
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_countb"), { { QStringLiteral("cntg"), sign } });
}

/// `customer_due_action`: `p_amount` is above 0 with the direction in `p_action`. A collection comes off the due
/// as it stands on the server and may not exceed it, so a due never goes below 0; an added due keeps it within
/// the shop bound (22003).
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
    double amount = round2(numericArg(args, "p_amount"));
    if (!(amount > 0))
        throw Fault(400, QStringLiteral("Amount must be greater than 0."));
    const QDate day = bookingDay(args, "p_record_date");

    const QJsonObject personKey = match(ctx.uid, QStringLiteral("person"), mobile);
    const QJsonArray persons = ctx.backend->rows(kDueTable, personKey);
    if (persons.isEmpty())
        throw Fault(404, QStringLiteral("Customer not found: %1").arg(mobile));
    const QJsonObject person = persons.first().toObject();
    const double before = person.value(QStringLiteral("amount")).toDouble();
    if (action == kCollect && amount > round2(before) + 1e-9)
        throw Fault(400, QStringLiteral("Collection cannot be greater than customer due."));
    if (action == kCollect)
        amount = takenOfDue(before, amount);
    double after = round3(action == kCollect ? before - amount : before + amount);
    if (after == 0)
        after = 0; // no -0 in the books
    withinShopBound(after, QStringLiteral("amount"));
    ctx.backend->updateRows(kDueTable, personKey, { { QStringLiteral("amount"), after } });

    const QString record = action == kCollect ? QStringLiteral("Due collected: %1\nPrevious due: %2\nCurrent due: %3")
                                                    .arg(moneyText(amount), moneyText(before), moneyText(after))
                                              : QStringLiteral("Due added: %1\nPrevious due: %2\nCurrent due: %3")
                                                    .arg(moneyText(amount), moneyText(before), moneyText(after));
    const QJsonObject entry { { QStringLiteral("date"), argText(args, "p_record_date_time") },
                              { QStringLiteral("action"), action },
                              { QStringLiteral("record"), record },
                              { QStringLiteral("perform"), argText(args, "p_perform_by") } };
    // The history is added to, never read: an action costs the same however long the customer's history is.
    const QJsonObject recordKey = match(ctx.uid, QStringLiteral("record"), mobile);
    const std::optional<double> recordAmount = CustomerDueRows::recordAmount(ctx, mobile);
    const double recordBefore = recordAmount.value_or(0.0);
    if (!recordAmount) {
        QJsonObject row = recordKey;
        row.insert(QStringLiteral("name"), person.value(QStringLiteral("name")));
        row.insert(QStringLiteral("amount"), after);
        ctx.backend->insertRow(kDueTable, row);
    } else {
        ctx.backend->updateRows(kDueTable, recordKey, { { QStringLiteral("amount"), after } });
    }
    CustomerDueRows::appendEntry(ctx, mobile, entry);

    if (action == kCollect)
        addCollected(ctx, day, amount, 1);
    effect.insert(QLatin1String(CustomerDueRows::kPersonChange), round3(after - before));
    effect.insert(QLatin1String(CustomerDueRows::kPersonCreated), false);
    effect.insert(QLatin1String(CustomerDueRows::kRecordChange), round3(after - recordBefore));
    effect.insert(QLatin1String(CustomerDueRows::kRecordCreated), !recordAmount.has_value());
    effect.insert(QLatin1String(CustomerDueRows::kEntry), entry);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("collected"), action == kCollect ? amount : 0.0);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("mobile"), mobile },
                         { QStringLiteral("amount"), after } };
}

/// Takes the action back from the customer's rows as they stand, so what other computers did since stays.
void revertDueAction(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    CustomerDueRows::takeBack(ctx, argText(args, "p_mobile").trimmed(), effect);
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

/// `update_daily_cash_outin`: `p_amount` is the booking's total, above 0 and within the shop bound, whichever the
/// direction; `p_is_cash_out` gives the direction and `p_date` the day, both required.
QJsonValue dailyCashStep(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    const double amount = round2(numericArg(args, "p_amount"));
    if (!(amount > 0))
        throw Fault(400, QStringLiteral("Amount must be greater than 0."));
    const bool cashOut = cashOutArg(args);
    const QDate day = bookingDay(args, "p_date", QStringLiteral("yyyy-MM-dd"), true);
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

const QString kCosts = QStringLiteral("other_cost");
const QString kCompanies = QStringLiteral("cli_company");
const QString kAddCost = QStringLiteral("add_other_cost_record");
const QString kPayCompany = QStringLiteral("pay_company_due");

/// A text parameter that must hold something once trimmed.
QString requiredText(const QJsonObject& args, const char* name, const QString& refusal)
{
    const QString v = argText(args, name).trimmed();
    if (v.isEmpty())
        throw Fault(400, refusal);
    return v;
}

/// Other costs count in "chartb" `cnta` with their number in "chart_counta" `cnta`.
void addCost(CallContext& ctx, const QDate& day, double amount, int sign)
{
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chartb"), { { QStringLiteral("cnta"), sign * amount } });
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_counta"), { { QStringLiteral("cnta"), sign } });
}

/// A history id not yet used by the account: "OC" with the moment of the call and a short random tail.
QString newCostHistId(CallContext& ctx)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    for (;;) {
        const QString id = QStringLiteral("OC%1%2").arg(stamp).arg(QRandomGenerator::global()->bounded(1000), 3, 10,
                                                                   QLatin1Char('0'));
        if (ctx.backend->rows(kCosts, { { QStringLiteral("uid"), ctx.uid }, { QStringLiteral("hist_id"), id } })
                .isEmpty())
            return id;
    }
}

/// `add_other_cost_record`: `p_amount` is above 0 and within the shop bound; name, mobile, reason and a valid
/// day are required. The record is made here, so its amount is the one counted.
QJsonValue addCostStep(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    const QString name = requiredText(args, "p_name", QStringLiteral("Name is required."));
    const QString mobile = requiredText(args, "p_mobile", QStringLiteral("Mobile is required."));
    const QString reason = requiredText(args, "p_reason", QStringLiteral("Cost reason is required."));
    const double amount = round2(numericArg(args, "p_amount"));
    if (!(amount > 0))
        throw Fault(400, QStringLiteral("Amount must be greater than 0."));
    const QDate day = bookingDay(args, "p_date", QStringLiteral("yyyy-MM-dd"), true);

    const QString histId = newCostHistId(ctx);
    const QString details = QStringLiteral("Name: %1\nMobile: %2\nCost reason: %3").arg(name, mobile, reason);
    ctx.backend->insertRow(kCosts,
                           { { QStringLiteral("uid"), ctx.uid },
                             { QStringLiteral("date"), day.toString(Qt::ISODate) },
                             { QStringLiteral("hist_id"), histId },
                             { QStringLiteral("details"), details },
                             { QStringLiteral("amount"), amount } });
    addCost(ctx, day, amount, 1);
    effect.insert(QStringLiteral("hist_id"), histId);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("amount"), amount);
    return histId;
}

void revertAddCost(CallContext& ctx, const QJsonObject&, const QJsonObject& effect)
{
    ctx.store->deleteRows(
        kCosts,
        { { QStringLiteral("uid"), ctx.uid }, { QStringLiteral("hist_id"), effect.value(QStringLiteral("hist_id")) } });
    addCost(ctx, QDate::fromString(effect.value(QStringLiteral("day")).toString(), Qt::ISODate),
            effect.value(QStringLiteral("amount")).toDouble(), -1);
}

QJsonObject companyKey(const CallContext& ctx, const QString& comid)
{
    return { { QStringLiteral("won_uid"), ctx.uid }, { QStringLiteral("comid"), comid } };
}

/// `pay_company_due`: `p_amount` is above 0 and at most the supplier's due as it stands on the server, which it
/// lowers; so a due never goes below 0.
QJsonValue payCompanyStep(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    const QString comid = requiredText(args, "p_comid", QStringLiteral("Company is required."));
    double amount = round2(numericArg(args, "p_amount"));
    if (!(amount > 0))
        throw Fault(400, QStringLiteral("Amount must be greater than 0."));
    const QJsonArray rows = ctx.backend->rows(kCompanies, companyKey(ctx, comid));
    if (rows.isEmpty())
        throw Fault(404, QStringLiteral("Company not found: %1").arg(comid));
    // The due as it stands now, whatever another computer paid or bought since the payer last read it.
    const double before = rows.first().toObject().value(QStringLiteral("due")).toDouble();
    if (amount > round2(before) + 1e-9)
        throw Fault(400, QStringLiteral("Payment cannot be greater than company due."));
    amount = takenOfDue(before, amount);
    double after = round3(before - amount);
    if (after == 0)
        after = 0;
    ctx.backend->updateRows(kCompanies, companyKey(ctx, comid), { { QStringLiteral("due"), after } });
    effect.insert(QStringLiteral("amount"), amount);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("comid"), comid },
                         { QStringLiteral("due"), after } };
}

/// Gives the payment back to the due as it stands, so changes made since stay.
void revertPayCompany(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    const QJsonObject key = companyKey(ctx, argText(args, "p_comid").trimmed());
    const QJsonArray rows = ctx.backend->rows(kCompanies, key);
    if (rows.isEmpty())
        return;
    const double due = rows.first().toObject().value(QStringLiteral("due")).toDouble();
    ctx.backend->updateRows(
        kCompanies, key,
        { { QStringLiteral("due"), round3(due + effect.value(QStringLiteral("amount")).toDouble()) } });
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

QJsonValue addOtherCostRecord(CallContext& ctx, const QJsonObject& args)
{
    // A repeat of a record already made answers its history id again, so a caller whose first answer was lost
    // still learns it, and no second record is made.
    const QString key = AppliedKeys::keyOf(args);
    if (!key.isEmpty() && !ctx.uid.isEmpty()) {
        if (const auto known = AppliedKeys::findRepeat(ctx, args, kAddCost)) {
            const QString histId
                = known->value(QStringLiteral("effect")).toObject().value(QStringLiteral("hist_id")).toString();
            if (known->value(QStringLiteral("procedure")).toString() == kAddCost && !histId.isEmpty()
                && known->value(QStringLiteral("state")).toString() == QLatin1String(AppliedKeys::kApplied))
                return histId;
        }
    }
    return AppliedKeys::runOnce(ctx, args, kAddCost, &addCostStep);
}

QJsonValue payCompanyDue(CallContext& ctx, const QJsonObject& args)
{
    return AppliedKeys::runOnce(ctx, args, kPayCompany, &payCompanyStep);
}

void registerMoneyProcedures(LocalBackend& backend)
{
    backend.registerRpc(kAddCost, &addOtherCostRecord);
    AppliedKeys::registerRevert(kAddCost, &revertAddCost);
    backend.registerRpc(kPayCompany, &payCompanyDue);
    AppliedKeys::registerRevert(kPayCompany, &revertPayCompany);
    CustomerDueRows::keepHistoryApart(backend.store());
    backend.registerRpc(QStringLiteral("customer_due_action"), &customerDueAction);
    AppliedKeys::registerRevert(QStringLiteral("customer_due_action"), &revertDueAction);
    backend.registerRpc(QStringLiteral("update_daily_cash_outin"), &updateDailyCashOutIn);
    AppliedKeys::registerRevert(QStringLiteral("update_daily_cash_outin"), &revertDailyCash);
}

} // namespace localbackend
