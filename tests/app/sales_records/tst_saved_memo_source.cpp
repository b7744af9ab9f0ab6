// What the saved memo archive and the sales return search take alike from the account: the shop texts held and
// stamped on an opened memo, and a server memo downloaded and converted with the texts of the moment it was asked
// for, even when the search that asked is gone before the answer comes.
#include "fake_sales_records_backend.h"
#include "task_error.h"

#include "sales_records/memo_archive_rules.h"
#include "sales_records/saved_memo_source.h"
#include "shared/shop_texts.h"

#include <QSignalSpy>
#include <QtTest>

class TstSavedMemoSource : public QObject
{
    Q_OBJECT
private slots:
    void shopTextsHeldUntilReadAndStampedOnOpenedMemos()
    {
        FakeSalesRecordsBackend backend;
        SavedMemoSource source(backend);
        SavedMemo stored
            = SavedMemo::fromRecord({ { "memo_id", "M1" }, { "shop_info", "as stored" }, { "paid", 20.0 } });
        stored.source = SavedMemo::Source::database;
        SavedMemo opened = source.opened(stored);
        QCOMPARE(opened.shopInfo, ShopTexts::kDefaultShopInfo);
        QCOMPARE(opened.conditionText, ShopTexts::kDefaultCondition);
        QVERIFY(opened.source == SavedMemo::Source::local);
        QCOMPARE(opened.paid.value(), 20.0);

        // The account has a heading but no condition: the default condition stays.
        backend.texts.shopInfo = QStringLiteral("Corvanta Pharmacy");
        QSignalSpy loaded(&source, &SavedMemoSource::textsLoaded);
        QCoro::waitFor(source.loadShopCondition());
        QCOMPARE(loaded.size(), 1);
        opened = source.opened(stored);
        QCOMPARE(opened.shopInfo, QStringLiteral("Corvanta Pharmacy"));
        QCOMPARE(opened.conditionText, ShopTexts::kDefaultCondition);

        // A failed read keeps what was read before and says nothing.
        backend.texts.shopInfo = QStringLiteral("Other Shop");
        backend.textsError = QStringLiteral("offline");
        QCoro::waitFor(source.loadShopCondition());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(source.shopInfo(), QStringLiteral("Corvanta Pharmacy"));
    }

    void serverMemoFailures_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("backendError");
        QTest::addColumn<QString>("error");
        QTest::newRow("no answer") << QJsonValue() << QString() << "Memo not found";
        QTest::newRow("not a record") << QJsonValue(QJsonArray { 1, 2 }) << QString() << "Memo data is not a record";
        QTest::newRow("backend error") << QJsonValue() << "connection reset"
                                       << "connection reset";
    }

    void serverMemoFailures()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, backendError);
        QFETCH(QString, error);
        FakeSalesRecordsBackend backend;
        if (!answer.isNull())
            backend.memos.insert("M7", answer);
        if (!backendError.isEmpty())
            backend.memoErrors.insert("M7", backendError);
        SavedMemoSource source(backend);
        const SavedMemo header
            = SavedMemo::fromHeader(FakeSalesRecordsBackend::header("M7", "2024-05-01 10:00:00"), backend.owner);
        QCOMPARE(taskError(source.fetchServerMemo(header, "M7", backend.owner)), error);
        QCOMPARE(backend.memoCalls, QStringList { "M7" });
    }

    void serverMemoTakesTheTextsOfItsRequestAndOutlivesItsSource()
    {
        FakeSalesRecordsBackend backend;
        backend.texts.shopInfo = QStringLiteral("Corvanta Pharmacy");
        backend.texts.condition = QStringLiteral("No return after 7 days");
        backend.memos.insert("M7", FakeSalesRecordsBackend::memo("2024-05-01 10:00:00", 2, 10, 9));
        backend.memoDelayMs.insert("M7", 30);
        auto* source = new SavedMemoSource(backend);
        QCoro::waitFor(source->loadShopCondition());
        const SavedMemo header
            = SavedMemo::fromHeader(FakeSalesRecordsBackend::header("M7", "2024-05-01 10:00:00"), backend.owner);
        QCoro::Task<FinalMemo> download = source->fetchServerMemo(header, "M7", backend.owner);
        // The page closes while the download is on its way.
        delete source;
        const FinalMemo memo = QCoro::waitFor(std::move(download));
        QCOMPARE(memo.memoId, QStringLiteral("M7"));
        QCOMPARE(memo.uid, backend.owner);
        QCOMPARE(memo.shopInfo, QStringLiteral("Corvanta Pharmacy"));
        QCOMPARE(memo.conditionText, QStringLiteral("No return after 7 days"));
        QCOMPARE(memo.items.size(), 1);
    }
};

QTEST_MAIN(TstSavedMemoSource)
#include "tst_saved_memo_source.moc"
