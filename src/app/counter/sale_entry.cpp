#include "counter/sale_entry.h"

#include "common/sqlite_db.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "shared/sale_amount.h"
#include "shared/sale_numbers.h"
#include "utils/memo_running_mode.h"

#include <cmath>
#include <stdexcept>

namespace {

const QString kSellDateKey = QStringLiteral("memo_sell_date");

/// A typed quantity read as a number, 0 when it is no number.
double typed(const QString& text)
{
    return SaleNumbers::parseQty(text).value_or(0.0);
}

/// A price as the line takes it: 0 for a figure that is no finite number.
double price(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

/// Above 0 as the memo keeps it: a quantity or charge that rounds to 0 (0.0004) would make a line with money and
/// no stock, or stock and no money; the line editor refuses it alike.
bool isAboveZero(double value)
{
    return SaleAmount::of(value).isPositive();
}

/// Qty and Taka both above 0 as the memo keeps them, or why not. A figure typed above 0 that rounds to 0 is named
/// as such: the cashier sees a number greater than 0.
std::optional<QString> checkAboveZero(double qty, double taka)
{
    if (!(qty > 0) || !(taka > 0))
        return QStringLiteral("Qty and Taka must be greater than 0.");
    if (!isAboveZero(qty))
        return SaleNumbers::roundsToZero(QStringLiteral("Qty"));
    if (!isAboveZero(taka))
        return SaleNumbers::roundsToZero(QStringLiteral("Taka"));
    return std::nullopt;
}

/// The dialog's four figures; a line and its procedure's parameters are worked out from the same ones.
struct Figures
{
    double qty;
    double taka;
    double mrp;
    double byp;

    explicit Figures(const SaleEntryInput& input)
        : qty(typed(input.qtyText))
        , taka(input.taka.value_or(0.0))
        , mrp(price(input.mrp))
        , byp(price(input.byp))
    {
    }
};

} // namespace

std::optional<QString> SaleEntry::checkSale(const SaleEntryInput& input)
{
    const QString qty = SaleNumbers::normalizeNumber(input.qtyText);
    if (qty.isEmpty() || !input.taka)
        return QStringLiteral("Please fill both Qty and Taka fields.");
    const auto q = SaleNumbers::parseQty(qty);
    const double t = *input.taka;
    if (!q || !std::isfinite(t))
        return QStringLiteral("Invalid Qty or Taka value.");
    if (const auto notAboveZero = checkAboveZero(*q, t))
        return notAboveZero;
    if (const auto tooMany = quantityTooLarge(*q))
        return tooMany;
    if (input.itemId.trimmed().isEmpty())
        return QStringLiteral("Item ID is missing.");
    if (input.itemName.trimmed().isEmpty())
        return QStringLiteral("Item name is missing.");
    if (!(price(input.mrp) > 0))
        return QStringLiteral("Invalid MRP value.");
    if (price(input.byp) < 0)
        return QStringLiteral("Invalid BYP value.");
    return std::nullopt;
}

std::optional<QString> SaleEntry::checkMemoOnly(const SaleEntryInput& input)
{
    const QString qty = SaleNumbers::normalizeNumber(input.qtyText);
    if (qty.isEmpty() || !input.taka)
        return QStringLiteral("Please fill both Qty and Taka fields.");
    if (const auto notAboveZero = checkAboveZero(typed(qty), *input.taka))
        return notAboveZero;
    return quantityTooLarge(typed(qty));
}

std::optional<QString> SaleEntry::quantityTooLarge(double qty)
{
    // The memo, the receipt and the amount texts show a line's quantity and totals in full; a larger quantity
    // would push the memo's columns out of the panel.
    if (qty > kMaxQuantity)
        return QStringLiteral("Qty cannot be more than %1.").arg(kMaxQuantity);
    return std::nullopt;
}

std::optional<QString> SaleEntry::modeConflict(bool forSale, const std::optional<QString>& mode, qint64 lineCount)
{
    if (lineCount <= 0 || !mode)
        return std::nullopt;
    if (forSale && *mode == MemoRunningMode::kMemo)
        return QStringLiteral("You are creating memo only.\nPlease complete memo creation\nand save memo first.");
    if (!forSale && *mode == MemoRunningMode::kSell)
        return QStringLiteral("You are selling.\nPlease complete sale\nand save memo first.");
    return std::nullopt;
}

QString SaleEntry::lineName(const SaleEntryInput& input)
{
    const QString unit = input.unit.trimmed();
    return unit.isEmpty() ? input.itemName : input.itemName + QStringLiteral(" (") + input.unit + u')';
}

MemoLine SaleEntry::buildLine(const SaleEntryInput& input, const QString& userName, const QString& sellDate,
                              const QDateTime& now)
{
    const Figures f(input);
    MemoLine line;
    line.memoId = userName + QString::number(now.toMSecsSinceEpoch());
    line.historyId = line.memoId;
    line.itemId = input.itemId;
    line.company = input.company;
    line.name = lineName(input);
    line.setQty(f.qty);
    line.unitPrice = f.mrp;
    line.unitBuy = f.byp;
    line.totalPrice = f.qty * f.mrp;
    line.buyTotal = f.qty * f.byp;
    line.mrpTotal = f.qty * f.mrp;
    line.charged = f.taka;
    line.sellDate = sellDate;
    line.createdAt = now.toString(Qt::ISODateWithMs);
    return line;
}

QJsonObject SaleEntry::sellParams(const SaleEntryInput& input)
{
    const Figures f(input);
    return {
        { QStringLiteral("p_item_id"), input.itemId },
        { QStringLiteral("p_name"), input.itemName },
        { QStringLiteral("p_qty"), f.qty },
        { QStringLiteral("p_bby"), f.qty * f.byp },
        { QStringLiteral("p_bmp"), f.qty * f.mrp },
        { QStringLiteral("p_csp"), f.taka },
    };
}

QJsonObject SaleEntry::reverseParams(const MemoLine& line)
{
    return {
        { QStringLiteral("p_item_id"), line.itemId },     { QStringLiteral("p_name"), line.name },
        { QStringLiteral("p_sell_date"), line.sellDate }, { QStringLiteral("p_qty"), -line.qty },
        { QStringLiteral("p_bby"), -line.buyTotal },      { QStringLiteral("p_bmp"), -line.mrpTotal },
        { QStringLiteral("p_csp"), -line.charged },
    };
}

QString SaleEntry::memoSellDate(Preferences& prefs, const QDate& today, const QString& runningMode)
{
    const QString stored = prefs.stringOr(kSellDateKey).trimmed();
    if (!stored.isEmpty())
        return stored;
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    // The first line of a memo fixes its date and its mode. Each write of the preferences is a disk flush while
    // the cashier waits for the line, so both go in one; the mode written a moment before the line blocks nothing
    // should the line not be written, since a mode only matters while the memo has lines.
    QList<QPair<QString, QVariant>> values { { kSellDateKey, date } };
    if (!runningMode.isEmpty())
        values.append({ MemoRunningMode::kKey, runningMode });
    if (!prefs.setValues(values))
        throw std::runtime_error("Could not store the memo's sale date.");
    return date;
}

bool SaleEntry::hasMemoSellDate(const Preferences& preferences)
{
    return !preferences.stringOr(kSellDateKey).trimmed().isEmpty();
}

void SaleEntry::forgetMemoSellDate(Preferences& preferences)
{
    preferences.removeAll({ kSellDateKey, MemoRunningMode::kKey });
}

qint64 SaleEntry::memoLineCount()
{
    return MemoDB::database().scalar(QStringLiteral("SELECT COUNT(*) FROM memo_draft")).toLongLong();
}

bool SaleEntry::hasLine(const QString& historyId)
{
    return MemoDB::database()
               .scalar(QStringLiteral("SELECT COUNT(*) FROM memo_draft WHERE history_id = ?"), { historyId })
               .toLongLong()
        > 0;
}

void SaleEntry::insertLine(const MemoLine& line)
{
    static const QStringList cols { "memo_id", "history_id", "item_id", "company", "name", "qty",       "up",
                                    "sfx",     "tp",         "bby",     "bmp",     "csp",  "sell_date", "created_at" };
    const QVariantMap row = line.toRow();
    QVariantList values;
    for (const auto& c : cols)
        values << row.value(c);
    MemoDB::database().run(QStringLiteral("INSERT INTO memo_draft (memo_id, history_id, item_id, company, name, qty, "
                                          "up, sfx, tp, bby, bmp, csp, sell_date, created_at) "
                                          "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                           values);
}
