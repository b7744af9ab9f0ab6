#include "local_backend/staff_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/applied_keys.h"
#include "local_backend/counter_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

#include <cmath>

namespace localbackend {

namespace {

const QString kEmployee = QStringLiteral("employee");
const QString kHistory = QStringLiteral("employee_history");
const QString kProcedure = QStringLiteral("update_employee_with_history");

QString staffMoneyText(double v)
{
    return QString::number(v, 'f', 2);
}

QJsonObject employeeKey(const QString& uid, const QString& empId)
{
    return { { QStringLiteral("uid"), uid }, { QStringLiteral("emp_id"), empId } };
}

/// Salary counts in "chartb" `cntb`, bonus and other pay in `cntc`; "chart_counta" counts the records.
void addToCounters(CallContext& ctx, const QDate& day, double salary, double bonusAndOthers, int sign)
{
    CounterRows::addToAllPeriods(
        ctx, day, QStringLiteral("chartb"),
        { { QStringLiteral("cntb"), sign * salary }, { QStringLiteral("cntc"), sign * bonusAndOthers } });
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_counta"),
                                 { { QStringLiteral("cntb"), salary > 0 ? sign : 0 },
                                   { QStringLiteral("cntc"), bonusAndOthers > 0 ? sign : 0 } });
}

/// `update_employee_with_history`: salary, bonus and other pay are net pay and do not go below 0 (the bonus is
/// `p_bonus` - `p_others`, since the caller sends the bonus with the other pay); together they are above 0, and
/// each within the shop bound. The paid totals grow by them and one history row records them.
QJsonValue payRecordStep(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    const QString empId = argText(args, "p_emp_id").trimmed();
    if (empId.isEmpty())
        throw Fault(400, QStringLiteral("Mobile required"));
    const double salary = round2(numericArgOrZero(args, "p_salary"));
    // The caller sends the bonus together with the other pay as `p_bonus`, and the other pay again as
    // `p_others`: each is counted once.
    const double bonusAndOthers = round2(numericArgOrZero(args, "p_bonus"));
    const double others = round2(numericArgOrZero(args, "p_others"));
    const double bonus = round2(bonusAndOthers - others);
    if (salary < 0 || others < 0 || bonus < 0)
        throw Fault(400, QStringLiteral("Negative value not allowed"));
    if (!(salary + bonusAndOthers > 0))
        throw Fault(400, QStringLiteral("Amount must be greater than 0."));

    const QDate day = bookingDay(args, "p_today");

    const QJsonArray found = ctx.backend->rows(kEmployee, employeeKey(ctx.uid, empId));
    if (found.isEmpty())
        throw Fault(404, QStringLiteral("Employee not found: %1").arg(empId));
    const QJsonObject row = found.first().toObject();
    const double slp = storedNumber(row.value(QStringLiteral("slp")));
    const double bnp = storedNumber(row.value(QStringLiteral("bnp")));
    const double dbc = storedNumber(row.value(QStringLiteral("dbc")));
    ctx.backend->updateRows(
        kEmployee, employeeKey(ctx.uid, empId),
        { { QStringLiteral("slp"), withinShopBound(round2(slp + salary), QStringLiteral("slp")) },
          { QStringLiteral("bnp"), withinShopBound(round2(bnp + bonus), QStringLiteral("bnp")) },
          { QStringLiteral("dbc"), withinShopBound(round2(dbc + others), QStringLiteral("dbc")) } });

    QString name = argText(args, "p_emp_name").trimmed();
    if (name.isEmpty())
        name = row.value(QStringLiteral("emp_name")).toString();
    QStringList lines { QStringLiteral("Employee: %1 (%2)").arg(name, empId),
                        QStringLiteral("Salary: %1").arg(staffMoneyText(salary)),
                        QStringLiteral("Bonus: %1").arg(staffMoneyText(bonus)),
                        QStringLiteral("Others: %1").arg(staffMoneyText(others)) };
    const QString reason = argText(args, "p_reason_for_others").trimmed();
    if (!reason.isEmpty())
        lines << QStringLiteral("Reason for others: %1").arg(reason);
    lines << QStringLiteral("Total: %1").arg(staffMoneyText(salary + bonus + others));
    const QString user = argText(args, "p_username").trimmed();
    lines << QStringLiteral("Paid by: %1").arg(user.isEmpty() ? QStringLiteral("-") : user);
    lines << QStringLiteral("Date: %1").arg(day.toString(Qt::ISODate));
    const QString historyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ctx.backend->insertRow(kHistory,
                           { { QStringLiteral("uid"), ctx.uid },
                             { QStringLiteral("emp_id"), empId },
                             { QStringLiteral("history_id"), historyId },
                             { QStringLiteral("history"), lines.join(QLatin1Char('\n')) } });
    addToCounters(ctx, day, salary, bonusAndOthers, 1);

    effect.insert(QStringLiteral("emp_id"), empId);
    effect.insert(QStringLiteral("history_id"), historyId);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("salary"), salary);
    effect.insert(QStringLiteral("bonus"), bonus);
    effect.insert(QStringLiteral("others"), others);
    effect.insert(QStringLiteral("bonus_and_others"), bonusAndOthers);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("emp_id"), empId },
                         { QStringLiteral("history_id"), historyId } };
}

