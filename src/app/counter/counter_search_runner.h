#pragma once

#include "core_export.h"

#include "shared/item_record.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcorotask.h>

#include <memory>
#include <optional>

class CounterBackend;
class PriceReadAhead;
struct AllItemRow;

/// The counter's search box behind the screen: the 150 ms delay, the backend and cache searches run
/// together, and "latest search wins" (an overtaken search changes nothing).
class CORVANTA_CORE_EXPORT CounterSearchRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDelayMs = 150;

    explicit CounterSearchRunner(CounterBackend* backend, QObject* parent = nullptr);

    QList<StockItem> results() const { return m_results; }
    bool busy() const { return m_busy; }
    QString message() const { return m_message; }
    /// The cleaned query of the last applied search.
    QString lastQuery() const { return m_lastQuery; }

    /// An edit of the search box: cancels the pending search; empty text resets, other text searches after
    /// the delay.
    void textChanged(const QString& text);
    /// Enter: searches at once when the trimmed text is long enough.
    void submit(const QString& text);
    /// The close button: no results, the start message.
    void clear();
    /// Replaces one result in place (a fresher copy of the same item); false when it is no longer listed.
    bool replaceResult(const StockItem& item);

    /// One search. Only the most recently started one may apply its outcome.
    QCoro::Task<> search(QString text);

    /// Index of the first result whose item has no line on the memo, -1 for none.
    int firstNotOnMemo() const;
    /// Whether the open memo has a line of the item.
    static bool onMemo(const QString& itemId);

    /// The backend's row of a listed item as the last applied search read it.
    std::optional<QJsonObject> backendRow(const QString& itemId) const;

    /// The price check the last applied search sent ahead for the item it is likely to select (none for a query
    /// too short to select by itself), handed over once: later selections read the prices afresh.
    std::shared_ptr<PriceReadAhead> takePriceReadAhead();

    static QString startMessage();

signals:
    /// Results, busy or message changed; the selection must be dropped.
    void changed();
    /// A search applied its results (not when overtaken); `query` is its cleaned text.
    void applied(const QString& query);

private:
    void reset(const QString& message);
    void sendPriceCheckAhead(const QString& owner, const QList<AllItemRow>& cached);

    CounterBackend* m_backend = nullptr;
    QTimer m_delay;
    QString m_pending;
    quint64 m_generation = 0;
    QList<StockItem> m_results;
    bool m_busy = false;
    QString m_message;
    QString m_lastQuery;
    std::shared_ptr<PriceReadAhead> m_priceReadAhead;
    QHash<QString, QJsonObject> m_backendRows; // by trimmed item id
};
