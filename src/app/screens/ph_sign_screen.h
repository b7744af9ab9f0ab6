#pragma once

#include <QWidget>

/// The "/signup" route: creating a shop's account.
class PhSignScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PhSignScreen(QWidget* parent = nullptr);
};
