#pragma once

#include "local_backend/local_backend.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace localbackend {

/// The ledger of applied idempotency keys (table `applied_step_key`): a money or stock procedure called with
/// `p_idempotency_key` applies its effect once per key and account; a repeat is answered as done without a
/// second effect. The key row is written in the same handler call as the effect, so both stand or fall
/// together. Each row keeps the arguments and what the step changed, so the step can be reverted by its key.
namespace AppliedKeys {

inline constexpr const char* kTable = "applied_step_key";
inline constexpr const char* kKeyParam = "p_idempotency_key";
inline constexpr const char* kApplied = "applied";
inline constexpr const char* kReverted = "reverted";

/// The caller's key, trimmed (a number is its text); empty when the call carries none. A key of any other kind (a
/// list, a record, true/false) is refused (22023) rather than taken as no key.
QString keyOf(const QJsonObject& args);
std::optional<QJsonObject> find(CallContext& ctx, const QString& key);

/// What a key's arguments are known by: a digest of every argument but the key itself, written as canonical
/// JSON (keys sorted at every depth, a number sent as text taken as that number), so neither the order the
/// caller wrote them in nor the form of a number counts.
QString fingerprintOf(const QJsonObject& args);

/// The ledger row of this call's key when the same step was applied (or reverted) before; nothing for a new
/// key. A key sent to another procedure, or again with other arguments, is refused (409): answering it
/// "done" would silently drop the new request. A key marked taken back before any step arrived under it becomes
/// this call's (its procedure and arguments are kept with it) and is answered as before.
std::optional<QJsonObject> findRepeat(CallContext& ctx, const QJsonObject& args, const QString& procedure);

/// What a step handler does: applies its effect and fills `effect` with what reverting needs.
using Step = std::function<QJsonValue(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)>;

/// Runs `step` once per key: without a key it simply runs; a key seen before (applied or reverted) with the
/// same procedure and arguments answers {"status": "already_applied"} and changes nothing; with others it is
/// refused as `findRepeat` says.
QJsonValue runOnce(CallContext& ctx, const QJsonObject& args, const QString& procedure, const Step& step);

/// Undoes one procedure's effect from its recorded arguments and effect.
using Revert = std::function<void(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)>;
void registerRevert(const QString& procedure, Revert revert);

/// `revert_checkout_step(p_idempotency_key)`: an applied step is undone and its key marked reverted; an
/// unknown key is recorded as reverted, so a late copy of that step arriving afterwards is answered as done
/// and applies nothing (and claims the key: another procedure or other arguments under it are refused as
/// `findRepeat` says); a reverted key answers done again.
QJsonValue revertStep(CallContext& ctx, const QJsonObject& args);

} // namespace AppliedKeys

} // namespace localbackend
