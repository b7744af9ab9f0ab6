#pragma once

#include <QColor>

class QApplication;
class QWidget;

/// The program's colours and the style sheet that puts them on every widget, with the edge and shade of every
/// dialog (DialogFrame). A page names the look a widget takes (setRole, setFieldError) and never writes a colour:
/// the rules for every role live here, once.
class AppTheme
{
public:
    static void apply(QApplication& app);
    /// The application style sheet that apply() installs.
    static QString styleSheet();

    /// Text and line looks a page gives a widget by name ("role" property). Each role's rule covers the widget
    /// alone, not its children.
    struct Role
    {
        static constexpr const char* strong = "strong"; ///< bold text
        static constexpr const char* semiStrong = "semiStrong"; ///< weight 600
        static constexpr const char* sectionTitle = "sectionTitle"; ///< 16px bold: a card's or dialog's heading
        static constexpr const char* pageHeading = "pageHeading"; ///< 18px bold: a page's or large dialog's title
        static constexpr const char* dialogHeading = "dialogHeading"; ///< 18px, weight 600
        static constexpr const char* cardTitle = "cardTitle"; ///< 15px bold: a list card's or guide's title
        static constexpr const char* panelTitle = "panelTitle"; ///< 17px bold: a settings panel's title
        static constexpr const char* screenTitle = "screenTitle"; ///< 20px bold: a settings screen's title
        static constexpr const char* fieldCaption = "fieldCaption"; ///< 11px dark grey caption above an input
        static constexpr const char* quietText = "quietText"; ///< mid grey: a line of lesser detail
        static constexpr const char* pendingText = "pendingText"; ///< amber: a step still waiting
        static constexpr const char* noteText = "noteText"; ///< dark yellow: a note the user should read
        static constexpr const char* secondaryText = "secondaryText"; ///< grey hint or caption
        static constexpr const char* mutedText = "mutedText"; ///< the theme's muted grey
        static constexpr const char* errorText = "errorText"; ///< dark red: an error, a due, a loss
        static constexpr const char* strongErrorText = "strongErrorText"; ///< bold dark red
        static constexpr const char* gainText = "gainText"; ///< dark green: money in, a credit
        static constexpr const char* alertText = "alertText"; ///< plain red: a load failure, an expired date
        static constexpr const char* fineText = "fineText"; ///< plain green: a date still good
        static constexpr const char* divider = "divider"; ///< a light grey rule line (QFrame::HLine)
        static constexpr const char* memoInput = "memoInput"; ///< a small boxed input of the memo's price rows
        static constexpr const char* formInput = "formInput"; ///< a tall rounded input of an item form
        static constexpr const char* saveButton = "saveButton"; ///< the green button that saves a purchase
        static constexpr const char* addButton = "addButton"; ///< the teal button that adds a record to a list
    };
    /// Gives widget the look named role (one of Role), or none for an empty role; a widget already shown is
    /// styled again at once.
    static void setRole(QWidget* widget, const char* role);
    /// The red frame of an input whose value is refused ("fieldError" property).
    static void setFieldError(QWidget* widget, bool error);
    /// The thicker red frame of an amount whose payment split does not match its total ("splitMismatch").
    static void setSplitMismatch(QWidget* widget, bool mismatch);

    static QColor navBackground() { return QColor(0x10, 0x2e, 0x38); }
    static QColor navText() { return QColor(0xc9, 0xdd, 0xe0); }
    static QColor navMutedText() { return QColor(0x86, 0xa6, 0xad); }
    static QColor navHover() { return QColor(0x1a, 0x40, 0x4b); }
    static QColor accent() { return QColor(0x1f, 0xa8, 0x93); }
    static QColor accentText() { return QColor(0xff, 0xff, 0xff); }
    static QColor pageBackground() { return QColor(0xf2, 0xf5, 0xf7); }
    static QColor cardBorder() { return QColor(0xdf, 0xe6, 0xeb); }
    static QColor titleText() { return QColor(0x17, 0x2a, 0x33); }
    static QColor mutedText() { return QColor(0x66, 0x78, 0x84); }
    static QColor menuButtonGrey() { return QColor(0x6b, 0x77, 0x80); }
    static QColor secondaryText() { return QColor(0x5f, 0x6b, 0x70); }
    static QColor errorText() { return QColor(0xc6, 0x28, 0x28); }
    static QColor gainText() { return QColor(0x2e, 0x7d, 0x32); }
    static QColor alertText() { return QColor(Qt::red); }
    static QColor fineText() { return QColor(Qt::darkGreen); }
    static QColor pendingText() { return QColor(0xb2, 0x6a, 0x00); }
    static QColor noteText() { return QColor(0x8a, 0x6d, 0x00); }
    static QColor divider() { return QColor(0xcf, 0xd8, 0xdc); }
    static QColor fieldErrorBorder() { return QColor(0xd3, 0x2f, 0x2f); }

private:
    static void restyle(QWidget* widget);
};
