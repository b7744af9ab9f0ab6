#pragma once

#include <QStringList>

/// Switches logging categories on while it lives, whatever QT_LOGGING_RULES says, for a test that asserts
/// on their output. Tests run with "corvanta.*=false", so everything else stays quiet. A name ending in
/// '*' switches every category starting with the rest ("corvanta.*").
class LogCategorySwitch
{
public:
    explicit LogCategorySwitch(const QStringList& categories);
    ~LogCategorySwitch();
    LogCategorySwitch(const LogCategorySwitch&) = delete;
    LogCategorySwitch& operator=(const LogCategorySwitch&) = delete;

private:
    QStringList m_categories;
};
