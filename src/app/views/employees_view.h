#pragma once

#include <QWidget>

/// Employees: Employees with their salary, bonus and other pay.
class EmployeesView : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeesView(QWidget* parent = nullptr);
};
