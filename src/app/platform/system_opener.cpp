#include "platform/system_opener.h"

#include <QDesktopServices>

SystemOpener::Outcome SystemOpener::openFile(const QString& path)
{
    // QDesktopServices hands the file to the desktop's default handler (ShellExecute on Windows).
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return { true, QStringLiteral("done") };
    return { false, QStringLiteral("there are some errors when open ") + path };
}

bool SystemOpener::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
