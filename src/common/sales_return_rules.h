#pragma once

#include "common/common_export.h"

#include <QJsonValue>
#include <QString>

/// The rules of a sales return that the return page and the server must work out alike, so that what the page shows
/// is what the server books.
namespace SalesReturnRules {

/// Whether `memoId` is a return memo's id: return memos are numbered after their sale with an "r" (or "R") at the
/// end, which a sale's memo id never has. The id is taken as given; callers trim it where they read it.
CORVANTA_COMMON_EXPORT bool isReturnMemoId(const QString& memoId);

/// What `qty` units of a memo line come back for, when the line sold `soldQty` units for `charged` in all and
/// `returnedBefore` of them came back earlier: the charged amount of everything returned of the line so far, rounded
/// once to three decimals (halves away from zero), less that of what came back before. However many returns a line
/// takes, together they come back for what the line sold for, never more; a return of what is left of the line
/// comes back for exactly what is left of its charged amount.
CORVANTA_COMMON_EXPORT double linePrice(double charged, double soldQty, double returnedBefore, double qty);

/// Whether a customer's due history (the `buy_hist` of the customer's "record" row) holds the due record of the
/// sale `memoId`: an entry of the action "sell" that names the memo. Only a due recorded so is on the customer's
/// books, and so a return's to settle.
CORVANTA_COMMON_EXPORT bool saleDueRecorded(const QJsonValue& history, const QString& memoId);

} // namespace SalesReturnRules
