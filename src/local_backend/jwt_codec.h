#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace localbackend {

/// Signs and checks HS256 JSON Web Tokens with one secret.
class JwtCodec
{
public:
    /// Revoked is never answered by verify(): callers that track sessions use it for a signed-out one.
    enum class Check { Valid, Malformed, BadSignature, Expired, Revoked };

    explicit JwtCodec(const QByteArray& secret = {});
    void setSecret(const QByteArray& secret) { m_secret = secret; }

    QString sign(const QJsonObject& claims) const;
    /// Checks signature and expiry; claims are filled whenever the token is well formed.
    Check verify(const QString& token, QJsonObject* claims = nullptr, qint64 nowSecs = -1) const;

private:
    QByteArray m_secret;
};

} // namespace localbackend
