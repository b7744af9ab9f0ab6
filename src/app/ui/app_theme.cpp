#include "ui/app_theme.h"

#include "ui/common/dialog_frame.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

void AppTheme::apply(QApplication& app)
{
    // Fusion looks the same on every platform, so the style sheet below looks the same too.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);

    QFont font = app.font();
    font.setPointSizeF(10);
    app.setFont(font);

    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, pageBackground());
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, titleText());
    palette.setColor(QPalette::WindowText, titleText());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, accentText());
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, titleText());
    app.setPalette(palette);

    app.setStyleSheet(QStringLiteral(R"(
        QLabel#pageTitle { font-size: 20px; font-weight: 600; color: %1; }
        QLabel#pageDescription { font-size: 13px; color: %2; }
        QFrame#pageCard, QFrame#messageCard {
            background: white; border: 1px solid %3; border-radius: 12px;
        }
        QLabel#emptyStateTitle { font-size: 15px; font-weight: 600; color: %1; }
        QLabel#emptyStateText { font-size: 13px; color: %2; }
        QLabel#messageTitle { font-size: 20px; font-weight: 600; color: %1; }
        QLabel#messageText { font-size: 13px; color: %2; }
        QPushButton[primary="true"] {
            background: %4; color: white; border: none; border-radius: 8px; padding: 8px 18px;
            font-weight: 600;
        }
        QPushButton[primary="true"]:hover { background: %5; }
        QPushButton[flat="true"] { color: %4; border: none; padding: 6px 4px; font-weight: 600; }
        QToolButton#showMenuButton {
            background: white; border: 1px solid %3; border-radius: 8px;
        }
        QToolButton#showMenuButton:hover { background: #eef3f5; }
        QScrollBar:horizontal { height: 10px; background: transparent; margin: 0 2px 2px 2px; }
        QScrollBar::handle:horizontal { background: #b9c6ce; border-radius: 4px; min-width: 40px; }
        QScrollBar::handle:horizontal:hover { background: #9aabb5; }
        QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }
        QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }
    )")
                          .arg(titleText().name(), mutedText().name(), cardBorder().name(), accent().name(),
                               accent().darker(110).name()));
    DialogFrame::install(app);
}
