#include "local_backend/open_sales.h"

#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

namespace localbackend {

namespace {

/// Writes `values` over the row of `key`, inserting the row when there is none.
void putRow(LocalStore& store, const QString& table, const QJsonObject& key, const QJsonObject& values)
{
    if (!store.updateRows(table, key, values).isEmpty())
        return;
    QJsonObject row = key;
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    store.insertRow(table, row);
}

const QString kUpMin = QStringLiteral("up_min");
const QString kUpMax = QStringLiteral("up_max");
const QString kSfxMin = QStringLiteral("sfx_min");
const QString kSfxMax = QStringLiteral("sfx_max");

/// The lowest and highest unit sale and buy prices of units: nothing where they are not known.
struct PriceRange
{
    double upMin = 0;
    double upMax = 0;
    double sfxMin = 0;
    double sfxMax = 0;

    PriceRange widened(const PriceRange& other) const
    {
        return { std::min(upMin, other.upMin), std::max(upMax, other.upMax), std::min(sfxMin, other.sfxMin),
                 std::max(sfxMax, other.sfxMax) };
    }
};

std::optional<PriceRange> pricesIn(const QJsonObject& row)
{
    for (const QString& column : { kUpMin, kUpMax, kSfxMin, kSfxMax })
        if (!sentNumber(row.value(column)))
            return std::nullopt;
    return PriceRange { storedNumber(row.value(kUpMin)), storedNumber(row.value(kUpMax)),
                        storedNumber(row.value(kSfxMin)), storedNumber(row.value(kSfxMax)) };
}

void putPrices(QJsonObject& row, const std::optional<PriceRange>& prices)
{
    row.insert(kUpMin, prices ? QJsonValue(prices->upMin) : QJsonValue());
    row.insert(kUpMax, prices ? QJsonValue(prices->upMax) : QJsonValue());
    row.insert(kSfxMin, prices ? QJsonValue(prices->sfxMin) : QJsonValue());
    row.insert(kSfxMax, prices ? QJsonValue(prices->sfxMax) : QJsonValue());
}

QString priceText(double low, double high)
{
    const auto number = [](double v) { return QString::number(round3(v), 'f', 3); };
    return low == high ? number(low) : QStringLiteral("%1 to %2").arg(number(low), number(high));
}

/// Whether `value` is `qty` units at a unit price from `low` to `high`. The counter rounds the quantity and the
/// value to three decimals each: the value may differ from the rounded quantity times the price by half a
/// thousandth of a unit at that price, and by its own rounding.
bool atUnitPrice(double value, double qty, double low, double high)
{
    const double slack = 0.0015 + 0.0005 * high;
    return value >= qty * low - slack && value <= qty * high + slack;
}

/// Refuses a line whose value is not its quantity at one of the unit prices its item was sold at.
void checkLineValue(const QJsonObject& line, const QString& column, double qty, double low, double high,
                    const QString& label)
{
    const double value = round3(storedNumber(line.value(column)));
    if (atUnitPrice(value, qty, low, high))
        return;
    throw Fault(400,
                QStringLiteral("%1: %2 %3 is not its quantity %4 at the unit price it was sold at (%5)")
                    .arg(label, column, QString::number(value, 'f', 3), QString::number(qty), priceText(low, high)),
                QStringLiteral("22023"));
}

/// A line's MRP and buy values (`bmp`, `bby`) both checked against the unit prices of `prices`.
void checkLineValues(const QJsonObject& line, qsizetype index, double qty, const PriceRange& prices)
{
    const QString name = argTextTrimmed(line, "name");
    const QString label
        = QStringLiteral("Line %1 (%2)").arg(index + 1).arg(name.isEmpty() ? argTextTrimmed(line, "item_id") : name);
    checkLineValue(line, QStringLiteral("bmp"), qty, prices.upMin, prices.upMax, label);
    checkLineValue(line, QStringLiteral("bby"), qty, prices.sfxMin, prices.sfxMax, label);
}

/// One item's lines of a memo added up.
struct ItemTotals
{
    QString itemId;
    QString name; // its first line's
    double qty = 0;
    double csp = 0;
    double bmp = 0; // its lines' MRP values, each rounded to three decimals as the counter sends them
    double bby = 0; // and their buy values
    QList<qsizetype> lines; // where its lines stand in the list
};

/// The lines added up per item, in the order the items first appear; a line of no quantity counts for nothing.
/// One pass over the lines: a call of many lines costs as many steps, not their square.
QList<ItemTotals> totalsPerItem(const QJsonArray& lines)
{
    QList<ItemTotals> out;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject line = lines.at(i).toObject();
        const QString itemId = argTextTrimmed(line, "item_id");
        const double qty = round3(storedNumber(line.value(QStringLiteral("qty"))));
        if (!(qty > 0))
            continue;
        auto found = at.constFind(itemId);
        if (found == at.constEnd()) {
            found = at.insert(itemId, out.size());
            out.append({ itemId, argTextTrimmed(line, "name") });
        }
        ItemTotals& item = out[*found];
        item.qty = round3(item.qty + qty);
        item.csp = round3(item.csp + storedNumber(line.value(QStringLiteral("csp"))));
        item.bmp = round3(item.bmp + round3(storedNumber(line.value(QStringLiteral("bmp")))));
        item.bby = round3(item.bby + round3(storedNumber(line.value(QStringLiteral("bby")))));
        item.lines.append(i);
    }
    return out;
}

/// Refuses an item whose lines, added up, are not worth its summed quantity at one of the unit prices it was sold
/// at. Each line is also checked on its own (`checkLineValues`), but the rounding allowance is the item's, once:
/// an item split into many small lines, each within its own allowance, would otherwise be worth nearly nothing, or
/// several times its price.
void checkItemValues(const QJsonArray& lines, const ItemTotals& item, const PriceRange& prices)
{
    for (const qsizetype i : item.lines) {
        const QJsonObject line = lines.at(i).toObject();
        checkLineValues(line, i, round3(storedNumber(line.value(QStringLiteral("qty")))), prices);
    }
    if (item.lines.size() < 2)
        return;
    const QString label = item.name.isEmpty() ? item.itemId : item.name;
    for (const auto& [column, value, low, high] : { std::tuple { "bmp", item.bmp, prices.upMin, prices.upMax },
                                                    std::tuple { "bby", item.bby, prices.sfxMin, prices.sfxMax } }) {
        if (atUnitPrice(value, item.qty, low, high))
            continue;
        throw Fault(400,
                    QStringLiteral("%1: its %2 lines' %3 add up to %4, not their quantity %5 at the unit price it "
                                   "was sold at (%6)")
                        .arg(label)
                        .arg(item.lines.size())
                        .arg(QLatin1String(column), QString::number(value, 'f', 3), QString::number(item.qty),
                             priceText(low, high)),
                    QStringLiteral("22023"));
    }
}

} // namespace

} // namespace localbackend

