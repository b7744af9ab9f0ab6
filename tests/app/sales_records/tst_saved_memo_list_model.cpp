// The saved memo list's model: a row read once from a memo record, and each kind of change of the shown list
// reaching the view as the smallest change that says it (a page added, a row changed, the button row coming and
// going), so that the view keeps its place and lays out only what changed.
#include "sales_records/saved_memo.h"
#include "sales_records/saved_memo_list_model.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

SavedMemoRow row(const QString& id, bool selected = false)
{
    return SavedMemoRow::of(
        SavedMemo::fromRecord({ { "uid", "u1" }, { "memo_id", id }, { "memo_date", "2026-03-01" } }), selected);
}

QList<SavedMemoRow> rows(int from, int to)
{
    QList<SavedMemoRow> out;
    for (int i = from; i <= to; ++i)
        out << row(QStringLiteral("M-%1").arg(i));
    return out;
}

QStringList titles(const SavedMemoListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << (model.data(model.index(i), SavedMemoListModel::FooterRole).toBool()
                    ? QStringLiteral("[more]")
                    : model.data(model.index(i)).toString());
    return out;
}

} // namespace

class TstSavedMemoListModel : public QObject
{
    Q_OBJECT

private slots:
    void rowReadOnceFromTheRecord_data()
    {
        QTest::addColumn<QVariantMap>("memo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::newRow("memo id") << QVariantMap { { "memo_id", "OWNER-00001" }, { "customer_name", "  Rahim " } }
                                 << "OWNER-00001"
                                 << "Rahim"
                                 << "";
        QTest::newRow("shown memo id, even blank")
            << QVariantMap { { "memo_id", "OWNER-00002" }, { "display_memo_id", "" }, { "customer_mobile", "017" } }
            << ""
            << ""
            << "017";
        QTest::newRow("shown memo id") << QVariantMap { { "memo_id", "OWNER-00003" },
                                                        { "display_memo_id", "Counter 2" } }
                                       << "Counter 2"
                                       << ""
                                       << "";
    }
    void rowReadOnceFromTheRecord()
    {
        QFETCH(QVariantMap, memo);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        memo.insert("uid", "u1");
        memo.insert("created_at", "2026-03-01T09:05:00");
        const SavedMemoRow r = SavedMemoRow::of(SavedMemo::fromRecord(memo), true);
        QCOMPARE(r.title, title);
        QCOMPARE(r.customerName, name);
        QCOMPARE(r.customerMobile, mobile);
        QCOMPARE(r.memoId, memo.value("memo_id").toString());
        QVERIFY(r.selected);
        QVERIFY(!r.date.isEmpty());
        // The same memo keeps its key whatever is shown of it.
        QCOMPARE(r.key, SavedMemoRow::of(SavedMemo::fromRecord(memo), false).key);
    }

    void changesReachTheViewAsSmallAsTheyAre()
    {
        SavedMemoListModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.show(rows(1, 10), true);
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(titles(model).last(), QString("[more]"));
        QVERIFY(!model.memoAt(10));

        // "Load More": the ten new memos go in before the button row; nothing else is touched.
        resets.clear();
        inserted.clear();
        changed.clear();
        model.show(rows(1, 20), true);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 10);
        QCOMPARE(inserted.first().at(2).toInt(), 19);
        QCOMPARE(model.memoAt(19)->memoId, QString("M-20"));
        QCOMPARE(titles(model).last(), QString("[more]"));

        // A memo selected: only its row (and the button row, whose state may follow a page load) changes.
        changed.clear();
        QList<SavedMemoRow> selected = rows(1, 20);
        selected[3].selected = true;
        model.show(selected, true);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 3);
        QVERIFY(model.data(model.index(3), SavedMemoListModel::SelectedRole).toBool());

        // The last page: the button row goes.
        model.show(selected, false);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.rowCount(), 20);
        QCOMPARE(resets.size(), 0);

        // Another list (a search): one reset.
        model.show({ row("M-7") }, false);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(titles(model), QStringList({ "M-7" }));
        model.show({}, false);
        QCOMPARE(model.rowCount(), 0);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstSavedMemoListModel)
#include "tst_saved_memo_list_model.moc"
