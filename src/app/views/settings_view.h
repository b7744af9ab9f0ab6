#pragma once

#include <QWidget>

/// Settings: Profile, printing, the phone scanner and the shop's accounts.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsView(QWidget* parent = nullptr);
};
