#pragma once

#include <QWidget>

/// Accounts, users and roles. In first-owner mode it asks for the account's first owner before the
/// account can be used.
class UserManageScreen : public QWidget
{
    Q_OBJECT
public:
    UserManageScreen(bool firstOwnerMode, bool allowBack, QWidget* parent = nullptr);

    bool firstOwnerMode() const { return m_firstOwnerMode; }
    bool allowBack() const { return m_allowBack; }

private:
    bool m_firstOwnerMode;
    bool m_allowBack;
};
