/*
 * Builds one-colour line icons from SVG fragments looked up by name and wrapped in a template that
 * sets a 24-unit view box, the stroke colour and the stroke width. NavIcons::icon caches one QIcon
 * per name and colour pair, each backed by a ShapeIconEngine that renders a pixmap the first time
 * a given size and mode are asked for and then keeps it; disabled and active pixmaps are derived
 * from the drawn one by the application style. productMark paints a separate rounded square with a
 * white cross directly with QPainter.
 */
#include "ui/nav_icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>

namespace {

// Each fragment holds only the inner elements of a 24 by 24 SVG, with no stroke or fill attributes
// of its own, since render's template supplies them. The table is built once, on first use, as a
// function-local static.
const QHash<QString, QString>& shapes()
{
    static const QHash<QString, QString> s = {
        { "settings",
          R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="6.5"/>)"
          R"(<path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9L7 7M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1"/>)" },
        { "dashboard",
          R"(<rect x="3" y="3" width="7" height="9" rx="1.5"/><rect x="14" y="3" width="7" height="5" rx="1.5"/>)"
          R"(<rect x="14" y="12" width="7" height="9" rx="1.5"/><rect x="3" y="16" width="7" height="5" rx="1.5"/>)" },
        { "box", R"(<path d="M3 7.5l9-4.5 9 4.5v9l-9 4.5-9-4.5z"/><path d="M3 7.5l9 4.5 9-4.5M12 12v9"/>)" },
        { "plus", R"(<circle cx="12" cy="12" r="9"/><path d="M12 8v8M8 12h8"/>)" },
        { "list", R"(<path d="M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01"/>)" },
        { "cart",
          R"(<path d="M3 4h2l2.4 11h10.6l2-8H6.2"/><circle cx="9" cy="19.5" r="1.5"/><circle cx="17" cy="19.5" r="1.5"/>)" },
        { "undo", R"(<path d="M9 14L4 9l5-5"/><path d="M4 9h10a6 6 0 0 1 0 12h-3"/>)" },
        { "alert", R"(<path d="M12 3.5l9.5 17h-19z"/><path d="M12 10v4.5M12 17.5v.01"/>)" },
        { "clock", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2.5"/>)" },
        { "truck",
          R"(<path d="M2 6h12v10H2zM14 10h4l3 3v3h-7"/><circle cx="6" cy="18" r="2"/><circle cx="17" cy="18" r="2"/>)" },
        { "swap", R"(<path d="M4 8h15l-4-4M20 16H5l4 4"/>)" },
        { "receipt", R"(<path d="M6 3h12v18l-3-2-3 2-3-2-3 2z"/><path d="M9 8h6M9 12h6"/>)" },
        { "broken", R"(<rect x="4" y="4" width="16" height="16" rx="2"/><path d="M12 4l-2 5 4 3-2 8"/>)" },
        { "people",
          R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20a6.5 6.5 0 0 1 13 0"/>)"
          R"(<path d="M16 4.5a3.5 3.5 0 0 1 0 7M18 14.5a6.5 6.5 0 0 1 3.5 5.5"/>)" },
        { "cash",
          R"(<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="12" cy="12" r="2.5"/><path d="M6 9v.01M18 15v.01"/>)" },
        { "bank", R"(<path d="M3 9.5L12 4l9 5.5z"/><path d="M5 10.5v7M9.5 10.5v7M14.5 10.5v7M19 10.5v7M3 20h18"/>)" },
        { "wallet",
          R"(<path d="M4 7.5h15a2 2 0 0 1 2 2v8.5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6.5A2 2 0 0 1 5 4.5h11v3"/>)"
          R"(<path d="M21 12h-4a1.5 1.5 0 0 0 0 3h4"/>)" },
        { "card", R"(<rect x="2.5" y="5" width="19" height="14" rx="2"/><path d="M2.5 10h19M6 15h4"/>)" },
        { "refresh",
          R"(<path d="M20 11a8 8 0 0 0-14.6-4.5L4 8"/><path d="M4 3.5V8h4.5"/>)"
          R"(<path d="M4 13a8 8 0 0 0 14.6 4.5L20 16"/><path d="M20 20.5V16h-4.5"/>)" },
        { "search", R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>)" },
        { "check", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7L16.5 9.5"/>)" },
        { "shield", R"(<path d="M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z"/><path d="M9 12l2 2 4-4"/>)" },
        { "back", R"(<path d="M19 12H5M11 18l-6-6 6-6"/>)" },
        { "edit", R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13.5 6.5l4 4"/>)" },
        { "eye", R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)" },
        { "history",
          R"(<path d="M3.5 12a8.5 8.5 0 1 0 2.5-6L3.5 8.5"/><path d="M3.5 3.5v5h5"/><path d="M12 7.5V12l3 2"/>)" },
        { "chart", R"(<path d="M5 20v-8M10 20V5M15 20v-6M20 20V9M3 20h18"/>)" },
        { "calendar", R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/>)" },
        { "trend", R"(<path d="M3 17l6-6 4 4 8-8"/><path d="M15 7h6v6"/>)" },
        { "building",
          R"(<rect x="4" y="3" width="16" height="18" rx="1.5"/><path d="M9 7h1M14 7h1M9 11h1M14 11h1M9 15h1M14 15h1M11 21v-3h2v3"/>)" },
        { "badge",
          R"(<rect x="3" y="5" width="18" height="15" rx="2"/><circle cx="9" cy="11" r="2.5"/><path d="M5.5 17a3.5 3.5 0 0 1 7 0M15 10h3M15 14h3"/>)" },
        { "document", R"(<path d="M6 2.5h9l5 5v14H6z"/><path d="M14.5 2.5v5.5h5.5M9 13h8M9 17h8"/>)" },
        { "info", R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.01"/>)" },
        { "help",
          R"(<circle cx="12" cy="12" r="9"/><path d="M9.5 9.2a2.6 2.6 0 1 1 3.6 2.4c-.7.3-1.1.9-1.1 1.6v.8M12 17.2v.01"/>)" },
        { "menu", R"(<path d="M4 6.5h16M4 12h16M4 17.5h16"/>)" },
        { "chevronUp", R"(<path d="M6 15l6-6 6 6"/>)" },
        { "chevronDown", R"(<path d="M6 9l6 6 6-6"/>)" },
        { "chevronRight", R"(<path d="M9 6l6 6-6 6"/>)" },
        { "returnKey", R"(<path d="M20 5v7a3 3 0 0 1-3 3H5M9 11l-4 4 4 4"/>)" },
        { "user", R"(<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>)" },
        { "barcode", R"(<path d="M4 5v14M7 5v14M10.5 5v14M13 5v14M17 5v14M20 5v14"/>)" },
        { "phone", R"(<rect x="6.5" y="2.5" width="11" height="19" rx="2"/><path d="M10.5 18.5h3"/>)" },
        { "trash", R"(<path d="M4 7h16M9.5 7V4.5h5V7M6.5 7l1 13.5h9l1-13.5M10 11v6M14 11v6"/>)" },
        { "lock",
          R"(<rect x="4.5" y="10.5" width="15" height="10.5" rx="2"/><path d="M8 10.5V7a4 4 0 0 1 8 0v3.5M12 14.5v2.5"/>)" },
        { "mail", R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6.5l8.5 6.5 8.5-6.5"/>)" },
        { "play", R"(<rect x="2.5" y="5" width="19" height="14" rx="4"/><path d="M10 9v6l5-3z"/>)" },
        { "eyeOff",
          R"(<path d="M2 12s3.6-7 10-7c2 0 3.7.7 5.1 1.6M22 12s-3.6 7-10 7c-2 0-3.7-.7-5.1-1.6"/>)"
          R"(<path d="M9.9 9.9a3 3 0 0 0 4.2 4.2M3 3l18 18"/>)" },
    };
    return s;
}

