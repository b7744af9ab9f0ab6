// The medicine catalogue store: copying the asset once and atomically, the exact failure texts, the search index,
// retrying a failed opening, one copy for overlapping first uses; and the generated catalogue itself.
#include "catalogue/medicine_catalogue.h"
#include "fail_device.h"
#include "items/add_item_search.h"
#include "items/item_id.h"
#include "task_error.h"
#include "test_env.h"
#include "utils/sqlite_database_helper.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtTest>

namespace {

// A real save file that stops accepting bytes part-way, like a disk that fills up during the copy.
class FailingSaveFile : public QSaveFile
{
public:
    // failAfter counts bytes across all writes, not per call.
    FailingSaveFile(const QString& path, qint64 failAfter)
        : QSaveFile(path)
        , m_failAfter(failAfter)
    {
    }

protected:
    // Refuses the whole chunk once it would take the total past m_failAfter; e.g. with 4096, a
    // first 4096-byte write passes (4096 is not > 4096) and a further 1-byte write fails,
    // returning -1 with the error text set.
    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_written + len > m_failAfter) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_written += len;
        return QSaveFile::writeData(data, len);
    }

private:
    qint64 m_failAfter;
    qint64 m_written = 0;
};

// "Napa" and "NAPA Extra" both begin with "napa", giving the two hits the search rows expect; the
// 80 "Zinex" rows exceed the 50-row cap the "at most 50" row checks.
QList<catalogue::Row> fixtureRows()
{
    QList<catalogue::Row> rows;
    rows << catalogue::makeRow("Napa", "500mg", "Tab.", "10's", "12.00", "Paracetamol", "Beximco");
    rows << catalogue::makeRow("NAPA Extra", "665mg", "TAB", "", "20.00", "Paracetamol", "Beximco");
    rows << catalogue::makeRow("Seclo", "20mg", "CAP", "", "6.00", "Omeprazole", "Square");
    for (int i = 0; i < 80; ++i)
        rows << catalogue::makeRow(QStringLiteral("Zinex %1").arg(i), "20mg", "Tab", "", "3.00", "Zinc", "Acme");
    return rows;
}

} // namespace

class TstSqliteDatabaseHelper : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QString asset;

    // An empty opener is the default; only the cut-off copy tests supply one that hands the copy a
    // failing device.
    SQLiteDatabaseHelper::Options options(SQLiteDatabaseHelper::TargetOpener opener = {}) const
    {
        return { env->documentsDir(), asset, std::move(opener) };
    }
    // Where the helper's copy is expected to land; tests check that it exists or is absent.
    QString databasePath() const { return env->documentsDir() + "/databases/myitems.db"; }

