/*
 * Keeps the open memo's lines in memo_draft and, unless the memo-only running mode is on, keeps
 * backend stock in step through the process_sell_transaction_update call. A change or removal is
 * captured as a ResumableOperation entry under the line's history_id. The entry holds the backend
 * parameters and the row the line becomes. Its body sends the parameters under an idempotency key
 * in the "stock" step, then writes the captured row locally. Before a new change or removal, a
 * sent but unfinished one of the same line is finished first, so new differences are taken against
 * the row as it stands. finishPending, unsettled and finishInterrupted walk the unfinished records
 * at other times.
 */
#include "counter/memo_lines.h"

#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "db/memo_db.h"
#include "shared/amounts.h"
#include "shared/resumable_operation.h"
#include "shared/sale_amount.h"
#include "utils/memo_running_mode.h"

#include <QStringList>

#include <functional>
#include <stdexcept>

namespace {

SaleAmount figure(double value)
{
    // Every stored number goes through SaleAmount, so sums and differences use SaleAmount
    // arithmetic rather than raw doubles.
    return SaleAmount::of(value);
}

QCoro::Task<> sendUpdate(backend::SupabaseClient* client, QJsonObject params)
{
    // Thrown before any call, so a missing client fails the step.
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    co_await client->rpc(QStringLiteral("process_sell_transaction_update"), params);
}

} // namespace

QList<MemoLine> MemoLines::readAll()
{
    // No ORDER BY here, unlike storedLines, so rows come back in whatever order the table gives.
    return MemoLine::fromRows(MemoDB::database().query(QStringLiteral("SELECT * FROM memo_draft")));
}

MemoLines::Totals MemoLines::totals(const QList<MemoLine>& lines)
{
    // Each column is summed separately; an empty list returns SaleAmount's default value for all
    // four.
    SaleAmount subTotal;
    SaleAmount totalBuy;
    SaleAmount totalMrp;
    SaleAmount totalCharged;
    for (const MemoLine& line : lines) {
        subTotal += figure(line.totalPrice);
        totalBuy += figure(line.buyTotal);
        totalMrp += figure(line.mrpTotal);
        totalCharged += figure(line.charged);
    }
    return { subTotal.value(), totalBuy.value(), totalMrp.value(), totalCharged.value() };
}

std::optional<double> MemoLines::acceptQuantity(const QString& text)
{
    double typed = 0;
    // A zero, negative or unreadable quantity would keep a line that sells nothing, or sells stock back.
    if (!Amounts::parse(text, &typed))
        return std::nullopt;
    // The positivity test applies to the quantity as SaleAmount holds it, not to the raw parsed
    // double.
    const SaleAmount qty = SaleAmount::of(typed);
    if (!qty.isPositive())
        return std::nullopt;
    return qty.value();
}

std::optional<MemoLines::Change> MemoLines::change(const MemoLine& line, double q, double c)
{
    const SaleAmount qty = SaleAmount::of(q);
    const SaleAmount charge = SaleAmount::of(c);
    // New totals come from the unit prices times the new quantity. params carry differences from
    // the line and values carry the new figures. For example, qty 2 at unitPrice 10 with mrpTotal
    // 20, changed to qty 3, gives mrp 30, p_qty 1 and p_bmp 10.
    const SaleAmount buy = figure(line.unitBuy) * qty;
    const SaleAmount mrp = qty * figure(line.unitPrice);
    const SaleAmount dq = qty - figure(line.qty);
    const SaleAmount db = buy - figure(line.buyTotal);
    const SaleAmount dm = mrp - figure(line.mrpTotal);
    const SaleAmount dc = charge - figure(line.charged);
    // With no difference in any figure, nothing is sent or written.
    if (dq.isZero() && db.isZero() && dm.isZero() && dc.isZero())
        return std::nullopt;
    Change ch;
    ch.params = { { QStringLiteral("p_item_id"), line.itemId },
                  { QStringLiteral("p_name"), line.name },
                  { QStringLiteral("p_sell_date"), line.sellDate },
                  { QStringLiteral("p_qty"), dq.json() },
                  { QStringLiteral("p_bby"), db.json() },
                  { QStringLiteral("p_bmp"), dm.json() },
                  { QStringLiteral("p_csp"), dc.json() } };
    // tp and bmp both take the quantity times the unit price.
    ch.values = { { QStringLiteral("qty"), qty.variant() },
                  { QStringLiteral("tp"), mrp.variant() },
                  { QStringLiteral("bby"), buy.variant() },
                  { QStringLiteral("bmp"), mrp.variant() },
                  { QStringLiteral("csp"), charge.variant() } };
    return ch;
}

