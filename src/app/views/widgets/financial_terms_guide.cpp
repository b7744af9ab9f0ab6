/*
 * Builds the financial terms guide from FinancialTerms::sections(): each section becomes a card
 * whose checkable header shows or hides its rows, and each row shows one term's code, full name
 * and English and Bengali lines. show() picks the container by the window's width: at
 * kDialogMinWidth or more a window-modal dialog that deletes itself on close, and below it a
 * TermsSheet that covers the window, slides up from the bottom and deletes itself when its close
 * button is pressed. Both containers use buildSections for their content, and show returns the
 * container it opened.
 */
#include "views/widgets/financial_terms_guide.h"

#include "dashboard/financial_terms.h"
#include "ui/app_theme.h"
#include "ui/nav_icons.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Length of the sheet's slide up, in milliseconds.
constexpr int kSheetSlideMs = 250;

// The centred guide title, shared by the dialog and the sheet.
QLabel* titleLabel(QWidget* parent)
{
    auto* title = new QLabel(FinancialTerms::title(), parent);
    title->setObjectName(QStringLiteral("termsTitle"));
    title->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(title, AppTheme::Role::cardTitle);
    return title;
}

/// One term's row: an arrow, the bold "CODE (Full Name)" and its English and Bengali lines.
QWidget* buildTile(const TermData& term, const QColor& color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    // Each tile is named after its term's code, e.g. "termTile_" followed by the code.
    row->setObjectName(QStringLiteral("termTile_") + term.code);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 4, 4, 4);
    auto* arrow = new QLabel(row);
    arrow->setPixmap(NavIcons::icon(QStringLiteral("chevronRight"), color).pixmap(16, 16));
    arrow->setAlignment(Qt::AlignTop);
    h->addWidget(arrow, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* head = new QLabel(term.code + QStringLiteral(" (") + term.fullName + QLatin1Char(')'), row);
    AppTheme::setRole(head, AppTheme::Role::strong);
    head->setWordWrap(true);
    auto* english = new QLabel(QStringLiteral("➡️ ") + term.english, row);
    english->setWordWrap(true);
    auto* bengali = new QLabel(QStringLiteral("➡️ ") + term.bengali, row);
    bengali->setWordWrap(true);
    texts->addWidget(head);
    texts->addWidget(english);
    texts->addWidget(bengali);
    h->addLayout(texts, 1);
    return row;
}

/// A section's card: an expandable tile, expanded at first, titled in the section's colour.
QWidget* buildSection(const TermSection& section, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("termSection"));
    card->setStyleSheet(QStringLiteral("#termSection { background: white; border: 1px solid %1; border-radius: 8px; }")
                            .arg(AppTheme::cardBorder().name()));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(8, 6, 8, 6);
    auto* header = new QToolButton(card);
    header->setObjectName(QStringLiteral("termSectionHeader"));
    // A single '&' would be taken as a shortcut marker and hidden, so it is doubled: "A & B" shows
    // as written.
    header->setText(QString(section.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setLayoutDirection(Qt::RightToLeft); // the expand icon at the end, as a list tile has it
    header->setAutoRaise(true);
    header->setCheckable(true);
    // Checked means expanded, so every section opens with its rows shown.
    header->setChecked(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 700; text-align: left; border: none; "
                                         "background: transparent; padding: 4px; }")
                              .arg(section.color.name()));
    // The chevron points up while the section is open and down while it is closed, in the
    // section's colour.
    const auto setIcon = [header, color = section.color](bool open) {
        header->setIcon(NavIcons::icon(open ? QStringLiteral("chevronUp") : QStringLiteral("chevronDown"), color));
    };
    setIcon(true);
    v->addWidget(header);
    auto* body = new QWidget(card);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const TermData& t : section.terms)
        rows->addWidget(buildTile(t, section.color, body));
    v->addWidget(body);
    // With the body as context, the connection ends when the body is deleted.
    QObject::connect(header, &QToolButton::toggled, body, [body, setIcon](bool open) {
        body->setVisible(open);
        setIcon(open);
    });
    return card;
}

/// The narrow window's sheet: a full-window panel over the page with a top bar and a close icon.
class TermsSheet : public QFrame
{
public:
    explicit TermsSheet(QWidget* window)
        : QFrame(window)
    {
        setObjectName(QStringLiteral("financialTermsSheet"));
        setAccessibleName(QStringLiteral("Close"));
        // Filled with the page background so the page under the sheet does not show through.
        setAutoFillBackground(true);
        setStyleSheet(
            QStringLiteral("#financialTermsSheet { background: %1; }").arg(AppTheme::pageBackground().name()));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QWidget(this);
        bar->setStyleSheet(QStringLiteral("background: white;"));
        auto* h = new QHBoxLayout(bar);
        h->addWidget(titleLabel(bar), 1);
        auto* close = new QToolButton(bar);
        close->setObjectName(QStringLiteral("termsCloseButton"));
        close->setText(QStringLiteral("✕"));
        close->setToolTip(QStringLiteral("Close"));
        close->setAutoRaise(true);
        h->addWidget(close);
        v->addWidget(bar);
        v->addWidget(FinancialTermsGuide::buildSections(this), 1);
        // Deleting the sheet also removes everything built inside it.
        connect(close, &QToolButton::clicked, this, &QWidget::deleteLater);
    }
};

} // namespace

QWidget* FinancialTermsGuide::buildSections(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("termsSections"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* v = new QVBoxLayout(list);
    for (const TermSection& s : FinancialTerms::sections())
        v->addWidget(buildSection(s, list));
    // The stretch keeps the cards at the top when collapsed sections leave spare height.
    v->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QWidget* FinancialTermsGuide::show(QWidget* window)
{
    // A 700 px wide window gets the dialog; 699 px gets the sheet.
    if (window->width() >= kDialogMinWidth) {
        auto* dialog = new QDialog(window);
        dialog->setObjectName(QStringLiteral("financialTermsDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("Financial Terms Guide"));
        auto* v = new QVBoxLayout(dialog);
        v->addWidget(titleLabel(dialog));
        v->addWidget(buildSections(dialog), 1);
        auto* close = new QPushButton(QStringLiteral("Close"), dialog);
        close->setObjectName(QStringLiteral("termsCloseButton"));
        v->addWidget(close, 0, Qt::AlignRight);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        // Up to 640 px wide and three quarters of the window's height: an 800×600 window gives a
        // 640×450 dialog.
        dialog->resize(std::min(640, window->width() - 40), int(window->height() * 0.75));
        // open() is window-modal and returns at once, so the caller gets the dialog while it is
        // still showing.
        dialog->open();
        return dialog;
    }
    auto* sheet = new TermsSheet(window);
    // Starts one window height down, just below the window's bottom edge, at the window's full
    // size.
    sheet->setGeometry(0, window->height(), window->width(), window->height());
    sheet->show();
    sheet->raise();
    // Parented to the sheet and deleted when it stops, so it goes with the sheet if the sheet
    // closes during the slide.
    auto* slide = new QPropertyAnimation(sheet, "pos", sheet);
    slide->setDuration(kSheetSlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(QPoint(0, window->height()));
    slide->setEndValue(QPoint(0, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return sheet;
}
