#pragma once

#include <QString>

class QWidget;
class QBoxLayout;

/// The body of a page whose own screen is not in this build: its title, what it is for and an
/// empty card where its content goes. The page class keeps its name and wiring.
class PagePlaceholder
{
public:
    /// Lays the body out on the page; returns the page's outer layout so callers can adjust margins.
    static QBoxLayout* build(QWidget* page, const QString& title, const QString& description);
    /// What the empty card says: the page is not in this version (not that there is no data).
    static QString notAvailableTitle();
    static QString notAvailableText(const QString& title);

    /// Outer margins of a page; the top leaves room for the frame's floating "Show menu" button.
    static constexpr int kSideMargin = 24;
    static constexpr int kTopMargin = 44;
};
