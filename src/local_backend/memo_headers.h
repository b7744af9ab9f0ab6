#pragma once

#include <QString>

namespace localbackend {
class LocalBackend;

/// The saved memo archive's header list, `get_sell_history_memos(p_uid, p_all)`: one header per memo of the
/// caller's account (its first line's memo id, moment, mobile, customer name and payable), return memos included,
/// the memo saved last first. `p_uid` names the account (the caller's own; another account is refused); `p_all` is
/// accepted for the hosted contract, and both answer every memo. A shop holds tens of thousands of memos: the
/// headers are written as JSON text straight from the database, on a reader beside the writer.
namespace MemoHeaders {

void registerProcedure(LocalBackend& backend);

/// A sale's moment as ISO-8601 local time: the counter writes "dd-MM-yyyy hh:mm AP"; a text already in ISO form
/// stays; without either, the row's insert time (`createdAt`, ISO-8601 UTC) as local time.
QString isoMoment(const QString& written, const QString& createdAt);

} // namespace MemoHeaders

} // namespace localbackend
