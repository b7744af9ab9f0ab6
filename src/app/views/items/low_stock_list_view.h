#pragma once

#include "items/page_cursor.h"
#include "shared/item_record.h"
#include "utils/latest_request.h"
#include "views/widgets/supplier_selector.h"

#include <QJsonArray>
#include <QList>
#include <QWidget>

#include <qcorotask.h>

class CardListArea;
class Clock;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace backend {
class SupabaseClient;
}

/// Low Stock Product: the account's items at or below their alert level, ten at a time, for all suppliers or
/// one chosen in a searchable selector that shows each supplier's count of low items.
class LowStockListView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    static constexpr int kNearEnd = 200;

    /// client: the backend client to use; with none the page shows no account's items. clock: what "today" is
    /// for the cards' expiry badges; it must outlive the page.
    LowStockListView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent = nullptr);
    ~LowStockListView() override;

    /// Backend rows to the page's items: `data` with the row's `item_id`, `htl` and `jfx` over it, the stock and
    /// the alert level read as whole numbers. Throws when a row's `data` is not an object.
    static QList<StockItem> mapRows(const QJsonArray& rows);
    /// Sorts one page by stock read as a whole number, ascending; equal stock keeps the order received.
    static void sortPage(QList<StockItem>& page);

    // What the page holds, for the tests.
    QList<StockItem> items() const { return m_items; }
    QList<SupplierRow> companies() const { return m_companies; }
    QString selection() const { return m_selection; }
    int offset() const { return m_pages.offset; }
    bool hasMore() const { return m_pages.hasMore; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_pages.loadingMore; }
    QString errorText() const { return m_error; }
    QString companyError() const { return m_companyError; }
    /// The text of the list's last row: "No more items" once the list has ended, else empty.
    QString endRowText() const;
    SupplierSelector* selector() const { return m_selector; }

    QCoro::Task<> loadCompanies();
    QCoro::Task<> loadInitialItems();
    QCoro::Task<> loadMoreItems();
    /// What choosing a supplier in the selector does.
    QCoro::Task<> chooseSupplier(SupplierRow row);

signals:
    /// A first or further page has been taken in, failed, or was not asked for.
    void listSettled();

private:
    QCoro::Task<QList<SupplierRow>> fetchCompanies(QString search);
    QCoro::Task<QList<StockItem>> readPage(QString uid, QString company, int offset);
    QString accountId() const;
    backend::SupabaseClient& client() const;
    void onScroll();
    void showState();
    void buildCards();

    backend::SupabaseClient* m_client = nullptr;
    const Clock& m_clock;
    QList<SupplierRow> m_companies;
    QString m_selection;
    QList<StockItem> m_items;
    PageCursor m_pages { kPageSize };
    bool m_loading = true;
    QString m_error;
    QString m_companyError;
    // Each first page and each further page takes a number: an answer for an earlier selection or an earlier
    // refresh never replaces the newer list, and a further page of an earlier list is never appended.
    LatestRequest m_list;
    int m_shownCards = -1;

    SupplierSelector* m_selector = nullptr;
    QLabel* m_companyErrorLabel = nullptr;
    CardListArea* m_body = nullptr;
    QStackedWidget* m_endRow = nullptr;
    QLabel* m_endLabel = nullptr;
    QPushButton* m_refresh = nullptr;
};
