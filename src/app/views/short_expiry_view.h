#pragma once

#include <QWidget>

/// Short Date Products: Items whose expiry date is near.
class ShortExpiryView : public QWidget
{
    Q_OBJECT
public:
    explicit ShortExpiryView(QWidget* parent = nullptr);
};
