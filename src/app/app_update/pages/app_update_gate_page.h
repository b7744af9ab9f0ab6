#pragma once

#include <QWidget>

#include <functional>

class Navigator;

/// The root page: lets the program run, then hands the whole window to the page it was given in
/// place of every route.
class AppUpdateGatePage : public QWidget
{
    Q_OBJECT
public:
    using ChildFactory = std::function<QWidget*()>;

    explicit AppUpdateGatePage(ChildFactory child, Navigator* navigator = nullptr, QWidget* parent = nullptr);

private:
    void handOver();

    ChildFactory m_child;
    Navigator* m_navigator;
};
