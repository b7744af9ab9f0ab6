#include "screens/home_screen.h"

#include "layout/app_shell.h"

#include <QVBoxLayout>

HomeScreen::HomeScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new AppShell(this);
    layout->addWidget(m_shell);
}
