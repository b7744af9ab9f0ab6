/*
 * Formats the memo number, reads integers out of loosely typed backend answers, and keeps a
 * reserved number in preferences under four keys tied to the account. fetchCounter only reads the
 * account's counter, while reserve takes a number through increment_memo_counter with a retry key
 * stored under kPendingKey before the call and dropped once the call is answered or refused. A
 * lost answer is therefore asked again with the same key. loadReservation, saveReservation and
 * clearReservation read, write and drop the stored reservation, and retryDelayMs gives the wait
 * between repeated asks.
 */
#include "counter/memo_number.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "platform/preferences.h"
#include "shared/resumable_operation.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

QString MemoNumber::format(const QString& userName, std::optional<qint64> number)
{
    if (!number)
        return userName.toUpper() + QStringLiteral("-Loading...");
    // For "ann" and 42 this gives "ANN-00042"; the width of 5 pads with '0' but never cuts, so
    // 123456 gives "ANN-123456".
    return userName.toUpper() + u'-' + QStringLiteral("%1").arg(*number, 5, 10, QLatin1Char('0'));
}

std::optional<qint64> MemoNumber::toInt(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // A JSON number is rounded down, so 3.7 gives 3 and -1.5 gives -2; a NaN or infinite value
    // gives nothing.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return static_cast<qint64>(std::floor(d));
    }
    // Strings, bools, arrays and objects are all read as text: "true" and a serialised array such
    // as "[1]" do not parse and give nothing.
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        text = QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    // Only the text before the first dot is parsed, so the fraction is cut off rather than rounded
    // down: "-1.5" reads as -1, while the number -1.5 gives -2.
    const qsizetype dot = text.indexOf(u'.');
    bool ok = false;
    const qint64 n = (dot >= 0 ? text.left(dot) : text).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

MemoNumber::Reservation MemoNumber::loadReservation(const Preferences& prefs, const QString& accountId,
                                                    const QString& userName)
{
    Reservation r;
    const bool locked = prefs.boolOr(kLockedKey, false);
    const auto number = prefs.getInt(kNumberKey);
    // A number reserved for another account must not be printed on this one's memo. Another staff user of the
    // same account takes the memo over with its number: an earlier save of it may be part-way, and only the
    // same number lets the next Save & New finish that save instead of booking the sale again under a new one.
    if (prefs.stringOr(kAccountKey) != accountId)
        return r;
    // An account match alone is not enough: without both the lock flag and a stored number the
    // default, unreserved state is returned.
    if (locked && number) {
        r.locked = true;
        r.number = *number;
        r.userName = prefs.stringOr(kUserKey, userName);
        if (r.userName.isEmpty())
            r.userName = userName;
    }
    return r;
}

bool MemoNumber::saveReservation(Preferences& prefs, const Reservation& reservation, const QString& accountId,
                                 const QString& userName)
{
    // Each write runs before the earlier result is checked (the call sits left of "&& ok"), so a
    // failed key does not stop the others from being written.
    bool ok = prefs.setBool(kLockedKey, reservation.locked);
    ok = (reservation.number ? prefs.setInt(kNumberKey, *reservation.number) : prefs.remove(kNumberKey)) && ok;
    ok = prefs.setString(kAccountKey, accountId) && ok;
    ok = prefs.setString(kUserKey, reservation.userName.isEmpty() ? userName : reservation.userName) && ok;
    return ok;
}

void MemoNumber::clearReservation(Preferences& preferences)
{
    // kPendingKey is left in place, so a reservation call still waiting for its answer stays
    // pending after the reservation is cleared.
    preferences.removeAll({ kLockedKey, kNumberKey, kAccountKey, kUserKey });
}

bool MemoNumber::hasPendingReservation(const Preferences& preferences, const QString& accountId)
{
    const QString prefix = accountId + u'|';
    const QString pending = preferences.stringOr(kPendingKey);
    // The stored value must be "<account>|" followed by a non-empty key, and an empty accountId is
    // never pending.
    return !accountId.isEmpty() && pending.startsWith(prefix) && pending.size() > prefix.size();
}

QCoro::Task<qint64> MemoNumber::fetchCounter(backend::SupabaseClient* client, QString accountId)
{
    // Because this is a coroutine, the exception reaches whoever awaits the task.
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    // Arguments are built before the co_await: g++ 12 rejects an initializer list inside the awaited expression.
    const QJsonObject args { { QStringLiteral("p_owner_uid"), accountId } };
    const QJsonValue answer = co_await client->rpc(QStringLiteral("get_or_create_memo_counter"), args);
    // An answer that toInt cannot read falls back to 1 instead of failing.
    co_return toInt(answer).value_or(1);
}

QCoro::Task<std::optional<qint64>> MemoNumber::reserve(backend::SupabaseClient* client, Preferences* preferences,
                                                       QString accountId)
{
    if (accountId.isEmpty() || !client) {
        qCDebug(lcCounter).noquote() << QStringLiteral("Increment memo id failed: user not logged in.");
        co_return std::nullopt;
    }
    Preferences& prefs = *preferences;
    const QString prefix = accountId + u'|';
    QString pending = prefs.stringOr(kPendingKey);
    // A new key is made only when none is stored for this account; a key stored for another
    // account is overwritten.
    if (!pending.startsWith(prefix) || pending.size() == prefix.size()) {
        pending = prefix + QStringLiteral("memo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The key is stored before the call, so a program killed during the call sends the same
        // key on its next reserve.
        prefs.setString(kPendingKey, pending);
    }
    try {
        const QJsonObject args { { QStringLiteral("p_owner_uid"), accountId },
                                 { QStringLiteral("p_idempotency_key"), pending.mid(prefix.size()) } };
        const QJsonValue answer = co_await client->rpc(QStringLiteral("increment_memo_counter"), args);
        // The key is dropped before the value is checked: an answered call is finished even when
        // its value is rejected below.
        prefs.remove(kPendingKey);
        const auto n = toInt(answer);
        // Zero, negative and unreadable answers all give nothing.
        if (!n || *n < 1) {
            const QString raw = answer.isString() ? answer.toString() : answer.toVariant().toString();
            qCDebug(lcCounter).noquote() << QStringLiteral("Increment memo id returned invalid value: ") + raw;
            co_return std::nullopt;
        }
        qCDebug(lcCounter).noquote() << QStringLiteral("MEMO ID RESERVED FROM SERVER: ") + QString::number(*n);
        co_return n;
    } catch (const std::exception& e) {
        // A refusal reserved nothing; without an answer the number may be taken, and the next try asks for it
        // again with the same key.
        if (ResumableOperation::wasRefused(std::current_exception()))
            prefs.remove(kPendingKey);
        qCDebug(lcCounter).noquote() << QStringLiteral("Increment memo id error: ") + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

int MemoNumber::retryDelayMs(int tries)
{
    static constexpr int kDelaysMs[] { 1000, 2000, 5000, 10000 };
    constexpr int kLast = int(std::size(kDelaysMs)) - 1;
    // A tries value of 1, 2 or 3 gives 1000, 2000 or 5000 ms; 4 and above give 10000; 0 or a
    // negative value clamps to 1000.
    return kDelaysMs[std::clamp(tries - 1, 0, kLast)];
}
