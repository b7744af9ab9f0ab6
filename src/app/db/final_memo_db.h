#pragma once

#include "core_export.h"
#include "sales_records/saved_memo.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <vector>

class SqliteDb;

/// Refusal of a final memo before anything is written; the message is shown to the cashier as it is.
class CORVANTA_CORE_EXPORT FinalMemoError : public std::runtime_error
{
public:
    explicit FinalMemoError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

/// One finished memo as the counter hands it over for the local history.
struct FinalMemo
{
    QString uid;
    QString memoId;
    QString displayMemoId;
    QString customerName;
    QString customerMobile;
    double totalPrice = 0;
    double discount = 0;
    double previousDue = 0;
    double payable = 0;
    double paid = 0;
    double currentDue = 0;
    QString conditionText;
    QString shopInfo;
    QVariantList items; // string-keyed maps, stored as JSON as given
    QString memoDate;
};

/// Saved memos: table `final_memo_history` of `final_memo.db`, one row per account and memo id.
class CORVANTA_CORE_EXPORT FinalMemoDB
{
public:
    static constexpr int kSchemaVersion = 4;

    static SqliteDb& database();
    static void close();

    /// Inserts one row and answers its id. Throws FinalMemoError for a missing account id, memo id or
    /// items, and SqliteError (a constraint error) when the account already has this memo id.
    static qint64 saveFinalMemo(const FinalMemo& memo);
    /// What became of one memo of saveFinalMemos: its row id, or why it was not stored.
    struct SaveOutcome
    {
        qint64 id = 0;
        QString error;
    };
    /// Inserts several memos in one transaction, so that they cost one write to the disk: each memo is stored or
    /// refused on its own, as saveFinalMemo would (a refused one leaves the others stored). Throws SqliteError
    /// only when the transaction itself fails, and then none is stored.
    static QList<SaveOutcome> saveFinalMemos(const QList<FinalMemo>& memos);
    /// What places a saved memo in a list, without the rest of its record.
    struct MemoDates
    {
        QString uid;
        QString memoId;
        /// As stored; nothing where the column is null.
        std::optional<QString> memoDate;
        std::optional<QString> createdAt;
    };
    /// The ids and dates of every memo of the account, the last inserted first, read on `db`: database() or a
    /// connection of the caller's own to the same file (a reader away from the window's thread).
    static std::vector<MemoDates> memoDates(SqliteDb& db, const QString& uid);
    /// The account's memo of this id read into its record (its lines stay in `itemsJson`); nothing when there is
    /// none.
    static std::optional<SavedMemo> finalMemo(const QString& uid, const QString& memoId);
    /// Every memo of the account read into its record, the last inserted first.
    static QList<SavedMemo> finalMemos(const QString& uid);
    static std::optional<QVariantMap> getFinalMemoByMemoId(const QString& uid, const QString& memoId);
    /// Every memo of the account, the last inserted first.
    static QList<QVariantMap> getAllFinalMemos(const QString& uid);
    static int deleteMemo(const QString& uid, const QString& memoId);
};
