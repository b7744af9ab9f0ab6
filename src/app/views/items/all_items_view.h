#pragma once

#include "items/item_pages.h"
#include "items/page_cursor.h"
#include "utils/latest_request.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class CardListArea;
class Clock;
class BusyButton;
class ItemCard;

namespace backend {
class SupabaseClient;
}

/// The item list: the account's items newest first, ten at a time, a search by the start of the search key,
/// and an edit panel beside the list that sends an item's new details and prices (never its stock) and shows
/// its barcode, asking the backend for one when the item has none.
class AllItemsView : public QWidget
{
    Q_OBJECT
public:
    /// client: the backend the list reads and updates; null means none (the list says "User not found").
    /// clock: what "today" is for the cards' expiry badges; it must outlive the page.
    AllItemsView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent = nullptr);
    ~AllItemsView() override;

    static constexpr int kLeftWidth = 400;
    static constexpr int kNearEnd = 200;
    static constexpr int kPanelMinWidth = 320;
    static const QString kMinimumMessage;

    /// The edit panel's fields, in the order they fill from the item: label, hint, what fills it, parameter.
    struct EditField
    {
        const char* objectName;
        const char* label;
        const char* hint;
        QString (*fill)(const StockItem& item); ///< null: filled with nothing
        const char* parameter; ///< empty: not sent
        bool number; ///< sent as a JSON number
    };
    static const QList<EditField>& editFields();

    /// The fourteen parameters of an update from the fields' texts, in the order the procedure takes them.
    static QJsonObject updateParameters(const QString& itemId, const QHash<QString, QString>& fieldTexts);
    /// The first failing check of the fields' texts, or nothing.
    static std::optional<QString> validateEditInputs(const QHash<QString, QString>& fieldTexts);

    // What the page holds, for the tests.
    QList<StockItem> records() const { return m_records; }
    int offset() const { return m_pages.offset; }
    bool hasMorePages() const { return m_pages.hasMore; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_pages.loadingMore; }
    QString searchText() const { return m_searchText; }
    QString listMessage() const { return m_listMessage; }
    bool isPanelOpen() const { return m_panelOpen && m_selected.has_value(); }
    std::optional<StockItem> selectedRecord() const { return m_selected; }
    bool isSaving() const { return m_saving; }
    bool isExpiryValid() const { return m_expiryValid; }
    QString barcodeText() const { return m_barcodeText; }
    bool isBarcodeBusy() const { return m_barcodeBusy; }
    std::optional<QString> barcodeError() const { return m_barcodeError; }
    QString endRowText() const;

    QCoro::Task<> loadInitialItems();
    QCoro::Task<> searchItems(QString text);
    QCoro::Task<> loadMoreItems();
    QCoro::Task<> updateItem();
    void openEditPanel(int recordIndex);
    void closeEditPanel();

signals:
    /// A first page, search or next page has been taken in (or failed, or was not asked for).
    void listSettled();
    /// An update has ended, whatever its outcome.
    void updateSettled();
    /// A barcode answer (or failure) has been taken in.
    void barcodeSettled();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The first page of the newest items (`search` empty) or of a search.
    QCoro::Task<> readFirstPage(QString search);
    QCoro::Task<> refreshList();
    QCoro::Task<> ensureBarcodeInBackground(StockItem record);
    void handleEditExpireDateChanged(const QString& text);
    void onExpiryEdited(const QString& text);
    void rememberExpiry();
    void fillEditFields(const StockItem& record);
    void showEditError(const QString& message);
    QHash<QString, QString> fieldTexts() const;
    QString accountId() const;
    backend::SupabaseClient& client() const;

    void buildLayout();
    QWidget* buildHeader();
    QWidget* buildSearchRow();
    QWidget* buildListArea();
    QWidget* buildEditPanel();
    QWidget* buildBarcodeView();
    void showList();
    void showBarcode();
    /// Whether the open panel shows the item with this id.
    bool panelHolds(const QString& itemId) const;
    void showPanel();
    void placePanes();
    void showSaving();
    void showHelp();
    void clearSearch();

    backend::SupabaseClient* m_client = nullptr;
    const Clock& m_clock;
    QList<StockItem> m_records;
    PageCursor m_pages { ItemPages::kPageSize };
    bool m_loading = true;
    QString m_searchText;
    QString m_listMessage;
    bool m_panelOpen = false;
    std::optional<StockItem> m_selected;
    bool m_saving = false;
    bool m_expiryValid = true;
    QString m_barcodeText;
    bool m_barcodeBusy = false;
    std::optional<QString> m_barcodeError;
    QSet<QString> m_barcodeRequests;
    // First pages and searches take a number; their answers, and next pages asked for under an older number,
    // are dropped once a newer list has started.
    LatestRequest m_list;
    bool m_focusedOnce = false;
    int m_shownCards = 0;
    QString m_expiryBefore;
    int m_expiryCaretBefore = 0;
    int m_expirySelectionStart = 0;
    int m_expirySelectionLength = 0;

    QLineEdit* m_search = nullptr;
    QToolButton* m_clearButton = nullptr;
    QLabel* m_searchIcon = nullptr;
    CardListArea* m_listArea = nullptr;
    QStackedWidget* m_endRow = nullptr;
    QLabel* m_endLabel = nullptr;
    QWidget* m_leftPane = nullptr;
    QWidget* m_panel = nullptr;
    QHash<QString, QLineEdit*> m_fields;
    QList<QLineEdit*> m_enterChain;
    QLabel* m_expiryError = nullptr;
    BusyButton* m_updateButton = nullptr;
    QStackedWidget* m_barcodeStack = nullptr;
    QLabel* m_barcodeErrorLabel = nullptr;
    class BarcodeSymbol* m_barcodeSymbol = nullptr;
};
