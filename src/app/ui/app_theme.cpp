/*
 * Sets up the application's look in one pass and builds the style sheet that widgets pick up
 * through a dynamic role property. apply installs Fusion wrapped in FocusMarkStyle, a 10 pt font,
 * a palette from the theme colours, the sheet and the dialog and tool tip helpers. styleSheet
 * joins fixed rules keyed on object names, one rule per role, state properties such as fieldError
 * and splitMismatch, and a rule set per status badge tone. setRole, setFieldError and
 * setSplitMismatch change those properties and then restyle the widget, since a polished widget
 * keeps its old look until polished again.
 */
#include "ui/app_theme.h"

#include "ui/common/dialog_frame.h"
#include "ui/common/tool_tip_text.h"
#include "ui/focus_mark_style.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

// When the Fusion style cannot be created, the platform's default style stays, and only the font,
// palette, sheet and helpers are applied.
void AppTheme::apply(QApplication& app)
{
    // Fusion looks the same on every platform, so the style sheet below looks the same too; the focused button
    // wears a ring of its own over it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(new FocusMarkStyle(fusion));

    QFont font = app.font();
    // 10 pt is the application size that prepareFonts also measures, so the face loaded there is
    // the one used here.
    font.setPointSizeF(10);
    app.setFont(font);

    // The palette starts from the application's own, so the roles not set below keep their
    // platform values.
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, pageBackground());
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, titleText());
    palette.setColor(QPalette::WindowText, titleText());
    // Selection uses the accent colour with accentText on top, the same pairing the sheet's accent
    // buttons rely on.
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, accentText());
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, titleText());
    app.setPalette(palette);

    // Where a sheet rule matches a widget, its colours take precedence over the palette; the
    // palette covers the widgets and states no rule names.
    app.setStyleSheet(styleSheet());
    DialogFrame::install(app);
    ToolTipText::install(app);
}

// Measures sample text in every weight and size the sheet and pages use, so the faces are loaded
// before a page first needs them.
void AppTheme::prepareFonts()
{
    // The application font in the weights the style sheet and the pages use (normal, 600, bold), at the side
    // navigation's 9.5 pt, the application's 10 pt and the empty-list message's 16 pt; pixel sizes of the same
    // faces come cheaply once a face is loaded.
    const QString sample = QStringLiteral("Corvanta Tavo 0123456789");
    // Three weights by three sizes give nine fonts, each measured once.
    for (const QFont::Weight weight : { QFont::Normal, QFont::DemiBold, QFont::Bold }) {
        for (const qreal points : { 9.5, 10.0, 16.0 }) {
            QFont font = QApplication::font();
            font.setPointSizeF(points);
            font.setWeight(weight);
            // The measured rectangle is discarded. Laying out wrapped text in a 200 by 100 box is
            // what makes each face load.
            QFontMetrics(font).boundingRect(QRect(0, 0, 200, 100), Qt::TextWordWrap, sample);
        }
    }
}

