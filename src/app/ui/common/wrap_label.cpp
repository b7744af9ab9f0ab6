/*
 * Paints a label's text itself as lines laid out with QTextLayout, breaking at blanks or inside a
 * word that is too long, with an optional cap on the number of lines. layoutLines is the single
 * source of lines. heightForWidth, sizeHint, isCut, shownLines and paintEvent all call it with the
 * label width minus contents margins and margin(), so the height the layout grants matches what is
 * painted. When the cap is reached, the last line is elided, and the resulting cut state decides
 * whether hovering shows the whole text as a tooltip.
 */
#include "ui/common/wrap_label.h"

#include "ui/common/tool_tip_text.h"
#include "utils/plain_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace {

// A label with room for more lines asks for no more width than this many average characters: a long name wraps
// instead of making its dialog or card as wide as the name.
constexpr int kWrappedHintChars = 40;

/// An elided line that stops inside a word stops after the word before it instead, when that still fills half
/// the line: "Paracetamol Extended …" rather than "Paracetamol Extended Rel…". A word as long as the line is cut.
QString atWordEnd(const QString& elided, const QString& whole, const QFontMetrics& fm, int width)
{
    const QChar ellipsis(0x2026);
    if (elided == whole || !elided.endsWith(ellipsis))
        return elided;
    const QString kept = elided.chopped(1);
    // Nothing to trim when the kept part is not a prefix of the whole text, or when the cut
    // already falls at a blank, since the line then stops between words.
    if (kept.isEmpty() || kept.size() >= whole.size() || !whole.startsWith(kept) || kept.back().isSpace()
        || whole.at(kept.size()).isSpace())
        return elided;
    const qsizetype blank = kept.lastIndexOf(QLatin1Char(' '));
    // No blank after the first character means the line holds a single word, which stays cut.
    if (blank <= 0)
        return elided;
    const QString words = kept.left(blank).trimmed();
    if (words.isEmpty() || fm.horizontalAdvance(words) * 2 < width)
        return elided;
    // Example: the whole text is "Paracetamol Extended Release" and the elided line is
    // "Paracetamol Extended Rel…". The last blank is at 20, so words becomes "Paracetamol
    // Extended". If that is at least half the width, the result is "Paracetamol Extended …".
    return words + QLatin1Char(' ') + ellipsis;
}

} // namespace

