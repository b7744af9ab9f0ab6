#pragma once

#include "shared/expiry_rule.h"
#include "shared/item_record.h"

#include <QDate>
#include <QFrame>

/// One item as a card 100 px high: name, price, company and generic name on the left, the expiry date and the
/// stock badge on the right. The counter's search results, the item list, the stock alert lists and the
/// purchase, return and transfer pages all use it and differ only in its options.
class ItemCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 100;

    struct Options
    {
        /// Counter: name and form on the first line, the price with size and unit. Stock: name and strength on
        /// the first line, the price with form and size, then `jfx`.
        enum class Layout { Counter, Stock };
        Layout layout = Layout::Counter;
        /// The name shown when `ans` and `str` are both empty.
        QString emptyName;
        /// How the expiry `cdt` counts as past (red date, badges).
        ExpiryRule::Mode expiryMode = ExpiryRule::Mode::ExactDay;
        /// How the stock and the alert level are compared for the low stock (stock at or below the alert level):
        /// as they are, or cut to whole numbers. A page that reads a text "7.9" as 0 reads its items so.
        enum class StockReading { Decimal, WholeNumber };
        StockReading stockReading = StockReading::Decimal;
        /// How the stock is written: as the record held it, as its whole number ("7" for 7.9), or the shortest
        /// decimal with a fraction ("12.0").
        enum class StockText { AsStored, WholeNumber, WithFraction };
        StockText stockText = StockText::AsStored;
        /// The MRP as the record held it, or as its number text ("12", "12.50").
        enum class PriceText { AsStored, NumberText };
        PriceText priceText = PriceText::AsStored;
        /// A past expiry replaces the stock badge with "Expired"; otherwise the badge is only "Low Stock" or
        /// "In Stock".
        bool expiredBadge = true;
        /// A past expiry adds the "Exp" badge under the stock.
        bool expBadge = true;
        /// The small bottom line on the right: the item id, the small print and the buy price as number text.
        bool bottomLine = false;

        /// The counter's search results.
        static Options counter() { return {}; }
        /// The item list and the purchase pages: month-only expiry, decimal stock, no "Expired" badge.
        static Options stockList();
    };

    ItemCard(const StockItem& item, const QDate& today, QWidget* parent = nullptr);
    ItemCard(const StockItem& item, const QDate& today, const Options& options, QWidget* parent = nullptr);

    void setState(bool selected, bool onMemo);
    bool isSelected() const { return m_selected; }
    bool isOnMemo() const { return m_onMemo; }
    /// Whether the card counts the item's expiry as past.
    bool isExpired() const { return m_expired; }
    /// Whether the card counts the stock as at or below the alert level.
    bool isLowStock() const { return m_lowStock; }

    /// The card's readings without a widget, for lists that decide on them.
    static bool expired(const StockItem& item, const QDate& today, const Options& options);
    static bool lowStock(const StockItem& item, const Options& options);
    static QString stockText(const StockItem& item, const Options& options);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_selected = false;
    bool m_onMemo = false;
    bool m_expired = false;
    bool m_lowStock = false;
    class QLabel* m_memoBadge = nullptr;
};
