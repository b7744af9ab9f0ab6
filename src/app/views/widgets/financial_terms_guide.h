#pragma once

#include <QWidget>

class QDialog;

/// The financial terms guide: a dialog in a window 700 px wide or wider, a full-window sheet that slides up from the
/// bottom in a narrower one.
class FinancialTermsGuide
{
public:
    static constexpr int kDialogMinWidth = 700;

    /// Opens the guide over `window` (the top-level widget) and answers what was opened.
    static QWidget* show(QWidget* window);
    /// The scrolling list of the six sections.
    static QWidget* buildSections(QWidget* parent);
};
