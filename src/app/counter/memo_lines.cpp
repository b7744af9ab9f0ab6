#include "counter/memo_lines.h"

#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "db/memo_db.h"
#include "shared/amounts.h"
#include "utils/memo_running_mode.h"

#include <QStringList>

#include <stdexcept>

namespace {

double cleaned(const QVariantMap& line, const char* key)
{
    return Amounts::cleanSale(MemoLines::number(line.value(QString::fromLatin1(key))));
}

const QStringList kAmountColumns { QStringLiteral("qty"), QStringLiteral("up"),  QStringLiteral("sfx"),
                                   QStringLiteral("tp"),  QStringLiteral("bby"), QStringLiteral("bmp"),
                                   QStringLiteral("csp") };

QCoro::Task<> sendUpdate(QJsonObject params)
{
    if (!backend::hasSupabase())
        throw std::runtime_error("Not connected to the backend.");
    co_await supabase().rpc(QStringLiteral("process_sell_transaction_update"), params);
}

} // namespace

double MemoLines::number(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    return Amounts::parseOr(value.toString(), 0.0);
}

QList<QVariantMap> MemoLines::readAll()
{
    return MemoDB::database().query(QStringLiteral("SELECT * FROM memo_draft"));
}

MemoLines::Totals MemoLines::totals(const QList<QVariantMap>& rows)
{
    Totals t;
    for (const auto& row : rows) {
        t.subTotal = Amounts::cleanSale(t.subTotal + cleaned(row, "tp"));
        t.totalBuy = Amounts::cleanSale(t.totalBuy + cleaned(row, "bby"));
        t.totalMrp = Amounts::cleanSale(t.totalMrp + cleaned(row, "bmp"));
        t.totalCharged = Amounts::cleanSale(t.totalCharged + cleaned(row, "csp"));
    }
    return t;
}

std::optional<double> MemoLines::acceptQuantity(const QString& text)
{
    double v = 0;
    // A zero, negative or unreadable quantity would keep a line that sells nothing, or sells stock back.
    if (!Amounts::parse(text, &v))
        return std::nullopt;
    v = Amounts::cleanSale(v);
    if (!(v > 0))
        return std::nullopt;
    return v;
}

std::optional<MemoLines::Change> MemoLines::change(const QVariantMap& line, double q, double c)
{
    q = Amounts::cleanSale(q);
    c = Amounts::cleanSale(c);
    const double q0 = cleaned(line, "qty");
    const double b0 = cleaned(line, "bby");
    const double m0 = cleaned(line, "bmp");
    const double c0 = cleaned(line, "csp");
    const double up = cleaned(line, "up");
    const double buy = cleaned(line, "sfx");
    const double b1 = Amounts::cleanSale(buy * q);
    const double m1 = Amounts::cleanSale(q * up);
    const double dq = Amounts::cleanSale(q - q0);
    const double db = Amounts::cleanSale(b1 - b0);
    const double dm = Amounts::cleanSale(m1 - m0);
    const double dc = Amounts::cleanSale(c - c0);
    if (dq == 0 && db == 0 && dm == 0 && dc == 0)
        return std::nullopt;
    Change ch;
    ch.params = { { QStringLiteral("p_item_id"), line.value(QStringLiteral("item_id")).toString() },
                  { QStringLiteral("p_name"), line.value(QStringLiteral("name")).toString() },
                  { QStringLiteral("p_sell_date"), line.value(QStringLiteral("sell_date")).toString() },
                  { QStringLiteral("p_qty"), dq },
                  { QStringLiteral("p_bby"), db },
                  { QStringLiteral("p_bmp"), dm },
                  { QStringLiteral("p_csp"), dc } };
    ch.values = { { QStringLiteral("qty"), q },
                  { QStringLiteral("tp"), m1 },
                  { QStringLiteral("bby"), b1 },
                  { QStringLiteral("bmp"), m1 },
                  { QStringLiteral("csp"), c } };
    return ch;
}

QJsonObject MemoLines::removal(const QVariantMap& line)
{
    return { { QStringLiteral("p_item_id"), line.value(QStringLiteral("item_id")).toString() },
             { QStringLiteral("p_name"), line.value(QStringLiteral("name")).toString() },
             { QStringLiteral("p_sell_date"), line.value(QStringLiteral("sell_date")).toString() },
             { QStringLiteral("p_qty"), Amounts::cleanSale(-cleaned(line, "qty")) },
             { QStringLiteral("p_bby"), Amounts::cleanSale(-cleaned(line, "bby")) },
             { QStringLiteral("p_bmp"), Amounts::cleanSale(-cleaned(line, "bmp")) },
             { QStringLiteral("p_csp"), Amounts::cleanSale(-cleaned(line, "csp")) } };
}

bool MemoLines::isMemoOnly()
{
    return MemoRunningMode::getMode() == MemoRunningMode::kMemo;
}

QString MemoLines::changeKey(const QVariantMap& line, double q, double c)
{
    ensureChangeTable();
    const QString id = line.value(QStringLiteral("history_id")).toString();
    const int done = MemoDB::database()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM memo_line_change WHERE history_id = ?"), { id })
                         .toInt();
    return id + QStringLiteral(":change:") + QString::number(done + 1) + u':'
        + Amounts::numberText(cleaned(line, "qty")) + QStringLiteral(">") + Amounts::numberText(Amounts::cleanSale(q))
        + u':' + Amounts::numberText(cleaned(line, "csp")) + QStringLiteral(">")
        + Amounts::numberText(Amounts::cleanSale(c));
}

QCoro::Task<bool> MemoLines::applyChange(QVariantMap line, double q, double c)
{
    const auto ch = change(line, q, c);
    if (!ch)
        co_return false;
    const QString key = changeKey(line, q, c);
    // A memo-only line never took stock, so there is nothing to give back or take again.
    if (!isMemoOnly()) {
        QJsonObject params = ch->params;
        params.insert(QStringLiteral("p_idempotency_key"), key);
        co_await sendUpdate(params);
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

QCoro::Task<> MemoLines::applyRemoval(QVariantMap line)
{
    if (!isMemoOnly()) {
        // Removing a line gives its stock back once, also when the removal is repeated after a lost answer.
        QJsonObject params = removal(line);
        params.insert(QStringLiteral("p_idempotency_key"),
                      line.value(QStringLiteral("history_id")).toString() + QStringLiteral(":remove"));
        co_await sendUpdate(params);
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
                row.insert(col, Amounts::cleanSale(number(v)));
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
