/*
 * Builds the row maps checkout tests feed to MemoLine::fromRows, and a CheckoutMemo built from
 * them whose totals, time, number and user are fixed so that results compare exactly.
 */
#pragma once

// Memo lines and memos for the checkout tests: a sale line's row as `memo_draft` holds it and a memo of such lines.

#include "counter/checkout_memo.h"
#include "shared/amounts.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariantMap>

namespace checkoutrows {

// The line's totals come from its quantity: tp, bmp and csp are qty × up and bby is qty × sfx, so
// qty 2, up 15.5 and sfx 12 give tp 31 and bby 24.
inline QVariantMap line(const QString& historyId, const QString& itemId, const QString& name, double qty, double up,
                        double sfx, const QString& sellDate = "2025-03-04")
{
    return { { "memo_id", "admin" },
             { "history_id", historyId },
             { "item_id", itemId },
             { "name", name },
             { "company", "Beximco" },
             { "qty", qty },
             { "up", up },
             { "sfx", sfx },
             { "tp", qty * up },
             { "bby", qty * sfx },
             { "bmp", qty * up },
             { "csp", qty * up },
             { "sell_date", sellDate },
             { "created_at", "2025-03-04T10:15:00" } };
}

inline CheckoutMemo memoOf(const QList<QVariantMap>& lines)
{
    CheckoutMemo memo;
    memo.lines = MemoLine::fromRows(lines);
    memo.storedLines = memo.lines;
    for (const QVariantMap& l : lines) {
        // Each total grows row by row from the rows' own tp, bby and bmp, passed through
        // Amounts::cleanSale after every addition rather than once at the end; an empty list
        // leaves the totals as CheckoutMemo starts them.
        memo.subTotal = Amounts::cleanSale(memo.subTotal + l.value("tp").toDouble());
        memo.totalBuy = Amounts::cleanSale(memo.totalBuy + l.value("bby").toDouble());
        memo.totalMrp = Amounts::cleanSale(memo.totalMrp + l.value("bmp").toDouble());
    }
    memo.memoDateTime = QDateTime(QDate(2025, 3, 4), QTime(10, 15));
    memo.memoIdText = "ADMIN-00007";
    memo.userName = "admin";
    memo.lockedNo = 7;
    return memo;
}

} // namespace checkoutrows
