#pragma once

#include <QObject>

class QAbstractScrollArea;

/// Paging and refreshing of a scrolling list: `nearEnd` when the list is scrolled (or its content shrinks) to
/// within a distance of its end, `refreshRequested` when the list is pulled down past its top (a mouse drag or
/// the wheel at the top) or F5 is pressed inside it. The list decides whether another page is due.
class ScrollPaging : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultDistance = 200;
    /// How far the list must be pulled past its top, in pixels of drag or in wheel units (120 a notch).
    static constexpr int kPullDistance = 80;
    static constexpr int kWheelPull = 240;

    explicit ScrollPaging(QAbstractScrollArea* area, int distance = kDefaultDistance);

    /// Asks now, as a scroll would (after a page has come in, for a list still shorter than its view).
    void check();
    /// Lays out what was just added to the list, then asks as a scroll would: after a page has come in, a list
    /// still shorter than its view, or whose end is still within the distance, goes on to its next page.
    void checkLaidOut();

signals:
    void nearEnd();
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool atTop() const;

    QAbstractScrollArea* m_area;
    int m_distance;
    int m_pressY = -1;
    int m_wheelPull = 0;
};
