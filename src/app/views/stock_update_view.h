#pragma once

#include "utils/latest_request.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class LineListStore;
class Preferences;
class PurchaseBackend;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class StockUpdateDialogPanel;

/// Add Purchase: the account's items searched on the left, the open purchase list on the right with the line
/// panel over it and the money block below. The list lives in the line-list store and survives a restart, and
/// holds one supplier's items until it is saved or emptied.
///
/// The page is written once for the three list pages; a Variant names what differs (store, supplier preference,
/// texts, the panel's options), so the purchase return and the stock transfer are variants of it.
class StockUpdateView : public QWidget
{
    Q_OBJECT
public:
    struct Variant
    {
        std::function<LineListStore&()> store;
        /// The preference that keeps the open list's supplier; empty for a list not locked to one supplier.
        QString companyPreference;
        QString emptyListText;
        QString addButtonText;
        QString noteText;
        QString listName; // "purchase list", in "This item is already in the ..."
        bool mrpEditable = true;
        bool hideTotalBuyOption = false;

        static Variant purchase();
    };

    explicit StockUpdateView(QWidget* parent = nullptr);
    /// The same page over a given backend and preference store (tests); the view takes neither.
    StockUpdateView(PurchaseBackend* backend, Preferences* preferences, Variant variant = Variant::purchase(),
                    QWidget* parent = nullptr);
    ~StockUpdateView() override;

    static QString purchaseHelpText();

    bool isLoaded() const { return m_loaded; }
    bool isSearchBusy() const { return m_searchBusy; }
    const QList<QVariantMap>& results() const { return m_results; }
    QString searchMessage() const;
    const QList<QVariantMap>& lineRows() const { return m_rows; }
    std::optional<QVariantMap> selectedItem() const { return m_selectedItem; }
    bool isPanelShown() const { return m_showRightOverlay; }
    StockUpdateDialogPanel* panel() const { return m_panel; }
    QString netPay() const { return m_netPay; }

    // The page's operations, public for tests and for the payment part of the page.
    QCoro::Task<> searchItems(QString text);
    QCoro::Task<> onCardTapped(QVariantMap record);
    QCoro::Task<> selectItem(QVariantMap record);
    bool canAddCompany(const QString& company);
    QCoro::Task<> handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode);
    void loadSqliteItems();
    void deleteLine(qint64 id);
    /// Re-percents the lines for the current Total Buy Price now (normally coalesced after the field changes).
    void onPaidChanged();
    double totalMrp() const;
    double totalTbuy() const;
    std::optional<bool> fixedHasTotalBuyMode() const;
    void showPurchaseHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    QWidget* buildSearchBar();
    QWidget* buildRightPanel();
    QWidget* buildRightBottomOnly();
    QLineEdit* buildBottomField(const QString& name, const QString& hint, bool numeric);
    void clearSearch();
    /// Hides the panel and empties the search box and its results.
    void clearSearchAfterAdd();
    void showResults();
    void showLines();
    void updateNetPayCtrl();
    void loadSavedCompanyOnOpen();
    void updatePaidAmountForTbuyMode();
    void updatePanel();
    void updateBottomVisibility();
    void setSearchBusy(bool busy);

    PurchaseBackend* m_backend = nullptr;
    std::unique_ptr<PurchaseBackend> m_ownBackend;
    Preferences* m_prefs = nullptr;
    Variant m_variant;

    QString m_ownerUid;
    bool m_loaded = false;
    bool m_searchBusy = false;
    bool m_saveBusy = false;
    LatestRequest m_searchRequest;
    QList<QVariantMap> m_results;
    std::optional<QVariantMap> m_selectedItem;
    bool m_showRightOverlay = false;
    QString m_selectedHtl;
    QString m_selectedDpr;
    QString m_selectedSfx;
    QList<QVariantMap> m_rows;
    QStringList m_shownLines;
    QString m_netPay = QStringLiteral("0.000");

    QStackedWidget* m_pages = nullptr;
    class QBoxLayout* m_halves = nullptr;
    class QFrame* m_rule = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_resultsArea = nullptr;
    QVBoxLayout* m_resultsList = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_leftBottom = nullptr;
    QLineEdit* m_totalMrp = nullptr;
    QLineEdit* m_company = nullptr;
    QWidget* m_rightBox = nullptr;
    QStackedWidget* m_linesArea = nullptr;
    QVBoxLayout* m_linesList = nullptr;
    QWidget* m_overlay = nullptr;
    StockUpdateDialogPanel* m_panel = nullptr;
    QWidget* m_moneyBlock = nullptr;
    QLineEdit* m_totalBuy = nullptr;
    QLineEdit* m_paid = nullptr;
    QLineEdit* m_due = nullptr;
    QLineEdit* m_adjust = nullptr;
    QLineEdit* m_invoiceId = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_method = nullptr;
    QTimer* m_percentTimer = nullptr;
};
