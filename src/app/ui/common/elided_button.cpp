#include "ui/common/elided_button.h"

#include "utils/plain_text.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// The least an elided text keeps: a few letters and the ellipsis.
constexpr int kMinimumChars = 6;

} // namespace

ElidedButton::ElidedButton(QWidget* parent)
    : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Cut with an ellipsis on purpose: layout checks must not take it for a clipped text.
    setProperty("elides", true);
}

void ElidedButton::setFullText(const QString& text)
{
    // A tab or line break pasted into a name shows as a blank.
    const QString shown = PlainText::singleLine(text);
    if (shown == m_fullText)
        return;
    m_fullText = shown;
    updateGeometry();
    elide();
}

int ElidedButton::padding() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QSize empty
        = style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, fontMetrics().height()), this);
    return empty.width();
}

QSize ElidedButton::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_fullText;
    const QFontMetrics fm = fontMetrics();
    const QSize content(fm.horizontalAdvance(m_fullText), fm.height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

QSize ElidedButton::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int least = std::min(fm.horizontalAdvance(m_fullText), fm.averageCharWidth() * kMinimumChars);
    return QSize(padding() + least, sizeHint().height());
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedButton::elide()
{
    const int room = std::max(0, width() - padding());
    const QString shown = fontMetrics().horizontalAdvance(m_fullText) <= room
        ? m_fullText
        : fontMetrics().elidedText(m_fullText, Qt::ElideRight, room);
    if (text() != shown)
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
