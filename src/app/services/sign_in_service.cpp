/*
 * Runs a staff sign-in as a fixed sequence of backend calls and reports the outcome in a Result
 * instead of throwing. The sequence is password sign-in, then control_init, then login_user_check.
 * The check is repeated with force true only after the caller confirms a take-over. Every outcome
 * other than Ok signs the backend out again. keepSession then stores an Ok result's session with
 * LocalSession and runs the caller's step, signing out through endSession when either fails.
 */
#include "services/sign_in_service.h"

#include "backend/supabase_client.h"
#include "platform/preferences.h"
#include "utils/local_session.h"

#include <stdexcept>

namespace {

// Built outside the coroutine: g++ 12 cannot keep a string literal argument in a coroutine frame.
std::runtime_error noUser()
{
    return std::runtime_error("User ID not found after login.");
}

std::runtime_error notConnected()
{
    return std::runtime_error("Not connected to the backend.");
}

std::runtime_error noStore()
{
    return std::runtime_error("There is no local store for the session.");
}

std::runtime_error noSession()
{
    return std::runtime_error("The sign-in answer carries no session");
}

// The function and status names are shared by both login_user_check calls and by the status tests
// below.
const QString kControlInit = QStringLiteral("control_init");
const QString kLoginUserCheck = QStringLiteral("login_user_check");
const QString kConfirm = QStringLiteral("confirm");
const QString kOk = QStringLiteral("ok");
const QString kDenied = QStringLiteral("denied");

QJsonObject initBody(const QString& uid)
{
    return { { QStringLiteral("uid"), uid }, { QStringLiteral("device"), SignInService::device() } };
}

// force is false on the first check and true only on the repeat that follows a confirmed
// take-over.
QJsonObject checkBody(const QString& uid, const QString& email, const QString& username, bool force)
{
    return { { QStringLiteral("uid"), uid },
             { QStringLiteral("email"), email },
             { QStringLiteral("device"), SignInService::device() },
             { QStringLiteral("username"), username },
             { QStringLiteral("force"), force } };
}

// Both values must be JSON strings; signIn turns an Ok answer that lacks either one into a
// failure.
bool carriesSession(const QJsonObject& answer)
{
    return answer.value(QStringLiteral("session")).isString() && answer.value(QStringLiteral("user_key")).isString();
}

} // namespace

QString SignInService::Result::status() const
{
    return answer.value(QStringLiteral("status")).toString();
}

QString SignInService::Result::reason() const
{
    return answer.value(QStringLiteral("reason")).toString();
}

QString SignInService::Result::message() const
{
    return answer.value(QStringLiteral("message")).toString();
}

QCoro::Task<bool> SignInService::declined()
{
    co_return false;
}

QString SignInService::device()
{
    return QStringLiteral("pc");
}

QCoro::Task<SignInService::Result> SignInService::signIn(backend::SupabaseClient* given, QString email,
                                                         QString password, QString username, ConfirmTakeOver confirm)
{
    Result result;
    // Returns before any backend call, so no sign-out is attempted.
    if (!given) {
        result.error = std::make_exception_ptr(notConnected());
        co_return result;
    }
    backend::SupabaseClient& client = *given;
    const QString initName = kControlInit;
    const QString checkName = kLoginUserCheck;
    try {
        const backend::AuthSession session = co_await client.auth().signInWithPassword(email, password);
        result.uid = session.userId;
        // An empty user id throws, which takes the failure path and signs out.
        if (result.uid.isEmpty())
            throw noUser();
        // control_init's answer is not read; only a thrown failure stops the sequence here.
        co_await client.invokeFunction(initName, initBody(result.uid));
        QJsonValue raw = co_await client.invokeFunction(checkName, checkBody(result.uid, email, username, false));
        result.answer = backend::SupabaseClient::asObject(raw);
        const QString status = result.status();
        if (status == kConfirm) {
            bool takeOver = false;
            // Without a callback the take-over counts as declined.
            if (confirm)
                takeOver = co_await confirm();
            if (!takeOver) {
                result.outcome = Outcome::Declined;
            } else {
                raw = co_await client.invokeFunction(checkName, checkBody(result.uid, email, username, true));
                result.answer = backend::SupabaseClient::asObject(raw);
                // After the forced check only "ok" counts; for example, a second "confirm" or a
                // "denied" becomes TakeOverFailed.
                result.outcome = result.status() == kOk ? Outcome::Ok : Outcome::TakeOverFailed;
            }
        } else if (status == kOk) {
            result.outcome = Outcome::Ok;
        } else if (status == kDenied) {
            result.outcome = Outcome::Denied;
        } else {
            result.outcome = Outcome::OtherStatus;
        }
        if (result.outcome == Outcome::Ok) {
            // An Ok answer without session or user_key throws, so the outcome becomes Failed and
            // the sign-in is signed out.
            if (!carriesSession(result.answer))
                throw noSession();
            co_return result;
        }
        // Declined, Denied, TakeOverFailed and OtherStatus sign out here. If this sign-out throws,
        // the catch below turns the result into Failed and the sign-out is tried once more.
        co_await client.auth().signOut();
        co_return result;
    } catch (...) {
        result.outcome = Outcome::Failed;
        result.error = std::current_exception();
    }
    // Every failure ends the session the sign-in may have begun (or the one in use when it was refused).
    try {
        co_await client.auth().signOut();
    } catch (...) {
        // The sign-out's failure replaces the earlier error in the result.
        result.error = std::current_exception();
        result.signOutFailed = true;
    }
    co_return result;
}

QCoro::Task<QString> SignInService::verifyPassword(backend::SupabaseClient* client, QString email, QString password)
{
    if (!client)
        throw notConnected();
    const backend::AuthSession session = co_await client->auth().signInWithPassword(email, password);
    // Nothing here signs out again, and the id is returned even when it is empty.
    co_return session.userId;
}

QCoro::Task<SignInService::Kept> SignInService::keepSession(backend::SupabaseClient* client, Preferences* prefs,
                                                            Result result, QString email, AfterSignIn then)
{
    Kept kept;
    try {
        if (!prefs)
            throw noStore();
        // The uid comes from the auth session, and the user name saved is the backend's answer,
        // trimmed, not the name that was typed.
        co_await LocalSession::save(*prefs, result.uid, result.answer.value(QStringLiteral("user_key")).toString(),
                                    result.answer.value(QStringLiteral("username")).toString().trimmed(), email,
                                    result.answer.value(QStringLiteral("session")).toString());
        // Runs only after the save succeeded; a failed save skips it.
        co_await then();
    } catch (...) {
        kept.error = std::current_exception();
    }
    // Signs out only when the save or the step failed. signedOut stays true both when no sign-out
    // was needed and when it went through.
    if (kept.error && !co_await endSession(client))
        kept.signedOut = false;
    co_return kept;
}

QCoro::Task<bool> SignInService::endSession(backend::SupabaseClient* client)
{
    // No client counts as a failed sign-out.
    if (!client)
        co_return false;
    try {
        co_await client->auth().signOut();
    } catch (...) {
        co_return false;
    }
    co_return true;
}