private slots:
    // Each test gets a fresh environment and a newly written asset, so no copied database carries
    // over between tests.
    void init()
    {
        env = std::make_unique<TestEnv>();
        asset = env->path() + "/assets/database/myitems.db";
        QDir().mkpath(QFileInfo(asset).absolutePath());
        catalogue::write(asset, fixtureRows());
    }
    void cleanup() { env.reset(); }

    void copiesTheAssetOnceAndAddsTheIndex()
    {
        SQLiteDatabaseHelper helper(options());
        SqliteDb* db = nullptr;
        // The lambda stores the result while taskError runs the task; an empty text means it
        // finished without throwing.
        QCOMPARE(taskError(std::invoke([&]() -> QCoro::Task<> { db = co_await helper.database(); })), QString());
        QVERIFY(db);
        QVERIFY(QFile::exists(databasePath()));
        QCOMPARE(helper.assetCopies(), 1);
        // Exactly one index of that name after the first open.
        QCOMPARE(
            db->scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_items_isr'").toInt(),
            1);
        // Kept: a second use neither opens nor copies again.
        SqliteDb* again = QCoro::waitFor(helper.database());
        // The same pointer and an unchanged copy count show that the opened database is kept for
        // later calls.
        QCOMPARE(again, db);
        QCOMPARE(helper.assetCopies(), 1);
    }

    void keepsAnExistingFileHoweverOld()
    {
        QDir().mkpath(QFileInfo(databasePath()).absolutePath());
        catalogue::write(databasePath(), { catalogue::makeRow("Oldrow", "1mg", "Tab", "", "1", "", "") });
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Dated far in the past: an age-based refresh would have replaced the file, and the zero
        // copy count shows none did.
        QVERIFY(file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        file.close();

        SQLiteDatabaseHelper helper(options());
        QCOMPARE(QCoro::waitFor(helper.searchByIsr("oldrow")).size(), 1);
        QCOMPARE(QCoro::waitFor(helper.searchByIsr("napa")).size(), 0);
        QCOMPARE(helper.assetCopies(), 0);
    }

    // The "missing" text is a prefix followed by the underlying error, so that row is checked with
    // startsWith and a longer length; the "empty" text must match exactly.
    void failsWithTheExactTexts_data()
    {
        QTest::addColumn<bool>("assetEmpty");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << false
                                 << "SQLite asset not found.\nPlease put database file here: "
                                    "assets/database/myitems.db\nOriginal error: ";
        QTest::newRow("empty") << true << "SQLite asset is empty.\nPlease check file: assets/database/myitems.db";
    }
    void failsWithTheExactTexts()
    {
        QFETCH(bool, assetEmpty);
        QFETCH(QString, expected);
        QFile::remove(asset);
        if (assetEmpty) {
            // Opening for writing creates a zero-byte asset.
            QFile empty(asset);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        SQLiteDatabaseHelper helper(options());
        const QString error = taskError(helper.database());
        if (assetEmpty)
            QCOMPARE(error, expected);
        else
            QVERIFY2(error.startsWith(expected) && error.size() > expected.size(), qPrintable(error));
        // A failed first use leaves no target file; the same helper then succeeds once the asset
        // exists, so the failure is not kept.
        QVERIFY(!QFile::exists(databasePath()));
        // Not kept: the next use tries again and succeeds once the asset is there.
        catalogue::write(asset, fixtureRows());
        QCOMPARE(taskError(helper.database()), QString());
        QCOMPARE(QCoro::waitFor(helper.searchByIsr("seclo")).size(), 1);
    }

    void overlappingFirstUsesCopyOnce()
    {
        SQLiteDatabaseHelper helper(options());
        SqliteDb* first = nullptr;
        SqliteDb* second = nullptr;
        // Both start before either ends: the copy yields to the event loop between its pieces.
        auto a = std::invoke([&]() -> QCoro::Task<> { first = co_await helper.database(); });
        // Both tasks are created before either is awaited, so both first uses are in flight
        // together; they must end with one pointer and one copy.
        auto b = std::invoke([&]() -> QCoro::Task<> { second = co_await helper.database(); });
        QCOMPARE(taskError(std::move(a)), QString());
        QCOMPARE(taskError(std::move(b)), QString());
        QVERIFY(first);
        QCOMPARE(second, first);
        QCOMPARE(helper.assetCopies(), 1);
    }

    void overlappingFirstUsesShareAFailure()
    {
        QFile::remove(asset);
        SQLiteDatabaseHelper helper(options());
        auto a = helper.database();
        auto b = helper.database();
        const QString errorA = taskError(std::move(a));
        QVERIFY(errorA.startsWith("SQLite asset not found."));
        // The second caller gets exactly the first caller's error text.
        QCOMPARE(taskError(std::move(b)), errorA);
    }

    void aCopyCutOffLeavesNoCatalogue_data()
    {
        QTest::addColumn<bool>("saveFile");
        QTest::addColumn<qint64>("failAfter");
        QTest::newRow("device full at once") << false << qint64(0);
        QTest::newRow("device full half-way") << false << qint64(4096);
        QTest::newRow("save file full half-way") << true << qint64(QFileInfo(asset).size() / 2);
    }
    void aCopyCutOffLeavesNoCatalogue()
    {
        QFETCH(bool, saveFile);
        QFETCH(qint64, failAfter);
        if (saveFile)
            failAfter = QFileInfo(asset).size() / 2;
        // The opener supplies the device the copy writes into at the target path.
        SQLiteDatabaseHelper helper(options([saveFile, failAfter](const QString& path) -> std::unique_ptr<QIODevice> {
            if (saveFile)
                return std::make_unique<FailingSaveFile>(path, failAfter);
            return std::make_unique<FailDevice>(failAfter);
        }));
        const QString error = taskError(helper.database());
        QVERIFY2(error.startsWith("SQLite asset copy failed: "), qPrintable(error));
        QVERIFY(!QFile::exists(databasePath()));
        // No temporary file is left behind either.
        QCOMPARE(QDir(QFileInfo(databasePath()).absolutePath()).entryList(QDir::Files), QStringList());
        // A copy cut off part-way is not counted.
        QCOMPARE(helper.assetCopies(), 0);
    }

    void searchesByNormalisedPrefix_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        // "NaPa" matches both the "Napa" and "NAPA Extra" rows; "napa extra-665" normalises to
        // "napaextra665", which only NAPA Extra matches.
        QTest::newRow("prefix, any case") << "NaPa" << 2;
        QTest::newRow("blanks and signs dropped") << "napa extra-665" << 1;
        // "n" and "n-" (which cleans to "n") both leave a single character, and both expect no
        // rows.
        QTest::newRow("one character") << "n" << 0;
        QTest::newRow("one after cleaning") << "n-" << 0;
        QTest::newRow("bengali only") << QString::fromUtf8("নাপা") << 0;
        QTest::newRow("at most 50") << "zinex" << 50;
        QTest::newRow("no hit") << "qq" << 0;
    }
    void searchesByNormalisedPrefix()
    {
        QFETCH(QString, query);
        QFETCH(int, count);
        SQLiteDatabaseHelper helper(options());
        const QList<SQLiteItemModel> rows = QCoro::waitFor(helper.searchByIsr(query));
        QCOMPARE(rows.size(), count);
        if (query == "NaPa") {
            QCOMPARE(rows.first().ans, QStringLiteral("Napa"));
            QCOMPARE(rows.first().bfs, QStringLiteral("Tab."));
            // The expected id is lowercased, carries "tablet" for the form "Tab.", and drops the
            // apostrophe from "10's".
            QCOMPARE(rows.first().iid, QStringLiteral("napa500mgtablet10s"));
        }
    }

    void nullColumnsReadAsEmptyText()
    {
        // A null column reads as an empty string, and the number 12.5 reads as the text "12.5".
        SQLiteItemModel m = SQLiteItemModel::fromMap({ { "iid", "x" }, { "ans", QVariant() }, { "dpr", 12.5 } });
        QCOMPARE(m.iid, QStringLiteral("x"));
        QCOMPARE(m.ans, QString());
        QCOMPARE(m.dpr, QStringLiteral("12.5"));
        // Blanks and '-' are removed, letters are lowercased, and '.' is kept.
        QCOMPARE(SQLiteDatabaseHelper::normalizeIsrQuery(" Napa-500 MG.x "), QStringLiteral("napa500mg.x"));
    }

    void generatedCatalogueIsServedByTheIndex()
    {
        catalogue::write(asset, catalogue::generate(5, 3000));
        SQLiteDatabaseHelper helper(options());
        SqliteDb* db = QCoro::waitFor(helper.database());
        // SQLite serves a LIKE prefix from an index only under its LIKE-optimisation rules, so
        // this plan check covers how the index and column are defined.
        SqliteStatement plan = db->prepare("EXPLAIN QUERY PLAN SELECT * FROM items WHERE isr LIKE ? LIMIT 50");
        plan.bind(1, QStringLiteral("ac%"));
        QString detail;
        while (plan.step())
            detail += plan.row().value("detail").toString() + u'\n';
        QVERIFY2(detail.contains("USING INDEX idx_items_isr"), qPrintable(detail));
    }

    void generatedCatalogueIsRepeatableAndRealistic()
    {
        const QList<catalogue::Row> rows = catalogue::generate(catalogue::kShippedSeed, catalogue::kShippedRows);
        QCOMPARE(rows.size(), catalogue::kShippedRows);
        // Generating fewer rows with the same seed gives the first rows of the longer run, while
        // the next seed gives a different sequence.
        QCOMPARE(catalogue::generate(catalogue::kShippedSeed, 2000), rows.mid(0, 2000));
        QVERIFY(catalogue::generate(catalogue::kShippedSeed + 1, 2000) != rows.mid(0, 2000));

        QSet<QString> forms;
        int bengali = 0, nulls = 0, emptyMrp = 0;
        for (const catalogue::Row& r : rows) {
            forms.insert(r.bfs);
            // A name counts toward bengali when it contains U+09BE or its first character is at or
            // above U+0980.
            if (r.ans.contains(QChar(0x09be)) || r.ans.front().unicode() >= 0x0980)
                ++bengali;
            if (r.bgn.isNull() || r.bbg.isNull() || r.dpr.isNull())
                ++nulls;
            // A price that is empty but not null is counted apart from null fields.
            if (!r.dpr.isNull() && r.dpr.isEmpty())
                ++emptyMrp;
            // A picked hit's id is the one the form computes from it.
            QCOMPARE(r.iid, ItemId::build(r.ans, r.str, AddItemSearch::normalizeForm(r.bfs), r.siz, QString()));
        }
        for (const char* form :
             { "Tab.", "CAP", "Syr", "Susp", "Inj", "Inf", "Crm", "Oint", "Drop", "Supp", "suppository", "Inhaler" })
            QVERIFY2(forms.contains(form), form);
        QVERIFY(bengali > 0);
        QVERIFY(nulls > 0);
        QVERIFY(emptyMrp > 0);

        // The shared catalogue's rows: some under catalogue ids, some with a catalogue row's name under another.
        const QJsonArray dictionary = catalogue::dictionaryRows(rows, catalogue::kShippedSeed, 300);
        // At least 251 dictionary rows are expected out of the 300 asked for.
        QVERIFY(dictionary.size() > 250);
        QSet<QString> ids;
        for (const catalogue::Row& r : rows)
            ids.insert(r.iid);
        int shared = 0;
        for (const QJsonValue& v : dictionary)
            shared += ids.contains(v.toObject().value("item_id").toString()) ? 1 : 0;
        // Between 50 and all but one of the dictionary rows reuse a catalogue id, so some rows do
        // and some do not.
        QVERIFY(shared >= 50 && shared < dictionary.size());
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstSqliteDatabaseHelper)
#include "tst_sqlite_database_helper.moc"
