#include "counter/memo_lines.h"

#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "db/memo_db.h"
#include "shared/amounts.h"
#include "shared/sale_amount.h"
#include "utils/memo_running_mode.h"

#include <QStringList>

#include <stdexcept>

namespace {

SaleAmount figure(const QVariantMap& line, const char* key)
{
    return SaleAmount::fromRecord(line.value(QString::fromLatin1(key)));
}

const QStringList kAmountColumns { QStringLiteral("qty"), QStringLiteral("up"),  QStringLiteral("sfx"),
                                   QStringLiteral("tp"),  QStringLiteral("bby"), QStringLiteral("bmp"),
                                   QStringLiteral("csp") };

QCoro::Task<> sendUpdate(backend::SupabaseClient* client, QJsonObject params)
{
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    co_await client->rpc(QStringLiteral("process_sell_transaction_update"), params);
}

} // namespace

double MemoLines::number(const QVariant& value)
{
    return Amounts::toDouble(value);
}

QList<QVariantMap> MemoLines::readAll()
{
    return MemoDB::database().query(QStringLiteral("SELECT * FROM memo_draft"));
}

MemoLines::Totals MemoLines::totals(const QList<QVariantMap>& rows)
{
    SaleAmount subTotal;
    SaleAmount totalBuy;
    SaleAmount totalMrp;
    SaleAmount totalCharged;
    for (const auto& row : rows) {
        subTotal += figure(row, "tp");
        totalBuy += figure(row, "bby");
        totalMrp += figure(row, "bmp");
        totalCharged += figure(row, "csp");
    }
    return { subTotal.value(), totalBuy.value(), totalMrp.value(), totalCharged.value() };
}

std::optional<double> MemoLines::acceptQuantity(const QString& text)
{
    double typed = 0;
    // A zero, negative or unreadable quantity would keep a line that sells nothing, or sells stock back.
    if (!Amounts::parse(text, &typed))
        return std::nullopt;
    const SaleAmount qty = SaleAmount::of(typed);
    if (!qty.isPositive())
        return std::nullopt;
    return qty.value();
}

std::optional<MemoLines::Change> MemoLines::change(const QVariantMap& line, double q, double c)
{
    const SaleAmount qty = SaleAmount::of(q);
    const SaleAmount charge = SaleAmount::of(c);
    const SaleAmount buy = figure(line, "sfx") * qty;
    const SaleAmount mrp = qty * figure(line, "up");
    const SaleAmount dq = qty - figure(line, "qty");
    const SaleAmount db = buy - figure(line, "bby");
    const SaleAmount dm = mrp - figure(line, "bmp");
    const SaleAmount dc = charge - figure(line, "csp");
    if (dq.isZero() && db.isZero() && dm.isZero() && dc.isZero())
        return std::nullopt;
    Change ch;
    ch.params = { { QStringLiteral("p_item_id"), line.value(QStringLiteral("item_id")).toString() },
                  { QStringLiteral("p_name"), line.value(QStringLiteral("name")).toString() },
                  { QStringLiteral("p_sell_date"), line.value(QStringLiteral("sell_date")).toString() },
                  { QStringLiteral("p_qty"), dq.json() },
                  { QStringLiteral("p_bby"), db.json() },
                  { QStringLiteral("p_bmp"), dm.json() },
                  { QStringLiteral("p_csp"), dc.json() } };
    ch.values = { { QStringLiteral("qty"), qty.variant() },
                  { QStringLiteral("tp"), mrp.variant() },
                  { QStringLiteral("bby"), buy.variant() },
                  { QStringLiteral("bmp"), mrp.variant() },
                  { QStringLiteral("csp"), charge.variant() } };
    return ch;
}

QJsonObject MemoLines::removal(const QVariantMap& line)
{
    return { { QStringLiteral("p_item_id"), line.value(QStringLiteral("item_id")).toString() },
             { QStringLiteral("p_name"), line.value(QStringLiteral("name")).toString() },
             { QStringLiteral("p_sell_date"), line.value(QStringLiteral("sell_date")).toString() },
             { QStringLiteral("p_qty"), (-figure(line, "qty")).json() },
             { QStringLiteral("p_bby"), (-figure(line, "bby")).json() },
             { QStringLiteral("p_bmp"), (-figure(line, "bmp")).json() },
             { QStringLiteral("p_csp"), (-figure(line, "csp")).json() } };
}

bool MemoLines::isMemoOnly(const Preferences& preferences)
{
    return MemoRunningMode::getMode(preferences) == MemoRunningMode::kMemo;
}

