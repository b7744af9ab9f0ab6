#pragma once

#include <QWidget>

/// Profile: Your staff profile, log-out and removal of the shop's records.
class ProfileView : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileView(QWidget* parent = nullptr);
};
