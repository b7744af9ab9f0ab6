#pragma once

// A server of ours that answers the hosted backend's contract on 127.0.0.1: auth, tables,
// procedures, edge functions and realtime. The program runs end to end against it with no hosted
// project, and tests drive the real client against it in-process.

#include "local_backend/http_request.h"
#include "local_backend/http_response.h"
#include "local_backend/server_limits.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace localbackend {

/// The data file's name in the data folder.
inline const QString kStoreFileName = QStringLiteral("backend.sqlite");

/// Thrown by a handler to answer an error: {"code","message","details","hint"} with an HTTP status.
struct Fault : std::runtime_error
{
    Fault(int status, const QString& message, const QString& code = QStringLiteral("P0001"),
          const QString& details = {}, const QString& hint = {})
        : std::runtime_error(message.toStdString())
        , status(status)
        , message(message)
        , code(code)
        , details(details)
        , hint(hint)
    {
    }
    int status;
    QString message;
    QString code;
    QString details;
    QString hint;
};

class LocalStore;

/// What a procedure or function handler gets: the caller's account and the store.
struct CallContext
{
    QString uid; // the signed-in account id; empty for the anonymous key
    QString email; // the signed-in account's e-mail
    QString sessionId; // the caller's auth session (from its access token); empty for the anonymous key
    LocalStore* store = nullptr;
    class LocalBackend* backend = nullptr;
    /// The staff session token from the request header `x-staff-session`: which staff user of the account is
    /// calling (every staff user signs in with the account's e-mail). Empty when the header is absent. Never logged.
    QString staffSession;
};

/// Answers a procedure or function call. Return any JSON value; a QString answer is sent as a JSON
/// string. Throw Fault to answer an error.
using Handler = std::function<QJsonValue(CallContext& ctx, const QJsonObject& args)>;

/// Answers a procedure that only reads with the JSON text of its answer, written straight from the database through
/// `from`: a connection of the read pool beside the writer (or the writer's own when no pool runs). It must touch
/// nothing else of the server, and throws Fault to answer an error.
using TextHandler = std::function<QByteArray(const CallContext& ctx, const QJsonObject& args, LocalStore& from)>;

/// Answers a GET or HEAD request below a path prefix that needs no API key, as a plain file
/// server beside the backend would (update installers).
using OpenRoute = std::function<HttpResponse(const HttpRequest& request, const QString& subPath)>;

struct CallRecord
{
    QString kind; // "rpc", "function", "rest", "auth"
    QString name; // procedure, function or table name; auth path
    QString method;
    QJsonValue args; // body (passwords removed)
    QString uid;
};

struct DemoShop
{
    QString email;
    QString password;
    QString uid;
    QStringList userNames; // owner first
};

class LocalBackend : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString dataDir;
        quint16 port = 0; // 0 picks a free port
        int accessTokenSeconds = 3600;
        /// PBKDF2 rounds for new passwords (each hash keeps its own count).
        int passwordIterations = 100000;
        QString demoEmail = QStringLiteral("demo@corvanta.local");
        /// A demo shop's password, not a secret; overridable on the command line.
        QString demoPassword = QStringLiteral("corvanta-demo");
        /// Time-outs, caps and attempt limits for callers.
        ServerLimits limits;
        /// The most rows one REST read answers, whatever its limit or range asks (the hosted service's cap);
        /// 0 sends every row.
        qint64 maxRows = 1000;
        /// The demo shop also gets two months of past sales, made through the sale procedures.
        bool demoPastSales = true;
        /// Keeps the latest calls with their bodies for callLog(). Only the in-process API reads them: a server
        /// run as a program keeps none, or a bulk write would stay in its memory long after it was stored.
        bool keepCallLog = true;
        /// The demo shop also gets 300-character names (DemoShopSeeder::seedLongNames).
        bool demoLongNames = false;
    };

    explicit LocalBackend(const Options& options, QObject* parent = nullptr);
    ~LocalBackend() override;

    /// Opens the store and listens on 127.0.0.1; false with error on failure.
    bool start(QString* error = nullptr);
    void stop();

    quint16 port() const;
    QString url() const;
    QString anonKey() const;

    /// Seeds the demo shop when the store has no account yet; answers its credentials either way.
    DemoShop seedDemo();

    // --- in-process API for tests and handlers (never reachable over the network) ---
    LocalStore& store();
    /// Creates an auth user directly; answers its id.
    QString createUser(const QString& email, const QString& password);
    /// The id of the account with this e-mail address; empty when there is none.
    QString userIdByEmail(const QString& email) const;
    /// Whether an auth session is still signed in (not signed out or revoked).
    bool authSessionActive(const QString& sessionId) const;
    /// A signed access token for a user id, as sign-in would issue.
    QString issueAccessToken(const QString& uid, int expiresInSeconds = 3600);
    /// Inserts a row as the server would (emits realtime events); answers the stored row.
    QJsonObject insertRow(const QString& table, const QJsonObject& row);
    QJsonObject updateRows(const QString& table, const QJsonObject& match, const QJsonObject& values);
    /// Writes a row with the server's rights; a row whose primary key exists is updated instead.
    QJsonObject upsertRow(const QString& table, const QJsonObject& row);
    QJsonArray rows(const QString& table, const QJsonObject& match = {});

    /// Runs a registered procedure for an account as one transaction, as a call over the network would; throws
    /// Fault. For the demo seeder and tests.
    QJsonValue callProcedure(const QString& name, const QJsonObject& args, const QString& uid);

    void registerRpc(const QString& name, Handler handler);
    void registerReadRpc(const QString& name, TextHandler handler);
    void registerFunction(const QString& name, Handler handler);
    /// prefix such as "/downloads/": the handler gets the rest of the path.
    void registerOpenRoute(const QString& prefix, OpenRoute route);
    /// The folder the backend keeps its files in.
    QString dataDir() const;

    /// Calls of a procedure or function fail with this message (until cleared), from the `fromCall`-th call after
    /// the injection on (1: every call; 2: the first goes through, every later one fails).
    void injectError(const QString& name, const QString& message, int httpStatus = 400, int fromCall = 1);
    /// REST writes (insert, update, upsert, delete) of a table fail the same way; reads go on.
    void injectTableWriteError(const QString& table, const QString& message, int httpStatus = 400, int fromCall = 1);
    /// REST reads of a table fail the same way; writes go on.
    void injectTableReadError(const QString& table, const QString& message, int httpStatus = 500, int fromCall = 1);
    /// Calls of a procedure or function, or requests of a table, answer only after this delay.
    void injectDelay(const QString& name, int ms);
    /// Calls of a procedure or function, or writes of a table, are carried out at once but answered only after this
    /// delay.
    void injectAnswerHold(const QString& name, int ms);
    void clearInjections();

    /// Offline refuses every HTTP connection and drops every realtime socket; online listens again
    /// on the same port.
    /// The realtime channels joined now whose topic begins with `topicPrefix` (all for an empty one).
    int realtimeChannelCount(const QString& topicPrefix = {}) const;
    void setOffline(bool offline);
    bool isOffline() const;

    /// The latest calls (a bounded ring of a few thousand), oldest first.
    QList<CallRecord> callLog() const;
    void clearCallLog();

signals:
    /// Every write, through REST or a handler: INSERT, UPDATE or DELETE of a row.
    void rowChanged(const QString& table, const QString& type, const QJsonObject& record, const QJsonObject& oldRecord);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace localbackend
