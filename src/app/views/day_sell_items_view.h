#pragma once

#include <QWidget>

/// Sales Records: What was sold on a day.
class DaySellItemsView : public QWidget
{
    Q_OBJECT
public:
    explicit DaySellItemsView(QWidget* parent = nullptr);
};