/// Takes the pay record's amounts off the employee's totals as they stand, so later pay records stay, and removes
/// its own history row.
void revertPayRecord(CallContext& ctx, const QJsonObject&, const QJsonObject& effect)
{
    const QJsonObject historyKey { { QStringLiteral("uid"), ctx.uid },
                                   { QStringLiteral("history_id"), effect.value(QStringLiteral("history_id")) } };
    // The history row follows a changed mobile, so it names the employee as they are known now.
    const QJsonArray history = ctx.backend->rows(kHistory, historyKey);
    const QString empId = history.isEmpty() ? effect.value(QStringLiteral("emp_id")).toString()
                                            : history.first().toObject().value(QStringLiteral("emp_id")).toString();
    const QJsonArray found = ctx.backend->rows(kEmployee, employeeKey(ctx.uid, empId));
    if (!found.isEmpty()) {
        const QJsonObject row = found.first().toObject();
        const auto less = [&](const char* column, const char* paid) {
            return round2(storedNumber(row.value(QLatin1String(column)))
                          - effect.value(QLatin1String(paid)).toDouble());
        };
        ctx.backend->updateRows(kEmployee, employeeKey(ctx.uid, empId),
                                { { QStringLiteral("slp"), less("slp", "salary") },
                                  { QStringLiteral("bnp"), less("bnp", "bonus") },
                                  { QStringLiteral("dbc"), less("dbc", "others") } });
    }
    ctx.store->deleteRows(kHistory, historyKey);
    addToCounters(ctx, QDate::fromString(effect.value(QStringLiteral("day")).toString(), Qt::ISODate),
                  effect.value(QStringLiteral("salary")).toDouble(),
                  effect.value(QStringLiteral("bonus_and_others")).toDouble(), -1);
}

} // namespace

QJsonValue updateEmployeeWithHistory(CallContext& ctx, const QJsonObject& args)
{
    return AppliedKeys::runOnce(ctx, args, kProcedure, &payRecordStep);
}

void registerStaffProcedures(LocalBackend& backend)
{
    backend.registerRpc(kProcedure, &updateEmployeeWithHistory);
    AppliedKeys::registerRevert(kProcedure, &revertPayRecord);
    // An employee's history is kept under the employee's `emp_id` (the mobile): when an update changes it, the
    // history moves along in the same transaction.
    LocalStore* store = &backend.store();
    store->addRowChangeTrigger(kEmployee, [store](const QJsonObject& record, const QJsonObject& old) {
        if (record.isEmpty() || old.isEmpty())
            return;
        const QString uid = old.value(QStringLiteral("uid")).toString();
        const QString from = old.value(QStringLiteral("emp_id")).toString();
        const QString to = record.value(QStringLiteral("emp_id")).toString();
        if (uid.isEmpty() || from == to || uid != record.value(QStringLiteral("uid")).toString())
            return;
        store->updateRows(kHistory, employeeKey(uid, from), { { QStringLiteral("emp_id"), to } });
    });
}

} // namespace localbackend
