#pragma once

#include "sales_records/sales_records_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <optional>

/// A sales records backend whose answers, failures and delays the test sets, recording every call.
class FakeSalesRecordsBackend : public SalesRecordsBackend
{
public:
    QString owner = QStringLiteral("owner-1");
    /// The answer of `get_sell_history_memos`, and its failure when set.
    QJsonValue headers = QJsonArray();
    QString headersError;
    /// While set, the header list is not answered (the call waits), as a slow server keeps it.
    bool holdHeaders = false;
    /// Server memos by memo id (missing: null); a failure or a delay in ms per memo id.
    QHash<QString, QJsonValue> memos;
    QHash<QString, QString> memoErrors;
    QHash<QString, int> memoDelayMs;
    /// The return rows (`id`, `due`) by memo id, and a failure of their read when set.
    QHash<QString, QJsonArray> returnRows;
    QString returnRowsError;
    /// The customers' dues by mobile (missing: 0), and the memos whose due record is not in their history (a
    /// return of one of them may settle none).
    QHash<QString, double> customerDues;
    QSet<QString> unrecordedMemos;
    ShopTexts::Texts texts;
    QString textsError;

    /// The account record's `values` (nothing: no record) and the read's failure when set.
    std::optional<QJsonValue> values;
    QString valuesError;
    /// The history procedures' rows by day ("yyyy-MM-dd"), answered a page at a time; a failure, and a delay in ms
    /// per day.
    QHash<QString, QJsonArray> dayRows;
    QString historyError;
    QHash<QString, int> dayDelayMs;

    int headerCalls = 0;
    QStringList memoCalls;
    struct HistoryCall
    {
        QString procedure;
        QString day;
        int offset = 0;
        int limit = 0;
    };
    QList<HistoryCall> historyCalls;
    QStringList historyAnswered; // the days of history pages whose read has ended, in the order the answers left

    QString ownerUid() const override { return owner; }
    QCoro::Task<QJsonValue> sellHistoryMemos(QString uid, bool all) override;
    QCoro::Task<QJsonValue> sellHistoryMemoById(QString memoId) override;
    QCoro::Task<QJsonArray> memoReturnRows(QString uid, QString memoId) override;
    QCoro::Task<double> customerDue(QString uid, QString mobile, QString memoId) override;
    QCoro::Task<ShopTexts::Texts> shopTexts(QString uid) override;
    QCoro::Task<std::optional<QJsonValue>> accountValues(QString uid) override;
    QCoro::Task<QJsonValue> historyPage(QString procedure, QString day, int offset, int limit) override;

    /// A header as the server lists it.
    static QJsonObject header(const QString& memoId, const QString& dateTime, const QString& uid = {});
    /// A server memo with one item of `qty` units at `bmp` (charged `csp`).
    static QJsonObject memo(const QString& dateTime, double qty = 2, double bmp = 10, double csp = 9,
                            const QString& uid = {});
};
