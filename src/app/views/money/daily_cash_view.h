#pragma once

#include "money/cash_person.h"
#include "utils/latest_request.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class BusyIndicator;
class Clock;
class ListStates;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

/// All Cash Out/In: every cash booking of the account, newest first, read ten more at a time on scrolling, narrowed
/// by day, by direction and by amount; each booking's values read back from its record text. Reads only.
class DailyCashView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageStep = 10;
    /// More rows are asked for when the list is scrolled to within this many pixels of its end.
    static constexpr int kLoadMoreDistance = 120;
    /// From this window width the filters stand on one line.
    static constexpr int kWideFilters = 700;
    static const QDate kFirstDay;
    static const QDate kLastDay;

    /// `client`: the backend the bookings are read from. `clock`: the day the page opens on; it must outlive the
    /// page.
    DailyCashView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent = nullptr);

    /// The amount button's text from the min and max texts (trimmed).
    static QString amountLabel(const QString& minText, const QString& maxText);
    /// Whether a booking of `amount` passes the bounds (a text that is not a number is no bound).
    static bool amountKept(double amount, const QString& minText, const QString& maxText);
    static QString titleText(const QString& type);
    static QString emptyText(const QString& type);
    static QString typeFilterLabel(const QString& type);
    /// The preset amounts the amount panel offers.
    static QList<double> presetAmounts();

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int limit() const { return m_limit; }
    QString type() const { return m_type; }
    QString dateText() const;
    QString minText() const { return m_minText; }
    QString maxText() const { return m_maxText; }
    QList<CashHistoryRow> rows() const { return m_rows; }
    QDialog* datePicker() const { return m_datePicker; }
    QDialog* amountPanel() const { return m_amountPanel; }
    /// The title and text of the last message the page showed.
    QString lastMessage() const { return m_lastMessage; }

public slots:
    /// Fetches again: with reset from ten rows, else with the current limit.
    void reload(bool reset = false);
    void loadMore();
    void setType(const QString& type);
    void pickDate();
    void openAmountFilterPanel();

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadCashHistory(bool reset);
    QCoro::Task<> loadMoreCashHistory();
    QWidget* buildItem(const CashHistoryRow& row);
    void rebuild();
    void applyFilterLayout();
    void showSimpleMsg(const QString& title, const QString& message, QWidget* parent);

    QList<CashHistoryRow> m_rows;
    QString m_type = QStringLiteral("all");
    backend::SupabaseClient* m_client;
    const Clock& m_clock;
    QDate m_pickedDate;
    bool m_picking = false;
    QString m_minText;
    QString m_maxText;
    int m_limit = kPageStep;
    bool m_hasMore = true;
    bool m_loading = true;
    bool m_loadingMore = false;
    LatestRequest m_request;
    /// Why the last load failed; empty after a success.
    QString m_failure;
    QString m_lastMessage;

    QLabel* m_title = nullptr;
    QLineEdit* m_dateField = nullptr;
    QPushButton* m_typeButton = nullptr;
    QPushButton* m_amountButton = nullptr;
    QGridLayout* m_filters = nullptr;
    QWidget* m_dateBox = nullptr;
    ListStates* m_body = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPointer<QDialog> m_datePicker;
    QPointer<QDialog> m_amountPanel;
};
