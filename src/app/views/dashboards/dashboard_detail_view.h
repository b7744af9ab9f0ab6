#pragma once

#include "dashboard/dashboard_backend.h"
#include "dashboard/dashboard_card_data.h"
#include "dashboard/record_lists.h"
#include "utils/latest_request.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QStringListModel;
class QStackedWidget;
class QVBoxLayout;

/// The daily, monthly or yearly record list; the mode ("all_days", "all_months" or "all_years")
/// is fixed for the page's life, so a change of mode means a new page. A tile opens the record dialog with the
/// figures of its day, month or year, computed as the dashboard summary computes them.
class DashboardDetailView : public QWidget
{
    Q_OBJECT
public:
    DashboardDetailView(const QString& mode, std::shared_ptr<DashboardBackend> backend, QWidget* parent = nullptr);
    ~DashboardDetailView() override;

    QString mode() const { return m_mode; }
    bool isLoading() const { return m_loading; }
    /// The tiles' keys, in the order shown.
    QStringList keys() const { return m_keys; }
    /// The list of tiles (one row per key).
    QListView* recordList() const { return m_list; }

    /// Opens the record dialog of a key, as a tap on its tile does.
    void showSelectedDashboardDetail(const QString& key);
    /// The open record dialog (an overlay over the window), or null.
    QWidget* recordDialog() const { return m_dialog; }
    void closeRecordDialog();
    bool isDialogLoading() const { return m_dialogLoading; }
    std::optional<DashboardCardData> selectedCard() const { return m_selectedCard; }

    /// The dialog's size: at most 900 by 750, 20 pixels inside the window.
    static QSize dialogSize(const QSize& window);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> openAllList();
    QCoro::Task<> loadSelectedRecord(QString key, quint64 request);
    void buildLayout();
    void showList();
    void rebuildDialogBody();
    void placeDialog();

    const QString m_mode;
    const std::optional<RecordLists::Mode> m_config;
    std::shared_ptr<DashboardBackend> m_backend;

    bool m_loading = true;
    /// The last list read failed: the account's records are unknown, not none.
    bool m_listFailed = false;
    QStringList m_keys;
    bool m_dialogLoading = false;
    std::optional<DashboardCardData> m_selectedCard;
    QString m_dialogKey;
    LatestRequest m_recordRequests;

    QLabel* m_title = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    QListView* m_list = nullptr;
    QStringListModel* m_model = nullptr;
    QPointer<QWidget> m_dialog;
    QStackedWidget* m_dialogBody = nullptr;
    QVBoxLayout* m_dialogCards = nullptr;
};
