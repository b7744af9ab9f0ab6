/*
 * Declares the ring widget; its fixed 36 by 36 size comes from sizeHint, which the constructor
 * applies.
 */
#pragma once

#include <QWidget>

class QTimer;

/// A turning arc: something is being prepared.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 36, 36 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_angle = 0;
};
