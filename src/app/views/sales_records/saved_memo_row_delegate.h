#pragma once

#include <QFont>
#include <QIcon>
#include <QStyledItemDelegate>

/// Paints a row of the saved memo list as a card: the title (bold and tinted while selected), the date, and
/// "Name: " and "Mobile: " when not blank, with the delete button at its right. A tap on the row or on the button is
/// reported; the list itself keeps no selection of its own.
class SavedMemoRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SavedMemoRowDelegate(QObject* parent = nullptr);

    /// Where the delete button of a row drawn in `rowRect` is.
    static QRect deleteButtonRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void tapped(int row);
    void deleteRequested(int row);

private:
    QIcon m_trash;
    /// The font the line heights below were measured for.
    mutable QFont m_metricsFont;
    mutable int m_bigLine = -1;
    mutable int m_smallLine = -1;
};
