#pragma once

#include "items/short_expiry_list.h"
#include "utils/latest_request.h"
#include "views/widgets/item_card.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

class QMenu;
class QPushButton;
class CardListArea;
class Clock;

namespace backend {
class SupabaseClient;
}

/// Short Date Products: the account's items expiring on one chosen day (today up to ten days ahead) or in one
/// chosen calendar month (this one up to six ahead), soonest first, with price, stock and a status badge.
class ShortExpiryView : public QWidget
{
    Q_OBJECT
public:
    using WindowType = ShortExpiryList::WindowType;

    /// client: the backend client to use; with none the page says no one is logged in. clock: what "today" is
    /// for the expiry window and the cards; it must outlive the page.
    ShortExpiryView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent = nullptr);
    ~ShortExpiryView() override;

    static constexpr int kButtonHeight = 42;
    static constexpr int kTypeButtonWidth = 100;

    /// The cards: name and strength, the MRP as number text, stock as a whole number, "Expired" and "Exp" for
    /// a past expiry, and the small bottom line.
    static ItemCard::Options cardOptions();

    WindowType windowType() const { return m_type; }
    int dayCount() const { return m_dayCount; }
    int monthCount() const { return m_monthCount; }
    bool isLoading() const { return m_loading; }
    const QList<StockItem>& records() const { return m_records; }
    QString currentExpiringButtonText() const;

    /// The type menu's choice: another type resets its window (day 0, month 1) and loads again.
    void chooseType(WindowType type);
    /// The window menu's choice of the current type: sets the window and loads again, also for the same one.
    void chooseWindow(int value);
    /// Loads again with the same window (pull-to-refresh).
    QCoro::Task<> loadExpiryItems();

signals:
    /// A load has ended and its outcome is shown.
    void listSettled();

private:
    backend::SupabaseClient* client() const;
    QString accountId() const;

    void buildLayout();
    QWidget* buildTopButtons();
    QWidget* buildBody();
    void showFilterTypeOptions();
    void showExpiringOptions();
    void showState();
    void showCards();

    backend::SupabaseClient* m_client;
    const Clock& m_clock;
    LatestRequest m_load;
    bool m_loading = true;
    QString m_error;
    QList<StockItem> m_records;
    WindowType m_type = WindowType::Month;
    int m_monthCount = 1;
    int m_dayCount = 0;

    QPushButton* m_windowButton = nullptr;
    QPushButton* m_typeButton = nullptr;
    QMenu* m_typeMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    CardListArea* m_body = nullptr;
};
