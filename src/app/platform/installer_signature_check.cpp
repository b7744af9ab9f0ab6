/*
 * Answers a refusal only where this build can verify Authenticode and the verdict is untrusted;
 * otherwise every installer passes with empty text.
 */
#include "platform/installer_signature_check.h"

#include "platform/win/authenticode_verifier.h"

#include <QDir>

QString InstallerSignatureCheck::refusal(const QString& path)
{
    if (!AuthenticodeVerifier::available())
        return {};
    const AuthenticodeVerifier::Verdict verdict
        = AuthenticodeVerifier::verify(QDir::toNativeSeparators(path).toStdWString());
    if (verdict.trusted)
        return {};
    return QStringLiteral("Installer refused: ") + QString::fromStdString(verdict.reason);
}
