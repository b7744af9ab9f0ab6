#include "local_backend/applied_keys.h"

#include "common/json_number.h"
#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace localbackend::AppliedKeys {

namespace {

const QString kOwner = QStringLiteral("owner_uid");
const QString kKey = QStringLiteral("step_key");
const QString kFingerprint = QStringLiteral("fingerprint");

QHash<QString, Revert>& reverts()
{
    static QHash<QString, Revert> all;
    return all;
}

QString table()
{
    return QString::fromLatin1(kTable);
}

void requireAccount(const CallContext& ctx)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
}

QJsonObject match(const CallContext& ctx, const QString& key)
{
    return { { kOwner, ctx.uid }, { kKey, key } };
}

} // namespace

QString keyOf(const QJsonObject& args)
{
    const QJsonValue v = args.value(QString::fromLatin1(kKeyParam));
    if (v.isUndefined() || v.isNull())
        return {};
    // A key sent as a number is the same key as its text, so a number sent twice applies once.
    if (v.isString() || v.isDouble())
        return argTextTrimmed(args, kKeyParam);
    throw Fault(400,
                QStringLiteral("%1 must be text (or a number): a list, a record or true/false names no step.")
                    .arg(QString::fromLatin1(kKeyParam)),
                QStringLiteral("22023"));
}

std::optional<QJsonObject> find(CallContext& ctx, const QString& key)
{
    const QJsonArray rows = ctx.store->select(table(), match(ctx, key));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().toObject();
}

namespace {

// Procedures read a number sent as text as that number, so both forms are the same value here.
QJsonValue canonical(const QJsonValue& v)
{
    if (v.isString()) {
        if (const std::optional<double> d = readJsonNumber(v))
            return *d;
        return v;
    }
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : v.toArray())
            out.append(canonical(item));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), canonical(it.value()));
        return out;
    }
    return v;
}

} // namespace

QString fingerprintOf(const QJsonObject& args)
{
    QJsonObject values = canonical(args).toObject();
    values.remove(QString::fromLatin1(kKeyParam));
    // QJsonObject keeps its keys sorted, so the compact text is the same whatever order the caller used.
    const QByteArray canonical = QJsonDocument(values).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex());
}

std::optional<QJsonObject> findRepeat(CallContext& ctx, const QJsonObject& args, const QString& procedure)
{
    const QString key = keyOf(args);
    if (key.isEmpty())
        return std::nullopt;
    requireAccount(ctx);
    const auto known = find(ctx, key);
    if (!known)
        return std::nullopt;
    // A key names one step of one procedure: sent to another, it would answer "done" for work never done.
    const QString knownProcedure = known->value(QStringLiteral("procedure")).toString();
    if (knownProcedure.isEmpty()) {
        // Marked taken back before its step arrived: the first step to arrive under it is that step. It is
        // answered as done and applies nothing, and the key is its from now on, so no other procedure and no
        // other arguments are answered "done" under it.
        QJsonObject claimed { { QStringLiteral("procedure"), procedure }, { kFingerprint, fingerprintOf(args) } };
        ctx.store->updateRows(table(), match(ctx, key), claimed);
        QJsonObject row = *known;
        for (auto it = claimed.begin(); it != claimed.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }
    if (knownProcedure != procedure)
        throw Fault(409, QStringLiteral("Idempotency key %1 belongs to %2").arg(key, knownProcedure),
                    QStringLiteral("23505"));
    // Rows written before fingerprints were kept carry none: they stay answered as done.
    const QString knownPrint = known->value(kFingerprint).toString();
    if (!knownPrint.isEmpty() && knownPrint != fingerprintOf(args))
        throw Fault(409, QStringLiteral("idempotency key %1 was already used with other values").arg(key),
                    QStringLiteral("23505"),
                    QStringLiteral("A step sent again must carry the values it was first sent with."));
    return known;
}

QJsonValue runOnce(CallContext& ctx, const QJsonObject& args, const QString& procedure, const Step& step)
{
    const QString key = keyOf(args);
    QJsonObject effect;
    if (key.isEmpty())
        return step(ctx, args, effect);
    if (const auto known = findRepeat(ctx, args, procedure))
        return QJsonObject { { QStringLiteral("status"), QStringLiteral("already_applied") },
                             { QStringLiteral("idempotency_key"), key },
                             { QStringLiteral("state"), known->value(QStringLiteral("state")) } };
    const QJsonValue answer = step(ctx, args, effect);
    QJsonObject stored = args;
    stored.remove(QString::fromLatin1(kKeyParam));
    QJsonObject row = match(ctx, key);
    row.insert(QStringLiteral("procedure"), procedure);
    row.insert(QStringLiteral("args"), stored);
    row.insert(QStringLiteral("effect"), effect);
    row.insert(kFingerprint, fingerprintOf(args));
    row.insert(QStringLiteral("state"), QString::fromLatin1(kApplied));
    ctx.store->insertRow(table(), row);
    return answer;
}

void registerRevert(const QString& procedure, Revert revert)
{
    reverts().insert(procedure, std::move(revert));
}

QJsonValue revertStep(CallContext& ctx, const QJsonObject& args)
{
    requireAccount(ctx);
    const QString key = keyOf(args);
    if (key.isEmpty())
        throw Fault(400, QStringLiteral("An idempotency key is required."));
    const auto known = find(ctx, key);
    const auto answer = [&key](const QString& status) {
        return QJsonObject { { QStringLiteral("status"), status }, { QStringLiteral("idempotency_key"), key } };
    };
    if (!known) {
        QJsonObject row = match(ctx, key);
        row.insert(QStringLiteral("state"), QString::fromLatin1(kReverted));
        ctx.store->insertRow(table(), row);
        return answer(QStringLiteral("nothing_to_revert"));
    }
    if (known->value(QStringLiteral("state")).toString() == QLatin1String(kReverted))
        return answer(QStringLiteral("already_reverted"));
    const QString procedure = known->value(QStringLiteral("procedure")).toString();
    const auto revert = reverts().constFind(procedure);
    if (revert == reverts().constEnd())
        throw Fault(400, QStringLiteral("Step %1 cannot be reverted.").arg(key));
    (*revert)(ctx, known->value(QStringLiteral("args")).toObject(), known->value(QStringLiteral("effect")).toObject());
    ctx.store->updateRows(table(), match(ctx, key), { { QStringLiteral("state"), QString::fromLatin1(kReverted) } });
    return answer(QStringLiteral("reverted"));
}

} // namespace localbackend::AppliedKeys
