#pragma once

#include "purchases/picked_item.h"
#include "purchases/stock_list_line.h"
#include "utils/latest_request.h"
#include "views/widgets/item_card.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class Clock;
class LineListStore;
class PurchaseBackend;
class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class StockUpdateDialogPanel;

/// The item search on the left and the open line list on the right, with the line panel over the list: what the
/// purchase, the purchase return and the stock transfer pages share. The page owns the list's store and its money
/// fields; it hands this part the lines to show, and gets the panel's add and a card's delete back.
class StockListPart : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        /// The open list's store: an item already in it is refused.
        std::function<LineListStore&()> store;
        QString emptyListText;
        QString listName; // "purchase list", in "This item is already in the ..."
        ItemCard::Options cardOptions = ItemCard::Options::stockList();
        /// The search sends the text trimmed and lower-cased (taken literally), to the backend only, `searchLimit`
        /// rows; otherwise the cleaned query, merged with the local item cache.
        bool prefixSearch = false;
        int searchLimit = 20;
        /// A picked item opens the panel at once with the search row's values, then re-reads them silently.
        bool selectAtOnce = false;
        // The line panel.
        QString addButtonText;
        QString noteText;
        bool mrpEditable = true;
        /// No total-buy choice: the panel's mode is never fixed by the lines either.
        bool hideTotalBuyOption = false;
        // The help button.
        QString helpTooltip;
        QString helpTitle;
        QString helpText;
    };
    /// What the page does for the part: the panel's add (awaited by the panel), a card's delete, and whether an
    /// item may join the list (a refusal explains itself).
    struct Actions
    {
        std::function<QCoro::Task<>(QString qty, QString mrp, QString totalBuy, bool totalBuyMode)> addLine;
        std::function<void(qint64 id)> deleteLine;
        std::function<bool(const StockItem& item)> accepts;
    };

    /// clock: what "today" is for the result cards; it must outlive the part.
    StockListPart(PurchaseBackend& backend, const Clock& clock, Options options, QWidget* parent = nullptr);
    ~StockListPart() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }
    /// The account whose items are searched; empty: nobody is signed in.
    void setOwnerUid(const QString& ownerUid) { m_ownerUid = ownerUid; }
    /// Under the search results on the left, shown only while there are no results when `hideWithResults`.
    void addLeftBottom(QWidget* block, bool hideWithResults);
    /// Under the line list on the right, likewise.
    void addRightBottom(QWidget* block, bool hideWithResults);
    /// The card the page fills with the last saved invoice; shown while the list is empty and `setPreviewShown`.
    QFrame* previewCard() const { return m_previewCard; }

    /// Shows the list's lines (newest first) and keeps them for the panel's mode; `previewShown` shows the preview
    /// card in place of the empty-list text.
    void setLines(const QList<StockListLine>& lines, bool previewShown);
    /// A list locked by an unfinished save: its cards cannot be deleted.
    void setLinesLocked(bool locked);
    void focusSearch();

    bool isSearchBusy() const { return m_searchBusy; }
    const QList<StockItem>& results() const { return m_results; }
    QString searchMessage() const;
    std::optional<QVariantMap> selectedItem() const;
    /// The picked item with the stock and prices read for it; none when nothing is picked.
    const std::optional<PickedItem>& picked() const { return m_picked; }
    bool isPanelShown() const { return m_showRightOverlay; }
    StockUpdateDialogPanel* panel() const { return m_panel; }

    QCoro::Task<> searchItems(QString text);
    QCoro::Task<> onCardTapped(StockItem item);
    QCoro::Task<> selectItem(StockItem item);
    /// Hides the panel and empties the search box and its results.
    void clearSearchAfterAdd();
    void showHelp();

signals:
    void searchBusyChanged(bool busy);
    /// A pick was refused after the backend's re-read; the page tells the user.
    void refused(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSearchBar();
    QWidget* buildRightPanel();
    void clearSearch();
    void setSearchBusy(bool busy);
    void showResults();
    void updateBottomVisibility();
    void updatePanel();
    QCoro::Task<> selectItemAfterRead(StockItem item);
    QCoro::Task<> selectItemAtOnce(StockItem item);

    PurchaseBackend& m_backend;
    const Clock& m_clock;
    Options m_options;
    Actions m_actions;
    QString m_ownerUid;

    bool m_searchBusy = false;
    LatestRequest m_searchRequest;
    QList<StockItem> m_results;
    std::optional<PickedItem> m_picked;
    bool m_showRightOverlay = false;
    QList<StockListLine> m_lines;
    QList<StockListLine> m_shownLines;
    bool m_locked = false;

    QBoxLayout* m_halves = nullptr;
    QFrame* m_rule = nullptr;
    QVBoxLayout* m_leftCol = nullptr;
    QVBoxLayout* m_rightCol = nullptr;
    QList<QWidget*> m_hiddenWithResults;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_resultsArea = nullptr;
    QVBoxLayout* m_resultsList = nullptr;
    QLabel* m_message = nullptr;
    QFrame* m_rightBox = nullptr;
    QStackedWidget* m_linesArea = nullptr;
    QVBoxLayout* m_linesList = nullptr;
    QFrame* m_previewCard = nullptr;
    QWidget* m_overlay = nullptr;
    StockUpdateDialogPanel* m_panel = nullptr;
};
