#pragma once

#include <QWidget>

/// The "/no-internet" route, shown when the backend has not answered for a while.
class NoInternetScreen : public QWidget
{
    Q_OBJECT
public:
    explicit NoInternetScreen(QWidget* parent = nullptr);
};
