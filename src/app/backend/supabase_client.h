#pragma once

// The backend client: auth, tables, procedures, edge functions, realtime channels and streams. The
// composition root makes the program's one and hands it to every screen, guard and service.
//
// Every operation is a QCoro::Task and reports failure by throwing BackendError, which carries
// the server's message (and details, hint and code where given).

#include "core_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QTimer;
class Preferences;

namespace backend {

/// A failed backend operation.
class CORVANTA_CORE_EXPORT BackendError : public std::runtime_error
{
public:
    BackendError(const QString& message, int httpStatus = 0, const QString& code = {}, const QString& details = {},
                 const QString& hint = {});
    QString message() const { return m_message; }
    QString code() const { return m_code; }
    QString details() const { return m_details; }
    QString hint() const { return m_hint; }
    /// 0 for network failures and time-outs.
    int httpStatus() const { return m_status; }
    bool isNetworkError() const { return m_status == 0; }
    /// The code of a connection refused or a host not found: the request never reached the server.
    static inline const QString kUnreachable = QStringLiteral("unreachable");
    /// A network failure that certainly carried nothing to the server; any other may have been carried out there.
    bool neverReachedServer() const { return m_status == 0 && m_code == kUnreachable; }

private:
    QString m_message;
    int m_status;
    QString m_code;
    QString m_details;
    QString m_hint;
};

struct CORVANTA_CORE_EXPORT AuthSession
{
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresAt = 0; // unix seconds
    QString userId;
    QString email;
    QJsonObject user;

    bool isValid() const { return !accessToken.isEmpty() && !userId.isEmpty(); }
    QJsonObject toJson() const;
    static AuthSession fromJson(const QJsonObject& o);
};

class SupabaseClient;

/// Auth: password sign-in, sign-up, sign-out, reset mail; keeps and refreshes the session.
class CORVANTA_CORE_EXPORT SupabaseAuth : public QObject
{
    Q_OBJECT
public:
    explicit SupabaseAuth(SupabaseClient* client);

    QCoro::Task<AuthSession> signInWithPassword(const QString& email, const QString& password);
    /// Signs up; when the server answers with a session, it becomes the current one.
    QCoro::Task<AuthSession> signUp(const QString& email, const QString& password, const QJsonObject& data = {});
    /// Ends the session on the server (best effort) and forgets it locally in any case.
    QCoro::Task<> signOut();
    QCoro::Task<> resetPasswordForEmail(const QString& email, const QString& redirectTo);

    std::optional<AuthSession> currentSession() const;
    QString currentUserId() const;

    /// Reads the stored session; refreshes it when it is about to expire. A session that cannot be
    /// restored is dropped, leaving the program without one.
    QCoro::Task<> restoreSession();
    /// A valid access token, refreshed first when it expires within 60 s. Only one refresh runs at
    /// a time: refresh tokens are single-use.
    QCoro::Task<QString> accessToken();
    /// Forces a refresh now (single flight).
    QCoro::Task<AuthSession> refreshSession();

    /// The preference key the session is stored under: "sb-" + project reference + "-auth-token".
    QString storageKey() const;

signals:
    void signedIn(const QString& userId);
    void signedOut();
    void tokenRefreshed(const QString& accessToken);

private:
    friend class SupabaseClient;
    void scheduleRefresh();
    void dropSession();
    struct Private;
    std::shared_ptr<Private> d;
};

/// Request headers a caller adds to a procedure or function call (name, value).
using RequestHeaders = QList<QPair<QByteArray, QByteArray>>;

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Like, ILike, In, Is };

/// A table query, built by chaining and run by one of the awaitable endings. The builder is a value:
/// copy it freely; an ending takes a snapshot, so the builder may die while the request runs.
class CORVANTA_CORE_EXPORT TableQuery
{
public:
    TableQuery(SupabaseClient* client, const QString& table);

    // what
    TableQuery& select(const QString& columns = QStringLiteral("*"));
    TableQuery& insert(const QJsonValue& rowOrRows);
    TableQuery& upsert(const QJsonValue& rowOrRows, const QString& onConflict = {}, bool ignoreDuplicates = false);
    TableQuery& update(const QJsonObject& values);
    TableQuery& remove();

