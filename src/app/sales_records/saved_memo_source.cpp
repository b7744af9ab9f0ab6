/*
 * Holds the shop info and condition texts, starting from the ShopTexts defaults, and lends them to
 * memos. loadShopCondition replaces them with the account's once they are read. opened stamps them
 * on a local record, and fetchServerMemo converts a downloaded server memo with them.
 */
#include "sales_records/saved_memo_source.h"

#include "sales_records/memo_archive_rules.h"
#include "sales_records/sales_records_backend.h"
#include "shared/shop_texts.h"

#include <QJsonObject>
#include <QPointer>

#include <stdexcept>

SavedMemoSource::SavedMemoSource(SalesRecordsBackend& backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_shopInfo(ShopTexts::kDefaultShopInfo)
    , m_condition(ShopTexts::kDefaultCondition)
{
}

QCoro::Task<> SavedMemoSource::loadShopCondition()
{
    // The guard tells whether this object survived the await before its fields are written or its
    // signal is emitted.
    QPointer<SavedMemoSource> self(this);
    const std::optional<ShopTexts::Texts> texts = co_await loadShopTexts(m_backend);
    if (!self || !texts)
        co_return;
    if (texts->shopInfo)
        m_shopInfo = *texts->shopInfo;
    if (texts->condition)
        m_condition = *texts->condition;
    emit textsLoaded();
}

SavedMemo SavedMemoSource::opened(SavedMemo record) const
{
    record.shopInfo = m_shopInfo;
    record.conditionText = m_condition;
    record.source = SavedMemo::Source::local;
    return record;
}

QCoro::Task<FinalMemo> SavedMemoSource::fetchServerMemo(SavedMemo header, QString memoId, QString uid)
{
    // The texts are taken before the await: the page may be gone when the answer comes, and nothing of this
    // object is touched after it.
    const QString condition = m_condition;
    const QString shopInfo = m_shopInfo;
    const QJsonValue answer = co_await m_backend.sellHistoryMemoById(memoId);
    // A null or undefined answer means the server returned no memo. Any other answer that is not
    // an object is refused with its own message.
    if (answer.isNull() || answer.isUndefined())
        throw std::runtime_error("Memo not found");
    if (!answer.isObject())
        throw std::runtime_error("Memo data is not a record");
    co_return MemoArchiveRules::fromServerMemo(header, answer.toObject(), uid, condition, shopInfo);
}
