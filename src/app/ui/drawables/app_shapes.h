#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

/// The decorative bands of the sign-in and sign-up screens, painted in the accent colour, with an
/// optional white heading over them.
class AppShapes : public QWidget
{
    Q_OBJECT
public:
    enum class Band { Top, Bottom };

    AppShapes(Band band, const QString& heading, QWidget* parent = nullptr);
    /// A top band with a large heading and a smaller, pale second line under it; both wrap inside the band.
    AppShapes(Band band, const QString& heading, const QString& subheading, QWidget* parent = nullptr);

    static QColor accent() { return QColor::fromRgba(0xFF08AFA0); }
    static QColor lightTint() { return QColor::fromRgba(0xFF9CFFF2); }
    /// The style of every text field of these screens: light grey, a thin accent border, round corners.

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Band m_band;
};
