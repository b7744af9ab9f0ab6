#pragma once

#include <QWidget>

/// The sign-up page's opening cover: the product logo and three lines on white.
class SplashUI : public QWidget
{
    Q_OBJECT
public:
    explicit SplashUI(QWidget* parent = nullptr);
};
