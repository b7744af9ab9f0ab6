#pragma once

#include <QWidget>

/// Dashboard Summary: Today's, this month's and this year's figures at a glance.
class DashboardView2 : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardView2(QWidget* parent = nullptr);
};
