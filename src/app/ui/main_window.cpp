/*
 * Top-level window whose zero-margin vertical layout holds one page at a time, swapped by
 * setContent, and which emits closing() for every close it accepts.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Corvanta Tavo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void MainWindow::setContent(QWidget* content)
{
    if (m_content) {
        m_content->hide();
        // Deleted later rather than at once, so a page that calls setContent from its own handler
        // can finish first.
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
    content->show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closing();
}
