/*
 * Books payments against the signed-in account's payment methods on the backend and reads those
 * methods back. loadMethods first makes sure a cash row exists, then fetches the list. book and
 * bookEntries turn a PaymentSplit into signed entries through bookingsFor or entriesToBook, and
 * both hand them to sendBookings, which makes one increment call per method. A split is an ordered
 * list of key and amount pairs, and toJson and fromJson keep that order through stored text. The
 * BookingLedger callbacks let a caller skip methods it already booked, attach idempotency keys and
 * record each booking.
 */
#include "shared/payment_split_service.h"

#include "backend/supabase_client.h"
#include "shared/amounts.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

namespace {

// Key of the cash method row, and of the single entry that bookingsFor falls back to.
const QString kCash = QStringLiteral("cash");

// Builds log text only, not JSON: keys are unquoted and amounts use QString::number's shortest
// form, e.g. {cash: 60, card: 30}.
QString splitText(const PaymentSplit& split)
{
    QStringList parts;
    for (const auto& [key, amount] : split)
        parts << key + QStringLiteral(": ") + QString::number(amount);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

// A ledger may name its own log category through a callback; without one, lines go to lcMoney.
const QLoggingCategory& categoryOf(const PaymentSplitService::BookingLedger& ledger)
{
    return ledger.logCategory ? ledger.logCategory() : lcMoney();
}

} // namespace

// An empty id means no client or nobody signed in, and every caller below stops on it.
QString PaymentSplitService::accountId(backend::SupabaseClient* client)
{
    return client ? client->auth().currentUserId() : QString();
}

// Looks up the account's cash row and inserts it with zero amount and count when the lookup
// returns no row. Any exception is logged and swallowed, so a failed check never stops loadMethods
// from fetching.
QCoro::Task<> PaymentSplitService::ensureCashRow(backend::SupabaseClient* client, QString accountId,
                                                 LogCategory category)
{
    try {
        if (!client)
            co_return;
        const auto row = co_await client->from(QStringLiteral("client_payment_method"))
                             .select(QStringLiteral("uid, method_key"))
                             .eq(QStringLiteral("uid"), accountId)
                             .eq(QStringLiteral("method_key"), kCash)
                             .maybeSingle();
        if (!row) {
            // Built before the co_await: g++ 12 rejects an initializer list inside the awaited expression.
            const QJsonObject cashRow { { QStringLiteral("uid"), accountId },
                                        { QStringLiteral("method_key"), kCash },
                                        { QStringLiteral("method_name"), QStringLiteral("Cash") },
                                        { QStringLiteral("amount"), 0 },
                                        { QStringLiteral("count"), 0 } };
            co_await client->from(QStringLiteral("client_payment_method")).insert(cashRow).execute();
        }
    } catch (const std::exception& e) {
        qCDebug(category).noquote() << QStringLiteral("Cash method create/check failed: ")
                + QString::fromUtf8(e.what());
    }
}

// Unlike loadMethods, this throws on a missing client, on an answer that is not an array, or on
// any element that is not an object. Each row becomes a variant map.
QCoro::Task<QList<QVariantMap>> PaymentSplitService::fetchMethods(backend::SupabaseClient* client)
{
    if (!client)
        throw std::runtime_error("get_client_payment_methods without a backend client");
    const QJsonValue answer = co_await client->rpc(QStringLiteral("get_client_payment_methods"));
    if (!answer.isArray())
        throw std::runtime_error("get_client_payment_methods did not answer a list");
    QList<QVariantMap> methods;
    for (const QJsonValue& row : answer.toArray()) {
        if (!row.isObject())
            throw std::runtime_error("get_client_payment_methods answered a list of something else than rows");
        methods << row.toObject().toVariantMap();
    }
    co_return methods;
}

// Gives nullopt when nobody is signed in or the fetch threw; the error is logged under
// errorPrefix. The cash row is ensured before fetching, so a freshly created one appears in the
// same list.
QCoro::Task<std::optional<QList<QVariantMap>>>
PaymentSplitService::loadMethods(backend::SupabaseClient* client, QString errorPrefix, LogCategory category)
{
    const QString uid = accountId(client);
    if (uid.isEmpty())
        co_return std::nullopt;
    co_await ensureCashRow(client, uid, category);
    try {
        auto methods = co_await fetchMethods(client);
        QStringList shown;
        for (const auto& m : methods)
            shown << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
        qCDebug(category).noquote() << QStringLiteral("Payment methods loaded: [") + shown.join(QStringLiteral(", "))
                + u']';
        co_return methods;
    } catch (const std::exception& e) {
        qCDebug(category).noquote() << errorPrefix + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// Only methods with an amount above 0 count. For {cash: 0, card: 50} the label is card's
// method_name, two paying methods give "Multiple", and none gives "Cash".
QString PaymentSplitService::label(const PaymentSplit& split, const QList<QVariantMap>& methods)
{
    QStringList paying;
    for (const auto& [key, amount] : split) {
        if (amount > 0)
            paying << key;
    }
    if (paying.size() >= 2)
        return QStringLiteral("Multiple");
    if (paying.isEmpty())
        return QStringLiteral("Cash");
    const QString key = paying.first();
    for (const auto& m : methods) {
        if (m.value(QStringLiteral("method_key")).toString() == key) {
            const QVariant name = m.value(QStringLiteral("method_name"));
            // A row with a null or missing name shows its key instead.
            return name.isNull() || !name.isValid() ? key : name.toString();
        }
    }
    return key;
}

// clean is applied to each parsed field and again to every running sum, so the rule governs each
// step and not just the result. An unreadable text counts as 0.
double PaymentSplitService::fieldTotal(const QStringList& texts, const CleanRule& clean)
{
    double sum = 0;
    for (const QString& t : texts)
        sum = clean(sum + clean(Amounts::parseOr(t, 0.0)));
    return clean(sum);
}

// nullopt tells a method absent from the split apart from one present with 0.
std::optional<double> PaymentSplitService::amountOf(const PaymentSplit& split, const QString& key)
{
    for (const auto& [k, amount] : split) {
        if (k == key)
            return amount;
    }
    return std::nullopt;
}

QString PaymentSplitService::toJson(const PaymentSplit& split)
{
    // QJsonObject sorts its keys; the order of the methods is kept by writing the object by hand.
    QStringList parts;
    for (const auto& [key, amount] : split) {
        // Wrapping the key and the amount in one-element arrays reuses Qt's JSON escaping and
        // number format, and the brackets are then cut off: ["cash"] gives "cash".
        const QByteArray k = QJsonDocument(QJsonArray { key }).toJson(QJsonDocument::Compact);
        const QByteArray v = QJsonDocument(QJsonArray { amount }).toJson(QJsonDocument::Compact);
        parts << QString::fromUtf8(k.mid(1, k.size() - 2)) + u':' + QString::fromUtf8(v.mid(1, v.size() - 2));
    }
    return u'{' + parts.join(u',') + u'}';
}

// Throws on unparsable text or on a document that is not an object, so a damaged stored split is
// never read as an empty one.
PaymentSplit PaymentSplitService::fromJson(const QString& text, const CleanRule& clean)
{
    QJsonParseError error;
    const QByteArray bytes = text.toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(error.errorString().toStdString());
    if (!doc.isObject())
        throw std::runtime_error("the kept payment split is not a JSON object");
    const QJsonObject o = doc.object();
    // Keys come back in the written order: find each key's place in the text.
    QList<QPair<qsizetype, QString>> ordered;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QByteArray k = QJsonDocument(QJsonArray { it.key() }).toJson(QJsonDocument::Compact);
        // Finds the quoted key followed directly by ':' as toJson writes it. A key not found this
        // way gets -1 and sorts first, and stable_sort keeps the object's order among equal
        // positions.
        ordered.append({ bytes.indexOf(k.mid(1, k.size() - 2) + ':'), it.key() });
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    PaymentSplit split;
    for (const auto& [pos, key] : ordered) {
        const QJsonValue v = o.value(key);
        // Numbers are written with 17 significant digits so parseOr reads the stored value without
        // loss. Other values go through their variant text, and unreadable text becomes 0.
        const QString t = v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toVariant().toString();
        split.append({ key, clean(Amounts::parseOr(t, 0.0)) });
    }
    return split;
}

// Blank keys and amounts that are not above 0 (NaN included) are dropped. If the cleaned total is
// not exactly paid, all of paid goes to cash: for paid 100 and {cash: 60, card: 30} the total is
// 90, so the booking becomes {cash: 100}.
PaymentSplit PaymentSplitService::bookingsFor(double paid, const PaymentSplit& split, const CleanRule& clean,
                                              const QLoggingCategory& category)
{
    PaymentSplit booking;
    double total = 0;
    for (const auto& [rawKey, rawAmount] : split) {
        const QString key = rawKey.trimmed();
        const double amount = clean(rawAmount);
        if (key.isEmpty() || !(amount > 0))
            continue;
        booking.append({ key, amount });
        total = clean(total + amount);
    }
    if (total != paid) {
        qCDebug(category).noquote() << QStringLiteral("Payment split ") + splitText(booking)
                + QStringLiteral(" does not add up to the paid ") + QString::number(paid)
                + QStringLiteral(": booked as cash");
        booking = { { kCash, paid } };
    }
    return booking;
}

// The paid text wins over paidAmount when it parses. The amount is capped and must be above 0
// before the split is checked, and the booking date is the local calendar day of dateTime.
QCoro::Task<> PaymentSplitService::book(backend::SupabaseClient* client, QString paidText, double paidAmount,
                                        PaymentSplit split, QDateTime dateTime, Sign sign, CleanRule clean,
                                        std::optional<double> cap, BookingLedger ledger)
{
    const QLoggingCategory& category = categoryOf(ledger);
    const QString uid = accountId(client);
    if (uid.isEmpty()) {
        qCDebug(category).noquote() << QStringLiteral("Payment not booked: nobody is signed in");
        co_return;
    }
    double paid = clean(Amounts::parseOr(paidText, paidAmount));
    // What is booked must match what the sale records as paid, which never exceeds the payable.
    if (cap && paid > clean(*cap))
        paid = clean(*cap);
    if (!(paid > 0)) {
        qCDebug(category).noquote() << QStringLiteral("Payment not booked: nothing paid");
        co_return;
    }

    PaymentSplit booking = bookingsFor(paid, split, clean, category);
    // The sign is applied after bookingsFor has compared totals, so that check always sees
    // positive amounts.
    for (auto& entry : booking)
        entry.second = entry.second * static_cast<int>(sign);
    co_await sendBookings(client, booking, dateTime.toLocalTime().date(), ledger);
}

// Uses the same filter as bookingsFor but has no total to match, so nothing is redirected to cash.
PaymentSplit PaymentSplitService::entriesToBook(const PaymentSplit& split, const CleanRule& clean)
{
    PaymentSplit entries;
    for (const auto& [rawKey, rawAmount] : split) {
        const QString key = rawKey.trimmed();
        const double amount = clean(rawAmount);
        if (!key.isEmpty() && amount > 0)
            entries.append({ key, amount });
    }
    return entries;
}

// Books entries as given for a fixed day, with no paid amount and no cap.
QCoro::Task<> PaymentSplitService::bookEntries(backend::SupabaseClient* client, PaymentSplit split, QDate day,
                                               Sign sign, CleanRule clean, BookingLedger ledger)
{
    if (accountId(client).isEmpty()) {
        qCDebug(categoryOf(ledger)).noquote() << QStringLiteral("Payment not booked: nobody is signed in");
        co_return;
    }
    // The entries are cleaned already; the sign comes last, so a rule that keeps only amounts above 0 (money)
    // never turns money going out into 0.
    PaymentSplit booking = entriesToBook(split, clean);
    for (auto& entry : booking)
        entry.second = entry.second * static_cast<int>(sign);
    co_await sendBookings(client, booking, day, ledger);
}

// Sends one increment_client_payment_method call per entry, carrying the day, month and year as
// texts. If a call throws, the loop ends: entries before it are already sent and marked, and later
// ones are not sent.
QCoro::Task<> PaymentSplitService::sendBookings(backend::SupabaseClient* client, PaymentSplit booking, QDate day,
                                                BookingLedger ledger)
{
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString monthText = day.toString(QStringLiteral("yyyy-MM"));
    const QString yearText = QString::number(day.year());
    // Plain pair access: g++ 12 does not keep a structured binding alive across a co_await.
    for (const QPair<QString, double>& entry : booking) {
        const QString key = entry.first;
        // The ledger logs a booking it already knows and each one it records.
        if (ledger.isBooked && ledger.isBooked(key))
            continue;
        const double signedAmount = entry.second;
        QJsonObject args { { QStringLiteral("p_method_key"), key },
                           { QStringLiteral("p_amount"), signedAmount },
                           { QStringLiteral("p_day"), dayText },
                           { QStringLiteral("p_month"), monthText },
                           { QStringLiteral("p_year"), yearText } };
        // The key is built per method, so a repeated send of the same method in the same operation
        // can carry the same key.
        if (ledger.idempotencyKey)
            args.insert(QStringLiteral("p_idempotency_key"), ledger.idempotencyKey(key));
        co_await client->rpc(QStringLiteral("increment_client_payment_method"), args);
        // Marks a method only after its call returns, so a failure before that leaves it unmarked
        // for a later retry.
        if (ledger.markBooked)
            ledger.markBooked(key);
        else
            qCDebug(categoryOf(ledger)).noquote()
                << QStringLiteral("Payment ") + key + u' ' + QString::number(signedAmount) + QStringLiteral(" booked");
    }
}
