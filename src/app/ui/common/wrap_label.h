#pragma once

#include <QLabel>

/// A label for names and texts that come from data and may be of any length: it wraps at blanks, and inside a
/// word too long for a line, so it never widens what holds it. With a line limit, the last line ends in an
/// ellipsis when text is left over, and the whole text shows as the tooltip. Control characters (a tab or line
/// break pasted into a name) are shown as blanks, never as boxes. text() keeps the text as given.
class WrapLabel : public QLabel
{
    Q_OBJECT
public:
    /// maxLines: at most this many lines, 0 for as many as the text needs.
    explicit WrapLabel(const QString& text = {}, int maxLines = 1, QWidget* parent = nullptr);

    int maxLines() const { return m_maxLines; }
    /// A line break in the text starts a new line (a message of several paragraphs); by default it shows as a
    /// blank (a name with a break pasted into it).
    void setKeepsLineBreaks(bool keep);
    /// The lines shown at `width`, the last one already ending in its ellipsis when the text is cut.
    QStringList shownLines(int width) const;
    /// Whether the text is cut at the label's width.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// The lines at `width` and whether text was left over.
    QStringList layoutLines(int width, bool* cut) const;
    int textWidth(int labelWidth) const;

    int m_maxLines;
    bool m_keepsLineBreaks = false;
};
