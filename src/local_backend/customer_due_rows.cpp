#include "local_backend/customer_due_rows.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"

#include <QJsonArray>

#include <algorithm>

namespace localbackend::CustomerDueRows {

namespace {

const QString kTable = QStringLiteral("customer_due");

QString dueKey(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

QJsonObject match(const QString& uid, const QString& kind, const QString& mobile)
{
    return { { QStringLiteral("uid"), uid },
             { QStringLiteral("customer"), kind },
             { QStringLiteral("mobile"), mobile } };
}

double dueOf(CallContext& ctx, const QString& mobile)
{
    if (mobile.trimmed().isEmpty())
        return 0;
    const QJsonArray persons = ctx.backend->rows(kTable, match(ctx.uid, QStringLiteral("person"), mobile.trimmed()));
    return persons.isEmpty()
        ? 0.0
        : std::max(0.0, round3(persons.first().toObject().value(QStringLiteral("amount")).toDouble()));
}

void takeBack(CallContext& ctx, const QString& mobile, const QJsonObject& effect)
{
    const QJsonObject personKey = match(ctx.uid, QStringLiteral("person"), mobile);
    const QJsonArray persons = ctx.backend->rows(kTable, personKey);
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
    const QJsonArray records = ctx.backend->rows(kTable, recordKey);
    if (!records.isEmpty()) {
        const QJsonObject record = records.first().toObject();
        const QJsonValue stored = record.value(QStringLiteral("buy_hist"));
        QJsonArray history = stored.isArray() ? stored.toArray() : QJsonArray();
        const QJsonValue entry = effect.value(dueKey(kEntry));
        for (qsizetype i = history.size() - 1; i >= 0; --i) {
            if (history.at(i) == entry) {
                history.removeAt(i);
                break;
            }
        }
        historyLeft = !history.isEmpty();
        if (!historyLeft && effect.value(dueKey(kRecordCreated)).toBool()) {
            ctx.store->deleteRows(kTable, recordKey);
        } else {
            const double amount
                = record.value(QStringLiteral("amount")).toDouble() - effect.value(dueKey(kRecordChange)).toDouble();
            ctx.backend->updateRows(
                kTable, recordKey,
                { { QStringLiteral("amount"), round3(amount) }, { QStringLiteral("buy_hist"), history } });
        }
    }

    if (persons.isEmpty())
        return;
    if (due == 0 && !historyLeft && effect.value(dueKey(kPersonCreated)).toBool())
        ctx.store->deleteRows(kTable, personKey);
    else
        ctx.backend->updateRows(kTable, personKey, { { QStringLiteral("amount"), due } });
}

} // namespace localbackend::CustomerDueRows
