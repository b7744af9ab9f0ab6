#pragma once

#include "counter/memo_line.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class OpenMemo;
class QLabel;
class QScrollArea;
class QVBoxLayout;

/// The open memo's lines: a header, one row per line with its quantity, unit and total price in columns as wide
/// as their widest number, and the editor of the line tapped (remove, or a new quantity).
class MemoLineList : public QWidget
{
    Q_OBJECT
public:
    explicit MemoLineList(const OpenMemo& memo, QWidget* parent = nullptr);

    /// Builds the rows again from the memo's lines, keeping the scroll position.
    void rebuild();
    /// On-screen widths of the Qty, U.P and T.P columns.
    QList<int> columnWidths() const;
    /// Closes the open editor (on the next rebuild).
    void clearSelection();
    /// Closes the editor of a line that is going.
    void forget(const QString& historyId);

signals:
    /// The cashier asked for the line's quantity q at charge c.
    void updateRequested(MemoLine line, double q, double c);
    void removeRequested(MemoLine line);
    /// A typed quantity that is not taken, with the reason.
    void refused(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row
    {
        QWidget* widget = nullptr;
        QString signature;
    };

    QWidget* buildItem(const MemoLine& line, const QList<int>& widths);
    /// What a line's row shows: a row is built again only when this changes.
    QString rowSignature(const MemoLine& line, const QList<int>& widths) const;
    void toggle(const QString& historyId);
    static int measureTextWidth(const QString& text);

    const OpenMemo& m_memo;
    std::optional<QString> m_selectedLine;
    QHash<QString, QString> m_qtyTexts;
    QHash<QString, QString> m_chargeTexts;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_container = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_noItems = nullptr;
    QHash<QString, Row> m_rows; // by the line's history id
    QList<int> m_headerWidths;
};
