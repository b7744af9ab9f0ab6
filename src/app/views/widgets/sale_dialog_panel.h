#pragma once

#include "counter/counter_services.h"
#include "counter/sale_entry.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

class CounterBackend;
class QLabel;
class QLineEdit;
class QPushButton;

/// The item values the counter hands to the sale dialog: the stock as the record holds it (shown as it is when it
/// is no number), the prices and the minimum sale quantity as the numbers read where they came in.
struct SaleDialogItem
{
    QString itemId;
    QString company;
    QString itemName;
    QString unit;
    QString stock = QStringLiteral("0");
    double mrp = 0;
    double byp = 0;
    std::optional<double> minSell;
};

/// The small panel beside the memo that takes the quantity of the selected item and puts one line on the
/// memo: SALE through the backend, MEMO ONLY locally.
class SaleDialogPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 304;
    /// Lines of the item's name shown at most.
    static constexpr int kTitleLines = 3;

    /// services: the preferences the staff user and the memo's mode and sale day are read from and kept in, and
    /// the memo signal given after a line was added.
    SaleDialogPanel(const SaleDialogItem& item, CounterBackend* backend, CounterServices services,
                    std::function<void()> onClose, std::function<void()> onMemoChanged, QWidget* parent = nullptr);
    ~SaleDialogPanel() override;

    QString itemId() const { return m_item.itemId; }
    /// A fresher record of the same item: new boxes and prices for the actions; Taka keeps its first MRP.
    void updateItem(const SaleDialogItem& item);
    bool isBusy() const { return m_busy; }

    QCoro::Task<> handleSale();
    void handleOnlyMemo();

    /// The panel's fixed width, and the height its content takes at that width (a long name takes more lines).
    QSize sizeHint() const override;

public slots:
    /// One key of the counter's numpad for the quantity: replaces a selected quantity, else is appended;
    /// a second point is dropped.
    void typeKey(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    /// The memo told of a line added, whether or not this panel outlived the step that added it.
    static void tellMemoChanged(const QPointer<SaleDialogPanel>& self, const CounterServices& services);
    SaleEntryInput currentInput() const;
    /// Why the line can't go onto the memo now, or nothing; raises when the memo's mode can't be read.
    std::optional<QString> refusal(bool sale, const SaleEntryInput& input) const;
    void recomputeTaka();
    void showError(const QString& message);
    void showDialog(const QString& title, const QString& text, bool refocusQty);
    void fillBoxes();
    void focusQty();

    SaleDialogItem m_item;
    CounterBackend* m_backend = nullptr;
    CounterServices m_services;
    std::function<void()> m_onClose;
    std::function<void()> m_onMemoChanged;
    double m_price = 0;
    /// What Taka shows, as the number SALE sends; nothing while the field is empty.
    std::optional<double> m_takaValue;
    bool m_replace = false;
    bool m_busy = false;
    bool m_closed = false;
    QString m_userName;

    QLabel* m_stock = nullptr;
    QLabel* m_mrp = nullptr;
    QLabel* m_byp = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_qty = nullptr;
    QLineEdit* m_taka = nullptr;
    QPushButton* m_sale = nullptr;
    QPushButton* m_memoOnly = nullptr;
};