namespace localbackend::OpenSales {

namespace {

const QString kTable = QStringLiteral("open_sale_qty");
const QString kQty = QStringLiteral("qty");
const QString kItemId = QStringLiteral("item_id");
// Quantities arrive as binary fractions such as 0.1 + 0.2.
constexpr double kTolerance = 1e-9;

/// The unit prices open units of an item were taken at: nothing for units taken before they were kept.
PriceRange rangeOf(const UnitPrices& p)
{
    return { p.sale, p.sale, p.buy, p.buy };
}

struct Open
{
    double qty = 0;
    std::optional<PriceRange> prices;
};

QJsonObject match(const CallContext& ctx, const QString& itemId)
{
    return { { QStringLiteral("owner_uid"), ctx.uid }, { kItemId, itemId } };
}

std::optional<Open> openOf(CallContext& ctx, const QString& itemId)
{
    const QJsonArray rows = ctx.store->select(kTable, match(ctx, itemId));
    if (rows.isEmpty())
        return std::nullopt;
    const QJsonObject row = rows.first().toObject();
    return Open { row.value(kQty).toDouble(), pricesIn(row) };
}

/// Writes the item's open units, or removes the row when none are left: the next sale starts its prices afresh.
void store(CallContext& ctx, const QString& itemId, const Open& open)
{
    const QJsonObject key = match(ctx, itemId);
    if (open.qty <= kTolerance) {
        ctx.store->deleteRows(kTable, key);
        return;
    }
    QJsonObject values { { kQty, open.qty } };
    putPrices(values, open.prices);
    putRow(*ctx.store, kTable, key, values);
}

/// Adds units taken at `prices` (none: prices not known) to what is open of the item.
void addOpen(CallContext& ctx, const QString& itemId, double qty, const std::optional<PriceRange>& prices)
{
    const auto open = openOf(ctx, itemId);
    if (!open) {
        store(ctx, itemId, { round3(qty), prices });
        return;
    }
    // Units whose prices were not kept make the item's prices unknown until they are all settled.
    std::optional<PriceRange> kept;
    if (open->prices && prices)
        kept = open->prices->widened(*prices);
    store(ctx, itemId, { round3(open->qty + qty), kept });
}

} // namespace

void add(CallContext& ctx, const QString& itemId, double qty, const UnitPrices& prices)
{
    addOpen(ctx, itemId, qty, rangeOf(prices));
}

void giveBack(CallContext& ctx, const QString& itemId, const QString& name, double qty)
{
    const auto open = openOf(ctx, itemId);
    const double held = open ? open->qty : 0.0;
    if (qty - held > kTolerance)
        throw Fault(400,
                    QStringLiteral("Cannot give back %1 of %2: open memos sold %3.")
                        .arg(qty)
                        .arg(name.isEmpty() ? itemId : name)
                        .arg(held));
    store(ctx, itemId, { round3(held - qty), open ? open->prices : std::nullopt });
}

QJsonArray settle(CallContext& ctx, const QJsonArray& lines)
{
    const QList<ItemTotals> items = totalsPerItem(lines);
    // Every unit a saved memo lists was taken off the stock by a sale no other saved memo settled: a memo with a
    // line no sale took would let a return of it raise the stock. Each item's open row is read once here; nothing
    // below writes it before the last loop.
    QHash<QString, Open> opened;
    for (const ItemTotals& item : items) {
        const auto open = openOf(ctx, item.itemId);
        const double held = open ? open->qty : 0.0;
        if (item.qty - held > kTolerance) {
            throw Fault(400,
                        QStringLiteral("Cannot save %1 of %2: the open sales of it took %3.")
                            .arg(item.qty)
                            .arg(item.name.isEmpty() ? item.itemId : item.name)
                            .arg(held));
        }
        opened.insert(item.itemId, *open);
    }
    // Each item is worth what its units sold for: a value the sale never had would be counted, refunded and owed
    // as if it had.
    for (const ItemTotals& item : items) {
        if (const std::optional<PriceRange>& prices = opened.value(item.itemId).prices)
            checkItemValues(lines, item, *prices);
    }
    QJsonArray settled;
    for (const ItemTotals& item : items) {
        const Open& open = opened[item.itemId];
        store(ctx, item.itemId, { round3(open.qty - item.qty), open.prices });
        QJsonObject entry { { kItemId, item.itemId }, { kQty, item.qty } };
        if (open.prices)
            putPrices(entry, open.prices);
        settled.append(entry);
    }
    return settled;
}

void reopen(CallContext& ctx, const QJsonArray& settled)
{
    for (const QJsonValue& v : settled) {
        const QJsonObject line = v.toObject();
        const double qty = storedNumber(line.value(kQty));
        if (qty > 0)
            addOpen(ctx, argTextTrimmed(line, "item_id"), qty, pricesIn(line));
    }
}

} // namespace localbackend::OpenSales