// Fills %1 with the colour's #rrggbb name, which drops any alpha, and %2 with the fragment, then
// renders the 24-unit view box scaled onto a size by size pixmap that starts fully transparent.
QPixmap render(const QString& shape, const QColor& color, int size)
{
    const QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                                       R"(stroke="%1" stroke-width="1.8" stroke-linecap="round" )"
                                       R"(stroke-linejoin="round">%2</svg>)")
                            .arg(color.name(), shape);
    QSvgRenderer renderer(svg.toUtf8());
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

/// A line icon drawn at the size it is shown at, when it is first shown at that size: the side navigation alone
/// asks for some twenty icons, and drawing every size of each up front held the main frame's first frame back.
class ShapeIconEngine final : public QIconEngine
{
public:
    ShapeIconEngine(const QString& shape, const QColor& color, const QColor& selectedColor)
        : m_shape(shape)
        , m_color(color)
        , m_selectedColor(selectedColor)
    {
    }

    // Returns the cached pixmap for the square side actualSize allows and for the mode; the state
    // is not part of the key, so on and off states share pixmaps. The side sits above the low 8
    // bits, which hold the mode: side 32 in Disabled mode (1) gives 32 * 256 + 1 = 8193.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = actualSize(size, mode, state).width();
        // A request with a zero or negative side draws nothing and caches nothing.
        if (side <= 0)
            return {};
        const quint64 key = (quint64(side) << 8) | quint64(mode);
        if (const auto it = m_drawn.constFind(key); it != m_drawn.cend())
            return *it;
        // Only Selected mode uses the second colour; Normal, Active and Disabled all start from
        // the normal colour.
        QPixmap drawn = render(m_shape, mode == QIcon::Selected ? m_selectedColor : m_color, side);
        if (mode == QIcon::Disabled || mode == QIcon::Active) {
            // As an icon made of pixmaps does: the style derives these states from the normal one.
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        m_drawn.insert(key, drawn);
        return drawn;
    }

