#pragma once

#include "app_update/app_update_result.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class AppUpdateService;
class Navigator;
class QStackedLayout;

/// The root page: checks once at start whether this build may run. When it may, it hands the whole
/// window to the page it was given in place of every route; otherwise it holds the program on the
/// forced-update page, whose "Retry" checks again.
class AppUpdateGatePage : public QWidget
{
    Q_OBJECT
public:
    using ChildFactory = std::function<QWidget*()>;

    /// service: the one the check runs on; without one the check fails and the program is held on the
    /// forced-update page.
    explicit AppUpdateGatePage(ChildFactory child, Navigator* navigator = nullptr, AppUpdateService* service = nullptr,
                               QWidget* parent = nullptr);

    bool isChecking() const { return m_checking; }
    std::optional<AppUpdateResult> result() const { return m_result; }

    /// One check; the page shows its outcome.
    QCoro::Task<> runCheck();

private:
    void rebuild();
    void handOver();

    ChildFactory m_child;
    Navigator* m_navigator;
    AppUpdateService* m_service;
    std::optional<AppUpdateResult> m_result;
    bool m_checking = true;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_shown;
};
