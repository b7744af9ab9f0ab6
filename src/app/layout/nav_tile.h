#pragma once

#include <QAbstractButton>
#include <QIcon>

/// One entry of the side navigation: a page entry at the top level, a group with its chevron, or a
/// child entry (indented, marked with a dot).
class NavTile : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { Main, Group, Child };

    NavTile(Kind kind, const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on);
    /// For groups: whether the chevron points up (open).
    bool isOpen() const { return m_open; }
    void setOpen(bool open);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    QIcon m_icon;
    bool m_highlighted = false;
    bool m_open = false;
    bool m_hovered = false;
};
