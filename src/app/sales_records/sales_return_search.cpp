#include "sales_records/sales_return_search.h"

#include "backend/failure_text.h"
#include "core/log_categories.h"
#include "db/final_memo_db.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/return_figures.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/saved_memo_source.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <stdexcept>

namespace {

using Rules = MemoArchiveRules;

QString text(const QVariantMap& m, const char* key)
{
    return Rules::valueText(m.value(QString::fromLatin1(key)));
}

/// The lines of a stored record, each with its final ids (the local rule for lines stored without them) and the
/// derived figures; nothing when `items_json` is blank or not a list.
std::optional<QList<QVariantMap>> storedLines(const QVariantMap& record)
{
    const QString json = text(record, "items_json");
    if (json.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (!doc.isArray())
        throw std::runtime_error(error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                                         : std::string("items_json is not a list"));
    QList<QVariantMap> lines;
    for (const QJsonValue& v : doc.array()) {
        if (v.isObject())
            lines << Rules::deriveItem(ReturnFigures::applyFinalItemIds(v.toObject().toVariantMap(), false));
    }
    return lines;
}

QString linesJson(const QList<QVariantMap>& lines)
{
    QJsonArray a;
    for (const QVariantMap& l : lines)
        a.append(QJsonObject::fromVariantMap(l));
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QVariantMap recordOf(const FinalMemo& memo)
{
    QJsonArray items;
    for (const QVariant& v : memo.items)
        items.append(QJsonObject::fromVariantMap(v.toMap()));
    return {
        { QStringLiteral("memo_id"), memo.memoId },
        { QStringLiteral("display_memo_id"), memo.displayMemoId },
        { QStringLiteral("uid"), memo.uid },
        { QStringLiteral("customer_name"), memo.customerName },
        { QStringLiteral("customer_mobile"), memo.customerMobile },
        { QStringLiteral("total_price"), memo.totalPrice },
        { QStringLiteral("discount"), memo.discount },
        { QStringLiteral("previous_due"), memo.previousDue },
        { QStringLiteral("payable"), memo.payable },
        { QStringLiteral("paid"), memo.paid },
        { QStringLiteral("current_due"), memo.currentDue },
        { QStringLiteral("condition_text"), memo.conditionText },
        { QStringLiteral("shop_info"), memo.shopInfo },
        { QStringLiteral("item_count"), int(memo.items.size()) },
        { QStringLiteral("items_json"), QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)) },
        { QStringLiteral("memo_date"), memo.memoDate },
        { QStringLiteral("created_at"), QDateTime::currentDateTime().toString(Qt::ISODate) },
        { Rules::kSourceKey, Rules::kLocal },
    };
}

} // namespace

