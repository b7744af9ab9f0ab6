#pragma once

#include <QWidget>

/// All Cash Out / In: The history of cash taken out and put in.
class DailyCashView : public QWidget
{
    Q_OBJECT
public:
    explicit DailyCashView(QWidget* parent = nullptr);
};