WrapLabel::WrapLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(text, parent)
    , m_maxLines(qMax(0, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, layouts ask heightForWidth for the label's height at the width
    // they give it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Cut with an ellipsis or wrapped on purpose: layout checks must not take it for a clipped text.
    setProperty("elides", true);
}

int WrapLabel::textWidth(int labelWidth) const
{
    const QMargins m = contentsMargins();
    // Never below 1, so QTextLayout always gets a positive line width, even on a label narrower
    // than its margins.
    return qMax(1, labelWidth - m.left() - m.right() - 2 * margin());
}

void WrapLabel::setKeepsLineBreaks(bool keep)
{
    m_keepsLineBreaks = keep;
    // The line-break setting changes both the size hint and the painted lines, so geometry and
    // painting are both refreshed.
    updateGeometry();
    update();
}

QStringList WrapLabel::layoutLines(int width, bool* cut) const
{
    *cut = false;
    QStringList paragraphs;
    if (m_keepsLineBreaks) {
        QString text = this->text();
        // CRLF is folded to LF before splitting, so no paragraph ends in a stray carriage return.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& paragraph : text.split(QLatin1Char('\n')))
            paragraphs << PlainText::singleLine(paragraph);
    } else {
        paragraphs << PlainText::singleLine(text());
    }
    QStringList lines;
    // Empty text yields no lines; heightForWidth still reserves one line for it.
    if (paragraphs.size() == 1 && paragraphs.first().isEmpty())
        return lines;
    const QFontMetrics fm = fontMetrics();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& shown = paragraphs.at(p);
        if (shown.trimmed().isEmpty()) {
            if (m_maxLines > 0 && int(lines.size()) == m_maxLines - 1) {
                // The last line the label has, and text still to come.
                *cut = p + 1 < paragraphs.size();
                lines << (*cut ? QStringLiteral("\u2026") : QString());
                return lines;
            }
            lines << QString();
            continue;
        }
        QTextLayout layout(shown, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // At the last allowed line, the rest of the paragraph from this line's start is elided
            // to fit. It gets a trailing " …" when more paragraphs follow. cut becomes true if
            // more paragraphs follow or the shown line differs from the rest.
            if (m_maxLines > 0 && int(lines.size()) == m_maxLines - 1) {
                const QString rest = shown.mid(line.textStart()).trimmed();
                const bool more = p + 1 < paragraphs.size();
                const QString candidate = more ? rest + QStringLiteral(" \u2026") : rest;
                const QString last = atWordEnd(fm.elidedText(candidate, Qt::ElideRight, width), candidate, fm, width);
                *cut = more || last != rest;
                lines << last;
                layout.endLayout();
                return lines;
            }
            // Trimming drops the blank the line broke at.
            lines << shown.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

QStringList WrapLabel::shownLines(int width) const
{
    bool cut = false;
    return layoutLines(textWidth(width), &cut);
}

bool WrapLabel::isCut() const
{
    bool cut = false;
    layoutLines(textWidth(width()), &cut);
    return cut;
}

int WrapLabel::heightForWidth(int width) const
{
    bool cut = false;
    // Example: 3 lines, lineSpacing 16, zero contents margins and margin() 2 give 3 × 16 + 4 = 52.
    const int lines = qMax(1, int(layoutLines(textWidth(width), &cut).size()));
    const QMargins m = contentsMargins();
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

QSize WrapLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    const int extra = m.left() + m.right() + 2 * margin();
    int width = 0;
    // The widest paragraph sets the hint. Every label except a one-line one is capped at 40
    // average characters: with a 7 px average, 280 px plus the margins.
    for (const QString& paragraph : m_keepsLineBreaks ? text().split(QLatin1Char('\n')) : QStringList { text() })
        width = qMax(width, fm.horizontalAdvance(PlainText::singleLine(paragraph)) + extra);
    if (m_maxLines != 1)
        width = qMin(width, fm.averageCharWidth() * kWrappedHintChars + extra);
    return { width, heightForWidth(width) };
}

QSize WrapLabel::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    // The least width fits one character and the ellipsis, the least height one line, and the
    // width never exceeds the hint's.
    const int width = fm.horizontalAdvance(QStringLiteral("W\u2026")) + m.left() + m.right() + 2 * margin();
    return { qMin(width, sizeHint().width()), fm.lineSpacing() + m.top() + m.bottom() + 2 * margin() };
}

bool WrapLabel::event(QEvent* event)
{
    // Applies only when the owner has set no tooltip. The event is consumed in both branches, so
    // QLabel never shows one of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // The whole text is reachable wherever it is cut; an uncut one needs no tooltip.
        if (isCut())
            ToolTipText::show(static_cast<QHelpEvent*>(event)->globalPos(), PlainText::singleLine(text()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void WrapLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFrame(&p);
    // The rectangle's width equals what textWidth gives for the label width, so painting breaks
    // lines exactly where heightForWidth counted them.
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    bool cut = false;
    const QStringList lines = layoutLines(r.width(), &cut);
    const int lineHeight = fontMetrics().lineSpacing();
    const int block = int(lines.size()) * lineHeight;
    const Qt::Alignment align = alignment();
    int y = r.top();
    // Vertical alignment moves the whole block; the max with 0 keeps overflowing lines starting at
    // the top rather than above it.
    if (align & Qt::AlignVCenter)
        y += qMax(0, (r.height() - block) / 2);
    else if (align & Qt::AlignBottom)
        y += qMax(0, r.height() - block);
    // Without a horizontal alignment flag, lines are drawn left-aligned.
    const Qt::Alignment horizontal
        = (align & Qt::AlignHorizontal_Mask) ? (align & Qt::AlignHorizontal_Mask) : Qt::Alignment(Qt::AlignLeft);
    for (const QString& line : lines) {
        style()->drawItemText(&p, QRect(r.left(), y, r.width(), lineHeight), horizontal | Qt::AlignVCenter, palette(),
                              isEnabled(), line, foregroundRole());
        y += lineHeight;
    }
}
