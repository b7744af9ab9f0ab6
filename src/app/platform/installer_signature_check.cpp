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

namespace {

InstallerSignatureCheck*& replacement()
{
    static InstallerSignatureCheck* check = nullptr;
    return check;
}

} // namespace

InstallerSignatureCheck& InstallerSignatureCheck::instance()
{
    static InstallerSignatureCheck system;
    return replacement() ? *replacement() : system;
}

void InstallerSignatureCheck::setInstance(InstallerSignatureCheck* check)
{
    replacement() = check;
}
