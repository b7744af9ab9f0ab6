#pragma once

#include <QDate>
#include <QFrame>
#include <QVariantMap>

/// One search result on the counter: name, price, company and generic name, with the expiry date and the
/// stock badge on the right; framed blue when selected and red (with "Already In Memo") when on the memo.
class ItemCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 100;

    ItemCard(const QVariantMap& record, const QDate& today, QWidget* parent = nullptr);

    void setState(bool selected, bool onMemo);
    bool isSelected() const { return m_selected; }
    bool isOnMemo() const { return m_onMemo; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_selected = false;
    bool m_onMemo = false;
    class QLabel* m_memoBadge = nullptr;
};
