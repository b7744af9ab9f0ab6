#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

/// Runs a step once a widget's first frame (the widget or anything inside it) has been painted and handed to the
/// screen, while the widget still exists: what the user does not see (supervision starting, its first network calls)
/// waits until the page is on screen instead of holding its first frame back. A widget that is never painted never runs
/// the step.
class FirstPaint : public QObject
{
    Q_OBJECT
public:
    static void then(QWidget* widget, std::function<void()> step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstPaint(QWidget* widget, std::function<void()> step);

    QPointer<QWidget> m_widget;
    std::function<void()> m_step;
    bool m_painted = false;
};
