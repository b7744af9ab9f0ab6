#include "test_env.h"

#include <QDir>
#include <QStandardPaths>

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    m_oldHome = qgetenv("HOME");
    // Documents and the XDG data folders follow HOME and XDG_*; point them all at the temporary folder.
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (m_dir.path() + "/Documents").toUtf8());
    QDir().mkpath(documentsDir());
}

TestEnv::~TestEnv()
{
    qputenv("HOME", m_oldHome);
}

QString TestEnv::documentsDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString TestEnv::appDataDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
