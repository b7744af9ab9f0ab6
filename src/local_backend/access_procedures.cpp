/*
 * Registers three backend endpoints. A function reports the status of an account user's role, and
 * an RPC decides whether a calling app build may run or must update. An open route serves plain
 * files from the data folder's downloads directory. The handlers read their arguments from a JSON
 * object, query the local store with column filters and answer in JSON, reporting bad input as a
 * Fault carrying an HTTP status.
 */
#include "local_backend/access_procedures.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace localbackend {

namespace {

QJsonValue checkOwnerRole(CallContext& ctx, const QJsonObject& args)
{
    // Missing or non-string values read as empty, so they fail the required check below.
    const QString uid = args.value(QStringLiteral("uid")).toString();
    const QString username = args.value(QStringLiteral("username")).toString();
    if (uid.isEmpty() || username.isEmpty())
        throw Fault(400, QStringLiteral("uid and username are required"));
    // The function runs with the caller's token: one account cannot read another's staff.
    if (uid != ctx.uid)
        throw Fault(403, QStringLiteral("Not allowed"));

    // All staff rows for the account are scanned once. Any owner row sets hasOwner, and the row
    // whose username matches becomes the user; when names repeat, the last match wins.
    const QJsonArray staff = ctx.store->select(QStringLiteral("control_logusers"), { { QStringLiteral("uid"), uid } });
    QJsonObject user;
    bool hasOwner = false;
    for (const QJsonValue& v : staff) {
        const QJsonObject row = v.toObject();
        if (row.value(QStringLiteral("role")).toString() == QLatin1String("owner"))
            hasOwner = true;
        if (row.value(QStringLiteral("username")).toString() == username)
            user = row;
    }
    // An unknown username gets an answer with a status only and no role.
    if (user.isEmpty())
        return QJsonObject { { QStringLiteral("status"), QStringLiteral("user_not_found") } };
    const QString role = user.value(QStringLiteral("role")).toString();
    // The checks run in order and the first failure wins. For example, a user with an empty role
    // in an account without an owner gets no_owner, not no_role.
    QString status = QStringLiteral("ok");
    if (!hasOwner)
        status = QStringLiteral("no_owner");
    else if (role.trimmed().isEmpty())
        status = QStringLiteral("no_role");
    else if (!user.value(QStringLiteral("active")).toBool(true))
        status = QStringLiteral("inactive");
    return QJsonObject { { QStringLiteral("status"), status }, { QStringLiteral("role"), role } };
}

// No control row for the calling build means the backend has nothing to say about it: it may run.
QJsonValue checkAppAccess(CallContext& ctx, const QJsonObject& args)
{
    // A missing version code reads as 0.
    const double current = args.value(QStringLiteral("p_version_code")).toDouble();
    const QJsonArray rows
        = ctx.store->select(QStringLiteral("app_update_control"),
                            { { QStringLiteral("app_name"), args.value(QStringLiteral("p_app_name")) },
                              { QStringLiteral("platform"), args.value(QStringLiteral("p_platform")) },
                              { QStringLiteral("build_type"), args.value(QStringLiteral("p_build_type")) } });
    // These defaults hold when no row or field says otherwise: the build is usable, needs no
    // update, and its own version counts as the latest.
    QJsonObject answer { { QStringLiteral("current_version_code"), current },
                         { QStringLiteral("can_use"), true },
                         { QStringLiteral("must_update"), false },
                         { QStringLiteral("maintenance_mode"), false },
                         { QStringLiteral("show_notice"), false },
                         { QStringLiteral("min_version_code"), 0 },
                         { QStringLiteral("latest_version_code"), current },
                         { QStringLiteral("latest_version_name"), args.value(QStringLiteral("p_version_name")) },
                         { QStringLiteral("title"), QString() },
                         { QStringLiteral("message"), QString() },
                         { QStringLiteral("update_url"), QString() } };
    if (rows.isEmpty())
        return answer;
    // Only the first matching row counts when several match.
    const QJsonObject row = rows.first().toObject();
    for (const char* key : { "can_use", "must_update", "maintenance_mode", "show_notice", "min_version_code",
                             "latest_version_code", "latest_version_name", "title", "message", "update_url" }) {
        const QJsonValue v = row.value(QLatin1String(key));
        // Null or absent columns keep their defaults, so a row can override just some of the
        // fields.
        if (!v.isNull() && !v.isUndefined())
            answer.insert(QLatin1String(key), v);
    }
    // The server says "must update" only to builds below the minimum.
    const double minimum = answer.value(QStringLiteral("min_version_code")).toDouble();
    // For example, with a minimum of 120 and must_update set, build 118 keeps must_update true,
    // while build 120 gets false.
    if (answer.value(QStringLiteral("must_update")).toBool() && current >= minimum)
        answer.insert(QStringLiteral("must_update"), false);
    return answer;
}

HttpResponse serveDownload(const QString& folder, const QString& subPath)
{
    // One plain file name: nothing below or above the folder is served.
    static const QRegularExpression kPlainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    const auto notFound = [] {
        return HttpResponse::json(404, QJsonObject { { QStringLiteral("message"), QStringLiteral("Not Found") } });
    };
    // This also rejects names with two dots in a row, such as a..b, which the pattern alone would
    // allow.
    if (!kPlainName.match(subPath).hasMatch() || subPath.contains(QLatin1String("..")))
        return notFound();
    QFile file(QDir(folder).filePath(subPath));
    // Directories and unreadable files get the same 404 as absent names, so callers cannot tell
    // these cases apart.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return notFound();
    HttpResponse r = HttpResponse::empty(200);
    r.setHeader("Content-Type", "application/octet-stream");
    // The whole file is read into memory as the response body.
    r.body = file.readAll();
    return r;
}

} // namespace

void registerAccessProcedures(LocalBackend& backend)
{
    backend.registerFunction(QStringLiteral("check_owner_role"), checkOwnerRole);
    backend.registerRpc(QStringLiteral("check_app_access"), checkAppAccess);
    // The backend's address is captured so that the route reads dataDir() at request time, not at
    // registration; the backend must therefore outlive the route.
    LocalBackend* server = &backend;
    backend.registerOpenRoute(QStringLiteral("/downloads/"), [server](const HttpRequest&, const QString& subPath) {
        return serveDownload(QDir(server->dataDir()).filePath(QStringLiteral("downloads")), subPath);
    });
}

} // namespace localbackend
