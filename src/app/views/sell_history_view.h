#pragma once

#include <QWidget>

/// Sales History: Every sale, memo by memo.
class SellHistoryView : public QWidget
{
    Q_OBJECT
public:
    explicit SellHistoryView(QWidget* parent = nullptr);
};
