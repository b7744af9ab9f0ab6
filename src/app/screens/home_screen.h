#pragma once

#include <QWidget>

class AppShell;
class Supervision;

/// The "/home" route: the main frame and nothing else. With a supervision, the frame's first frame
/// starts session supervision.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(Supervision* supervision = nullptr, QWidget* parent = nullptr);
    AppShell* shell() const { return m_shell; }

private:
    AppShell* m_shell;
};
