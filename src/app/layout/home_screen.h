#pragma once

#include <QWidget>

class AppContext;
class AppShell;

/// The "/home" route: the main frame and nothing else. With a context, the frame's pages get its
/// services and the frame's first frame starts session supervision.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(AppContext* context = nullptr, QWidget* parent = nullptr);
    AppShell* shell() const { return m_shell; }

private:
    AppShell* m_shell;
};
