#include "ui/app_theme.h"

#include "ui/common/dialog_frame.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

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

    app.setStyleSheet(styleSheet());
    DialogFrame::install(app);
}

QString AppTheme::styleSheet()
{
    const QString frame = QStringLiteral(R"(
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
                                   accent().darker(110).name());
    // A role's rule names the widget alone: a selector-free sheet of its own would also have reached its children.
    // The labels the frame names by object name take their role too, so each role also names them, which ranks
    // its rule above theirs.
    const QList<std::pair<const char*, QString>> roles {
        { Role::strong, QStringLiteral("font-weight: bold;") },
        { Role::semiStrong, QStringLiteral("font-weight: 600;") },
        { Role::sectionTitle, QStringLiteral("font-size: 16px; font-weight: bold;") },
        { Role::pageHeading, QStringLiteral("font-size: 18px; font-weight: bold;") },
        { Role::dialogHeading, QStringLiteral("font-size: 18px; font-weight: 600;") },
        { Role::cardTitle, QStringLiteral("font-size: 15px; font-weight: bold;") },
        { Role::panelTitle, QStringLiteral("font-size: 17px; font-weight: bold;") },
        { Role::screenTitle, QStringLiteral("font-size: 20px; font-weight: bold;") },
        { Role::fieldCaption, QStringLiteral("font-size: 11px; color: #444444;") },
        { Role::quietText, QStringLiteral("color: #555555;") },
        { Role::pendingText, QStringLiteral("color: %1;").arg(pendingText().name()) },
        { Role::noteText, QStringLiteral("color: %1;").arg(noteText().name()) },
        { Role::secondaryText, QStringLiteral("color: %1;").arg(secondaryText().name()) },
        { Role::mutedText, QStringLiteral("color: %1;").arg(mutedText().name()) },
        { Role::errorText, QStringLiteral("color: %1;").arg(errorText().name()) },
        { Role::strongErrorText, QStringLiteral("font-weight: bold; color: %1;").arg(errorText().name()) },
        { Role::gainText, QStringLiteral("color: %1;").arg(gainText().name()) },
        { Role::alertText, QStringLiteral("color: %1;").arg(alertText().name()) },
        { Role::fineText, QStringLiteral("color: %1;").arg(fineText().name()) },
        { Role::divider, QStringLiteral("color: %1;").arg(divider().name()) },
    };
    const QStringList namedLabels { QStringLiteral("pageTitle"),       QStringLiteral("pageDescription"),
                                    QStringLiteral("emptyStateTitle"), QStringLiteral("emptyStateText"),
                                    QStringLiteral("messageTitle"),    QStringLiteral("messageText") };
    QString sheet = frame;
    for (const auto& [role, declarations] : roles) {
        QStringList selectors { QStringLiteral("*[role=\"%1\"]").arg(QLatin1String(role)) };
        for (const QString& name : namedLabels)
            selectors << QStringLiteral("QLabel#%1[role=\"%2\"]").arg(name, QLatin1String(role));
        sheet += QStringLiteral("%1 { %2 }\n").arg(selectors.join(QStringLiteral(", ")), declarations);
    }
    sheet += QStringLiteral("QLineEdit[fieldError=\"true\"] { border: 1px solid %1; border-radius: 3px; }\n"
                            "QLineEdit[splitMismatch=\"true\"] { border: 2px solid %1; }\n")
                 .arg(fieldErrorBorder().name());
    sheet += QStringLiteral(R"(
        QLineEdit[role="memoInput"] {
            border: 1px solid #9e9e9e; border-radius: 4px; padding: 2px 4px; background: white;
        }
        QLineEdit[role="formInput"] {
            min-height: 34px; max-height: 34px; border: 1px solid #b0bec5; border-radius: 6px; padding: 6px 8px;
            background: white;
        }
        QPushButton[role="saveButton"] { background: #2e7d32; color: white; font-weight: bold; border-radius: 6px; }
        QPushButton[role="saveButton"]:disabled { background: #a5d6a7; }
        QPushButton[role="addButton"] {
            background: #08AFA0; color: white; padding: 8px; border-radius: 8px; font-weight: bold;
        }
        QLineEdit[role="formInput"][fieldError="true"] { border: 1px solid %1; border-radius: 6px; background: #ffebee; }
    )")
                 .arg(errorText().name());
    return sheet;
}

void AppTheme::setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", role ? QString::fromLatin1(role) : QString());
    restyle(widget);
}

void AppTheme::setFieldError(QWidget* widget, bool error)
{
    widget->setProperty("fieldError", error);
    restyle(widget);
}

void AppTheme::setSplitMismatch(QWidget* widget, bool mismatch)
{
    widget->setProperty("splitMismatch", mismatch);
    restyle(widget);
}

void AppTheme::restyle(QWidget* widget)
{
    // A style sheet reads dynamic properties when it polishes a widget, so one that is already polished is
    // polished again to take the new look.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