QJsonObject MemoLines::removal(const MemoLine& line)
{
    // Every stored figure is negated, so the backend gets back all the line took: qty 2 sends
    // p_qty -2.
    return { { QStringLiteral("p_item_id"), line.itemId },
             { QStringLiteral("p_name"), line.name },
             { QStringLiteral("p_sell_date"), line.sellDate },
             { QStringLiteral("p_qty"), (-figure(line.qty)).json() },
             { QStringLiteral("p_bby"), (-figure(line.buyTotal)).json() },
             { QStringLiteral("p_bmp"), (-figure(line.mrpTotal)).json() },
             { QStringLiteral("p_csp"), (-figure(line.charged)).json() } };
}

bool MemoLines::isMemoOnly(const Preferences& preferences)
{
    return MemoRunningMode::getMode(preferences) == MemoRunningMode::kMemo;
}

namespace {

// One unfinished change or removal per line: the next one of the line finishes it first.
const QString kLineOpKind = QStringLiteral("memo-line");
const QString kLineStockStep = QStringLiteral("stock");
const QString kLineAction = QStringLiteral("action");
const QString kLineChange = QStringLiteral("change");
const QString kLineRemove = QStringLiteral("remove");
const QString kLineParams = QStringLiteral("params");
const QString kLineRow = QStringLiteral("row");

// Each call builds a fresh operation over the "memo-line" kind; the account is passed through as
// given.
ResumableOperation lineOperation(backend::SupabaseClient* client, std::optional<QString> account = std::nullopt)
{
    ResumableOperation op(kLineOpKind, client, std::move(account));
    op.setLogCategory(&lcCounter);
    // The backend has no take-back for a stock change: once sent, a line's change is finished as captured.
    op.setChangedEntry(ResumableOperation::ChangedEntry::FinishCaptured);
    return op;
}

std::optional<MemoLine> storedLine(const QString& historyId)
{
    // Only the first row with that history_id is used; nothing when the line is gone.
    const QList<QVariantMap> rows
        = MemoDB::database().query(QStringLiteral("SELECT * FROM memo_draft WHERE history_id = ?"), { historyId });
    if (rows.isEmpty())
        return std::nullopt;
    return MemoLine::fromRow(rows.first());
}

// The row as the captured change or removal leaves it; writing it again changes nothing.
void writeCaptured(const ResumableOperation::Entry& entry)
{
    const QString id = entry.subject;
    // A remove entry deletes the row; any other action updates the five figure columns from the
    // captured row.
    if (entry.values.value(kLineAction).toString() == kLineRemove) {
        MemoDB::database().run(QStringLiteral("DELETE FROM memo_draft WHERE history_id = ?"), { id });
        return;
    }
    const QJsonObject row = entry.values.value(kLineRow).toObject();
    const auto value = [&row](const char* column) { return row.value(QLatin1String(column)).toVariant(); };
    MemoDB::database().run(
        QStringLiteral("UPDATE memo_draft SET qty = ?, tp = ?, bby = ?, bmp = ?, csp = ? WHERE history_id = ?"),
        { value("qty"), value("tp"), value("bby"), value("bmp"), value("csp"), id });
}

ResumableOperation::Body sendAndWrite(backend::SupabaseClient* client)
{
    return [client](ResumableOperation& op) -> QCoro::Task<> {
        // The entry is copied before any await, so the write afterwards uses exactly what was
        // captured.
        const ResumableOperation::Entry captured = op.entry();
        const QJsonObject params = captured.values.value(kLineParams).toObject();
        // Named before the await: g++ 12 may destroy a capturing lambda built inside the awaited call twice.
        const std::function<QCoro::Task<>(QString)> send = [client, params](QString key) -> QCoro::Task<> {
            QJsonObject sent = params;
            sent.insert(QStringLiteral("p_idempotency_key"), key);
            co_await sendUpdate(client, sent);
        };
        co_await op.step(kLineStockStep, send);
        // Written only after the stock step completes, so a send that throws leaves the row as it
        // was.
        writeCaptured(captured);
    };
}

// Finishes the line's change or removal that may have reached the backend without an answer; true when there was
// one.
QCoro::Task<bool> finishEarlier(ResumableOperation& op, backend::SupabaseClient* client, const QString& historyId)
{
    const std::optional<ResumableOperation::Record> earlier = op.pending(historyId);
    // A record with no sent step does not count as an earlier change here, and this returns false
    // for it.
    if (!earlier || earlier->sentSteps.isEmpty())
        co_return false;
    // A false from resume is raised as the line already being saved.
    if (!co_await op.resume(historyId, sendAndWrite(client)))
        throw std::runtime_error("A change of this line is already being saved.");
    co_return true;
}

// A change or removal of the line `id`; `params` go to the backend, `row` is what the line becomes.
ResumableOperation::Entry lineEntry(const QString& id, const QString& action, const QJsonObject& params = {},
                                    const QJsonObject& row = {})
{
    ResumableOperation::Entry entry;
    entry.subject = id;
    // action is always set; params and row are added only when non-empty, so a memo-only removal
    // carries neither.
    entry.values = { { kLineAction, action } };
    if (!params.isEmpty())
        entry.values.insert(kLineParams, params);
    if (!row.isEmpty())
        entry.values.insert(kLineRow, row);
    return entry;
}

// The line as stored, once a change or removal of it that may have reached the backend without an answer is
// finished; nothing when the line is gone.
QCoro::Task<std::optional<MemoLine>> settledLine(backend::SupabaseClient* client, QString id)
{
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    ResumableOperation earlier = lineOperation(client);
    // Whether an earlier change existed does not matter; the row read afterwards includes it
    // either way.
    co_await finishEarlier(earlier, client, id);
    co_return storedLine(id);
}

QCoro::Task<> runOnLine(backend::SupabaseClient* client, ResumableOperation::Entry entry)
{
    ResumableOperation op = lineOperation(client);
    // A false from run is raised as the line already being saved.
    if (!co_await op.run(std::move(entry), sendAndWrite(client)))
        throw std::runtime_error("A change of this line is already being saved.");
}

} // namespace