    // filters; column may be a JSON path such as data->>isr
    TableQuery& eq(const QString& column, const QJsonValue& value);
    TableQuery& neq(const QString& column, const QJsonValue& value);
    TableQuery& gt(const QString& column, const QJsonValue& value);
    TableQuery& gte(const QString& column, const QJsonValue& value);
    TableQuery& lt(const QString& column, const QJsonValue& value);
    TableQuery& lte(const QString& column, const QJsonValue& value);
    TableQuery& like(const QString& column, const QString& pattern);
    TableQuery& ilike(const QString& column, const QString& pattern);
    TableQuery& in(const QString& column, const QJsonArray& values);
    TableQuery& isNull(const QString& column);
    /// Either-of: each condition is {column, op, value}; values are quoted as the server needs.
    struct Condition
    {
        QString column;
        FilterOp op;
        QJsonValue value;
    };
    TableQuery& orFilter(const QList<Condition>& conditions);

    TableQuery& order(const QString& column, bool ascending = true, std::optional<bool> nullsFirst = {});
    TableQuery& limit(int count);
    /// Rows from..to, both included.
    TableQuery& range(int from, int to);
    /// Client-side time-out in milliseconds; 0 waits as long as the network does.
    TableQuery& timeout(int ms);
    /// Reads the answer's JSON on a worker thread: for reads of many rows, whose decoding would hold the window
    /// still. The rows still come back on the caller's thread.
    TableQuery& decodeOffThread();

    /// Runs the query; answers the rows (an empty array for writes without select()).
    QCoro::Task<QJsonArray> execute() const;
    /// Exactly one row, or BackendError.
    QCoro::Task<QJsonObject> single() const;
    /// None when nothing matches; BackendError when more than one row matches.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;

    /// The query string the request will carry (percent-encoded), for diagnostics and tests.
    QString queryString() const;

    struct State;

private:
    std::shared_ptr<State> d;
    void detach();
};

/// A change event delivered to a realtime listener.
struct CORVANTA_CORE_EXPORT RealtimeChange
{
    QString table;
    QString type; // "INSERT", "UPDATE" or "DELETE"
    QJsonObject record;
    QJsonObject oldRecord;
    QString commitTimestamp;
};

enum class ChangeEvent { All, Insert, Update, Delete };
enum class SubscribeStatus { Subscribed, ChannelError, TimedOut, Closed };

/// A realtime channel (Phoenix protocol). Listeners are added before subscribe().
class CORVANTA_CORE_EXPORT RealtimeChannel : public QObject
{
    Q_OBJECT
public:
    using Listener = std::function<void(const RealtimeChange&)>;
    using StatusCallback = std::function<void(SubscribeStatus, const QString& error)>;

    QString name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }

    /// filter: empty, or "column=eq.value" (also neq, gt, gte, lt, lte, in).
    RealtimeChannel& onPostgresChanges(ChangeEvent event, const QString& table, const QString& filter,
                                       Listener listener, const QString& schema = QStringLiteral("public"));
    RealtimeChannel& subscribe(StatusCallback callback = {});
    /// Leaves the channel; listeners stay, subscribe() joins again.
    void unsubscribe();
    bool isJoined() const { return m_joined; }

signals:
    void statusChanged(SubscribeStatus status, const QString& error);

private:
    friend class RealtimeClient;
    RealtimeChannel(class RealtimeClient* owner, const QString& name);

    struct Binding
    {
        ChangeEvent event;
        QString schema;
        QString table;
        QString filter;
        Listener listener;
        qint64 serverId = -1;
    };
    class RealtimeClient* m_owner;
    QString m_name;
    QList<Binding> m_bindings;
    StatusCallback m_statusCallback;
    bool m_wanted = false;
    bool m_joined = false;
    bool m_joining = false;
    QString m_joinRef;
    QTimer* m_joinTimer = nullptr;
};

/// The rows of a table, keyed by primary key and filtered by equality, delivered again as the full
/// current list after every change. Destroying the stream (or calling cancel) stops it.
class CORVANTA_CORE_EXPORT TableStream : public QObject
{
    Q_OBJECT
public:
    ~TableStream() override;
    void cancel();
    QJsonArray rows() const { return m_rows; }

signals:
    void rowsChanged(const QJsonArray& rows);
    void failed(const QString& message);

private:
    friend class SupabaseClient;
    TableStream(SupabaseClient* client, const QString& table, const QStringList& primaryKey, const QString& eqColumn,
                const QJsonValue& eqValue);
    QCoro::Task<> reload();
    void applyChange(const RealtimeChange& change);

