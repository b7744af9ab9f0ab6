/*
 * Seals a secret with the Windows data-protection calls and stores it as the prefix followed by
 * the base64 of the sealed bytes; a value is recognised as sealed by that prefix alone. Off
 * Windows, protect returns the secret unchanged and a sealed value cannot be opened.
 */
#include "platform/secret_protector.h"

#ifdef Q_OS_WIN
#include "platform/windows_data_protection.h"
#endif

namespace {

const QString kPrefix = QStringLiteral("dpapi:");

} // namespace

bool SecretProtector::isSealed(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

QString SecretProtector::protect(const QString& secret)
{
#ifdef Q_OS_WIN
    // An empty secret stays empty and unprefixed, so unprotect answers it as it is.
    if (secret.isEmpty())
        return secret;
    const QByteArray plain = secret.toUtf8();
    std::string sealed;
    if (!WindowsDataProtection::protect(std::string(plain.constData(), plain.size()), &sealed))
        return {};
    return kPrefix + QString::fromLatin1(QByteArray(sealed.data(), qsizetype(sealed.size())).toBase64());
#else
    return secret;
#endif
}

QString SecretProtector::unprotect(const QString& stored)
{
    if (!isSealed(stored))
        return stored;
#ifdef Q_OS_WIN
    // The prefix is stripped; Latin-1 suffices because base64 text is ASCII.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    std::string plain;
    if (!WindowsDataProtection::unprotect(std::string(sealed.constData(), sealed.size()), &plain))
        return {};
    return QString::fromUtf8(plain.data(), qsizetype(plain.size()));
#else
    return {};
#endif
}
