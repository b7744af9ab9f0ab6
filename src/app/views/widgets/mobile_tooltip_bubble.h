#pragma once

#include <QColor>
#include <QWidget>

/// The small bubble under the mobile input that says whether the customer was found: an arrow pointing up
/// above a white rounded box, green or red.
class MobileTooltipBubble : public QWidget
{
    Q_OBJECT
public:
    MobileTooltipBubble(const QString& text, bool found, QWidget* parent);

    QString text() const { return m_text; }
    bool found() const { return m_found; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_found;
    QColor m_color;
};
