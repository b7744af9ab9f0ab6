#include "ui/splash_ui.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

SplashUI::SplashUI(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splashUI"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#splashUI { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    logo->setFixedSize(320, 320);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap image(QStringLiteral("assets/images/ktuvel.png"));
    if (!image.isNull())
        logo->setPixmap(image.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    const struct
    {
        const char* text;
        const char* colour;
    } lines[] = { { "Manage Business Smartly", "#15B376" },
                  { "Manage all count that matters", "#15B376" },
                  { "Stay connected with your customers", "#068A7E" } };
    for (const auto& line : lines) {
        auto* label = new QLabel(QString::fromUtf8(line.text), this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold; font-size: 20px;").arg(QLatin1String(line.colour)));
        layout->addWidget(label);
    }
    layout->addStretch();
}
