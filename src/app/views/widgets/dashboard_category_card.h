#pragma once

#include "dashboard/dashboard_category.h"

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

/// A category of the dashboard: a header that collapses and expands it and one row per metric. The page keeps the
/// expanded state; the card asks for a change through toggleRequested.
class DashboardCategoryCard : public QFrame
{
    Q_OBJECT
public:
    /// How a card shows itself: the summary page collapses its cards and writes "#,##0.00"; the record dialog
    /// shows every metric always, with its own number text.
    struct Style
    {
        bool collapsible = true;
        /// The figure's number text; empty for "#,##0.00".
        std::function<QString(double)> valueText;
    };

    explicit DashboardCategoryCard(QWidget* parent = nullptr);
    DashboardCategoryCard(const Style& style, QWidget* parent = nullptr);

    void setCategory(const DashboardCategory& category);
    QString title() const { return m_category.title; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    /// The figure text: prefix, "#,##0.00" of the value (or `valueText` of it), suffix, and " (count)" when there
    /// is a count.
    static QString metricText(const DashboardMetric& metric, const std::function<QString(double)>& valueText = {});
    /// The object name part of a label: letters and digits only, lower case ("Sales & Return" is "salesreturn").
    static QString slug(const QString& text);

signals:
    void toggleRequested(const QString& title);
    /// A click on the card outside its header.
    void bodyClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuildRows();

    DashboardCategory m_category;
    Style m_style;
    bool m_expanded = false;
    QToolButton* m_header;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_arrow;
    QWidget* m_body;
    QVBoxLayout* m_rows;
};
