#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

#include <exception>
#include <functional>

class Preferences;

namespace backend {
class SupabaseClient;
}

/// The sign-in of a staff user, shared by the sign-in page and the account switch: password sign-in with the
/// account's e-mail, `control_init`, then `login_user_check` for the user name, which may ask to take over a user
/// name active on another device. Every outcome but "ok" leaves the backend signed out. It shows nothing: each
/// caller words the outcome itself.
class CORVANTA_CORE_EXPORT SignInService
{
public:
    /// Asked when the user name is active on another device; true takes it over.
    using ConfirmTakeOver = std::function<QCoro::Task<bool>()>;

    enum class Outcome {
        Ok, ///< signed in; `answer` holds `session`, `user_key` and `username`
        Declined, ///< the take-over was not confirmed
        TakeOverFailed, ///< the forced `login_user_check` did not answer "ok"
        Denied, ///< `login_user_check` answered "denied"
        OtherStatus, ///< any other status
        Failed, ///< an error; `error` holds it
    };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString uid;
        /// The last `login_user_check` answer.
        QJsonObject answer;
        std::exception_ptr error;
        /// After an error: the sign-out that followed it failed too (`error` is then the sign-out's).
        bool signOutFailed = false;

        bool ok() const { return outcome == Outcome::Ok; }
        QString status() const;
        QString reason() const;
        QString message() const;
    };

    /// A take-over answer that is always "no" (for a caller that has gone away).
    static QCoro::Task<bool> declined();

    /// The device word of every call: "pc".
    static QString device();

    /// The password check of a signed-in page: signs in again with the e-mail and the password and answers the
    /// signed-in auth user's id (empty when there is none). A refused password fails with the client's error, a
    /// missing client with "Not connected to the backend.".
    static QCoro::Task<QString> verifyPassword(backend::SupabaseClient* client, QString email, QString password);

    /// Runs the sequence on `client`, which must outlive it; never throws. Without a client it fails at once.
    static QCoro::Task<Result> signIn(backend::SupabaseClient* client, QString email, QString password,
                                      QString username, ConfirmTakeOver confirm);

    /// The caller's own step after an "ok" sign-in's session is kept.
    using AfterSignIn = std::function<QCoro::Task<>()>;

    /// What became of keeping an "ok" sign-in: the failure of the save or of the caller's step (none when both
    /// went well), and whether the sign-out that follows such a failure went through.
    struct Kept
    {
        std::exception_ptr error;
        bool signedOut = true;
    };

    /// Keeps an "ok" result's session on this device (`LocalSession` in `prefs`), then runs `then`; when either
    /// fails (or there is no store), ends the session of `client`. Never throws.
    static QCoro::Task<Kept> keepSession(backend::SupabaseClient* client, Preferences* prefs, Result result,
                                         QString email, AfterSignIn then);

    /// Ends the backend session after a step that followed an "ok" sign-in failed; false when the sign-out failed
    /// too (or there is no client). Never throws.
    static QCoro::Task<bool> endSession(backend::SupabaseClient* client);
};
