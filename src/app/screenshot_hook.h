#pragma once

#include "core/app_page.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QWidget;

/// A developer aid for looking at the real window: when CORVANTA_SCREENSHOT names a PNG file, the window is
/// grabbed into it on its first frame, and the program ends. CORVANTA_SCREENSHOT_ROUTE ("/home") opens that
/// named route in place of the start-up pages first, and the grab is of the route's first frame;
/// CORVANTA_SCREENSHOT_PAGE (an `AppPage` value such as "stockUpdate") opens that page of the main frame ("/home"
/// unless another route is named) and the grab waits until the page has loaded; CORVANTA_SCREENSHOT_SIZE
/// ("600x800") resizes the window first. A page needs a signed-in session: without one the main frame is not
/// shown and the program ends with 1. CORVANTA_SCREENSHOT_SEARCH, with a page of memos (All Saved Memo, Sales
/// Return), types its text into the page's search field once the page has loaded and opens the first memo the search
/// lists; the grab waits until that has loaded too (no such field or memo ends the program with 1).
class ScreenshotHook : public QObject
{
    Q_OBJECT
public:
    /// Arms the hook when the environment asks for a screenshot; does nothing otherwise. An unknown page name
    /// is refused here: the program then ends with 1 without a picture.
    static void armFromEnvironment(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenshotHook(QWidget* window, const QString& path, const QString& route, std::optional<AppPage> page,
                   const QSize& size, const QString& search);
    /// Polled until the window shows its root page; then arranges the window and waits for its next frame.
    void waitForRoute();
    /// Polled until the main frame is shown, then opens the page.
    void waitForFrame();
    /// Polled until the page has shown nothing busy for a while.
    void waitForPage();
    /// Once the page has loaded: the next step of the search it was asked for; false when there is none left.
    bool searchStep();
    void waitForNextPaint();
    void grab();
    void fail(const QString& why);

    QPointer<QWidget> m_window;
    QString m_path;
    QString m_route;
    std::optional<AppPage> m_page;
    QSize m_size;
    QString m_search;
    int m_searchSteps = 0; // 1: typed, 2: the first memo opened
    QTimer m_poll;
    QElapsedTimer m_clock;
    QElapsedTimer m_quiet;
    int m_polls = 0;
    bool m_waitingForFrame = false;
};
