#include "local_backend/session_procedures.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/staff_session.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include <optional>

namespace localbackend {

namespace {

const QString kSessionLogUsers = QStringLiteral("control_logusers");
const QString kSessionClient = QStringLiteral("control_client");

QString sessionText(const QJsonObject& args, const char* key)
{
    return args.value(QLatin1String(key)).toString().trimmed();
}

// Only a digest of a session token is kept in the row: every change of the row is published to the
// account's realtime listeners, and the token itself must not travel with it.
QString sessionDigest(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newSessionToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// Handlers act for the signed-in account only, whatever uid the body names.
void requireOwnAccount(const CallContext& ctx, const QString& uid)
{
    if (ctx.uid.isEmpty() || uid != ctx.uid)
        throw Fault(403, QStringLiteral("uid does not match the signed-in account"), QStringLiteral("42501"));
}

std::optional<QJsonObject> staffUser(LocalStore& store, const QString& uid, const QString& typedName)
{
    const QString wanted = typedName.simplified();
    for (const QJsonValue& v : store.select(kSessionLogUsers, { { QStringLiteral("uid"), uid } })) {
        const QJsonObject row = v.toObject();
        if (row.value(QStringLiteral("username")).toString().simplified().compare(wanted, Qt::CaseInsensitive) == 0)
            return row;
    }
    return std::nullopt;
}

bool accountHasOwner(LocalStore& store, const QString& uid)
{
    for (const QJsonValue& v : store.select(kSessionLogUsers, { { QStringLiteral("uid"), uid } })) {
        if (v.toObject().value(QStringLiteral("role")).toString() == QLatin1String("owner"))
            return true;
    }
    return false;
}

QJsonObject denied(const QString& reason)
{
    return { { QStringLiteral("status"), QStringLiteral("denied") }, { QStringLiteral("reason"), reason } };
}

QJsonValue controlInit(CallContext& ctx, const QJsonObject& args)
{
    const QString uid = sessionText(args, "uid");
    requireOwnAccount(ctx, uid);
    const QJsonArray existing = ctx.store->select(kSessionClient, { { QStringLiteral("uid"), uid } });
    QJsonObject row = existing.isEmpty() ? QJsonObject { { QStringLiteral("uid"), uid } } : existing.first().toObject();
    // The shop's name, category and e-mail come with the sign-up, before the account has any staff user; after
    // that every sign-in calls here too, and only the account's active owner may rename the shop.
    const bool namesTheShop = ctx.store->select(kSessionLogUsers, { { QStringLiteral("uid"), uid } }).isEmpty()
        || StaffSession::callerIsActiveOwner(ctx);
    QJsonObject plan = row.value(QStringLiteral("pplan")).toObject();
    if (namesTheShop && args.contains(QStringLiteral("pharmacy_name")))
        plan.insert(QStringLiteral("extra4"), sessionText(args, "pharmacy_name"));
    if (namesTheShop && args.contains(QStringLiteral("business_category")))
        plan.insert(QStringLiteral("extra6"), sessionText(args, "business_category"));
    QJsonObject values { { QStringLiteral("pplan"), plan }, { QStringLiteral("device"), sessionText(args, "device") } };
    if (namesTheShop && args.contains(QStringLiteral("email")))
        values.insert(QStringLiteral("email"), sessionText(args, "email"));
    if (existing.isEmpty()) {
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        ctx.store->insertRow(kSessionClient, row);
    } else {
        ctx.store->updateRows(kSessionClient, { { QStringLiteral("uid"), uid } }, values);
    }
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } };
}

QJsonValue loginUserCheck(CallContext& ctx, const QJsonObject& args)
{
    const QString uid = sessionText(args, "uid");
    requireOwnAccount(ctx, uid);
    const QString typed = sessionText(args, "username");
    if (typed.isEmpty())
        return denied(QStringLiteral("User name is required"));
    const bool force = args.value(QStringLiteral("force")).toBool(false);

    std::optional<QJsonObject> user = staffUser(*ctx.store, uid, typed);
    if (!user) {
        // A new account has no staff yet: its first user names join without a role until an owner is
        // assigned. Once there is an owner, only the owner adds users.
        if (accountHasOwner(*ctx.store, uid))
            return denied(QStringLiteral("User not found"));
        user = ctx.store->insertRow(kSessionLogUsers,
                                    { { QStringLiteral("uid"), uid },
                                      { QStringLiteral("username"), typed.simplified() },
                                      { QStringLiteral("name"), typed.simplified().toLower() + "_pc" },
                                      { QStringLiteral("role"), QString() },
                                      { QStringLiteral("active"), true },
                                      { QStringLiteral("user_key"), newSessionToken().left(32) } });
    }
    if (!user->value(QStringLiteral("active")).toBool(true))
        return denied(QStringLiteral("This user has been deactivated"));

    if (StaffSession::sessionLive(ctx, *user) && !force)
        return QJsonObject { { QStringLiteral("status"), QStringLiteral("confirm") },
                             { QStringLiteral("reason"), QStringLiteral("User name is signed in elsewhere") } };

    // A new token replaces the old one: the machine holding the old token is answered "logout" from
    // now on, and the row change reaches its "session-" channel.
    const QString token = newSessionToken();
    const QString name = user->value(QStringLiteral("username")).toString();
    ctx.store->updateRows(
        kSessionLogUsers, { { QStringLiteral("uid"), uid }, { QStringLiteral("username"), name } },
        { { QStringLiteral("session_hash"), sessionDigest(token) },
          { QStringLiteral("auth_session"), ctx.sessionId },
          { QStringLiteral("device"), sessionText(args, "device") },
          { QStringLiteral("login_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("session"), token },
                         { QStringLiteral("username"), name },
                         { QStringLiteral("user_key"), user->value(QStringLiteral("user_key")).toString() } };
}

QJsonValue checkLoginSession(CallContext& ctx, const QJsonObject& args)
{
    const QString uid = args.value(QStringLiteral("p_uid")).toString();
    const QString name = args.value(QStringLiteral("p_username")).toString();
    const QString token = args.value(QStringLiteral("p_session")).toString();
    if (ctx.uid.isEmpty() || uid != ctx.uid || name.isEmpty() || token.isEmpty())
        return QStringLiteral("logout");
    const QJsonArray rows
        = ctx.store->select(kSessionLogUsers, { { QStringLiteral("uid"), uid }, { QStringLiteral("username"), name } });
    if (rows.isEmpty())
        return QStringLiteral("logout");
    // A deactivated user keeps the session: the access check, not this one, tells the user why the account
    // cannot be used, and the account-status page offers the way out.
    const QJsonObject row = rows.first().toObject();
    if (row.value(QStringLiteral("session_hash")).toString() != sessionDigest(token)
        || !StaffSession::sessionLive(ctx, row))
        return QStringLiteral("logout");
    // The machine signed in again (the password check does): the session now rides on its new auth session,
    // so that signing that one out ends it.
    if (!ctx.sessionId.isEmpty() && row.value(QStringLiteral("auth_session")).toString() != ctx.sessionId)
        ctx.store->updateRows(kSessionLogUsers,
                              { { QStringLiteral("uid"), uid }, { QStringLiteral("username"), name } },
                              { { QStringLiteral("auth_session"), ctx.sessionId } });
    return QStringLiteral("staylogin");
}

} // namespace

void registerSessionProcedures(LocalBackend& backend)
{
    backend.registerFunction(QStringLiteral("control_init"), controlInit);
    backend.registerFunction(QStringLiteral("login_user_check"), loginUserCheck);
    backend.registerRpc(QStringLiteral("check_login_session"), checkLoginSession);
}

} // namespace localbackend
