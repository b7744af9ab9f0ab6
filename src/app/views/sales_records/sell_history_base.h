#pragma once

#include "sales_records/sales_records_backend.h"
#include "utils/latest_request.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

class Clock;
class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ScrollPaging;

/// The three sales history reports of a chosen day, ten rows at a time: "Sales Records" (what was sold), "Sales
/// History" (every sale line with its seller) and "Sales Return History" (every return line). They differ in their
/// title bar, texts, number text, card and a few rules, which their configuration holds.
class SellHistoryBase : public QWidget
{
    Q_OBJECT
public:
    struct Config
    {
        /// "Sales Records": the day drop-down is the title, the quantity in the three-decimal text, an empty name
        /// shows "Unnamed Item", and a failed page keeps "has more". The history pages: a title with the drop-down at
        /// its right, the quantity in the two-decimal text, the seller and the date on each card. Money is in the
        /// two-decimal text on every page.
        bool salesRecords = false;
        QString objectName;
        QString title; // the history pages' title
        QString procedure;
        QString todayEmptyText;
        QString emptyText;
        /// The history pages' diagnostic line before a failed page's error; empty for none.
        QString errorLine;
    };

    static Config salesRecordsConfig();
    static Config sellHistoryConfig();
    static Config returnHistoryConfig();

    /// clock: "now" for the day options and a day's first page; it must outlive the page.
    SellHistoryBase(const Config& config, std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock,
                    QWidget* parent = nullptr);
    ~SellHistoryBase() override;

    const Config& config() const { return m_config; }
    int itemDay() const { return m_itemDay; }
    const QList<QDate>& dayOptions() const { return m_dayOptions; }
    std::optional<QDate> selectedDay() const;
    const QJsonArray& rows() const { return m_rows; }
    int offset() const { return m_offset; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }

    /// Chooses a day, as the drop-down does.
    void changeDay(const QDate& day);
    /// Asks for the next page when the list is near its end, as a scroll does.
    void onScroll();

    /// A card's value texts, in the order quantity, buy price, MRP, sale price.
    QStringList valueTexts(const QJsonObject& row) const;
    /// A card's name: trimmed and "Unnamed Item" when blank on "Sales Records", as it comes on the history pages.
    QString nameText(const QJsonObject& row) const;
    /// A value as a number: absent, true and false are 0; a number as it is; text trimmed and read as a decimal,
    /// 0 when it is empty, "null", "false" or not a number.
    static double readNum(const QJsonValue& value);

private:
    QCoro::Task<> initialize();
    QCoro::Task<> loadItemDay();
    void createDateOptions();
    QCoro::Task<> loadItems(bool loadMore = false);
    void buildLayout();
    void showBody();
    void clearCards();
    QWidget* buildItemCard(const QJsonObject& row, QWidget* parent) const;
    bool isTodaySelected() const;

    const Config m_config;
    std::shared_ptr<SalesRecordsBackend> m_backend;
    const Clock& m_clock;

    int m_itemDay = 1;
    QList<QDate> m_dayOptions;
    /// "Sales Records" selects a day once its options exist; the history pages start on the moment of opening.
    std::optional<QDateTime> m_selected;
    QJsonArray m_rows;
    int m_offset = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    /// The selected day's first page failed: its rows are unknown, not none.
    bool m_failed = false;
    /// A next page failed: it is asked again when the reader scrolls, not when the list settles after the failure.
    bool m_nextPageFailed = false;
    LatestRequest m_days;
    quint64 m_dayRequest = 0;

    QLabel* m_title = nullptr;
    QComboBox* m_dayBox = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_hint = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QWidget* m_moreRow = nullptr;
    /// How many of the rows have their card in the list.
    int m_cardRows = 0;
    ScrollPaging* m_paging = nullptr;
};
