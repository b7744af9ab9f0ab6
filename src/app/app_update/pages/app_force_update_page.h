#pragma once

#include <QWidget>

#include <qcorotask.h>

#include <functional>

/// The program cannot go on until it is updated (or maintenance ends): two ways to update and a
/// retry that the caller supplies.
class AppForceUpdatePage : public QWidget
{
    Q_OBJECT
public:
    using RetryAction = std::function<void(QWidget* page)>;

    AppForceUpdatePage(const QString& title, const QString& message, const QString& updateUrl, RetryAction retry,
                       QWidget* parent = nullptr);

    QString updateUrl() const { return m_updateUrl; }

private:
    QCoro::Task<> showUpdateMethodDialog();

    QString m_title;
    QString m_message;
    QString m_updateUrl;
    RetryAction m_retry;
};
