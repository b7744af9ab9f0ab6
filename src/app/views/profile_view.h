#pragma once

#include <QWidget>

#include <qcorotask.h>

class QLabel;

/// The profile page of the settings: who is signed in, and the log-out.
class ProfileView : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileView(QWidget* parent = nullptr);

    /// Ends supervision, clears the local session record, signs out and opens "/signup" alone.
    QCoro::Task<> handleLogout();

private:
    QLabel* m_user;
    QLabel* m_mail;
};
