#pragma once

#include <QWidget>

class OpenMemo;
class QLabel;

/// One of the memo's folding shop texts: the shop info with the memo number and date above the lines, or the
/// condition below the price section. Folded it shows a hint; a tap on the text asks for its editor.
class MemoShopText : public QWidget
{
    Q_OBJECT
public:
    enum Kind { ShopInfo, Condition };

    MemoShopText(Kind kind, const OpenMemo& memo, QWidget* parent = nullptr);

    /// Shows the memo's text, number and date.
    void refresh();
    bool isUnfolded() const { return m_shown; }

signals:
    void editRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Kind m_kind;
    const OpenMemo& m_memo;
    bool m_shown = false;
    QLabel* m_foldHint = nullptr;
    QWidget* m_unfolded = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_memoId = nullptr;
    QLabel* m_dateTime = nullptr;
};
