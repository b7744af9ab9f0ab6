#pragma once

#include <QWidget>

/// Shown in place of the program when start-up cannot prepare local storage, the window or the
/// backend client: says what failed instead of leaving the window blank.
class StartupErrorScreen : public QWidget
{
    Q_OBJECT
public:
    explicit StartupErrorScreen(const QString& errorText, QWidget* parent = nullptr);
};
