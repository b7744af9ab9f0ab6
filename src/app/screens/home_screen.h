#pragma once

#include <QWidget>

class AppShell;

/// The "/home" route: the main frame and nothing else.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(QWidget* parent = nullptr);
    AppShell* shell() const { return m_shell; }

private:
    AppShell* m_shell;
};