namespace localbackend::UncountedSales {

namespace {

const QString kTable = QStringLiteral("uncounted_sale");
const QString kQty = QStringLiteral("qty");
const QString kCsp = QStringLiteral("csp");
const QString kItemId = QStringLiteral("item_id");
constexpr double kTolerance = 1e-9;

// The counter cleans each line's figures to three decimals in both steps; what the two steps send may still
// differ by that rounding.
constexpr double kSlack = 0.0015;

struct Figures
{
    double qty = 0;
    double csp = 0;
    /// The unit prices the saved lines were sold at; nothing for lines saved before they were kept.
    std::optional<PriceRange> prices;
};

QJsonObject match(const CallContext& ctx, const QString& itemId)
{
    return { { QStringLiteral("owner_uid"), ctx.uid }, { kItemId, itemId } };
}

std::optional<Figures> held(CallContext& ctx, const QString& itemId)
{
    const QJsonArray rows = ctx.store->select(kTable, match(ctx, itemId));
    if (rows.isEmpty())
        return std::nullopt;
    const QJsonObject row = rows.first().toObject();
    return Figures { row.value(kQty).toDouble(), row.value(kCsp).toDouble(), pricesIn(row) };
}

void keep(CallContext& ctx, const QString& itemId, const Figures& f)
{
    const QJsonObject key = match(ctx, itemId);
    if (f.qty <= kTolerance) {
        ctx.store->deleteRows(kTable, key);
        return;
    }
    QJsonObject values { { kQty, f.qty }, { kCsp, std::max(0.0, f.csp) } };
    putPrices(values, f.prices);
    putRow(*ctx.store, kTable, key, values);
}

/// The unit sale and buy prices (`bmp` and `bby` over the quantity) of an item's lines that sell something.
std::optional<PriceRange> linePrices(const QJsonArray& lines, const ItemTotals& item)
{
    std::optional<PriceRange> range;
    for (const qsizetype i : item.lines) {
        const QJsonObject line = lines.at(i).toObject();
        const double qty = round3(storedNumber(line.value(kQty)));
        const double up = storedNumber(line.value(QStringLiteral("bmp"))) / qty;
        const double sfx = storedNumber(line.value(QStringLiteral("bby"))) / qty;
        const PriceRange one { up, up, sfx, sfx };
        range = range ? range->widened(one) : one;
    }
    return range;
}

/// What may be taken out of the uncounted figures, and what is refused.
enum class Out {
    Saved, // a memo's save taken back: its own lines, as they were checked when saved
    Counted, // lines the totals count: each worth what saved memos sold
};

/// Moves the lines' figures into (sign 1) or out of (sign -1) the uncounted ones; out of them, each item must hold
/// at least the lines' quantity and charged amount, or `refusal` is thrown with nothing changed. Counted lines are
/// also worth their quantity at a unit price their saved lines were sold at, and lines that count all of an item
/// count all of its charged amount, so no totals grow or shrink by a figure no saved memo shows.
void move(CallContext& ctx, const QJsonArray& lines, int sign, Out out,
          const std::function<Fault(const QString&)>& refusal)
{
    const QList<ItemTotals> items = totalsPerItem(lines);
    // Each item's row is read once, before anything is checked or written.
    QList<std::optional<Figures>> heldNow;
    for (const ItemTotals& f : items)
        heldNow.append(held(ctx, f.itemId));
    if (sign < 0) {
        for (qsizetype k = 0; k < items.size(); ++k) {
            const ItemTotals& f = items.at(k);
            const Figures h = heldNow.at(k).value_or(Figures {});
            if (f.qty - h.qty > kTolerance || f.csp - h.csp > kSlack)
                throw refusal(f.itemId);
            if (out != Out::Counted)
                continue;
            if (h.qty - f.qty <= kTolerance && h.csp - f.csp > kSlack)
                throw Fault(
                    400,
                    QStringLiteral("Totals of %1 count all it sold but charge %2 of the %3 saved memos charged.")
                        .arg(f.itemId, QString::number(f.csp, 'f', 3), QString::number(h.csp, 'f', 3)),
                    QStringLiteral("22023"));
            if (h.prices)
                checkItemValues(lines, f, *h.prices);
        }
    }
    for (qsizetype k = 0; k < items.size(); ++k) {
        const ItemTotals& f = items.at(k);
        const std::optional<Figures>& h = heldNow.at(k);
        // Lines coming in widen the prices of what is held; lines held from before prices were kept leave them
        // unknown until all are counted.
        std::optional<PriceRange> prices = h ? h->prices : std::nullopt;
        if (sign > 0) {
            const std::optional<PriceRange> in = linePrices(lines, f);
            prices = !h ? in : (prices && in ? std::optional(prices->widened(*in)) : std::nullopt);
        }
        const Figures before = h.value_or(Figures {});
        keep(ctx, f.itemId, { round3(before.qty + sign * f.qty), round3(before.csp + sign * f.csp), prices });
    }
}

} // namespace

void addSaved(CallContext& ctx, const QJsonArray& lines, int sign)
{
    move(ctx, lines, sign, Out::Saved, [](const QString& itemId) {
        return Fault(409, QStringLiteral("The totals have counted this memo's %1: take them back first.").arg(itemId),
                     QStringLiteral("23503"));
    });
}

void count(CallContext& ctx, const QJsonArray& lines, int sign)
{
    move(ctx, lines, -sign, Out::Counted, [](const QString& itemId) {
        return Fault(400,
                     QStringLiteral("Totals of %1 exceed what saved memos sold and no totals counted yet.").arg(itemId),
                     QStringLiteral("22023"));
    });
}

namespace {

const QString kMemoTable = QStringLiteral("uncounted_memo");
const QString kMemoId = QStringLiteral("memo_id");
const QString kLines = QStringLiteral("lines");
const QString kCounted = QStringLiteral("counted");
const QString kFigures = QStringLiteral("figures");

QJsonObject memoMatch(const CallContext& ctx, const QString& memoId)
{
    return { { QStringLiteral("owner_uid"), ctx.uid }, { kMemoId, memoId } };
}

/// An item's figures on a memo: the quantity, buy, MRP and charged values of its lines added up.
struct MemoItem
{
    double qty = 0;
    double bby = 0;
    double bmp = 0;
    double csp = 0;
};

/// The lines the totals count (an item id, a name, a sale date and a quantity above 0), added up per item, by item
/// id. A memo's save and the totals of that memo give the same figures.
QMap<QString, MemoItem> memoItems(const QJsonArray& lines)
{
    QMap<QString, MemoItem> items;
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const QString itemId = argTextTrimmed(line, "item_id");
        const double q = round3(storedNumber(line.value(kQty)));
        if (itemId.isEmpty() || argTextTrimmed(line, "name").isEmpty() || argTextTrimmed(line, "sell_date").isEmpty()
            || !(q > 0))
            continue;
        MemoItem& item = items[itemId];
        item.qty = round3(item.qty + q);
        item.bby = round3(item.bby + round3(storedNumber(line.value(QStringLiteral("bby")))));
        item.bmp = round3(item.bmp + round3(storedNumber(line.value(QStringLiteral("bmp")))));
        item.csp = round3(item.csp + round3(storedNumber(line.value(kCsp))));
    }
    return items;
}

/// Each item's quantity as one text, the memo's key in the list.
QString linesText(const QMap<QString, MemoItem>& items)
{
    QStringList parts;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        parts.append(it.key() + u'\t' + QString::number(it.value().qty, 'f', 3));
    return parts.join(u'\n');
}

QString linesText(const QJsonArray& lines)
{
    return linesText(memoItems(lines));
}

/// Each item's buy, MRP and charged values, as the list keeps them beside the quantities.
QString figuresText(const QMap<QString, MemoItem>& items)
{
    QJsonObject out;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        out.insert(it.key(), QJsonArray { it.value().bby, it.value().bmp, it.value().csp });
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

/// Whether the totals' items carry the figures a listed memo was saved with: the same quantities (the list's key)
/// and each value within one item's rounding (0.0015, and half a thousandth of a unit at its price). A memo listed
/// before the figures were kept is taken on its quantities alone.
bool sameFigures(const QString& stored, const QMap<QString, MemoItem>& items)
{
    if (stored.isEmpty())
        return true;
    const QJsonObject memo = QJsonDocument::fromJson(stored.toUtf8()).object();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QJsonArray saved = memo.value(it.key()).toArray();
        const MemoItem& sent = it.value();
        const double values[] = { sent.bby, sent.bmp, sent.csp };
        for (int k = 0; k < 3; ++k) {
            const double memoValue = saved.at(k).toDouble();
            const double slack = 0.0015 + 0.0005 * std::max(memoValue, values[k]) / sent.qty;
            if (saved.size() != 3 || std::abs(memoValue - values[k]) > slack)
                return false;
        }
    }
    return true;
}

} // namespace

