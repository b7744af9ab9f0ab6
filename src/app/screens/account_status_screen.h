#pragma once

#include <QWidget>

class QLabel;

/// Shown over the whole window while the account's access is restricted; the status word is the
/// access check's answer.
class AccountStatusScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AccountStatusScreen(const QString& status, QWidget* parent = nullptr);

    QString status() const { return m_status; }
    void setStatus(const QString& status);

private:
    QString m_status;
    QLabel* m_message = nullptr;
};
