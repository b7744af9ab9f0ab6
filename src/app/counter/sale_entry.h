#pragma once

#include "core_export.h"
#include "counter/memo_line.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class Preferences;

/// What the sale dialog knows of the item and what the cashier typed. The prices are the numbers the price check
/// read where they came in; the quantity is the text as typed (read here, where it enters); Taka is the amount the
/// dialog worked out and shows, nothing while its field is empty.
struct SaleEntryInput
{
    QString itemId;
    QString company;
    QString itemName; // display name without the unit
    QString unit;
    double mrp = 0;
    double byp = 0;
    QString qtyText;
    std::optional<double> taka;
};

/// The rules of putting one line on the open memo: the checks of SALE and MEMO ONLY, the line's values,
/// the procedure's parameters and the memo's sale date.
class CORVANTA_CORE_EXPORT SaleEntry
{
public:
    /// The first failed check of SALE, or nothing.
    static std::optional<QString> checkSale(const SaleEntryInput& input);
    /// The largest quantity of one memo line.
    static constexpr int kMaxQuantity = 99999;
    /// The refusal of a quantity above kMaxQuantity.
    static std::optional<QString> quantityTooLarge(double qty);
    /// The first failed check of MEMO ONLY, or nothing.
    static std::optional<QString> checkMemoOnly(const SaleEntryInput& input);
    /// The refusal to mix a sold memo with a memo-only one while it has lines, or nothing.
    static std::optional<QString> modeConflict(bool forSale, const std::optional<QString>& mode, qint64 lineCount);

    /// The line's name: the display name, with " (unit)" when the unit is not blank.
    static QString lineName(const SaleEntryInput& input);
    /// One memo line, not yet stored, numbers as computed, unrounded.
    static MemoLine buildLine(const SaleEntryInput& input, const QString& userName, const QString& sellDate,
                              const QDateTime& now);
    /// The named arguments of `process_sell_transaction`, in the order they are sent.
    static QJsonObject sellParams(const SaleEntryInput& input);
    /// The arguments of `process_sell_transaction_update` that give a sold line's stock back.
    static QJsonObject reverseParams(const MemoLine& line);

    /// The memo's sale date: the preference `memo_sell_date`, or today stored there by the first line, together
    /// with `runningMode` as the memo's running mode when one is given (one write of the preferences).
    static QString memoSellDate(Preferences& preferences, const QDate& today, const QString& runningMode = {});
    /// Whether the open memo's sale date is fixed already.
    static bool hasMemoSellDate(const Preferences& preferences);
    /// Forgets the memo's sale date and running mode (a memo that kept no line).
    static void forgetMemoSellDate(Preferences& preferences);
    static qint64 memoLineCount();
    /// Whether the open memo holds the line of `historyId`.
    static bool hasLine(const QString& historyId);
    static void insertLine(const MemoLine& line);
};