void addSavedMemo(CallContext& ctx, const QString& memoId, const QJsonArray& lines)
{
    const QMap<QString, MemoItem> items = memoItems(lines);
    putRow(*ctx.store, kMemoTable, memoMatch(ctx, memoId),
           { { kLines, linesText(items) }, { kFigures, figuresText(items) }, { kCounted, 0 } });
}

void takeBackSavedMemo(CallContext& ctx, const QString& memoId)
{
    const QJsonArray rows = ctx.store->select(kMemoTable, memoMatch(ctx, memoId));
    if (!rows.isEmpty() && rows.first().toObject().value(kCounted).toInt() != 0)
        throw Fault(409, QStringLiteral("The totals have counted memo %1: take them back first.").arg(memoId),
                    QStringLiteral("23503"));
    ctx.store->deleteRows(kMemoTable, memoMatch(ctx, memoId));
}

QString countMemo(CallContext& ctx, const QJsonArray& lines)
{
    const QMap<QString, MemoItem> items = memoItems(lines);
    const QString text = linesText(items);
    const QJsonArray rows = ctx.store->select(
        kMemoTable, { { QStringLiteral("owner_uid"), ctx.uid }, { kLines, text }, { kCounted, 0 } });
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        if (!sameFigures(row.value(kFigures).toString(), items))
            continue;
        const QString memoId = row.value(kMemoId).toString();
        ctx.store->updateRows(kMemoTable, memoMatch(ctx, memoId), { { kCounted, 1 } });
        return memoId;
    }
    // Totals count one saved memo, as it was saved: with other values they would leave its figures uncounted for
    // good once another memo of the same item is taken back.
    if (!rows.isEmpty())
        throw Fault(400,
                    QStringLiteral("Totals carry other values than the saved memo of their quantities (%1 waiting "
                                   "for its totals): totals count a memo's own buy, MRP and charged values.")
                        .arg(rows.first().toObject().value(kMemoId).toString()),
                    QStringLiteral("22023"));
    // No listed memo of these quantities: only what memos saved before the list was kept left uncounted may be
    // counted, never what a listed memo still waits to have counted.
    QHash<QString, double> listed;
    for (const QJsonValue& v :
         ctx.store->select(kMemoTable, { { QStringLiteral("owner_uid"), ctx.uid }, { kCounted, 0 } })) {
        for (const QString& part : v.toObject().value(kLines).toString().split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = part.split(u'\t');
            if (fields.size() == 2 && items.contains(fields.at(0)))
                listed[fields.at(0)] += fields.at(1).toDouble();
        }
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const double left = held(ctx, it.key()).value_or(Figures {}).qty;
        if (listed.value(it.key()) - left > kTolerance)
            throw Fault(400,
                        QStringLiteral("Totals of %1 are no saved memo's: their quantities are not those of a memo "
                                       "waiting for its totals.")
                            .arg(it.key()),
                        QStringLiteral("22023"));
    }
    return {};
}

