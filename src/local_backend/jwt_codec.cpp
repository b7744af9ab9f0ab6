/*
 * Makes and checks HS256 JSON Web Tokens with one stored secret. sign base64url-encodes a fixed
 * header and the compact claims, joins them with a dot and appends their HMAC-SHA256. verify
 * splits a token into three segments, decodes them, requires alg HS256 and recomputes the MAC over
 * the first two segments as received. Only then does it read the expiry, so a token is Valid just
 * when its signature matches and its exp lies after now.
 */
#include "local_backend/jwt_codec.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace localbackend {

namespace {
// Base64url without '=' padding, the form JWT segments use, for both encoding and decoding.
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

JwtCodec::JwtCodec(const QByteArray& secret)
    : m_secret(secret)
{
}

QString JwtCodec::sign(const QJsonObject& claims) const
{
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(kB64);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kB64);
    const QByteArray input = header + '.' + payload;
    // The MAC covers the encoded segment text, so verify can recompute it from the raw segments
    // without serialising the claims again.
    const QByteArray sig = QMessageAuthenticationCode::hash(input, m_secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + sig.toBase64(kB64));
}

JwtCodec::Check JwtCodec::verify(const QString& token, QJsonObject* claims, qint64 nowSecs) const
{
    const QByteArray raw = token.toLatin1();
    const QList<QByteArray> parts = raw.split('.');
    // Anything with other than exactly three dot-separated segments, or longer than 16384
    // characters, is refused before any decoding.
    if (parts.size() != 3 || token.size() > 16384)
        return Check::Malformed;
    // AbortOnBase64DecodingErrors turns a stray character into a decoding failure, which the
    // result's bool conversion reports below.
    const auto header = QByteArray::fromBase64Encoding(parts[0], kB64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto payload = QByteArray::fromBase64Encoding(parts[1], kB64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto sig = QByteArray::fromBase64Encoding(parts[2], kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!header || !payload || !sig)
        return Check::Malformed;
    const QJsonDocument headerDoc = QJsonDocument::fromJson(header.decoded);
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(payload.decoded);
    if (!headerDoc.isObject() || !payloadDoc.isObject())
        return Check::Malformed;
    // Any other alg, "none" included, counts as a bad signature rather than a malformed token.
    if (headerDoc.object().value(QStringLiteral("alg")).toString() != QStringLiteral("HS256"))
        return Check::BadSignature;
    const QByteArray expected
        = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256);
    // Constant-time comparison: the signature must not leak through timing.
    if (expected.size() != sig.decoded.size())
        return Check::BadSignature;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ sig.decoded.at(i));
    if (diff != 0)
        return Check::BadSignature;
    const QJsonObject payloadObject = payloadDoc.object();
    // Claims are filled only once the signature matches, and that includes tokens that then turn
    // out to be expired.
    if (claims)
        *claims = payloadObject;
    // A negative nowSecs means the current clock. A caller may instead pass a fixed second count.
    if (nowSecs < 0)
        nowSecs = QDateTime::currentSecsSinceEpoch();
    const QJsonValue exp = payloadObject.value(QStringLiteral("exp"));
    // exp must be a number and is truncated to whole seconds. For example, exp 1000.9 with now
    // 1000 gives 1000 <= 1000, which is Expired. A missing exp is also Expired.
    if (!exp.isDouble() || static_cast<qint64>(exp.toDouble()) <= nowSecs)
        return Check::Expired;
    return Check::Valid;
}

} // namespace localbackend
