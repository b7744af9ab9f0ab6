#pragma once

#include "core_export.h"

#include <QJsonValue>
#include <QString>

#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class Preferences;

/// The memo number: the staff user's name in upper case, "-" and the account's counter padded to 5 digits. The
/// open memo shows the counter plus one until its first Print or Save & New reserves a number, which is kept in
/// preferences until the memo is saved.
class CORVANTA_CORE_EXPORT MemoNumber
{
public:
    struct Reservation
    {
        bool locked = false;
        std::optional<qint64> number;
        /// The staff user the number was reserved by: the memo number carries this name until the memo is saved,
        /// whoever signs in meanwhile.
        QString userName;
        bool isReserved() const { return locked && number.has_value(); }
    };

    /// "CASHIER1-00042"; a number of more than 5 digits in full; "CASHIER1-Loading..." without a number.
    static QString format(const QString& userName, std::optional<qint64> number);
    /// Empty for null/undefined; an integer as is; a real rounded down; other values as text, read up to the
    /// first ".".
    static std::optional<qint64> toInt(const QJsonValue& value);

    /// The kept reservation, when it was made for this account (by any of its staff users; `userName` stands for
    /// a reservation kept without one); an unreserved state otherwise.
    static Reservation loadReservation(const Preferences& preferences, const QString& accountId,
                                       const QString& userName);
    /// Keeps the reservation with the account and the user it was made by (`reservation.userName`, else
    /// `userName`); a missing number removes the number key.
    static bool saveReservation(Preferences& preferences, const Reservation& reservation, const QString& accountId,
                                const QString& userName);
    static void clearReservation(Preferences& preferences);
    /// A reservation of this account went out and got no answer: a number may be taken for the open memo, which
    /// the next reservation learns under the same key.
    static bool hasPendingReservation(const Preferences& preferences, const QString& accountId);

    /// `get_or_create_memo_counter`; an answer that gives no integer counts as 1. Raises backend errors, and fails
    /// without a client.
    static QCoro::Task<qint64> fetchCounter(backend::SupabaseClient* client, QString accountId);
    /// `increment_memo_counter`; nothing (and a log line) without an account or a client, for an error or for an
    /// answer that
    /// is not a number of at least 1. The call carries a key kept in `preferences` until it is answered: a
    /// reservation whose answer was lost is asked again with the same key and gets the same number, so no number is
    /// skipped. Both must outlive the call.
    static QCoro::Task<std::optional<qint64>> reserve(backend::SupabaseClient* client, Preferences* preferences,
                                                      QString accountId);
    /// How long to wait before asking again after `tries` asks without an answer: 1, 2 and 5 seconds, then every
    /// 10 seconds for as long as it takes.
    static int retryDelayMs(int tries);

    static inline const QString kLockedKey = QStringLiteral("memo_is_locked");
    static inline const QString kNumberKey = QStringLiteral("memo_locked_no");
    static inline const QString kAccountKey = QStringLiteral("memo_locked_uid");
    static inline const QString kUserKey = QStringLiteral("memo_locked_user");
    /// "<account>|<key>" of the reservation call still waiting for its answer.
    static inline const QString kPendingKey = QStringLiteral("memo_reserve_key");
};