void uncountMemo(CallContext& ctx, const QString& memoId)
{
    if (!memoId.isEmpty())
        ctx.store->updateRows(kMemoTable, memoMatch(ctx, memoId), { { kCounted, 0 } });
}

} // namespace localbackend::UncountedSales

namespace localbackend::OpenSales {

namespace {

// The data folder's PRAGMA user_version once the ledger has been read into the open and uncounted figures.
constexpr int kLedgerRead = 1;

using OwnerItem = std::pair<QString, QString>;

struct Balances
{
    QHash<OwnerItem, double> open;
    QHash<OwnerItem, double> uncountedQty;
    QHash<OwnerItem, double> uncountedCsp;
};

QJsonArray linesOf(const QJsonObject& args)
{
    const QJsonValue v = args.value(QStringLiteral("p_items"));
    if (v.isArray())
        return v.toArray();
    return QJsonDocument::fromJson(v.toString().toUtf8()).array();
}

void readStep(const QJsonObject& row, Balances& b)
{
    const QString owner = row.value(QStringLiteral("owner_uid")).toString();
    const QString procedure = row.value(QStringLiteral("procedure")).toString();
    const QJsonObject args = row.value(QStringLiteral("args")).toObject();
    if (procedure == QLatin1String("process_sell_transaction")
        || procedure == QLatin1String("process_sell_transaction_update")) {
        b.open[{ owner, argTextTrimmed(args, "p_item_id") }]
            += round3(storedNumber(args.value(QStringLiteral("p_qty"))));
        return;
    }
    const bool saved = procedure == QLatin1String("save_sell_history_and_memo");
    if (!saved && procedure != QLatin1String("apply_company_itemdaymonthlfst_amount_updates"))
        return;
    for (const QJsonValue& v : linesOf(args)) {
        const QJsonObject line = v.toObject();
        const double qty = round3(storedNumber(line.value(QStringLiteral("qty"))));
        if (!(qty > 0))
            continue;
        const OwnerItem key { owner, argTextTrimmed(line, "item_id") };
        const double csp = storedNumber(line.value(QStringLiteral("csp")));
        if (saved)
            b.open[key] -= qty;
        b.uncountedQty[key] += saved ? qty : -qty;
        b.uncountedCsp[key] += saved ? csp : -csp;
    }
}

/// Raises the table's figure of each owner and item to the ledger's, where that is more.
void raise(LocalStore& store, const QString& table, const QHash<OwnerItem, double>& qty,
           const QHash<OwnerItem, double>& csp)
{
    for (auto it = qty.constBegin(); it != qty.constEnd(); ++it) {
        const double ledger = round3(it.value());
        if (ledger <= 0 || it.key().first.isEmpty())
            continue;
        const QJsonObject key { { QStringLiteral("owner_uid"), it.key().first },
                                { QStringLiteral("item_id"), it.key().second } };
        const QJsonArray rows = store.select(table, key);
        const double held = rows.isEmpty() ? 0.0 : rows.first().toObject().value(QStringLiteral("qty")).toDouble();
        if (ledger <= held)
            continue;
        QJsonObject values { { QStringLiteral("qty"), ledger } };
        if (table == QLatin1String("uncounted_sale"))
            values.insert(QStringLiteral("csp"), std::max(0.0, round3(csp.value(it.key()))));
        putRow(store, table, key, values);
    }
}

void readLedger(LocalStore& store)
{
    if (store.db().userVersion() >= kLedgerRead)
        return;
    LocalStore::Transaction tx(store);
    Balances b;
    for (const QJsonValue& v :
         store.select(QStringLiteral("applied_step_key"), { { QStringLiteral("state"), QStringLiteral("applied") } }))
        readStep(v.toObject(), b);
    raise(store, QStringLiteral("open_sale_qty"), b.open, {});
    raise(store, QStringLiteral("uncounted_sale"), b.uncountedQty, b.uncountedCsp);
    store.db().setUserVersion(kLedgerRead);
    tx.commit();
}

} // namespace

void registerLedgerSeed(LocalStore& store)
{
    store.addOpenStep([&store] { readLedger(store); });
}

} // namespace localbackend::OpenSales
