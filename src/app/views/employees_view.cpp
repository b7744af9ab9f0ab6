/*
 * Employees page: sets its object name and passes title and one-line description to
 * PagePlaceholder::build.
 */
#include "views/employees_view.h"

#include "views/widgets/page_placeholder.h"

EmployeesView::EmployeesView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("employeesView"));
    PagePlaceholder::build(this, QStringLiteral("Employees"),
                           QStringLiteral("Employees with their salary, bonus and other pay."));
}
