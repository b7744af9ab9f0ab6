#include "local_backend/staff_session.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace localbackend {

QString StaffSession::digest(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QJsonObject> StaffSession::callerRow(const CallContext& ctx)
{
    if (ctx.uid.isEmpty() || ctx.staffSession.isEmpty())
        return std::nullopt;
    const QString wanted = digest(ctx.staffSession);
    for (const QJsonValue& v :
         ctx.store->select(QStringLiteral("control_logusers"), { { QStringLiteral("uid"), ctx.uid } })) {
        const QJsonObject row = v.toObject();
        const QString kept = row.value(QStringLiteral("session_hash")).toString();
        // A session whose machine signed out is over: the check of the session answers "logout" for it, and
        // its token, left behind on that machine, must not act for the user either.
        if (!kept.isEmpty() && kept == wanted)
            return sessionLive(ctx, row) ? std::optional<QJsonObject>(row) : std::nullopt;
    }
    return std::nullopt;
}

// A staff user's session lives while the auth session that took it is signed in: a clean sign-out on that
// machine frees the user name, so only a second machine that is still signed in makes a new sign-in ask
// to take over.
bool StaffSession::sessionLive(const CallContext& ctx, const QJsonObject& row)
{
    if (row.value(QStringLiteral("session_hash")).toString().isEmpty())
        return false;
    const QString holder = row.value(QStringLiteral("auth_session")).toString();
    return holder.isEmpty() || !ctx.backend || ctx.backend->authSessionActive(holder);
}

bool StaffSession::isActiveOwner(const QJsonObject& row)
{
    const QJsonValue active = row.value(QStringLiteral("active"));
    return row.value(QStringLiteral("role")).toString().trimmed().toLower() == QLatin1String("owner") && active.isBool()
        && active.toBool();
}

bool StaffSession::callerIsActiveOwner(const CallContext& ctx)
{
    const auto row = callerRow(ctx);
    return row && isActiveOwner(*row);
}

void StaffSession::requireOwnAccount(const CallContext& ctx, const QString& uid)
{
    if (ctx.uid.isEmpty() || uid.trimmed() != ctx.uid)
        throw Fault(403, QStringLiteral("Not allowed for another account"), QStringLiteral("42501"));
}

} // namespace localbackend
