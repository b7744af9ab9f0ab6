#pragma once

#include "shared/item_record.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QDate>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class CounterBackend;
class PriceReadAhead;
class SessionGuard;
namespace backend {
class SupabaseClient;
}
class CounterSearchRunner;
class ItemCard;
class MemoBlankPanel;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QBoxLayout;
class QVBoxLayout;

/// The sales page: the item search with its result cards, the sale dialog over the memo column, and the
/// keyboard routing of the whole counter.
class HomeView : public QWidget
{
    Q_OBJECT
public:
    /// services: the backend client the memo column and session supervision work with, and the preferences,
    /// clock and memo signal of the memo; backend: the counter's calls (none: over the services' client);
    /// session: the supervision the page starts once shown (none: no supervision); the view does not take
    /// ownership of any.
    HomeView(bool sideNavVisible, CounterServices services, CounterBackend* backend = nullptr,
             SessionGuard* session = nullptr, QWidget* parent = nullptr);
    ~HomeView() override;

    void setSideNavVisible(bool visible);
    bool sideNavVisible() const { return m_sideNavVisible; }
    /// Whether the memo column stands under the search and its results, the page being too narrow for both side
    /// by side.
    bool isStacked() const { return m_stacked; }

    /// Gives the search box the focus with the caret at the end (the memo panel calls it after a save).
    void focusSearch();
    /// Back (Escape): closes the sale dialog, else asks "Exit App".
    void backRequest();

    int selectedIndex() const { return m_selectedIndex; }
    std::optional<StockItem> selectedItem() const { return m_selected; }
    QList<StockItem> results() const;
    SaleDialogPanel* saleDialog() const { return m_dialog; }
    MemoBlankPanel* memoPanel() const { return m_memoPanel; }

    /// Tries to select result i; true when the item became selected (and the sale dialog opened).
    /// `ahead`: the price check the search sent for the item it selects, used when it is for this item.
    QCoro::Task<bool> selectAt(int index, bool warnDuplicate, std::shared_ptr<PriceReadAhead> ahead = {});

signals:
    /// A numpad key the counter passes to the open sale dialog's quantity.
    void numpadKey(const QString& key);
    /// No auth session 600 ms after the page was built: the frame shows the sign-in page.
    void loginRequired();
    /// "Yes" in "Exit App".
    void exitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void onSearchTextChanged(const QString& text);
    void onRunnerChanged();
    void onSearchApplied(const QString& query);
    void rebuildResults();
    void restyleCards();
    void clearSelection();
    /// Closes the sale dialog and readies the search box for the next scan (focused, text selected).
    void closeDialogToSearch();
    void openDialogFor(const StockItem& item);
    QCoro::Task<> refreshInBackground(StockItem item);
    /// The freshness check's record in place of the listed one (its card redrawn, the dialog updated).
    void showFresh(const StockItem& fresh);
    /// A result's card; a tap selects it with the duplicate warning.
    ItemCard* makeCard(const StockItem& item, const QDate& today);
    QCoro::Task<> stepSelection(int direction);
    void reloadMemoItems();
    void showSnack(const QString& text);
    void showMessage(const QString& title, const QString& text);
    bool focusInCounter() const;
    void applyInsets();
    void placeColumns();
    void placeDialog();

    bool m_sideNavVisible = true;
    bool m_stacked = false;
    std::unique_ptr<CounterBackend> m_ownedBackend;
    CounterBackend* m_backend = nullptr;
    CounterServices m_services;
    backend::SupabaseClient* m_client = nullptr;
    QPointer<SessionGuard> m_session;
    CounterSearchRunner* m_runner = nullptr;

    QLineEdit* m_search = nullptr;
    QStackedWidget* m_resultsArea = nullptr;
    QLabel* m_message = nullptr;
    QScrollArea* m_resultList = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QList<ItemCard*> m_cards;
    QBoxLayout* m_columns = nullptr;
    QWidget* m_memoColumn = nullptr;
    MemoBlankPanel* m_memoPanel = nullptr;
    QLabel* m_snack = nullptr;
    QTimer* m_snackTimer = nullptr;
    QWidget* m_leftColumn = nullptr;

    QPointer<SaleDialogPanel> m_dialog;
    std::optional<StockItem> m_selected;
    int m_selectedIndex = -1;
    QSet<QString> m_onMemo;
    bool m_hadSession = false;
};