QCoro::Task<bool> MemoLines::applyChange(backend::SupabaseClient* client, const Preferences* preferences, MemoLine line,
                                         double q, double c)
{
    const QString id = line.historyId;
    // A memo-only line never took stock, so there is nothing to give back or take again.
    if (isMemoOnly(*preferences)) {
        // Memo-only: the change is taken against the line as passed, written straight to the
        // table, and no operation record or backend call is made.
        const auto ch = change(line, q, c);
        if (!ch)
            co_return false;
        writeCaptured(lineEntry(id, kLineChange, {}, QJsonObject::fromVariantMap(ch->values)));
        co_return true;
    }
    // Online, the differences are taken against the row as re-read after finishing any earlier
    // change; the passed line supplies only its history id.
    const std::optional<MemoLine> stored = co_await settledLine(client, id);
    if (!stored)
        throw std::runtime_error("This line is no longer on the memo.");
    const auto ch = change(*stored, q, c);
    if (!ch)
        co_return false;
    co_await runOnLine(client, lineEntry(id, kLineChange, ch->params, QJsonObject::fromVariantMap(ch->values)));
    co_return true;
}

QCoro::Task<> MemoLines::applyRemoval(backend::SupabaseClient* client, const Preferences* preferences, MemoLine line)
{
    const QString id = line.historyId;
    if (isMemoOnly(*preferences)) {
        writeCaptured(lineEntry(id, kLineRemove));
        co_return;
    }
    // Given back as the line stands now: what an earlier change took is in the row.
    const std::optional<MemoLine> stored = co_await settledLine(client, id);
    // A line already gone has nothing to give back, so the removal ends quietly.
    if (!stored)
        co_return;
    co_await runOnLine(client, lineEntry(id, kLineRemove, removal(*stored)));
}

