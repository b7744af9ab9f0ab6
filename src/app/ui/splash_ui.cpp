#include "ui/splash_ui.h"

#include "ui/app_theme.h"
#include "ui/product_logo.h"

#include <QLabel>
#include <QVBoxLayout>

SplashUI::SplashUI(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splashUI"));
    // A plain QWidget paints no style-sheet background without this: the form under it would show through.
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, AppTheme::Role::surface);
    // Opaque for the widgets under it too: they are covered, not merely painted over.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addStretch();
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    logo->setFixedSize(320, 320);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(ProductLogo::pixmap(320, devicePixelRatioF()));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    const struct
    {
        const char* text;
        const char* colour;
    } lines[] = { { "Manage Business Smartly", "#15B376" },
                  { "Manage all count that matters", "#15B376" },
                  { "Stay connected with your customers", "#068A7E" } };
    for (const auto& line : lines) {
        auto* label = new QLabel(QString::fromUtf8(line.text), this);
        label->setObjectName(QStringLiteral("splashLine"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // The product's own greens, drawn by the palette: the theme's rule sets the size and weight alone.
        QPalette linePalette = label->palette();
        linePalette.setColor(QPalette::WindowText, QColor(QLatin1String(line.colour)));
        label->setPalette(linePalette);
        AppTheme::setRole(label, AppTheme::Role::screenTitle);
        layout->addWidget(label);
    }
    layout->addStretch();
}