QString MemoLines::changeKey(const QVariantMap& line, double q, double c)
{
    ensureChangeTable();
    const QString id = line.value(QStringLiteral("history_id")).toString();
    const int done = MemoDB::database()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM memo_line_change WHERE history_id = ?"), { id })
                         .toInt();
    return id + QStringLiteral(":change:") + QString::number(done + 1) + u':' + figure(line, "qty").recordText()
        + QStringLiteral(">") + SaleAmount::of(q).recordText() + u':' + figure(line, "csp").recordText()
        + QStringLiteral(">") + SaleAmount::of(c).recordText();
}

QCoro::Task<bool> MemoLines::applyChange(backend::SupabaseClient* client, const Preferences* preferences,
                                         QVariantMap line, double q, double c)
{
    const auto ch = change(line, q, c);
    if (!ch)
        co_return false;
    const QString key = changeKey(line, q, c);
    // A memo-only line never took stock, so there is nothing to give back or take again.
    if (!isMemoOnly(*preferences)) {
        QJsonObject params = ch->params;
        params.insert(QStringLiteral("p_idempotency_key"), key);
        co_await sendUpdate(client, params);
    }
    const QVariantMap& v = ch->values;
    SqliteDb& db = MemoDB::database();
    SqliteTransaction tx(db);
    db.run(QStringLiteral("UPDATE memo_draft SET qty = ?, tp = ?, bby = ?, bmp = ?, csp = ? WHERE history_id = ?"),
           { v.value(QStringLiteral("qty")), v.value(QStringLiteral("tp")), v.value(QStringLiteral("bby")),
             v.value(QStringLiteral("bmp")), v.value(QStringLiteral("csp")),
             line.value(QStringLiteral("history_id")) });
    // Counted with the row's change, so the next change of the line gets a key of its own.
    db.run(QStringLiteral("INSERT INTO memo_line_change (history_id, step_key) VALUES (?, ?)"),
           { line.value(QStringLiteral("history_id")), key });
    tx.commit();
    co_return true;
}

void MemoLines::forgetChangesOfRemovedLines()
{
    ensureChangeTable();
    MemoDB::database().run(QStringLiteral("DELETE FROM memo_line_change WHERE history_id NOT IN "
                                          "(SELECT history_id FROM memo_draft WHERE history_id IS NOT NULL)"));
}

void MemoLines::ensureChangeTable()
{
    MemoDB::database().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS memo_line_change (history_id TEXT NOT NULL, step_key TEXT NOT NULL)"));
}

QCoro::Task<> MemoLines::applyRemoval(backend::SupabaseClient* client, const Preferences* preferences, QVariantMap line)
{
    if (!isMemoOnly(*preferences)) {
        // Removing a line gives its stock back once, also when the removal is repeated after a lost answer.
        QJsonObject params = removal(line);
        params.insert(QStringLiteral("p_idempotency_key"),
                      line.value(QStringLiteral("history_id")).toString() + QStringLiteral(":remove"));
        co_await sendUpdate(client, params);
    }
    MemoDB::database().run(QStringLiteral("DELETE FROM memo_draft WHERE history_id = ?"),
                           { line.value(QStringLiteral("history_id")) });
}

QList<QVariantMap> MemoLines::storedRows()
{
    QList<QVariantMap> out;
    for (QVariantMap row : MemoDB::database().query(QStringLiteral("SELECT * FROM memo_draft ORDER BY id ASC"))) {
        for (const QString& col : kAmountColumns) {
            const QVariant v = row.value(col);
            if (v.isValid() && !v.isNull() && !v.toString().isEmpty())
                row.insert(col, SaleAmount::fromRecord(v).variant());
        }
        out << row;
    }
    return out;
}

void MemoLines::restoreRows(const QList<QVariantMap>& rows)
{
    auto& db = MemoDB::database();
    SqliteTransaction tx(db);
    db.run(QStringLiteral("DELETE FROM memo_draft"));
    static const QStringList columns {
        QStringLiteral("id"),   QStringLiteral("memo_id"),   QStringLiteral("history_id"), QStringLiteral("item_id"),
        QStringLiteral("name"), QStringLiteral("company"),   QStringLiteral("qty"),        QStringLiteral("up"),
        QStringLiteral("sfx"),  QStringLiteral("tp"),        QStringLiteral("bby"),        QStringLiteral("bmp"),
        QStringLiteral("csp"),  QStringLiteral("sell_date"), QStringLiteral("created_at")
    };
    for (const auto& row : rows) {
        QVariantList values;
        for (const QString& c : columns)
            values << row.value(c);
        db.run(QStringLiteral("INSERT INTO memo_draft (id, memo_id, history_id, item_id, name, company, qty, up, sfx, "
                              "tp, bby, bmp, csp, sell_date, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               values);
    }
    tx.commit();
}