QCoro::Task<bool> MemoLines::finishPending(backend::SupabaseClient* client)
{
    ResumableOperation op = lineOperation(client);
    bool finished = false;
    for (const ResumableOperation::Record& record : op.unfinished())
        finished = co_await finishEarlier(op, client, record.entry.subject) || finished;
    co_return finished;
}

QStringList MemoLines::unsettled(backend::SupabaseClient* client)
{
    QStringList out;
    for (const ResumableOperation::Record& record : lineOperation(client).unfinished()) {
        // Records that never sent a step are not listed.
        if (record.sentSteps.isEmpty())
            continue;
        const QJsonObject values = record.entry.values;
        // The name comes from the captured backend parameters; a change also reads the quantity
        // from its captured row.
        const QString name = values.value(kLineParams).toObject().value(QStringLiteral("p_name")).toString();
        if (values.value(kLineAction).toString() == kLineRemove) {
            out << QStringLiteral("%1 removed").arg(name);
            continue;
        }
        const double qty
            = Amounts::toDouble(values.value(kLineRow).toObject().value(QStringLiteral("qty")).toVariant());
        // For example, a change to quantity 3 reads "Item changed to × 3".
        out << QStringLiteral("%1 changed to \u00D7 %2").arg(name, Amounts::quantityText(qty));
    }
    return out;
}

void MemoLines::finishInterrupted(backend::SupabaseClient* client, const QString& account)
{
    ResumableOperation op = lineOperation(client, account);
    for (const ResumableOperation::Record& record : op.unfinished()) {
        // Only a change the backend answered: its row is all that is left.
        if (!record.doneSteps.contains(kLineStockStep))
            continue;
        const ResumableOperation::Body write = [](ResumableOperation& o) -> QCoro::Task<> {
            writeCaptured(o.entry());
            co_return;
        };
        // waitFor blocks until each resume completes; its result is not checked.
        QCoro::waitFor(op.resume(record.entry.subject, write));
    }
}

QList<MemoLine> MemoLines::storedLines()
{
    QList<MemoLine> out;
    for (const QVariantMap& row :
         MemoDB::database().query(QStringLiteral("SELECT * FROM memo_draft ORDER BY id ASC"))) {
        MemoLine line = MemoLine::fromRow(row);
        // Cleaned as the save reads them; a whole quantity stays whole.
        line.qty = SaleAmount::of(line.qty).value();
        line.unitPrice = SaleAmount::of(line.unitPrice).value();
        line.unitBuy = SaleAmount::of(line.unitBuy).value();
        line.totalPrice = SaleAmount::of(line.totalPrice).value();
        line.buyTotal = SaleAmount::of(line.buyTotal).value();
        line.mrpTotal = SaleAmount::of(line.mrpTotal).value();
        line.charged = SaleAmount::of(line.charged).value();
        out << line;
    }
    return out;
}

void MemoLines::restoreLines(const QList<MemoLine>& lines)
{
    auto& db = MemoDB::database();
    // The delete and every insert share one transaction, committed only after the last insert.
    SqliteTransaction tx(db);
    db.run(QStringLiteral("DELETE FROM memo_draft"));
    // The order matches the INSERT placeholders; a line without an id binds an empty value for the
    // id column.
    static const QStringList columns {
        QStringLiteral("id"),   QStringLiteral("memo_id"),   QStringLiteral("history_id"), QStringLiteral("item_id"),
        QStringLiteral("name"), QStringLiteral("company"),   QStringLiteral("qty"),        QStringLiteral("up"),
        QStringLiteral("sfx"),  QStringLiteral("tp"),        QStringLiteral("bby"),        QStringLiteral("bmp"),
        QStringLiteral("csp"),  QStringLiteral("sell_date"), QStringLiteral("created_at")
    };
    for (const MemoLine& line : lines) {
        // toRow keeps a whole quantity as an integer and null texts as null.
        const QVariantMap row = line.toRow();
        QVariantList values;
        for (const QString& c : columns)
            values << row.value(c);
        db.run(QStringLiteral("INSERT INTO memo_draft (id, memo_id, history_id, item_id, name, company, qty, up, sfx, "
                              "tp, bby, bmp, csp, sell_date, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               values);
    }
    tx.commit();
}