    // Uses the smaller side of the request, capped at kLargest: a 100 by 30 request gives 30 by
    // 30, and a 64 by 64 one gives 48 by 48.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Never larger than the largest size the icon offers, as an icon made of pixmaps.
        const int side = std::min({ size.width(), size.height(), kLargest });
        return { side, side };
    }

    // Draws at device pixels: on a ratio-2 screen a 20 by 20 rect asks for a 40 by 40 pixmap,
    // which, tagged with ratio 2, covers 20 by 20 logical pixels. A pixmap capped at 48 device
    // pixels comes out smaller than a larger rect and is centred in it.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        const QSize shown = drawn.deviceIndependentSize().toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect), drawn);
    }

    // These are only the sizes reported to Qt; pixmap draws any side up to kLargest whether or not
    // it is listed here.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { { 16, 16 }, { 20, 20 }, { 24, 24 }, { 32, 32 }, { kLargest, kLargest } };
    }

    QString key() const override { return QStringLiteral("corvantaShape"); }
    // The clone starts with a copy of the pixmaps drawn so far.
    QIconEngine* clone() const override { return new ShapeIconEngine(*this); }

private:
    // Cap on any drawn side, in device pixels, since paint asks for device-pixel sizes.
    static constexpr int kLargest = 48;

    QString m_shape;
    QColor m_color;
    QColor m_selectedColor;
    // Drawn pixmaps keyed by side and mode, kept for the engine's lifetime.
    QHash<quint64, QPixmap> m_drawn;
};

} // namespace

// True only for names in the shape table, although icon() accepts any name.
bool NavIcons::has(const QString& name)
{
    return shapes().contains(name);
}

QIcon NavIcons::icon(const QString& name, const QColor& color)
{
    return icon(name, color, color);
}

QIcon NavIcons::icon(const QString& name, const QColor& color, const QColor& selectedColor)
{
    // One icon per name and colours, keeping what it has drawn: a page asks for the same icons every time it is
    // built. Icons are only made on the window's thread.
    static QHash<QString, QIcon> drawn;
    // The key joins the name with both colours as #AARRGGBB names, so colours that differ only in
    // alpha get separate entries; entries are never removed.
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + selectedColor.name(QColor::HexArgb);
    if (const auto it = drawn.constFind(key); it != drawn.cend())
        return *it;
    // An unknown name falls back to the document shape instead of giving an empty icon, and is
    // cached under the unknown name itself.
    const QString shape = shapes().value(name, shapes().value(QStringLiteral("document")));
    // QIcon takes ownership of the engine it is given.
    const QIcon icon(new ShapeIconEngine(shape, color, selectedColor));
    drawn.insert(key, icon);
    return icon;
}

QPixmap NavIcons::productMark(int size, qreal devicePixelRatio)
{
    // Paints at size times devicePixelRatio device pixels and tags the result with the ratio, so
    // it shows at size logical pixels: size 40 at ratio 1.5 gives a 60-pixel pixmap with a corner
    // radius of 15.6.
    const int px = qRound(size * devicePixelRatio);
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2d, 0xc2, 0xa8));
    p.drawRoundedRect(QRectF(0, 0, px, px), px * 0.26, px * 0.26);
    // A plain cross: the sign of a pharmacy counter.
    p.setBrush(Qt::white);
    // Both bars are centred on the middle: at 60 px each is 10.8 thick and 34.8 long, so the cross
    // spans 58% of the square's side.
    const qreal arm = px * 0.18;
    const qreal len = px * 0.58;
    const qreal c = px / 2.0;
    p.drawRoundedRect(QRectF(c - arm / 2, c - len / 2, arm, len), arm * 0.3, arm * 0.3);
    p.drawRoundedRect(QRectF(c - len / 2, c - arm / 2, len, arm), arm * 0.3, arm * 0.3);
    p.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