SalesReturnSearch::SalesReturnSearch(SalesRecordsBackend& backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_source(new SavedMemoSource(backend, this))
{
    connect(m_source, &SavedMemoSource::textsLoaded, this, &SalesReturnSearch::changed);
}

QString SalesReturnSearch::shopInfo() const
{
    return m_source->shopInfo();
}

QString SalesReturnSearch::conditionText() const
{
    return m_source->conditionText();
}

void SalesReturnSearch::onSearchChanged(const QString& text)
{
    m_query = text.trimmed().toLower();
    if (m_query.size() < kMinQuery) {
        m_shown.clear();
        m_selected.reset();
        m_selectedLines.clear();
        m_loading = false;
        m_searches.cancel();
        emit changed();
        return;
    }
    searchMemos(m_query);
}

QCoro::Task<> SalesReturnSearch::searchMemos(QString query)
{
    const quint64 number = m_searches.start();
    QPointer<SalesReturnSearch> self(this);
    const QString uid = m_backend.ownerUid().trimmed();
    if (uid.isEmpty())
        co_return;
    m_loading = true;
    emit changed();
    try {
        const QList<QVariantMap> records = FinalMemoDB::getAllFinalMemos(uid);
        QSet<QString> localIds;
        QList<QVariantMap> result;
        for (QVariantMap copy : records) {
            const QString id = Rules::memoIdOf(copy).toLower();
            if (!id.isEmpty())
                localIds.insert(id);
            if (Rules::isReturnMemo(id) || !id.contains(query))
                continue;
            copy.insert(Rules::kSourceKey, Rules::kLocal);
            try {
                if (const auto lines = storedLines(copy))
                    copy.insert(QStringLiteral("items_json"), linesJson(*lines));
            } catch (...) {
                qCDebug(lcSalesRecords).noquote()
                    << QStringLiteral("LOCAL ITEM PARSE ERROR: ") + FailureText::of(std::current_exception());
            }
            result << copy;
        }
        if (!m_searches.isLatest(number))
            co_return;
        m_found = result;
        m_shown = result;
        m_selected.reset();
        m_selectedLines.clear();
        m_loading = false;
        emit changed();
        loadMissingDatabaseMemosInBackground(uid, localIds, number, query);
    } catch (...) {
        qCDebug(lcSalesRecords).noquote()
            << QStringLiteral("SEARCH MEMO ERROR: ") + FailureText::of(std::current_exception());
        if (self && m_searches.isLatest(number)) {
            m_found.clear();
            m_shown.clear();
            m_selected.reset();
            m_selectedLines.clear();
            m_loading = false;
            emit changed();
        }
    }
}

QCoro::Task<> SalesReturnSearch::loadMissingDatabaseMemosInBackground(QString uid, QSet<QString> localIds,
                                                                      quint64 number, QString query)
{
    QPointer<SalesReturnSearch> self(this);
    ++m_backgroundRuns;
    try {
        const QJsonValue answer = co_await m_backend.sellHistoryMemos(uid, false);
        if (!self)
            co_return;
        if (m_searches.isLatest(number) && answer.isArray()) {
            for (const QJsonValue& v : answer.toArray()) {
                if (!m_searches.isLatest(number))
                    break;
                if (!v.isObject())
                    continue;
                const QVariantMap header = v.toObject().toVariantMap();
                const QString id = Rules::memoIdOf(header);
                const QString key = id.toLower();
                if (Rules::isReturnMemo(id)) {
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("RETURN MEMO -> SKIP LOAD: ") + id;
                    continue;
                }
                if (key.isEmpty() || !key.contains(query))
                    continue;
                if (localIds.contains(key)) {
                    qCDebug(lcSalesRecords).noquote()
                        << QStringLiteral("MEMO ALREADY LOCAL -> SKIP DATABASE FULL LOAD: ") + id;
                    continue;
                }
                if (m_downloading.contains(key)) {
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("MEMO ALREADY LOADING -> SKIP: ") + id;
                    continue;
                }
                m_downloading.insert(key);
                qCDebug(lcSalesRecords).noquote() << QStringLiteral("MEMO NOT LOCAL -> DATABASE FULL LOAD: ") + id;
                try {
                    const QVariantMap record = co_await prepareDatabaseMemoForLocal(header);
                    if (!self)
                        co_return;
                    localIds.insert(key);
                    if (!m_searches.isLatest(number)) {
                        m_downloading.remove(key);
                        break;
                    }
                    bool replaced = false;
                    for (QVariantMap& m : m_found) {
                        if (Rules::memoIdOf(m).toLower() == key) {
                            m = record;
                            replaced = true;
                            break;
                        }
                    }
                    if (!replaced)
                        m_found << record;
                    m_shown = m_found;
                    Rules::sortMemos(m_shown);
                    emit changed();
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("DATABASE MEMO SAVED + SHOWN AS LOCAL: ") + id;
                } catch (...) {
                    if (!self)
                        co_return;
                    qCDebug(lcSalesRecords).noquote() << QStringLiteral("DATABASE MEMO LOAD/SAVE ERROR ") + id
                            + QStringLiteral(": ") + FailureText::of(std::current_exception());
                }
                m_downloading.remove(key);
            }
        }
    } catch (...) {
        if (self)
            qCDebug(lcSalesRecords).noquote()
                << QStringLiteral("BACKGROUND DATABASE MEMO LOAD ERROR: ") + FailureText::of(std::current_exception());
    }
    if (self) {
        --m_backgroundRuns;
        emit changed();
    }
}

QCoro::Task<QVariantMap> SalesReturnSearch::prepareDatabaseMemoForLocal(QVariantMap header)
{
    const QString memoId = Rules::memoIdOf(header);
    if (memoId.isEmpty())
        throw std::runtime_error("Memo ID not found");
    if (Rules::isReturnMemo(memoId))
        throw std::runtime_error(QStringLiteral("Return memo is not allowed: %1").arg(memoId).toStdString());
    const QString uid = m_backend.ownerUid().trimmed();
    // The conversion gives every line its final ids (swapped, as the server names them) and derived figures.
    // Nothing of this search is touched after the download: the page may be gone when the answer comes.
    const FinalMemo memo = co_await m_source->fetchServerMemo(header, memoId, uid);
    try {
        FinalMemoDB::saveFinalMemo(memo);
    } catch (...) {
        qCWarning(lcSalesRecords).noquote() << QStringLiteral("LOCAL MEMO SAVE SKIPPED/FAILED: ") + memoId
                + QStringLiteral(" -> ") + FailureText::of(std::current_exception());
    }
    co_return recordOf(memo);
}

QCoro::Task<> SalesReturnSearch::selectMemo(QVariantMap memo)
{
    QPointer<SalesReturnSearch> self(this);
    try {
        const QString memoId = Rules::memoIdOf(memo);
        if (memoId.isEmpty())
            throw std::runtime_error("Exception: Memo ID not found");
        const QString uid = m_backend.ownerUid().trimmed();
        if (uid.isEmpty())
            throw std::runtime_error("Exception: User not logged in.");
        if (Rules::isReturnMemo(memoId))
            throw std::runtime_error(
                QStringLiteral("Exception: Return memo is not allowed: %1").arg(memoId).toStdString());
        co_await loadShopCondition();
        if (!self)
            co_return;
        const auto stored = FinalMemoDB::getFinalMemoByMemoId(uid, memoId);
        if (!stored)
            throw std::runtime_error("Exception: Memo is not available in local device.");
        QVariantMap record = *stored;
        QList<QVariantMap> lines;
        if (const auto read = storedLines(record))
            lines = *read;
        m_selected = m_source->opened(std::move(record));
        m_selectedLines = lines;
        emit changed();
    } catch (...) {
        const QString error = FailureText::of(std::current_exception());
        if (self)
            emit notice(QStringLiteral("Failed to open memo: ") + error, true);
    }
}

QCoro::Task<> SalesReturnSearch::loadShopCondition()
{
    return m_source->loadShopCondition();
}
