#pragma once

#include "dashboard/dashboard_backend.h"
#include "dashboard/item_totals.h"
#include "utils/latest_request.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

class ListStates;
class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

/// Total & Monthly Sales: every item the shop has sold with its all-time totals, summed from the per-item sales
/// rows; a tap on an item opens a panel over the page with its sales month by month.
class ItemBasedTotalSalesView : public QWidget
{
    Q_OBJECT
public:
    explicit ItemBasedTotalSalesView(std::shared_ptr<DashboardBackend> backend, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<ItemTotal>& totals() const { return m_totals; }

    /// Opens the month panel of an item, as a tap on its card does.
    void openMonthDialog(const QString& itemId, const QString& name);
    /// Closes the month panel, as its close button does.
    void closeMonthDialog();
    bool isMonthPanelOpen() const { return m_panelOpen; }
    bool isMonthPanelLoading() const { return m_panelLoading; }
    const QList<ItemTotal>& monthRows() const { return m_monthRows; }

    /// The four cells of a value table: QTY, MRP, BYP, SLP; the money without trailing zeros, to the cent.
    static QStringList valueCells(const ItemTotal& total);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadItems();
    QCoro::Task<> loadMonths(QString itemId, quint64 request);
    void buildLayout();
    void buildMonthPanel();
    void showItems();
    void showMonthPanel();
    void placeMonthPanel();

    std::shared_ptr<DashboardBackend> m_backend;
    bool m_loading = true;
    /// The last item read failed: the totals are unknown, not none.
    bool m_loadFailed = false;
    QList<ItemTotal> m_totals;
    bool m_panelOpen = false;
    bool m_panelLoading = false;
    QString m_panelName;
    QList<ItemTotal> m_monthRows;
    /// Why the open panel's months could not be read; empty after a success.
    QString m_panelFailure;
    LatestRequest m_monthRequests;

    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    class TotalsModel;
    QListView* m_list = nullptr;
    TotalsModel* m_model = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_panelCard = nullptr;
    QLabel* m_panelTitle = nullptr;
    ListStates* m_panelBody = nullptr;
    QVBoxLayout* m_monthCards = nullptr;
};
