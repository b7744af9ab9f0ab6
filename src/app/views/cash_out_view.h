#pragma once

#include <QWidget>

/// Cash Out / In: Record money taken out of or put into the till.
class CashOutView : public QWidget
{
    Q_OBJECT
public:
    explicit CashOutView(QWidget* parent = nullptr);
};
