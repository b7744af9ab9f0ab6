#pragma once

#include <QPointer>
#include <QWidget>

/// The program's one top-level window; holds the root page, or the start-up error page.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// Shows this page in the window, releasing the one shown before.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> m_content;
};
