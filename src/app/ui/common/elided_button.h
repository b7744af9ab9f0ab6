#pragma once

#include <QPushButton>

/// A button whose text comes partly from data (a payment method's name) and may be of any length: where the room is
/// short its text ends in an ellipsis and the whole text is its tooltip, so it never widens what holds it. It asks
/// for the room of its whole text; text() is what it shows, fullText() what it was given.
class ElidedButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ElidedButton(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    /// Whether the text is cut at the button's width.
    bool isCut() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// What the button's frame and padding take of its width.
    int padding() const;
    void elide();

    QString m_fullText;
};
