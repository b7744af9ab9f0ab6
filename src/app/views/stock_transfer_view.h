#pragma once

#include <QWidget>

/// Transfer Stock: Move stock out to another shop or branch.
class StockTransferView : public QWidget
{
    Q_OBJECT
public:
    explicit StockTransferView(QWidget* parent = nullptr);
};
