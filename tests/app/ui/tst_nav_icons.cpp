// The line icons are drawn when first shown, at the size shown: the look must stay that of an icon made of pixmaps
// in five sizes, the selected state in its own colour, the disabled state derived by the style, never larger than
// the largest size.
#include "ui/nav_icons.h"

#include <QImage>
#include <QtTest>
#include <cstdlib>

namespace {

/// Whether `pixmap` has opaque pixels and all of them are `colour` (within the rounding of premultiplied pixels).
bool drawnIn(const QPixmap& pixmap, const QColor& colour)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            ++opaque;
            if (std::abs(qRed(p) - colour.red()) > 2 || std::abs(qGreen(p) - colour.green()) > 2
                || std::abs(qBlue(p) - colour.blue()) > 2)
                return false;
        }
    }
    return opaque > 0;
}

} // namespace

class TstNavIcons : public QObject
{
    Q_OBJECT

private slots:
    void drawnInItsStateColourAtTheSizeAsked_data();
    void drawnInItsStateColourAtTheSizeAsked();
    void disabledIsDerivedFromNormal();
};

void TstNavIcons::drawnInItsStateColourAtTheSizeAsked_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("drawn");
    QTest::newRow("navigation tile") << 18 << 18;
    QTest::newRow("offered size") << 24 << 24;
    QTest::newRow("largest offered") << 48 << 48;
    QTest::newRow("larger than offered: the largest") << 64 << 48;
}

void TstNavIcons::drawnInItsStateColourAtTheSizeAsked()
{
    QFETCH(int, asked);
    QFETCH(int, drawn);
    const QColor normal(0x11, 0x22, 0x33);
    const QColor selected(0xee, 0xdd, 0xcc);
    const QIcon icon = NavIcons::icon(QStringLiteral("box"), normal, selected);
    QVERIFY(!icon.isNull());
    const QPixmap plain = icon.pixmap(asked, asked, QIcon::Normal);
    const QPixmap chosen = icon.pixmap(asked, asked, QIcon::Selected);
    QCOMPARE(plain.size(), QSize(drawn, drawn));
    QCOMPARE(icon.actualSize(QSize(asked, asked)), QSize(drawn, drawn));
    QVERIFY(drawnIn(plain, normal));
    QVERIFY(drawnIn(chosen, selected));
    // The same icon asked again answers what it drew.
    QCOMPARE(icon.pixmap(asked, asked).cacheKey(), plain.cacheKey());
}

void TstNavIcons::disabledIsDerivedFromNormal()
{
    const QIcon icon = NavIcons::icon(QStringLiteral("cart"), QColor(0x00, 0x80, 0x00));
    const QImage normal = icon.pixmap(20, 20, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(20, 20, QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), normal.size());
    QVERIFY(disabled != normal);
    QVERIFY(!drawnIn(icon.pixmap(20, 20, QIcon::Disabled), QColor(0x00, 0x80, 0x00)));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstNavIcons)
#include "tst_nav_icons.moc"
