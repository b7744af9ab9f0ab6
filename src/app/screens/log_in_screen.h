#pragma once

#include <QWidget>

/// The "/login" route: sign-in with the account's e-mail, password and a user name.
class LogInScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LogInScreen(QWidget* parent = nullptr);
};
