#pragma once

#include <QJsonObject>

namespace localbackend {

/// The most lines (`p_items`) one procedure call carries: 1,000. A memo is one customer's basket at the counter
/// and a purchase one supplier's invoice (the purchase page, and `apply_stock_action2`, take at most 1,000 lines);
/// a return or a totals call carries the lines of one memo. No shop's memo or purchase comes near it, while a call
/// of tens of thousands of lines would keep the one store busy for seconds and every other call waiting behind it.
inline constexpr int kMostLines = 1000;

/// Refuses (400, 22023, naming the bound and why) a call whose `p_items` (an array, or the JSON text of one) holds
/// more than kMostLines lines, before anything of it is read further.
void checkLineCount(const QJsonObject& args);

} // namespace localbackend
