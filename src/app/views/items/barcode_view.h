#pragma once

#include "shared/item_record.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace backend {
class SupabaseClient;
}

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class Preferences;
class QVBoxLayout;

/// The label page: pick items of the shop ten at a time, give each picked item a barcode when it
/// has none, look at the barcodes and print one Code 128 label per picked item.
class BarcodeView : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend the items are read from and the barcodes asked of; prefs: where the label printer and
    /// paper are saved (outlives the page).
    BarcodeView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent = nullptr);
    ~BarcodeView() override;

    static constexpr int pageSize = 10;

    /// Backend rows to the page's items, in the rows' order.
    static QList<StockItem> mapRows(const QJsonArray& rows);
    /// "Napa 500mg Tablet 10s (pcs)": the non-empty of name, strength, form, size and the unit in brackets;
    /// "No Name" when all are empty.
    static QString nameLine(const StockItem& item);

    // What the page shows, for the tests.
    QList<StockItem> pageItems() const { return m_pageItems; }
    int pageIndex() const { return m_pageIndex; }
    bool hasNextPage() const { return m_hasNextPage; }
    bool isLoading() const { return m_loading; }
    QString query() const { return m_query; }
    QString listMessage() const { return m_listMessage; }
    QList<StockItem> selection() const { return m_selection; }
    QString knownBarcode(const QString& itemId) const { return m_barcodes.value(itemId); }
    bool isGenerating(const QString& itemId) const { return m_generating.value(itemId); }
    std::optional<QString> errorOf(const QString& itemId) const { return m_errors.value(itemId); }
    bool hasEntryFor(const QString& itemId) const;
    bool isPrinting() const { return m_printing; }

signals:
    /// A page or search answer (or its failure) has been taken in.
    void itemsSettled();
    /// A print run has ended, whatever its outcome.
    void printSettled();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeColumns();
    QCoro::Task<> loadInitialItems();
    QCoro::Task<> searchItems(QString text);
    QCoro::Task<> loadPage(int index);
    /// What a list request asks for: the newest items, a search, or another page of either.
    enum class ListRequest { Newest, Search, PageTurn };
    /// Asks for page `index` of the account's items and shows the answer, unless request `generation` has been
    /// overtaken by then.
    QCoro::Task<> fetchItems(ListRequest request, int index, int generation);
    QCoro::Task<> reload();
    void toggleItemSelection(const StockItem& item);
    /// A picked item's barcode entry: the item's own barcode, or one still to be made (answers true then).
    bool beginBarcodeEntry(const QString& itemId, const StockItem& item);
    QCoro::Task<> toggleSelectAllCurrentPage();
    QCoro::Task<> ensureSelectedItemBarcode(StockItem entry);
    QCoro::Task<> printAllSelectedBarcodes();
    /// A barcode the backend made for an item: the item's card in the list shows it.
    void takeMadeBarcode(const QString& itemId, const QString& barcode);
    void showHelp();
    void clearSearch();

    QString accountId() const;
    int selectionIndex(const QString& itemId) const;
    bool everyPageItemPicked() const;
    void takeRows(const QJsonArray& rows, const QString& emptyMessage);

    void buildLayout();
    void refreshList();
    void refreshSelection();
    QWidget* buildItemCard(const StockItem& item);
    QWidget* buildSelectedCard(const StockItem& entry);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    QList<StockItem> m_pageItems;
    int m_pageIndex = 0;
    bool m_hasNextPage = true;
    bool m_loading = true;
    QString m_query;
    QString m_listMessage = QStringLiteral("Type minimum 3 character");
    QList<StockItem> m_selection;
    QHash<QString, QString> m_barcodes;
    QHash<QString, bool> m_generating;
    QHash<QString, std::optional<QString>> m_errors;
    bool m_printing = false;
    // Each list request takes a number; an answer whose request was overtaken by a newer one is
    // dropped, so typing quickly never ends on an older search's rows.
    int m_listGeneration = 0;
    bool m_focusedOnce = false;

    QBoxLayout* m_columns = nullptr;
    QWidget* m_listColumn = nullptr;
    QWidget* m_selectionPanel = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_searchIcon = nullptr;
    QToolButton* m_clearButton = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QLabel* m_listMessageLabel = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_itemCount = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QPushButton* m_previous = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_selectedCount = nullptr;
    QPushButton* m_printAll = nullptr;
    QScrollArea* m_selectionScroll = nullptr;
};
