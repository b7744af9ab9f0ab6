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
    /// Loads the font faces the pages draw with, at the sizes the main frame uses most, so that the first page
    /// shown after the start does not wait for them; the faces stay loaded for the process.
    static void prepareFonts();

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
        static constexpr const char* heroTitle = "heroTitle"; ///< 24px bold: the one title of a whole-window screen
        static constexpr const char* fieldCaption = "fieldCaption"; ///< 11px dark grey caption above an input
        static constexpr const char* caption = "caption"; ///< 11px muted grey: a line under a title
        static constexpr const char* accentHeading = "accentHeading"; ///< 17px bold dark teal: a form's own title
        static constexpr const char* largeText = "largeText"; ///< 15px: a value the user reads off the screen
        static constexpr const char* quietText = "quietText"; ///< mid grey: a line of lesser detail
        static constexpr const char* pendingText = "pendingText"; ///< amber: a step still waiting
        static constexpr const char* noteText = "noteText"; ///< dark yellow: a note the user should read
        static constexpr const char* secondaryText = "secondaryText"; ///< grey hint or caption
        static constexpr const char* mutedText = "mutedText"; ///< the theme's muted grey
        static constexpr const char* errorText = "errorText"; ///< dark red: an error, a due, a loss
        static constexpr const char* strongErrorText = "strongErrorText"; ///< bold dark red
        static constexpr const char* errorCaption = "errorCaption"; ///< 11px dark red: a refusal under an input
        static constexpr const char* gainCaption = "gainCaption"; ///< 11px dark green: a small credit figure
        static constexpr const char* bigText = "bigText"; ///< 16pt: the one message of an empty list
        static constexpr const char* tinyText = "tinyText"; ///< 9px grey: a card's fine print
        static constexpr const char* linkText = "linkText"; ///< blue underlined text that acts on a click
        static constexpr const char* lineText = "lineText"; ///< 13px: a memo line's name and figures
        static constexpr const char* lineHeading = "lineHeading"; ///< 13px bold: the heads of a memo's columns
        static constexpr const char* memoText = "memoText"; ///< 14px: a memo's shop text and totals
        static constexpr const char* memoTotal = "memoTotal"; ///< 14px bold: a memo's sub total and payable
        static constexpr const char* strongGainText = "strongGainText"; ///< bold dark green: a total that is met
        static constexpr const char* errorNote = "errorNote"; ///< dark red text under a dark red rule
        static constexpr const char* infoText = "infoText"; ///< blue: a choice made, a link-like value
        static constexpr const char* strongInfoText = "strongInfoText"; ///< bold blue: a record's number
        static constexpr const char* gainText = "gainText"; ///< dark green: money in, a credit
        static constexpr const char* alertText = "alertText"; ///< plain red: a load failure, an expired date
        static constexpr const char* fineText = "fineText"; ///< plain green: a date still good
        static constexpr const char* divider = "divider"; ///< a light grey rule line (QFrame::HLine)
        static constexpr const char* memoInput = "memoInput"; ///< a small boxed input of the memo's price rows
        static constexpr const char* amountInput = "amountInput"; ///< a boxed amount input; a thick red edge while
                                                                  ///< its "outOfRange" property is true
        /// memoInput's edge follows a customer lookup in its "lookup" property: none (black), found (green),
        /// missing (red).
        static constexpr const char* formInput = "formInput"; ///< a tall rounded input of an item form
        static constexpr const char* saveButton = "saveButton"; ///< the green button that saves a purchase
        static constexpr const char* actionButton = "actionButton"; ///< the teal button of a page's main action
        static constexpr const char* dangerButton = "dangerButton"; ///< the red button of an action that removes
        static constexpr const char* warnButton = "warnButton"; ///< the orange button of a page about what runs out
        static constexpr const char* outlineButton = "outlineButton"; ///< a white button edged in teal: a lesser action
        static constexpr const char* redOutlineButton = "redOutlineButton"; ///< a white button edged in red: sign
                                                                            ///< out, or a video to watch
        static constexpr const char* linkButton = "linkButton"; ///< underlined teal text that opens another form
        static constexpr const char* chip = "chip"; ///< a round choice among several
        static constexpr const char* selectedChip = "selectedChip"; ///< the chosen one of those choices
        static constexpr const char* band = "band"; ///< the teal wave of the start screens: its texts in white
        static constexpr const char* authInput = "authInput"; ///< a large grey field or drop-down of the start screens
        static constexpr const char* submitButton = "submitButton"; ///< the large teal button of the start screens
        static constexpr const char* clear = "clear"; ///< no ground of its own: a list or scroll row on the page's
        static constexpr const char* segment = "segment"; ///< one of a row of buttons that switch a page's view
        static constexpr const char* selectedSegment = "selectedSegment"; ///< the one shown of those
        static constexpr const char* roundButton = "roundButton"; ///< a 36 px round white button edged in pale blue
        static constexpr const char* pillChoice = "pillChoice"; ///< a green pill-shaped drop-down
        static constexpr const char* sheet = "sheet"; ///< a panel in the page's grey over a shade, rounded corners
        static constexpr const char* ground = "ground"; ///< the page's grey as a sheet's own ground
        static constexpr const char* memoSheet = "memoSheet"; ///< the memo's paper: off-white, edged in slate
        static constexpr const char* surface = "surface"; ///< a plain white pane or screen
        static constexpr const char* card = "card"; ///< a white record card edged in the card grey
        static constexpr const char* greyCard = "greyCard"; ///< a card in the page's grey inside a white panel
        static constexpr const char* itemCard = "itemCard"; ///< an item's card: blue edged while its "selected"
                                                            ///< property is true, red edged while "onMemo" is
        static constexpr const char* tapCard = "tapCard"; ///< a card that opens on a tap: its edge turns blue on hover
        static constexpr const char* selectedCard = "selectedCard"; ///< the chosen card of a list: teal tint and edge
        static constexpr const char* edgedPanel = "edgedPanel"; ///< a rounded grey edge around a part of a page
        static constexpr const char* raisedCard = "raisedCard"; ///< a white card with no edge on a tinted ground
        static constexpr const char* tintGround = "tintGround"; ///< the pale teal ground around a start screen's form
        static constexpr const char* tintPanel = "tintPanel"; ///< the pale teal ground a raised card stands on
        static constexpr const char* insetBox = "insetBox"; ///< a pale grey box of detail inside a card
        static constexpr const char* selectedRow = "selectedRow"; ///< the pale blue of the chosen row of a list
        static constexpr const char* closeGlyph = "closeGlyph"; ///< the dark "×" in a white card's corner
        static constexpr const char* darkShade = "darkShade"; ///< the deeper dim under a sign-in card; its close
                                                              ///< button is drawn white on it
        static constexpr const char* noteBox = "noteBox"; ///< a pale amber box with a warning the user must read
        static constexpr const char* table = "table"; ///< a white rounded table with bold headers
        static constexpr const char* panelCard = "panelCard"; ///< a white settings card with a round light edge
        static constexpr const char* statusBadge = "statusBadge"; ///< a round-edged status tag: its "tone"
                                                                  ///< property (stopped, ready, connected) colours it
        static constexpr const char* statusDot = "statusDot"; ///< the dot inside that tag
        static constexpr const char* selectedTile = "selectedTile"; ///< the chosen tile: pale blue, edged in blue
        static constexpr const char* tag = "tag"; ///< a small pale grey rounded tag with a figure
        static constexpr const char* memoList = "memoList"; ///< the body of a list of memos: white rows, the chosen
                                                            ///< row light blue and bold; clear while "shaded"
        static constexpr const char* listLine = "listLine"; ///< a line of a list ruled below; light blue while its
                                                            ///< "open" property is true
        static constexpr const char* totalBox = "totalBox"; ///< a box around a total, edged green, red while its
                                                            ///< "short" property is true
        static constexpr const char* headStrip = "headStrip"; ///< the light grey strip over a table's columns
        static constexpr const char* nav = "nav"; ///< the navigation's dark column, a scroll area and its content
        static constexpr const char* shade = "shade"; ///< the dim over a page behind a panel that takes every tap
        static constexpr const char* outlined = "outlined"; ///< a white box edged in blue grey: a list, a search
                                                            ///< field's frame, a value the user reads
        static constexpr const char* rule = "rule"; ///< a one-pixel line drawn by its own background
        static constexpr const char* badge = "badge"; ///< a small grey rounded tag: a number or an initial
        static constexpr const char* selectedBadge = "selectedBadge"; ///< the tag of the chosen row
        static constexpr const char* amountBadge = "amountBadge"; ///< a pale teal tag with an amount
        static constexpr const char* menuButton = "menuButton"; ///< a tool button with room for its menu arrow
        static constexpr const char* avatar = "avatar"; ///< a round grey disc with a person's initial (36 px)
        static constexpr const char* pickerButton = "pickerButton"; ///< a white edged button that opens a choice; red
                                                                    ///< edged while its "marked" property is true
        static constexpr const char* textButton = "textButton"; ///< a blue borderless button read as a value
        static constexpr const char* listButton = "listButton"; ///< a flat button read as a line of a list
        static constexpr const char* alertBadge = "alertBadge"; ///< a small red tag: expired, already taken
        static constexpr const char* lowBadge = "lowBadge"; ///< a small yellow tag: low stock
        static constexpr const char* fineBadge = "fineBadge"; ///< a small green tag: in stock
        static constexpr const char* rowButton = "rowButton"; ///< a flat left-aligned button that fills a tight row
        static constexpr const char* popupMenu = "popupMenu"; ///< a blue-edged white box of choices over a page
        static constexpr const char* infoTag = "infoTag"; ///< a tiny pale blue tag inside an input
        static constexpr const char* smallButton = "smallButton"; ///< a small 12px button; its "tone" property (gain,
                                                                  ///< info, danger, plain) colours it
        static constexpr const char* sectionHeader = "sectionHeader"; ///< a bold flat header that folds a section;
                                                                      ///< its colour is its palette's
        static constexpr const char* compactButton = "compactButton"; ///< a 12px button with side room only
        static constexpr const char* okButton = "okButton"; ///< a dialog's OK that greys out plainly while disabled
        static constexpr const char* countBadge = "countBadge"; ///< a pale blue rounded tag with a count
        static constexpr const char* formButton = "formButton"; ///< the dark teal button that saves an item form
        static constexpr const char* snack = "snack"; ///< a dark bar with a short message
        static constexpr const char* errorSnack = "errorSnack"; ///< that bar in red: something failed
        static constexpr const char* successSnack = "successSnack"; ///< that bar in green: something was saved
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
    static QColor statusStopped() { return QColor(0x9e, 0x9e, 0x9e); }
    static QColor statusReady() { return QColor(0x21, 0x96, 0xf3); }
    static QColor statusConnected() { return QColor(0x4c, 0xaf, 0x50); }
    static QColor infoText() { return QColor(0x15, 0x65, 0xc0); }
    static QColor fieldErrorBorder() { return QColor(0xd3, 0x2f, 0x2f); }

private:
    static void restyle(QWidget* widget);
};