    SupabaseClient* m_client;
    QString m_table;
    QStringList m_primaryKey;
    QString m_eqColumn;
    QJsonValue m_eqValue;
    QJsonArray m_rows;
    QPointer<RealtimeChannel> m_channel;
    bool m_loaded = false;
    bool m_reloading = false;
    bool m_reloadAgain = false;
    bool m_cancelled = false;

    QJsonArray keyOf(const QJsonObject& row) const;
};

class CORVANTA_CORE_EXPORT SupabaseClient : public QObject
{
    Q_OBJECT
public:
    /// url: project URL such as https://abc.supabase.co; prefs: where the auth session persists (required; it
    /// must outlive the client).
    SupabaseClient(const QString& url, const QString& anonKey, Preferences* prefs, QObject* parent = nullptr);
    ~SupabaseClient() override;

    QString url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    /// The first label of the project's host name.
    QString projectRef() const;

    SupabaseAuth& auth() { return *m_auth; }
    TableQuery from(const QString& table);

    /// Remote procedure: the answer as decoded JSON (rows, object, number or a string). `extraHeaders` go with
    /// the request as given; nothing here writes them to any log.
    QCoro::Task<QJsonValue> rpc(const QString& name, const QJsonObject& params = {}, int timeoutMs = 0,
                                const RequestHeaders& extraHeaders = {});
    /// The same call, its answer as the text the server sent (empty for none): a caller with a long answer decodes
    /// it away from the window's thread.
    QCoro::Task<QByteArray> rpcText(const QString& name, const QJsonObject& params = {}, int timeoutMs = 0,
                                    const RequestHeaders& extraHeaders = {});
    /// What rpc() answers for this text: null for none, decoded JSON, else the text as a string. Safe on any thread.
    static QJsonValue rpcAnswer(const QByteArray& body);
    /// Edge function: the answer as JSON (object, array, number) or, when it is not JSON, as text.
    QCoro::Task<QJsonValue> invokeFunction(const QString& name, const QJsonObject& body = {}, int timeoutMs = 0,
                                           const RequestHeaders& extraHeaders = {});

    /// A new channel with this name (topic "realtime:<name>"). It is owned by the client until
    /// removeChannel().
    RealtimeChannel* channel(const QString& name);
    void removeChannel(RealtimeChannel* channel);
    void removeAllChannels();
    QList<RealtimeChannel*> channels() const;

    /// A live stream of a table's rows, optionally filtered by one equality.
    TableStream* stream(const QString& table, const QStringList& primaryKey, const QString& eqColumn = {},
                        const QJsonValue& eqValue = {});

    /// The time limit of every request that sets none of its own; 0 waits without limit. A request that runs
    /// out of it fails with "Request timed out" and the limit in its message.
    static constexpr int kDefaultTimeoutMs = 20000;
    void setDefaultTimeoutMs(int ms) { m_defaultTimeoutMs = ms; }
    int defaultTimeoutMs() const { return m_defaultTimeoutMs; }

    QNetworkAccessManager* network() const { return m_network; }
    Preferences* preferences() const { return m_prefs; }
    class RealtimeClient* realtime() const { return m_realtime; }

    /// Helpers for callers that accept an answer as JSON text or as an object.
    static QJsonObject asObject(const QJsonValue& value);
    static QJsonArray asArray(const QJsonValue& value);

private:
    QString m_url;
    QString m_anonKey;
    Preferences* m_prefs;
    QNetworkAccessManager* m_network;
    SupabaseAuth* m_auth;
    class RealtimeClient* m_realtime;
    int m_defaultTimeoutMs = kDefaultTimeoutMs;
};

/// A client for the backend the build names, overridden by CORVANTA_BACKEND_URL and CORVANTA_ANON_KEY in the
/// environment, keeping its session in `prefs`.
CORVANTA_CORE_EXPORT SupabaseClient* createConfiguredClient(Preferences* prefs, QObject* parent = nullptr);

} // namespace backend
