#pragma once

#include "core_export.h"
#include "shared/shop_texts.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace backend {
class SupabaseClient;
}

/// What the saved memo archive (and the sales return screen) asks of the backend. The program uses
/// SupabaseSalesRecordsBackend; tests put their own in its place.
class CORVANTA_CORE_EXPORT SalesRecordsBackend
{
public:
    virtual ~SalesRecordsBackend() = default;

    /// The signed-in account id, empty when nobody is signed in.
    virtual QString ownerUid() const = 0;
    /// `get_sell_history_memos(p_uid, p_all)`: the account's memo headers. Throws the backend's error.
    virtual QCoro::Task<QJsonValue> sellHistoryMemos(QString uid, bool all) = 0;
    /// The same answer as the server wrote it, not decoded: a shop's list runs to megabytes, which the archive reads
    /// a header at a time rather than decoding whole. By default the decoded answer written out again. Throws the
    /// backend's error.
    virtual QCoro::Task<QByteArray> sellHistoryMemoText(QString uid, bool all);
    /// `get_sell_history_memo_by_id(p_memo_id)`: one server memo with its items, or null. Throws the backend's
    /// error.
    virtual QCoro::Task<QJsonValue> sellHistoryMemoById(QString memoId) = 0;
    /// The return rows of one memo (`sell_history` rows under the memo id + "r") of the account, each with its `id`,
    /// its `history_id` (the returned line's, "/r" and the return's number) and `aqn`, the `due` that return left on
    /// the memo and the memo's `sub_total`, `disc`, `payable` and `paid` as it stood after it. Throws the backend's
    /// error.
    virtual QCoro::Task<QJsonArray> memoReturnRows(QString uid, QString memoId) = 0;
    /// The due a return of `memoId` may settle: the customer's due as the server holds it (the `customer_due`
    /// person row of the mobile), 0 when the account has no such customer or the customer's history (the "record"
    /// row) holds no due record of the memo, whose due is then on nobody's books. Throws the backend's error.
    virtual QCoro::Task<double> customerDue(QString uid, QString mobile, QString memoId) = 0;
    /// The shop information and condition texts of the account record. Throws the backend's error.
    virtual QCoro::Task<ShopTexts::Texts> shopTexts(QString uid) = 0;
    /// `values` of the account record `control_client`; nothing when the account has no record. Throws the
    /// backend's error.
    virtual QCoro::Task<std::optional<QJsonValue>> accountValues(QString uid) = 0;
    /// One page of a sales history procedure (`get_sell_history_page`, `get_sell_history_all` or
    /// `get_return_history_page`) with `p_selected_date`, `p_offset` and `p_limit`, as answered. Throws the
    /// backend's error.
    virtual QCoro::Task<QJsonValue> historyPage(QString procedure, QString day, int offset, int limit) = 0;
    /// The client a return's payment methods and bookings go through; null reaches none (as when nobody is signed
    /// in).
    virtual backend::SupabaseClient* client() const { return nullptr; }
};

/// The signed-in account's shop heading and condition texts; nothing when nobody is signed in or the read failed
/// (both said on the debug console).
CORVANTA_CORE_EXPORT QCoro::Task<std::optional<ShopTexts::Texts>> loadShopTexts(SalesRecordsBackend& backend);

/// The archive's backend through a backend client.
class CORVANTA_CORE_EXPORT SupabaseSalesRecordsBackend : public SalesRecordsBackend
{
public:
    /// client: must outlive the backend; none answers no account and fails every request.
    explicit SupabaseSalesRecordsBackend(backend::SupabaseClient* client);
    QString ownerUid() const override;
    QCoro::Task<QJsonValue> sellHistoryMemos(QString uid, bool all) override;
    QCoro::Task<QByteArray> sellHistoryMemoText(QString uid, bool all) override;
    QCoro::Task<QJsonValue> sellHistoryMemoById(QString memoId) override;
    QCoro::Task<QJsonArray> memoReturnRows(QString uid, QString memoId) override;
    QCoro::Task<double> customerDue(QString uid, QString mobile, QString memoId) override;
    QCoro::Task<ShopTexts::Texts> shopTexts(QString uid) override;
    QCoro::Task<std::optional<QJsonValue>> accountValues(QString uid) override;
    QCoro::Task<QJsonValue> historyPage(QString procedure, QString day, int offset, int limit) override;
    backend::SupabaseClient* client() const override { return m_client; }

private:
    backend::SupabaseClient& signedInClient() const;

    backend::SupabaseClient* m_client;
};
