#pragma once

#include <QWidget>

class AppContext;
class AppShell;

/// The "/home" route: the main frame and nothing else. The frame's pages get the context's services and the
/// frame's first frame starts the context's session supervision.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(AppContext& context, QWidget* parent = nullptr);
    AppShell* shell() const { return m_shell; }

private:
    AppShell* m_shell;
};
