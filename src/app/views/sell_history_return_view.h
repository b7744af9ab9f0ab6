#pragma once

#include <QWidget>

/// Sales Return History: Every sales return, memo by memo.
class SellHistoryReturnView : public QWidget
{
    Q_OBJECT
public:
    explicit SellHistoryReturnView(QWidget* parent = nullptr);
};
