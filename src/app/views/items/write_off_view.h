#pragma once

#include "items/write_off_rules.h"
#include "utils/latest_request.h"
#include "views/widgets/write_off_dialog.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class CardListArea;
class Clock;
class QLabel;
class QLineEdit;
class QPushButton;

class Preferences;

namespace backend {
class SupabaseClient;
}

/// Everything in which the expired and the damaged write-off pages differ.
struct WriteOffConfig
{
    QString name; ///< objectName of the page
    QString title;
    QString recordsProcedure;
    QString entryProcedure;
    QString itemType; ///< `p_item_type`
    QString recordsHint;
    QString entryHint;
    QString recordsButton;
    QString entryButton;
    QString emptyRecords;
    QString emptyEntry;
    QString dialogTitle; ///< also the dialog's button
    QString successMessage;
    /// The first records page waits for the user lookup, and is not asked for when it fails.
    bool recordsAfterLookup = false;
    bool trimUserName = false;
    /// The entry-mode button also loads the first page of items.
    bool entryButtonLoads = true;
    /// The progress indicator replaces the list on every load of either mode; otherwise only on a first records
    /// page.
    bool progressOnEveryLoad = true;
    /// Entry rows fall back to `data`'s keys or to the row itself, and rows without an id are dropped.
    bool tolerantRows = false;
    /// A failed item load shows this snack bar prefix instead of the error card; empty: the error card.
    QString entryFailurePrefix;
    /// The dialog has the month field, and the write-off is dated by it; otherwise by the day of saving.
    bool monthPicker = true;

    static WriteOffConfig expired();
    static WriteOffConfig damaged();
};

/// A write-off page: in the records mode the account's write-offs of one kind, in the entry mode its items
/// to write off; tapping an item opens the entry dialog, which sends `add_item_expire_damage_stock`.
class WriteOffView : public QWidget
{
    Q_OBJECT
public:
    enum Mode { Records = 0, Entry = 1 };
    static constexpr int kNearEnd = 100;

    /// client: the backend client to use; with none the page says no one is logged in. clock: the moment a
    /// write-off is dated and keyed by, and "today" for the cards; it must outlive the page.
    WriteOffView(WriteOffConfig config, backend::SupabaseClient* client, Preferences& prefs, const Clock& clock,
                 QWidget* parent = nullptr);
    ~WriteOffView() override;

    const WriteOffConfig& config() const { return m_config; }
    // What the page holds, for the tests.
    int mode() const { return m_mode; }
    QList<WriteOffRules::Record> records() const { return m_records; }
    QList<StockItem> items() const { return m_items; }
    int offset() const { return m_offset; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasError() const { return m_error; }
    QString errorTitle() const { return m_errorTitle; }
    QString errorDetail() const { return m_errorDetail; }
    QString userName() const { return m_userName; }
    QString userNameKey() const { return m_userNameKey; }
    QString performer() const { return m_performer; }
    /// The entry dialog while one is open.
    WriteOffDialog* dialog() const { return m_dialog; }

    /// User name, user-name key and performer from the local session and the staff table; throws on failure.
    QCoro::Task<> loadLocal();
    /// One page of write-off records (`more`: the next page).
    QCoro::Task<> loadRecords(bool more = false);
    /// One page of items to write off.
    QCoro::Task<> loadEntries(bool more = false);
    /// The mode buttons.
    void showRecordsMode();
    void showEntryMode();
    /// Checks and opens the entry dialog for an item.
    QCoro::Task<> showWriteOffDialog(StockItem item);
    /// What the page says of the write-offs an earlier attempt or run left unfinished (empty when none).
    QString unfinishedText() const;
    bool isFinishingUnfinished() const { return m_finishing; }

signals:
    /// A load has been taken in, failed, or was dropped for a newer one.
    void listSettled();
    /// The user lookup at the start has ended.
    void localLoaded();
    /// The page has tried to finish the write-offs left unfinished when it opened.
    void unfinishedSettled();

private:
    QCoro::Task<> start();
    QCoro::Task<> init();
    QCoro::Task<> loadPage(Mode mode, bool more);
    QCoro::Task<> sendEntry(WriteOffRules::Entry entry);
    QCoro::Task<> finishEntry(QString itemId);
    QCoro::Task<> finishUnfinished();
    void showUnfinished();
    QString accountId() const;
    /// Whether a backend client is there to ask (the shared one is made at start-up).
    bool hasClient() const;
    backend::SupabaseClient& client() const;
    void onSearchChanged(const QString& text);
    void onScroll();
    void showState();
    void buildList();
    QWidget* recordCard(const WriteOffRules::Record& record) const;

    WriteOffConfig m_config;
    backend::SupabaseClient* m_client = nullptr;
    Preferences& m_prefs;
    const Clock& m_clock;
    int m_mode = Records;
    QList<WriteOffRules::Record> m_records;
    QList<StockItem> m_items;
    int m_offset = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_firstPageLoading = false;
    bool m_loadingMore = false;
    bool m_error = false;
    QString m_errorTitle;
    QString m_errorDetail;
    QString m_userName;
    QString m_userNameKey;
    QString m_performer;
    // Every load takes a number: only the newest one's answer changes the lists.
    LatestRequest m_loads;
    QPointer<WriteOffDialog> m_dialog;
    bool m_finishing = false;
    QMap<QString, QString> m_unfinishedLines; // by item id
    int m_shownMode = -1;
    int m_shownCount = -1;

    QLineEdit* m_search = nullptr;
    CardListArea* m_body = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_unfinishedLabel = nullptr;
    QLabel* m_errorTitleLabel = nullptr;
    QLabel* m_errorDetailLabel = nullptr;
    QPushButton* m_recordsButton = nullptr;
    QPushButton* m_entryButton = nullptr;
};
