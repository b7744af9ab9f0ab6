#pragma once

#include <QWidget>

/// The daily, monthly or yearly record list; the mode ("all_days", "all_months" or "all_years")
/// is fixed for the page's life, so a change of mode means a new page.
class DashboardDetailView : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardDetailView(const QString& mode, QWidget* parent = nullptr);

    QString mode() const { return m_mode; }

private:
    const QString m_mode;
};
