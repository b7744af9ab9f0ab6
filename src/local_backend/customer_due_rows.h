#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace localbackend {

struct CallContext;

class LocalStore;

/// A customer's two rows in `customer_due`: the "person" row holds the due, the "record" row the history
/// (`buy_hist`, a list of entries, kept an entry a row in `customer_due_entry`). Steps that change them keep what
/// they changed in their effect, under the keys below, so that reverting one step takes back that step alone.
namespace CustomerDueRows {

/// Effect keys: what the step added to the person's due and to the record row's amount, whether it created each
/// row, and the history entry it appended.
inline constexpr const char* kPersonChange = "person_change";
inline constexpr const char* kPersonCreated = "person_created";
inline constexpr const char* kRecordChange = "record_change";
inline constexpr const char* kRecordCreated = "record_created";
inline constexpr const char* kEntry = "entry";

QJsonObject match(const QString& uid, const QString& kind, const QString& mobile);

/// Keeps the history an entry a row: a list written into a "record" row's `buy_hist` (by any writer) becomes its
/// entries, and the entries go with their row. Rows of a file written before are moved when it opens.
void keepHistoryApart(LocalStore& store);

/// The amount of the caller's "record" row of `mobile`, read without its history; nothing without the row.
std::optional<double> recordAmount(CallContext& ctx, const QString& mobile);

/// The entries of `mobile`'s history that name `memoId` (their `memo_id`, blanks around it aside), oldest first,
/// found through an index of their own: what a memo's or a return's due record looks for costs the same however
/// long the customer's history is.
QJsonArray entriesOfMemo(CallContext& ctx, const QString& mobile, const QString& memoId);

/// Adds one entry to the end of the history of `mobile`'s record row without reading or rewriting the others; a
/// history that was not a list (written by hand) starts over as one.
void appendEntry(CallContext& ctx, const QString& mobile, const QJsonObject& entry);

/// The customer's due as it stands: the amount of the caller's person row of `mobile` (trimmed), never below 0;
/// 0 without a mobile number or a row.
double dueOf(CallContext& ctx, const QString& mobile);

/// Takes one step's change back from the rows as they stand now, so that whatever other steps did since stays:
/// the step's change comes off the due and off the record's amount, and one history entry equal to the step's
/// leaves the history (equal entries are interchangeable, so which one goes does not matter). A row the step
/// created goes again only when nothing of anyone else's is left on it. Refused (409) when the due would fall below
/// 0: what the step added has been collected since.
void takeBack(CallContext& ctx, const QString& mobile, const QJsonObject& effect);

} // namespace CustomerDueRows

} // namespace localbackend