// Builds the whole sheet as one string. Its order matters: at equal specificity a later rule wins,
// so the state rules that follow the role rules override the role rules' borders.
QString AppTheme::styleSheet()
{
    // Placeholders in the frame: %1 title text, %2 muted text, %3 card border, %4 accent, and %5
    // the accent darkened by a factor of 110 (brightness divided by 1.1) for the primary button's
    // hover.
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
        QFrame#dialogEdge { border: 1px solid #8a9aa5; background: transparent; }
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
        { Role::heroTitle, QStringLiteral("font-size: 24px; font-weight: bold;") },
        { Role::fieldCaption, QStringLiteral("font-size: 11px; color: #444444;") },
        { Role::caption, QStringLiteral("font-size: 11px; color: %1;").arg(mutedText().name()) },
        { Role::accentHeading, QStringLiteral("font-size: 17px; font-weight: bold; color: #00695c;") },
        { Role::largeText, QStringLiteral("font-size: 15px;") },
        { Role::quietText, QStringLiteral("color: #555555;") },
        { Role::pendingText, QStringLiteral("color: %1;").arg(pendingText().name()) },
        { Role::noteText, QStringLiteral("color: %1;").arg(noteText().name()) },
        { Role::secondaryText, QStringLiteral("color: %1;").arg(secondaryText().name()) },
        { Role::mutedText, QStringLiteral("color: %1;").arg(mutedText().name()) },
        { Role::errorText, QStringLiteral("color: %1;").arg(errorText().name()) },
        { Role::strongErrorText, QStringLiteral("font-weight: bold; color: %1;").arg(errorText().name()) },
        { Role::errorCaption, QStringLiteral("font-size: 11px; color: %1;").arg(errorText().name()) },
        { Role::gainCaption, QStringLiteral("font-size: 11px; color: %1;").arg(gainText().name()) },
        { Role::bigText, QStringLiteral("font-size: 16pt;") },
        { Role::tinyText, QStringLiteral("font-size: 9px; color: #666666;") },
        { Role::linkText, QStringLiteral("color: %1; text-decoration: underline;").arg(infoText().name()) },
        { Role::lineText, QStringLiteral("font-size: 13px;") },
        { Role::lineHeading, QStringLiteral("font-weight: bold; font-size: 13px;") },
        { Role::memoText, QStringLiteral("font-size: 14px;") },
        { Role::memoTotal, QStringLiteral("font-size: 14px; font-weight: bold;") },
        { Role::strongGainText, QStringLiteral("font-weight: bold; color: %1;").arg(gainText().name()) },
        { Role::errorNote,
          QStringLiteral("color: %1; border-top: 1px solid %1; padding-top: 4px;").arg(errorText().name()) },
        { Role::infoText, QStringLiteral("color: %1;").arg(infoText().name()) },
        { Role::strongInfoText, QStringLiteral("font-weight: bold; color: %1;").arg(infoText().name()) },
        { Role::gainText, QStringLiteral("color: %1;").arg(gainText().name()) },
        { Role::alertText, QStringLiteral("color: %1;").arg(alertText().name()) },
        { Role::fineText, QStringLiteral("color: %1;").arg(fineText().name()) },
        { Role::divider, QStringLiteral("color: %1;").arg(divider().name()) },
    };
    // An ID plus an attribute selector outranks an ID alone, so QLabel#pageTitle with a role set
    // wins over the plain QLabel#pageTitle rule of the frame.
    const QStringList namedLabels { QStringLiteral("pageTitle"),       QStringLiteral("pageDescription"),
                                    QStringLiteral("emptyStateTitle"), QStringLiteral("emptyStateText"),
                                    QStringLiteral("messageTitle"),    QStringLiteral("messageText") };
    // The role rules are appended after the frame, so where specificity ties they also win on
    // order.
    QString sheet = frame;
    for (const auto& [role, declarations] : roles) {
        // For each role r, the selector list starts with *[role="r"], which matches any widget
        // type carrying that role.
        QStringList selectors { QStringLiteral("*[role=\"%1\"]").arg(QLatin1String(role)) };
        // Six more selectors are added, one per named label, each of the form
        // QLabel#name[role="r"].
        for (const QString& name : namedLabels)
            selectors << QStringLiteral("QLabel#%1[role=\"%2\"]").arg(name, QLatin1String(role));
        // The seven selectors share one declaration block. A colour inside the declarations was
        // already filled by its own arg call in the role list, and the two-argument arg
        // substitutes both at once, so nothing inside the declarations is substituted again.
        sheet += QStringLiteral("%1 { %2 }\n").arg(selectors.join(QStringLiteral(", ")), declarations);
    }
    // A field can carry both states. Both selectors have equal specificity, so the later
    // splitMismatch rule gives the 2px border, while fieldError's 3px radius still applies.
    sheet += QStringLiteral("QLineEdit[fieldError=\"true\"] { border: 1px solid %1; border-radius: 3px; }\n"
                            "QLineEdit[splitMismatch=\"true\"] { border: 2px solid %1; }\n")
                 .arg(fieldErrorBorder().name());
    // Placeholders here: %1 error, %2 title text, %3 accent, %4 card border, %5 gain, %6 info, %7
    // page background, %8 nav background. The "10%)" inside an rgba value is not a placeholder and
    // stays as written. The final formInput fieldError rule outranks the general fieldError rule
    // through its extra attribute, so form fields keep their 6px radius and take the tinted
    // background.
    sheet += QStringLiteral(R"(
        QLineEdit[role="memoInput"] {
            border: 1px solid #9e9e9e; border-radius: 4px; padding: 2px 4px; background: white;
        }
        QLineEdit[role="memoInput"][lookup="none"] { border-color: black; }
        QLineEdit[role="memoInput"][lookup="found"] { border-color: %5; }
        QLineEdit[role="memoInput"][lookup="missing"] { border-color: %1; }
        QLineEdit[role="formInput"] {
            min-height: 34px; max-height: 34px; border: 1px solid #b0bec5; border-radius: 6px; padding: 6px 8px;
            background: white;
        }
        QPushButton[role="saveButton"] { background: #2e7d32; color: white; font-weight: bold; border-radius: 6px; }
        QPushButton[role="saveButton"]:disabled { background: #a5d6a7; }
        QPushButton[role="actionButton"] {
            background: #08AFA0; color: white; padding: 8px; border-radius: 8px; font-weight: bold;
        }
        QPushButton[role="actionButton"]:disabled { background: #7fd3cb; }
        QPushButton[role="dangerButton"] {
            background: %1; color: white; padding: 8px; border: none; border-radius: 6px; font-weight: bold;
        }
        QPushButton[role="warnButton"] {
            background: #f57c00; color: white; font-weight: bold; border: none; border-radius: 6px; padding: 0 12px;
        }
        QPushButton[role="warnButton"]:disabled { background: #f5b97a; }
        QPushButton[role="dangerButton"]:disabled { background: #e0a0a0; }
        QPushButton[role="textButton"] { color: %6; text-align: right; border: none; }
        QLineEdit[role="amountInput"] {
            font-weight: 600; border: 1px solid #9e9e9e; border-radius: 4px; padding: 2px 4px;
        }
        QLineEdit[role="amountInput"]:focus { border: 1px solid %6; }
        QLineEdit[role="amountInput"][outOfRange="true"] { border: 2px solid %1; padding: 1px 3px; }
        QPushButton[role="rowButton"] { text-align: left; padding: 2px; }
        QFrame[role="popupMenu"] { background: white; border: 2px solid %6; border-radius: 4px; }
        *[role="popupMenu"] > QPushButton { text-align: left; border: none; padding: 3px 6px; }
        *[role="popupMenu"] > QPushButton:hover { background: #e3f2fd; }
        QLabel[role="infoTag"] {
            background: #e3f2fd; color: %6; font-size: 9px; border-radius: 3px; padding: 0 2px;
        }
        QPushButton[role="compactButton"] { font-size: 12px; padding: 0 12px; }
        QPushButton[role="okButton"]:disabled { color: #9e9e9e; background: #eeeeee; border: 1px solid #e0e0e0; }
        QPushButton[role="outlineButton"] {
            background: white; color: #067d72; border: 1px solid #08AFA0; border-radius: 8px; padding: 8px 14px;
        }
        QTableWidget[role="table"] QPushButton[role="outlineButton"] { border-radius: 6px; padding: 3px 8px; }
        QPushButton[role="redOutlineButton"] {
            background: white; color: %1; border: 1px solid %1; border-radius: 8px; padding: 8px 18px;
            font-weight: 600;
        }
        QPushButton[role="redOutlineButton"]:hover { background: #fdecea; }
        QPushButton[role="linkButton"] {
            text-decoration: underline; color: #08AFA0; border: none; background: transparent;
        }
        QPushButton[role="linkButton"][greyedWhenDisabled="true"]:disabled { color: #99aaaa; }
        *[role="chip"] {
            background: #e8eef1; color: %2; border: none; border-radius: 16px; padding: 6px 14px;
        }
        *[role="chip"]:hover { background: #dbe4e9; }
        *[role="selectedChip"] {
            background: %3; color: white; border: none; border-radius: 16px; padding: 6px 14px; font-weight: 600;
        }
        *[role="clear"], QScrollArea[role="clear"] > QWidget > QWidget { background: transparent; }
        QPushButton[role="segment"] {
            background: white; color: #1976D2; border: 1px solid #BBDEFB; border-radius: 8px; padding: 7px 14px;
        }
        QPushButton[role="selectedSegment"] {
            background: #1976D2; color: white; border: none; border-radius: 8px; padding: 7px 14px; font-weight: 600;
        }
        QToolButton[role="roundButton"] { border: 1px solid #BBDEFB; border-radius: 18px; background: white; }
        QComboBox[role="pillChoice"] {
            background: #16A34A; color: white; border-radius: 14px; padding: 5px 14px; font-weight: 600;
        }
        QComboBox[role="pillChoice"] QAbstractItemView { color: #16A34A; background: white; }
        *[role="sheet"] { background: %7; border-radius: 14px; }
        *[role="ground"] { background: %7; }
        *[role="memoSheet"] { border: 2px solid #455a64; background: #fafafa; }
        QPushButton[role="smallButton"] {
            background: #546e7a; color: white; font-size: 12px; border: none; border-radius: 4px; padding: 0 10px;
        }
        QPushButton[role="smallButton"][tone="gain"] { background: %5; }
        QPushButton[role="smallButton"][tone="info"] { background: %6; }
        QPushButton[role="smallButton"][tone="danger"] { background: %1; padding: 0; }
        QPushButton[role="smallButton"]:disabled { background: #b0bec5; }
        QToolButton[role="sectionHeader"] {
            font-weight: 700; text-align: left; border: none; background: transparent; padding: 4px;
        }
        *[role="surface"] { background: white; }
        *[role="band"] > QLabel { color: white; font-weight: bold; font-size: 16px; background: transparent; }
        *[role="band"] > QLabel#topWaveHeading { font-size: 24px; }
        *[role="band"] > QLabel#topWaveSubheading { color: #DDF8F3; font-size: 15px; font-weight: normal; }
        QLineEdit[role="authInput"], QComboBox[role="authInput"] {
            background: #F5F5F5; border: 1px solid #08AFA0; border-radius: 10px; padding: 8px; font-size: 18px;
            color: %2; lineedit-password-character: 8226;
        }
        QComboBox[role="authInput"] { padding-left: 10px; }
        QComboBox[role="authInput"][empty="true"] { color: #8a979f; }
        QComboBox[role="authInput"]::drop-down { border: none; width: 34px; }
        QComboBox[role="authInput"]::down-arrow {
            image: url(:/assets/icons/chevron-down.svg); width: 18px; height: 18px;
        }
        QComboBox[role="authInput"] QAbstractItemView {
            font-size: 16px; background: white; selection-background-color: #08AFA0; selection-color: white;
        }
        QPushButton[role="submitButton"] {
            background: #08AFA0; color: white; font-weight: bold; font-size: 16px; padding: 8px; border-radius: 8px;
        }
        *[role="card"] { background: white; border: 1px solid %4; border-radius: 8px; }
        *[role="greyCard"] { background: %7; border: 1px solid %4; border-radius: 8px; }
        *[role="itemCard"] { background: white; border: 1px solid #dddddd; border-radius: 6px; }
        *[role="itemCard"][selected="true"] { background: rgba(0, 0, 255, 10%); border: 2px solid blue; }
        *[role="itemCard"][onMemo="true"] { border: 2px solid red; }
        *[role="itemCard"] QLabel[role="screenTitle"] { font-size: 16pt; }
        *[role="itemCard"] QLabel[role="panelTitle"] { font-size: 13pt; }
        *[role="itemCard"] QLabel[role="dialogHeading"] { font-size: 14pt; }
        QLabel[role="alertBadge"], QLabel[role="lowBadge"], QLabel[role="fineBadge"] {
            color: white; background: red; border-radius: 3px; padding: 1px 4px; font-size: 11px; font-weight: bold;
        }
        QLabel[role="lowBadge"] { color: black; background: yellow; }
        QLabel[role="fineBadge"] { background: green; }
        *[role="tapCard"] { background: white; border: 1px solid %4; border-radius: 8px; }
        *[role="tapCard"]:hover { border-color: %6; }
        QAbstractButton[role="pickerButton"] {
            background: white; border: 1px solid #bdbdbd; border-radius: 6px; text-align: left;
        }
        QAbstractButton[role="pickerButton"][marked="true"] { border-color: %1; }
        *[role="selectedCard"] { background: #e0f2ef; border: 2px solid #1fa893; border-radius: 8px; }
        *[role="edgedPanel"] { border: 1px solid #dde5e8; border-radius: 10px; }
        QLabel[role="amountBadge"] {
            background: #e0f4f2; color: #066e65; font-weight: bold; padding: 3px 8px; border-radius: 8px;
        }
        QLabel[role="avatar"] { border-radius: 18px; background: #cfd8dc; font-weight: bold; }
        QToolButton[role="menuButton"] { padding: 3px 18px 3px 6px; }
        *[role="raisedCard"] { background: white; border-radius: 12px; }
        *[role="tintGround"] { background: #DFF5EF; }
        *[role="tintPanel"] { background: #E6F7F4; border-radius: 12px; }
        *[role="insetBox"] { background: #f4f7f8; border-radius: 8px; }
        *[role="selectedRow"] { background: #e3f2fd; }
        *[role="outlined"] { background: white; border: 1px solid #b0bec5; border-radius: 6px; }
        *[role="rule"] { background: #e0e6ea; }
        QLabel[role="badge"] { background: #eceff1; color: #37474f; border-radius: 6px; font-weight: bold; }
        QLabel[role="selectedBadge"] { background: #00695c; color: white; border-radius: 6px; font-weight: bold; }
        QPushButton[role="formButton"] { background: #00695c; color: white; font-weight: bold; border-radius: 8px; }
        QPushButton[role="formButton"]:disabled { background: #4f9a92; }
        *[role="panelCard"] { background: white; border: 1px solid #dde5e8; border-radius: 12px; }
        *[role="selectedTile"] { background: #e3f2fd; border: 1px solid #1976d2; }
        QLabel[role="tag"] { background: #eef3f5; border-radius: 8px; padding: 2px 6px; }
        QPushButton[role="listButton"] { text-align: left; padding: 8px; }
        *[role="memoList"][shaded="true"] { background: transparent; }
        *[role="memoList"] QListView#memoListView { background: transparent; border: none; }
        *[role="memoList"] #memoRow { background: white; border: 1px solid #e1e4e8; border-radius: 6px; }
        *[role="memoList"] #memoRow[selected="true"] { background: #e3f2fd; border: 1px solid #90caf9; }
        *[role="memoList"] #memoRowTitle { font-size: 14px; }
        *[role="memoList"] #memoRow[selected="true"] #memoRowTitle { font-weight: bold; }
        *[role="memoList"] #memoRowDate { color: #57606a; font-size: 12px; }
        *[role="memoList"] #memoRowName, *[role="memoList"] #memoRowMobile { font-size: 12px; }
        *[role="listLine"] { border-bottom: 1px solid #eceff1; }
        *[role="listLine"][open="true"] { background: #e3f2fd; }
        QFrame[role="totalBox"] { border: 1px solid %5; border-radius: 6px; }
        QFrame[role="totalBox"][short="true"] { border-color: %1; }
        *[role="headStrip"] { background: #eceff1; }
        QScrollArea[role="nav"], QScrollArea[role="nav"] > QWidget > QWidget#navListContent {
            background: %8; border: none;
        }
        QLabel[role="countBadge"] {
            background: #e3ecff; color: #1a3d8f; border-radius: 8px; padding: 1px 7px; font-weight: bold;
        }
        *[role="shade"] { background: rgba(0, 0, 0, 64); }
        *[role="darkShade"] { background: rgba(15, 30, 35, 150); }
        *[role="darkShade"] > QToolButton { color: white; font-size: 18px; border: none; padding: 6px; }
        *[role="darkShade"] > QToolButton:disabled { color: #888899; }
        QToolButton[role="closeGlyph"] { color: #172a33; font-size: 18px; border: none; padding: 6px; }
        QToolButton[role="closeGlyph"]:disabled { color: #888899; }
        *[role="noteBox"] { background: #fff4e0; border: 1px solid #f0c36d; border-radius: 10px; }
        QLabel[role="noteBox"] { color: #6b4a00; }
        QTableWidget[role="table"] {
            background: white; border: 1px solid #dde5e8; border-radius: 10px; gridline-color: #eef2f4;
        }
        QTableWidget[role="table"] QHeaderView::section {
            background: #f2f7f7; font-weight: bold; border: none; padding: 6px;
        }
        QLabel[role="snack"], QLabel[role="errorSnack"], QLabel[role="successSnack"] {
            background: #323232; color: white; border-radius: 4px;
        }
        QLabel[role="errorSnack"] { background: %1; }
        QLabel[role="successSnack"] { background: %5; }
        QLineEdit[role="formInput"][fieldError="true"] { border: 1px solid %1; border-radius: 6px; background: #ffebee; }
    )")
                 .arg(errorText().name(), titleText().name(), accent().name(), cardBorder().name(), gainText().name(),
                      infoText().name(), pageBackground().name(), navBackground().name());
    // Each tone maps a tone property value to its status colour; a new tone needs only a new pair
    // here.
    const QList<std::pair<const char*, QColor>> tones { { "stopped", statusStopped() },
                                                        { "ready", statusReady() },
                                                        { "connected", statusConnected() } };
    // Each tone appends three rules: the badge frame's border, the colour of its labels, and the
    // filled statusDot label.
    for (const auto& [tone, colour] : tones) {
        // The selector names both the role and the tone, so a badge with no tone set, or a tone
        // not listed here, matches none of these rules.
        const QString badge = QStringLiteral("QFrame[role=\"statusBadge\"][tone=\"%1\"]").arg(QLatin1String(tone));
        // The statusDot rule adds a role attribute to the plain QLabel rule, so it outranks that
        // rule and fills the dot with the tone colour. Every %1 in the three lines becomes the
        // same badge selector.
        sheet += QStringLiteral("%1 { border: 1px solid %2; border-radius: 10px; }\n"
                                "%1 QLabel { color: %2; font-weight: bold; }\n"
                                "%1 QLabel[role=\"statusDot\"] { background: %2; border-radius: 4px; }\n")
                     .arg(badge, colour.name());
    }
    return sheet;
}

// Passing a null role stores an empty text, which matches none of the sheet's role selectors and
// so clears the role's look.
void AppTheme::setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", role ? QString::fromLatin1(role) : QString());
    restyle(widget);
}

void AppTheme::setFieldError(QWidget* widget, bool error)
{
    // Stored as a bool; the sheet's [fieldError="true"] compares against the property's text form,
    // "true".
    widget->setProperty("fieldError", error);
    restyle(widget);
}

void AppTheme::setSplitMismatch(QWidget* widget, bool mismatch)
{
    widget->setProperty("splitMismatch", mismatch);
    restyle(widget);
}

// A widget not yet polished is left alone: its first polish reads whatever properties are already
// set.
void AppTheme::restyle(QWidget* widget)
{
    // A style sheet reads dynamic properties when it polishes a widget, so one that is already polished is
    // polished again to take the new look.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    // Unpolishing first drops the rules matched before, so the polish that follows applies those
    // that match the new properties.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // update schedules a repaint, so the new look shows without waiting for another event to paint
    // the widget.
    widget->update();
}
