#pragma once

#include <QTemporaryDir>

/// Isolates a test: Qt's test-mode standard paths, and HOME, the Documents and data folders and the
/// preference file inside a fresh temporary folder. Create one before anything touches a path.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();
    QString path() const { return m_dir.path(); }
    QString documentsDir() const;
    QString appDataDir() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};
