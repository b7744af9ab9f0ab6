#pragma once

#include "core_export.h"
#include "db/final_memo_db.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

class SalesRecordsBackend;

/// What the saved memo archive and the sales return search take alike from the account: the shop texts shown,
/// printed and stored with a memo (the defaults until the account's are read), and a server memo turned into a
/// final memo record. Owned by the search it serves.
class CORVANTA_CORE_EXPORT SavedMemoSource : public QObject
{
    Q_OBJECT
public:
    explicit SavedMemoSource(SalesRecordsBackend& backend, QObject* parent = nullptr);

    QString shopInfo() const { return m_shopInfo; }
    QString conditionText() const { return m_condition; }

    /// Reads the account's shop texts; a text the account lacks, or a failed read, keeps the one held.
    QCoro::Task<> loadShopCondition();
    /// `record` as it opens into a preview: with the shop texts held and marked as kept on this computer.
    SavedMemo opened(SavedMemo record) const;
    /// Downloads the memo of a server header (`get_sell_history_memo_by_id`) and converts it with the shop texts
    /// held when it is asked for; the record is not stored. Throws "Memo not found" for no answer, the backend's
    /// error otherwise.
    QCoro::Task<FinalMemo> fetchServerMemo(SavedMemo header, QString memoId, QString uid);

signals:
    /// The shop texts were read.
    void textsLoaded();

private:
    SalesRecordsBackend& m_backend;
    QString m_shopInfo;
    QString m_condition;
};
