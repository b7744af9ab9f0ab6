// The saved memo archive's rules and its state without a screen: the master list, the memo order, paging with
// downloads of server-only memos, the conversion of a server memo, date and value texts, the search and the
// column widths; and the two store faults (a memo stored twice by a tap and a page load, a memo of another
// account).
#include "fake_sales_records_backend.h"
#include "message_log_capture.h"
#include "test_env.h"

#include "common/sqlite_db.h"
#include "db/final_memo_db.h"
#include "sales_records/memo_archive.h"
#include "sales_records/memo_archive_rules.h"

#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

using Rules = MemoArchiveRules;

namespace {

const QString kOwner = QStringLiteral("owner-1");

// Builds a memo as this computer saves it for kOwner, paid in full. It has one item with the given
// quantity (default 2), up 10 and tp 20. Its bby 16, bmp 20 and csp 18 let tests check the
// one-quantity figures derived from them; for example bmp 20 over qty 2 gives oneQtyBmp 10.
FinalMemo counterMemo(const QString& memoId, const QString& memoDate, double qty = 2)
{
    FinalMemo m;
    m.uid = kOwner;
    m.memoId = memoId;
    m.displayMemoId = memoId;
    m.totalPrice = 20;
    m.payable = 20;
    m.paid = 20;
    m.items = { QVariantMap { { "name", "Napa" },
                              { "qty", qty },
                              { "up", 10.0 },
                              { "tp", 20.0 },
                              { "bby", 16 },
                              { "bmp", 20 },
                              { "csp", 18 } } };
    m.memoDate = memoDate;
    return m;
}

QStringList ids(const QList<SavedMemo>& memos)
{
    // Collects the ids in list order, so a check on order compares two plain string lists.
    QStringList out;
    for (const SavedMemo& m : memos)
        out << m.memoId;
    return out;
}

QStringList ids(const MasterMemoList& memos)
{
    // The same walk over a master list, whose entries are compact memos and not whole SavedMemos.
    QStringList out;
    for (const MemoArchiveRules::MasterMemo& m : memos)
        out << m.memoId;
    return out;
}

QString sourceOf(const SavedMemo& m)
{
    // Any source other than local reads as "database", so a check on where a memo comes from
    // compares two short texts.
    return m.source == SavedMemo::Source::local ? "local" : "database";
}

/// Every text a memo of the master list gives back, in its order.
QStringList described(const MasterMemoList& memos)
{
    QStringList out;
    for (const Rules::MasterMemo& m : memos) {
        // Each compact entry is widened with kOwner as the account it falls back to. Absent
        // optionals print as "(none)", so an absent date and an empty one give different texts and
        // a mismatch between two routes shows up.
        const SavedMemo memo = m.toMemo(kOwner);
        out << QStringList { memo.memoId,
                             sourceOf(memo),
                             memo.uid,
                             memo.displayMemoId.value_or("(none)"),
                             memo.customerMobile,
                             memo.dateTime.value_or("(none)"),
                             memo.memoDate.value_or("(none)"),
                             memo.createdAt.value_or("(none)") }
                   .join(" | ");
    }
    return out;
}

/// The master list the archive makes: this computer's records first, then the server's answer read from its text.
Rules::CompactMasterList joinedFromText(const std::vector<FinalMemoDB::MemoDates>& local, const QByteArray& answer)
{
    // The local part is built with an empty header array, and joinServerHeaders then parses the
    // raw answer bytes onto it. The tests compare this two-step route with the one-step build on
    // decoded JSON.
    return Rules::joinServerHeaders(Rules::buildCompactMasterList(local, {}, kOwner), answer);
}

} // namespace

// Each slot runs between init and cleanup, so every test starts with a fresh TestEnv, a fresh
// FakeSalesRecordsBackend answering for kOwner, and no open store connection.
class TstMemoArchiveRules : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Closes any store connection still open from an earlier test before the new environment
        // exists, so no test reads another's records.
        FinalMemoDB::close();
        m_env = std::make_unique<TestEnv>();
        m_backend = std::make_unique<FakeSalesRecordsBackend>();
        m_backend->owner = kOwner;
    }
    void cleanup()
    {
        // The store is closed before the backend and the environment are released, the reverse of
        // the order init makes them in.
        FinalMemoDB::close();
        m_backend.reset();
        m_env.reset();
    }

    void masterListDropsReturnsBlankIdsAndHeadersWithALocalCopy()
    {
        const std::optional<QString> none;
        // The local rows are a plain memo, a return ("12r"), a blank id, and a record with no
        // account and only a created_at date.
        const std::vector<FinalMemoDB::MemoDates> local {
            { kOwner, "OWNER-00003", "2026-03-03", none },
            { kOwner, "12r", "2026-03-09", none },
            { kOwner, "  ", "2026-03-09", none },
            { "", "OWNER-00001", none, "2026-03-01T08:00:00" },
        };
        QJsonArray headers;
        // The headers are the same return in another case and padded, a header that duplicates a
        // local memo, a blank id, a non-ISO date and two plain memos.
        for (const QJsonObject& h : { FakeSalesRecordsBackend::header(" 12R ", "2026-03-10T10:00:00"),
                                      FakeSalesRecordsBackend::header("OWNER-00003", "2026-03-03T11:00:00"),
                                      FakeSalesRecordsBackend::header("", "2026-03-10T10:00:00"),
                                      FakeSalesRecordsBackend::header("OWNER-00002", "2026-03-02T12:00:00"),
                                      FakeSalesRecordsBackend::header("OLD-1", "05-03-2026 09:07 PM"),
                                      FakeSalesRecordsBackend::header("OWNER-00004", "2026-03-04T09:00:00") })
            headers << h;

        const Rules::CompactMasterList master = Rules::buildCompactMasterList(local, headers, kOwner);
        // Newest first: OWNER-00004 (03-04), OWNER-00003 (03-03), OWNER-00002 (03-02), OWNER-00001
        // (its created_at 03-01). OLD-1 comes last because its "dd-MM-yyyy hh:mm AP" text is not
        // ISO and so counts as undated.
        QCOMPARE(ids(master.memos),
                 QStringList({ "OWNER-00004", "OWNER-00003", "OWNER-00002", "OWNER-00001", "OLD-1" }));
        QStringList sources;
        for (const Rules::MasterMemo& m : master.memos)
            sources << sourceOf(m.toMemo(kOwner));
        // OWNER-00003 arrives from both sides but is listed once, as the local copy, so a memo
        // this computer holds is not downloaded again. The local "  " id and the server "" id are
        // dropped without being reported.
        QCOMPARE(sources, QStringList({ "database", "local", "database", "local", "database" }));
        // Skipped returns keep their own text. The local one is as stored ("12r"); the server's "
        // 12R " is trimmed to "12R".
        QCOMPARE(master.skippedLocalReturns, QStringList({ "12r" }));
        QCOMPARE(master.skippedServerReturns, QStringList({ "12R" }));
        // A header is read as a memo: its mobile trimmed, no items yet, the account when it names none.
        const SavedMemo header = master.memos.front().toMemo(kOwner);
        QCOMPARE(header.customerMobile, QString("01711000001"));
        QCOMPARE(header.itemsJson, QString("[]"));
        QCOMPARE(header.uid, kOwner);
    }

    // A server memo's header is kept as the texts its memo reads until its page comes in; read back, it is the memo
    // the header as answered gives, whatever its fields hold.
    void serverHeaderKeptAsItsTextsIsTheHeaderAnswered_data()
    {
        // Each row is one header. The rows cover padded and numeric mobiles, a null memo_date, an
        // empty shown id, another account's uid and very long texts, and each must survive the
        // compact form unchanged.
        QTest::addColumn<QJsonObject>("header");
        QTest::newRow("as the server lists it") << QJsonObject { { "memo_id", "USER2-00007" },
                                                                 { "date_time", "05-03-2026 09:07 PM" },
                                                                 { "created_at", "2026-03-05T21:07:13.123456+06:00" },
                                                                 { "mobile", " 01711000007 " },
                                                                 { "customer_name", "Rahim" },
                                                                 { "payable", 120.5 } };
        QTest::newRow("shown id, another account, numbers and nulls")
            << QJsonObject { { "memo_id", " M-9 " },
                             { "display_memo_id", "" },
                             { "uid", "owner-2" },
                             { "mobile", 1711000009.0 },
                             { "date_time", "2026-03-04T09:00:00" },
                             { "memo_date", QJsonValue::Null },
                             { "created_at", "2026-03-04" } };
        QTest::newRow("Bengali and quotes") << QJsonObject { { "memo_id", "\u09EB\"7" },
                                                             { "date_time", "2026-03-01T08:00:00" },
                                                             { "customer_name", "\u0995\u09BE\u09B0\u09BF\u09AE" } };
        // Texts past 127 bytes take a longer length in the list's compact form.
        QTest::newRow("300-character texts, the account named")
            << QJsonObject { { "memo_id", QString(300, QChar(0x09EB)) },
                             { "display_memo_id", QString(300, 'D') },
                             { "uid", kOwner },
                             { "mobile", QString(300, '7') },
                             { "date_time", QString(300, ' ') },
                             { "memo_date", QString(20000, 'x') } };
    }
    void serverHeaderKeptAsItsTextsIsTheHeaderAnswered()
    {
        QFETCH(QJsonObject, header);
        // SavedMemo::fromHeader is the reference reading. The compact entry built from the same
        // header must give back every one of its fields.
        const SavedMemo answered = SavedMemo::fromHeader(header, kOwner);
        // As the decoded answer gives it and as its text does.
        for (const Rules::CompactMasterList& master :
             { Rules::buildCompactMasterList({}, QJsonArray { header }, kOwner),
               joinedFromText({}, QJsonDocument(QJsonArray { header }).toJson()) }) {
            // One header gives exactly one entry on both routes, so no row is dropped as blank or
            // doubled.
            QCOMPARE(master.memos.size(), size_t(1));
            const SavedMemo kept = master.memos.front().toMemo(kOwner);
            // The fields compared include the optional ones, so a null memo_date must stay null
            // and an empty shown id must stay empty rather than fall back to the id.
            QCOMPARE(sourceOf(kept), sourceOf(answered));
            QCOMPARE(kept.memoId, answered.memoId);
            QCOMPARE(kept.uid, answered.uid);
            QCOMPARE(kept.displayMemoId, answered.displayMemoId);
            QCOMPARE(kept.customerMobile, answered.customerMobile);
            QCOMPARE(kept.dateTime, answered.dateTime);
            QCOMPARE(kept.memoDate, answered.memoDate);
            QCOMPARE(kept.createdAt, answered.createdAt);
            QCOMPARE(kept.itemsJson, answered.itemsJson);
        }
    }

    // A record of this computer is kept as its ids and dates until its page comes in; read back, they are the
    // record's as stored.
    void localRecordKeptAsItsIdsAndDates_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("memoId");
        // Besides the null column, the rows cover an empty date that must stay empty, a padded id,
        // another account's uid and a non-date text.
        QTest::addColumn<QVariant>("memoDate"); // a null variant: the column is null
        QTest::addColumn<QVariant>("createdAt");
        QTest::newRow("the account's") << kOwner << "OWNER-00001" << QVariant("2026-03-05") << QVariant();
        // Another account's record, kept with an empty memo date (present but blank) and a padded
        // id that the read trims.
        QTest::newRow("another account's, dates blank")
            << "owner-2"
            << " A-7 " << QVariant("") << QVariant("2026-03-05T09:00:00.000");
        QTest::newRow("no account, no dates") << ""
                                              << "A-8" << QVariant() << QVariant();
        QTest::newRow("300-character Bengali id")
            << kOwner << QString(300, QChar(0x0995)) << QVariant("garbage") << QVariant(QString(200, '9'));
    }
    void localRecordKeptAsItsIdsAndDates()
    {
        QFETCH(QString, uid);
        QFETCH(QString, memoId);
        QFETCH(QVariant, memoDate);
        QFETCH(QVariant, createdAt);
        // Maps a null variant to nullopt and anything else to its text, so "" stays a present
        // empty date. The same mapping builds the input and the expected value, so the round trip
        // must keep null and empty apart.
        const auto column = [](const QVariant& v) { return v.isNull() ? std::nullopt : std::optional(v.toString()); };
        const Rules::CompactMasterList master
            = Rules::buildCompactMasterList({ { uid, memoId, column(memoDate), column(createdAt) } }, {}, kOwner);
        QCOMPARE(master.memos.size(), size_t(1));
        const SavedMemo kept = master.memos.front().toMemo(kOwner);
        QCOMPARE(sourceOf(kept), QString("local"));
        // Only the id is trimmed. The uid and both dates come back exactly as given, even
        // "garbage" and a 200-digit created_at.
        QCOMPARE(kept.memoId, memoId.trimmed());
        QCOMPARE(kept.uid, uid);
        QCOMPARE(kept.memoDate, column(memoDate));
        QCOMPARE(kept.createdAt, column(createdAt));
    }

    // The archive builds its master list from the records' ids and dates and the headers as answered; it must
    // hold the same memos in the same order as the list made of whole records, for every form a date comes in.
    void masterListFromIdsAndDatesIsTheListOfRecords()
    {
        const std::optional<QString> null;
        // The local rows include a return id, a blank id, a record with both dates, records with
        // only one date, a blank memo_date, and a record with no date at all.
        const std::vector<FinalMemoDB::MemoDates> local {
            { kOwner, " A-5 ", "2026-03-05", "2026-03-05T09:00:00.000" },
            { kOwner, "A-4r", "2026-03-09", null },
            { kOwner, "  ", "2026-03-09", null },
            { kOwner, "A-3", null, "2026-03-04T08:00:00.123" },
            { kOwner, "A-2", "", "2026-03-10T00:00:00" }, // a blank memo date is there, and does not parse
            { kOwner, "A-1", "2026-03-05", null },
            { kOwner, "A-0", null, null },
        };
        // The memo_date added here outranks the header's date_time of 03-01, so S-4 sorts as 03-30
        // and leads the list.
        QJsonObject withMemoDate = FakeSalesRecordsBackend::header("S-4", "2026-03-01T00:00:00");
        withMemoDate.insert("memo_date", "2026-03-30");
        // A null date_time leaves S-5 undated.
        QJsonObject noDate = FakeSalesRecordsBackend::header("S-5", "");
        noDate.insert("date_time", QJsonValue::Null);
        // A memo_id given as the JSON number 77 is still listed, as the text "77".
        QJsonObject numericId = FakeSalesRecordsBackend::header("", "2026-03-02");
        numericId.insert("memo_id", 77);
        // Among these headers: A-3 repeats a local id under kOwner, A-1 repeats a local id under
        // another account, one id is blank, and one entry is not an object.
        const QJsonArray answer {
            FakeSalesRecordsBackend::header("S-9R", "2026-03-10T10:00:00"),
            FakeSalesRecordsBackend::header("A-3", "2026-03-20T10:00:00"),
            FakeSalesRecordsBackend::header("A-1", "2026-03-21T10:00:00", "another"),
            FakeSalesRecordsBackend::header("", "2026-03-10T10:00:00"),
            FakeSalesRecordsBackend::header("S-1", "2026-03-05T00:00:00"),
            FakeSalesRecordsBackend::header("S-2", "2026-03-06T10:00:00+06:00"),
            FakeSalesRecordsBackend::header("S-3", "05-03-2026 09:07 PM"),
            withMemoDate,
            noDate,
            numericId,
            QJsonValue("not a record"),
        };

        const Rules::CompactMasterList compact = Rules::buildCompactMasterList(local, answer, kOwner);

        QStringList shown;
        for (const Rules::MasterMemo& m : compact.memos) {
            const SavedMemo memo = m.toMemo(kOwner);
            shown << QString("%1 %2 %3").arg(memo.id(), sourceOf(memo), memo.uid);
        }
        // The trace runs newest first. The server's A-1 belongs to "another", so it is listed
        // apart from the local A-1. A-5, A-1 and S-1 all fall on 03-05 at midnight and keep their
        // joined order, locals before headers. Local A-3 replaces the server's 03-20 copy and
        // sorts by its created_at 03-04. A-2's blank memo_date hides its 03-10 created_at, so it
        // joins the undated tail A-2, A-0, S-3, S-5. The blank header and the non-object are
        // dropped.
        QCOMPARE(
            shown,
            QStringList({ "S-4 database owner-1", "A-1 database another", "S-2 database owner-1", "A-5 local owner-1",
                          "A-1 local owner-1", "S-1 database owner-1", "A-3 local owner-1", "77 database owner-1",
                          "A-2 local owner-1", "A-0 local owner-1", "S-3 database owner-1", "S-5 database owner-1" }));
        QCOMPARE(compact.skippedLocalReturns, QStringList { "A-4r" });
        QCOMPARE(compact.skippedServerReturns, QStringList { "S-9R" });
        // A server memo is downloaded by its header as it came.
        const SavedMemo first = compact.memos.front().toMemo(kOwner);
        // A header entry keeps memo_date and date_time as two separate fields, and its items are
        // "[]" until the memo is downloaded.
        QCOMPARE(first.memoDate, std::optional<QString>("2026-03-30"));
        QCOMPARE(first.dateTime, std::optional<QString>("2026-03-01T00:00:00"));
        QCOMPARE(first.itemsJson, QString("[]"));

        // The archive reads the server's answer from its text, a header at a time: the same list.
        const Rules::CompactMasterList fromText = joinedFromText(local, QJsonDocument(answer).toJson());
        // described covers every field, not only the ids. Parsing the answer text one header at a
        // time must therefore match the decoded array down to optional and empty values.
        QCOMPARE(described(fromText.memos), described(compact.memos));
        QCOMPARE(fromText.skippedLocalReturns, compact.skippedLocalReturns);
        QCOMPARE(fromText.skippedServerReturns, compact.skippedServerReturns);
    }

    // An answer that turns out not to be one JSON list lists no header, as its decode gives none, even where its
    // first headers read well; this computer's memos stay listed.
    void answerThatIsNotAListJoinsNoHeader_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // A well-formed compact answer holding one plain header and one return. Each row below
        // breaks it, or replaces it, after its first headers.
        const QByteArray good = QJsonDocument(QJsonArray { FakeSalesRecordsBackend::header("S-1", "2026-03-09"),
                                                           FakeSalesRecordsBackend::header("S-2R", "2026-03-08") })
                                    .toJson(QJsonDocument::Compact);
        // The closing bracket is cut off and an unterminated object is added, so the first two
        // headers still parse but the whole text is not one list.
        QTest::newRow("cut short") << good.left(good.size() - 1) + ",{\"memo_id\":\"S-3";
        // A later header with a key and no value makes the whole text fail to decode.
        QTest::newRow("a bad header after good ones") << good.left(good.size() - 1) + ",{\"memo_id\":}]";
        QTest::newRow("an error record") << QByteArray("{\"code\":\"500\",\"message\":\"boom\"}");
        QTest::newRow("empty") << QByteArray();
    }
    void answerThatIsNotAListJoinsNoHeader()
    {
        QFETCH(QByteArray, answer);
        const std::optional<QString> none;
        const std::vector<FinalMemoDB::MemoDates> local { { kOwner, "A-2", "2026-03-05", none },
                                                          { kOwner, "A-1r", "2026-03-04", none },
                                                          { kOwner, "A-1", "2026-03-06", none } };
        // A-1 (03-06) lists above A-2 (03-05), and A-1r is still reported as a local return.
        const Rules::CompactMasterList master = joinedFromText(local, answer);
        QCOMPARE(ids(master.memos), QStringList({ "A-1", "A-2" }));
        QCOMPARE(master.skippedLocalReturns, QStringList { "A-1r" });
        // The S-2R return inside the readable part is not reported, because no header of a broken
        // answer is joined.
        QCOMPARE(master.skippedServerReturns, QStringList());
    }

    void insertingKeepsTheOrderOfAppendingAndSorting()
    {
        // Even indexes set memoDate and odd ones createdAt, so both date fields take part; index 3
        // sets neither.
        const QStringList dates { "2026-03-05",          "garbage",    "2026-03-07T10:00:00", "",
                                  "2026-03-05T00:00:00", "2026-03-01", "05-03-2026 09:07 PM", "2026-03-07T10:00:00" };
        QList<SavedMemo> inserted;
        QList<SavedMemo> sorted;
        for (int i = 0; i < dates.size(); ++i) {
            SavedMemo m;
            m.memoId = QString("M-%1").arg(i);
            if (i != 3)
                (i % 2 ? m.createdAt : m.memoDate) = dates.at(i);
            // insertSorted on the growing list must agree with a full sortMemos after every single
            // append, not only at the end.
            Rules::insertSorted(inserted, m);
            sorted.append(m);
            Rules::sortMemos(sorted);
            QCOMPARE(ids(inserted), ids(sorted));
        }
        // M-2 and M-7 share 03-07T10:00, and M-0 ("2026-03-05") and M-4 (its midnight time) tie;
        // each pair keeps its insertion order. M-5 (03-01) follows, then the undated M-1
        // ("garbage"), M-3 (no date) and M-6 (non-ISO), in insertion order.
        QCOMPARE(ids(sorted), QStringList({ "M-2", "M-7", "M-0", "M-4", "M-5", "M-1", "M-3", "M-6" }));
    }

    void localItemsAreDerivedOnlyInTheListedCopy()
    {
        SavedMemo record;
        record.memoId = "A-1";
        record.uid = kOwner;
        record.itemsJson = "[{\"name\":\"Napa\",\"qty\":0,\"bby\":\"8\",\"bmp\":\"10.5\",\"csp\":\"x\"}]";
        // listedCopy keeps itemsJson as stored and derives each item's figures only in the copy it
        // returns.
        const SavedMemo listed = Rules::listedCopy(record);
        QCOMPARE(listed.itemsJson, record.itemsJson);
        QCOMPARE(sourceOf(listed), QString("local"));
        QCOMPARE(listed.items.size(), 1);
        const SavedMemoItem item = listed.items.first();
        // With qty 0 the per-unit figures are 0 rather than a division by zero.
        QCOMPARE(item.up.value(), 0.0); // qty 0
        QCOMPARE(item.oneQtyBby.value(), 0.0);
        QCOMPARE(item.tp.value(), 10.5); // numbers as text
        // The csp "x" does not parse, so greenTp is 0 and disc is 10.5 - 0 = 10.5.
        QCOMPARE(item.greenTp.value(), 0.0); // unparsable
        QCOMPARE(item.disc.value(), 10.5);
        QCOMPARE(item.name, QString("Napa"));
        // Undecodable or blank items give none; a list that is not all records stays as stored.
        for (const char* json : { "not json", " " }) {
            record.itemsJson = json;
            QVERIFY(Rules::listedCopy(record).items.isEmpty());
        }
        // A list that is not all records keeps only its record, with its fields as stored: qty
        // still reads "2.0", and no tp is derived from bmp.
        record.itemsJson = "[{\"qty\":2.0,\"bmp\":\"10\"}, 5]";
        const SavedMemo mixed = Rules::listedCopy(record);
        QCOMPARE(mixed.items.size(), 1);
        QCOMPARE(mixed.items.first().qty.heldText(), QString("2.0"));
        QVERIFY(!mixed.items.first().tp.isPresent());
    }

    void derivationDividesByQuantity()
    {
        // With qty 4: up = bmp 40 / 4 = 10, oneQtyBby = 32 / 4 = 8, oneQtyBmp = 10, oneQtyCsp = 36
        // / 4 = 9, and disc = bmp 40 - csp 36 = 4. The bmp given as the text "40" is read as a
        // number.
        const SavedMemoItem item
            = SavedMemoItem::fromRecord({ { "qty", 4 }, { "bby", 32 }, { "bmp", "40" }, { "csp", 36 } }).derived();
        QCOMPARE(item.up.value(), 10.0);
        QCOMPARE(item.oneQtyBby.value(), 8.0);
        QCOMPARE(item.oneQtyBmp.value(), 10.0);
        QCOMPARE(item.oneQtyCsp.value(), 9.0);
        QCOMPARE(item.disc.value(), 4.0);
        // A freshly derived figure is a real, so its held text keeps the fraction: "10.0".
        QCOMPARE(item.up.heldText(), QString("10.0"));
        // Listed, the derived figures read as items_json gives them back: a whole one as an integer.
        QCOMPARE(item.rewritten().up.heldText(), QString("10"));
        // rewritten reads the figures back as items_json would give them. A whole real turns into
        // the integer "10", and the bmp text "40" stays "40".
        QCOMPARE(item.rewritten().bmp.heldText(), QString("40"));
    }

    void derivedUnitPricesCarryNoDivisionNoise()
    {
        // 4.8 / 6 in binary is 0.7999999999999999; the preview and the reprint show the price, not the noise.
        const SavedMemoItem item
            = SavedMemoItem::fromRecord({ { "qty", 6 }, { "bby", 2.4 }, { "bmp", 4.8 }, { "csp", 4.8 } }).derived();
        QCOMPARE(item.up.heldText(), QString("0.8"));
        QCOMPARE(item.oneQtyCsp.heldText(), QString("0.8"));
        QCOMPARE(item.oneQtyBby.heldText(), QString("0.4"));
        // A true fraction keeps its decimals.
        const SavedMemoItem third = SavedMemoItem::fromRecord({ { "qty", 3 }, { "bmp", 10 } }).derived();
        // 10 / 3 keeps its decimals, cut after nine places, while 4.8 / 6 above comes out as a
        // clean "0.8".
        QCOMPARE(third.up.heldText(), QString("3.333333333"));
    }

    void conversionOfAServerMemo_data()
    {
        QTest::addColumn<QJsonObject>("header");
        QTest::addColumn<QJsonObject>("memo");
        QTest::addColumn<QString>("display");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("memoDate");

        // Money arrives as text: sub_total "120.50" becomes the total 120.5, and the unparsable
        // paid "abc" becomes 0.
        QJsonObject textMoney = FakeSalesRecordsBackend::memo("2026-03-05T21:07:00");
        textMoney.insert("sub_total", "120.50");
        textMoney.insert("paid", "abc");
        QTest::newRow("money as text, unparsable is 0") << FakeSalesRecordsBackend::header("S-1", "2026-03-01T00:00:00")
                                                        << textMoney << "S-1" << 120.5 << 0.0 << "2026-03-05T21:07:00";

        // The padded blank shown id falls back to the memo id S-2, and the memo's empty date falls
        // back to the header's date_time.
        QJsonObject header = FakeSalesRecordsBackend::header("S-2", "2026-03-01T10:00:00");
        header.insert("display_memo_id", "  ");
        QJsonObject noDate = FakeSalesRecordsBackend::memo("");
        QTest::newRow("shown id and date from the header")
            << header << noDate << "S-2" << 10.0 << 10.0 << "2026-03-01T10:00:00";

        // The memo's own shown id "Shop-3" is kept, and its non-ISO date is stored as the text it
        // came in. The header's "x" date goes unused.
        QJsonObject shown = FakeSalesRecordsBackend::header("S-3", "x");
        shown.insert("display_memo_id", "Shop-3");
        QTest::newRow("own shown id") << shown << FakeSalesRecordsBackend::memo("05-03-2026 09:07 PM", 2, 10, 9, kOwner)
                                      << "Shop-3" << 10.0 << 10.0 << "05-03-2026 09:07 PM";
    }
    void conversionOfAServerMemo()
    {
        QFETCH(QJsonObject, header);
        QFETCH(QJsonObject, memo);
        // fromServerMemo joins the header, the downloaded memo, the account, the condition text
        // and the shop text into a FinalMemo ready to store.
        const FinalMemo m = Rules::fromServerMemo(SavedMemo::fromHeader(header, kOwner), memo, kOwner, "cond", "shop");
        QCOMPARE(m.uid, kOwner);
        QTEST(m.displayMemoId, "display");
        QTEST(m.totalPrice, "total");
        QTEST(m.paid, "paid");
        QTEST(m.memoDate, "memoDate");
        // Every row expects the same trimmed mobile and condition and shop texts, whatever its
        // money and date fields hold.
        QCOMPARE(m.customerMobile, QString("01711000001"));
        QCOMPARE(m.conditionText, QString("cond"));
        QCOMPARE(m.shopInfo, QString("shop"));
        QCOMPARE(m.items.size(), 1);
        const QVariantMap stored = m.items.first().toMap();
        QCOMPARE(stored.value("green_tp").toDouble(), 9.0);
        // The server's own fields stay beside the final ids and the derived figures.
        for (const char* key : { "name", "qty", "bby", "bmp", "csp", "final_item_id", "final_history_id", "tp", "disc",
                                 "up", "one_qty_bby", "one_qty_bmp", "one_qty_csp" })
            QVERIFY2(stored.contains(key), key);
    }

    void serverMemoOfAnotherAccountIsRefused_data()
    {
        QTest::addColumn<QString>("headerUid");
        QTest::addColumn<QString>("memoUid");
        // Each row names another account on one side only, with an empty uid on the other; either
        // side alone is enough for a refusal.
        QTest::newRow("memo names another") << ""
                                            << "someone-else";
        QTest::newRow("header names another") << "someone-else"
                                              << "";
    }
    void serverMemoOfAnotherAccountIsRefused()
    {
        QFETCH(QString, headerUid);
        QFETCH(QString, memoUid);
        const SavedMemo header
            = SavedMemo::fromHeader(FakeSalesRecordsBackend::header("S-9", "2026-03-01", headerUid), kOwner);
        QVERIFY_THROWS_EXCEPTION(FinalMemoError,
                                 Rules::fromServerMemo(header,
                                                       FakeSalesRecordsBackend::memo("2026-03-01", 1, 5, 5, memoUid),
                                                       kOwner, {}, {}));
        // A memo holding only an empty items array is refused too, in both rows.
        QVERIFY_THROWS_EXCEPTION(
            FinalMemoError, Rules::fromServerMemo(header, QJsonObject { { "items", QJsonArray() } }, kOwner, {}, {}));
    }

    void dateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // ISO input is shown as dd-MM-yyyy, two spaces, then a 12-hour time with no leading zero
        // on the hour.
        QTest::newRow("evening") << "2026-03-05T21:07:00"
                                 << "05-03-2026  9:07 PM";
        // A date alone is read as midnight, shown as 12:00 AM.
        QTest::newRow("day only") << "2026-03-05"
                                  << "05-03-2026  12:00 AM";
        // A space separator and microseconds still parse; 12:30 is PM.
        QTest::newRow("noon") << "2026-03-05 12:30:15.123456"
                              << "05-03-2026  12:30 PM";
        QTest::newRow("morning with ms") << "2026-11-25T09:05:00.000"
                                         << "25-11-2026  9:05 AM";
        // Text that is not ISO, or an impossible day such as 02-30, is returned unchanged, so the
        // user still sees what was stored.
        QTest::newRow("not iso") << "05-03-2026 09:07 PM"
                                 << "05-03-2026 09:07 PM";
        QTest::newRow("bad day") << "2026-02-30"
                                 << "2026-02-30";
        // Blank and empty texts both show "No Date".
        QTest::newRow("blank") << "  "
                               << "No Date";
        QTest::newRow("empty") << ""
                               << "No Date";
    }
    void dateText()
    {
        QFETCH(QString, text);
        QTEST(Rules::formatDateTime(text), "shown");
    }

    void dateWithAnOffsetIsShownInLocalTime()
    {
        const QDateTime utc(QDate(2026, 3, 5), QTime(15, 7), Qt::UTC);
        const QDateTime local = utc.toLocalTime();
        // The expected text is built from the machine's own local time with the same 12-hour
        // rules, so the check holds in any time zone.
        const QString expected = local.toString("dd-MM-yyyy") + "  "
            + QString::number(local.time().hour() % 12 == 0 ? 12 : local.time().hour() % 12) + ":"
            + local.toString("mm") + (local.time().hour() < 12 ? " AM" : " PM");
        // "Z", "+02" and "+02:00" all name the same instant of 15:07 UTC and must give one shown
        // time.
        QCOMPARE(Rules::formatDateTime("2026-03-05T15:07:00Z"), expected);
        QCOMPARE(Rules::formatDateTime("2026-03-05T17:07:00+02"), expected);
        QCOMPARE(Rules::formatDateTime("2026-03-05T17:07:00+02:00"), expected);
    }

    void valueText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // The held text follows the value's kind. An integer prints "2", a whole real keeps "2.0",
        // a real prints its full round-trip digits, text is kept as it came, and an absent value
        // gives "".
        QTest::newRow("integer") << QVariant(qint64(2)) << "2";
        QTest::newRow("whole real") << QVariant(2.0) << "2.0";
        QTest::newRow("real") << QVariant(0.1 + 0.2) << "0.30000000000000004";
        QTest::newRow("text") << QVariant("2.50") << "2.50";
        QTest::newRow("absent") << QVariant() << "";
    }
    void valueText()
    {
        QFETCH(QVariant, value);
        QTEST(MemoFigure::of(value).heldText(), "text");
    }

    void storedValuesKeepTheirKind()
    {
        // Reals of the store's REAL columns and the numbers of items_json as decoded.
        FinalMemo m = counterMemo("A-1", "2026-03-05");
        // totalPrice 2 goes into a REAL column and must come back as the real "2.0". The item
        // count comes back as the integer "1".
        m.totalPrice = 2;
        m.items = { QVariantMap { { "name", "Napa" }, { "qty", 2 }, { "up", 2.5 }, { "tp", 5.0 } } };
        FinalMemoDB::saveFinalMemo(m);
        const SavedMemo stored = *FinalMemoDB::finalMemo(kOwner, "A-1");
        QCOMPARE(stored.totalPrice.heldText(), QString("2.0"));
        QCOMPARE(stored.itemCount.heldText(), QString("1"));
        const SavedMemoItem item = SavedMemoItem::listFromJson(stored.itemsJson)->first();
        QCOMPARE(item.qty.heldText(), QString("2"));
        QCOMPARE(item.up.heldText(), QString("2.5"));
        // items_json keeps what its text says: "2.0" is a real, escapes are read, broken text gives no items.
        bool allRecords = true;
        // The trailing 5 is not a record, so allRecords turns false while the one record is still
        // returned.
        const QList<SavedMemoItem> kept = *SavedMemoItem::listFromJson(
            "[{\"qty\":2.0,\"up\":1e1,\"tp\":-3,\"name\":\"Na\\\"pa \\u00e9\",\"disc\":null,\"y\":[true]}, 5]",
            &allRecords);
        QCOMPARE(kept.size(), 1);
        QVERIFY(!allRecords);
        QCOMPARE(kept.first().qty.heldText(), QString("2.0"));
        QCOMPARE(kept.first().up.heldText(), QString("10.0"));
        QCOMPARE(kept.first().tp.heldText(), QString("-3"));
        QCOMPARE(kept.first().name, QString::fromUtf8("Na\"pa \u00e9"));
        QVERIFY(!kept.first().disc.isPresent());
        // A trailing comma, a top-level object and text after the list each give no list at all,
        // not an empty one.
        QVERIFY(!SavedMemoItem::listFromJson("[{\"qty\":2,}]"));
        QVERIFY(!SavedMemoItem::listFromJson("{\"qty\":2}"));
        QVERIFY(!SavedMemoItem::listFromJson("[{\"qty\":2}] x"));
        // isZeroText accepts both "0.0" and "0", so a zero of either kind counts, but "0.5" does
        // not.
        QVERIFY(Rules::isZeroText(MemoFigure::real(0.0).heldText()));
        QVERIFY(Rules::isZeroText(MemoFigure::of(qint64(0)).heldText()));
        QVERIFY(!Rules::isZeroText(MemoFigure::real(0.5).heldText()));
    }

    // A computed figure reads as items_json gives it back once written, as the listed memo shows it.
    void storedFigureTakesTheKindItsTextGivesBack_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Each value is held as the text items_json would give back once written. -0.0 becomes
        // "0", 2^53 stays whole, and 1e20, which JSON writes with an exponent, comes back as a
        // real.
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("fraction") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("largest exact whole") << 9007199254740992.0 << "9007199254740992";
        QTest::newRow("whole written with an exponent") << 1e20 << "100000000000000000000.0";
        // JSON has no infinity, so a non-finite figure is held as no text.
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "";
    }
    void storedFigureTakesTheKindItsTextGivesBack()
    {
        QFETCH(double, value);
        QTEST(MemoFigure::stored(value).heldText(), "text");
        // The same as writing the figure into items_json and reading it back.
        const QString json = QString::fromUtf8(
            QJsonDocument(QJsonArray { QJsonObject { { "qty", value } } }).toJson(QJsonDocument::Compact));
        QTEST(SavedMemoItem::listFromJson(json)->first().qty.heldText(), "text");
    }

    void savedMemoIsReadOnceFromItsStoredRecord()
    {
        FinalMemo m = counterMemo("A-7", "2026-03-05");
        // A blank shown id, a discount of 0, and a mix of text, real and integer item values are
        // stored together.
        m.displayMemoId = "  ";
        m.totalPrice = 120.5;
        m.discount = 0;
        m.paid = 100;
        m.currentDue = 20.5;
        m.items
            = { QVariantMap { { "name", "Napa" }, { "qty", 2 }, { "up", "2.50" }, { "tp", 5.0 }, { "disc", 1.25 } } };
        FinalMemoDB::saveFinalMemo(m);
        const QVariantMap stored = *FinalMemoDB::getFinalMemoByMemoId(kOwner, "A-7");
        const SavedMemo memo = *FinalMemoDB::finalMemo(kOwner, "A-7");
        // The typed read of the store and the read of its row as a record agree.
        const SavedMemo ofRow = SavedMemo::fromRecord(stored);
        QCOMPARE(memo.totalPrice, ofRow.totalPrice);
        QCOMPARE(memo.displayMemoId, ofRow.displayMemoId);
        QCOMPARE(memo.createdAt, ofRow.createdAt);
        QCOMPARE(memo.itemsJson, ofRow.itemsJson);

        // The store's REAL columns keep their kind in what the preview shows; the numbers are read once.
        QCOMPARE(memo.totalPrice.heldText(), QString("120.5"));
        QCOMPARE(memo.totalPrice.value(), 120.5);
        // A zero discount and a whole paid amount keep the real kind of their REAL columns: "0.0"
        // and "100.0".
        QCOMPARE(memo.discount.heldText(), QString("0.0"));
        QCOMPARE(memo.paid.heldText(), QString("100.0"));
        QCOMPARE(memo.currentDue.value(), 20.5);
        // A blank shown id is still there (a list row shows it), but the preview numbers the memo by its id.
        QCOMPARE(memo.displayMemoId, std::optional<QString>("  "));
        // shownMemoNumber skips the blank shown id and numbers the memo by its id.
        QCOMPARE(memo.shownMemoNumber(), QString("A-7"));
        QVERIFY(memo.createdAt.has_value());
        QVERIFY(!memo.dateTime.has_value());
        // The memo has both createdAt and a memoDate. The preview takes createdAt, because with no
        // date_time it comes next, ahead of memo_date.
        QCOMPARE(memo.previewDateSource(), *memo.createdAt);

        const SavedMemoItem item = SavedMemoItem::listFromJson(memo.itemsJson)->first();
        QCOMPARE(item.name, QString("Napa"));
        QCOMPARE(item.qty.heldText(), QString("2"));
        // The up given as the text "2.50" keeps its text and still reads as 2.5.
        QCOMPARE(item.up.heldText(), QString("2.50"));
        QCOMPARE(item.up.value(), 2.5);
        // items_json writes a whole real without its fraction, so it reads back as the integer it now says.
        QCOMPARE(item.tp.heldText(), QString("5"));
        QCOMPARE(item.disc.value(), 1.25);
        QVERIFY(!item.greenTp.isPresent());
        // An absent greenTp still fills its cell with "0".
        QCOMPARE(item.greenTp.cellText(), QString("0"));

        // The receipt takes the numbers read once; the printed number is the memo id, not the shown id.
        const ReceiptContent receipt = Rules::receiptContent(memo, {});
        QCOMPARE(receipt.memoId, QString("A-7"));
        QCOMPARE(receipt.totalPrice, 120.5);
        QCOMPARE(receipt.paid, 100.0);
    }

    // The reprint hands the printing service the memo and its lines in the kinds they were stored in.
    void reprintRecordsKeepTheStoredKinds()
    {
        // The line carries a text tp and a bby that the receipt does not take.
        const SavedMemoItem item
            = SavedMemoItem::listFromJson("[{\"name\":\"Napa\",\"qty\":2,\"up\":2.5,\"tp\":\"5.00\",\"bby\":4}]")
                  ->first();
        const QVariantMap line = item.receiptLine();
        // bby is dropped and only the four printed fields remain. QVariantMap sorts its keys,
        // hence the alphabetical order.
        QCOMPARE(line.keys(), QStringList({ "name", "qty", "tp", "up" }));
        QCOMPARE(line.value("qty").typeId(), int(QMetaType::LongLong));
        QCOMPARE(line.value("up").typeId(), int(QMetaType::Double));
        // qty stays an integer, up a real, and the text tp "5.00" stays text.
        QCOMPARE(line.value("tp"), QVariant("5.00"));

        SavedMemo memo = SavedMemo::fromRecord(
            { { "memo_id", "A-9" }, { "display_memo_id", "Shown" }, { "total_price", 20.5 }, { "paid", "20" } });
        memo.shopInfo = "Shop";
        const ReceiptContent direct = Rules::receiptContent(memo, { line });
        // Sending the memo through receiptRecord and reading it back must give the same receipt.
        // The number is still A-9 and not the shown id, the text paid "20" reads as 20, and the
        // absent discount reads as 0.
        const ReceiptContent handed = Rules::receiptContent(SavedMemo::fromRecord(memo.receiptRecord()), { line });
        QCOMPARE(handed.memoId, QString("A-9"));
        QCOMPARE(handed.shopInfo, direct.shopInfo);
        QCOMPARE(handed.totalPrice, 20.5);
        QCOMPARE(handed.paid, 20.0);
        QCOMPARE(handed.discount, 0.0);
    }

    void savedMemoReadsFiguresAndDatesAsHeld_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("paidText");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("dateSource");
        // A server's text amount is shown as it came and read as a decimal; text that is no number counts 0.
        QTest::newRow("text amount") << QVariantMap { { "paid", " 12.50 " }, { "memo_id", "M1" } } << " 12.50 " << 12.5
                                     << "M1"
                                     << "";
        QTest::newRow("unreadable") << QVariantMap { { "paid", "n/a" }, { "memo_id", "M1" } } << "n/a" << 0.0 << "M1"
                                    << "";
        // With no paid at all the text is "" and the value 0. The padded shown id " D1 " is
        // trimmed and used as the number.
        QTest::newRow("absent") << QVariantMap { { "memo_id", "M1" }, { "display_memo_id", " D1 " } } << "" << 0.0
                                << "D1"
                                << "";
        // The null date_time and the blank created_at are both skipped, so the preview date falls
        // through to memo_date.
        QTest::newRow("null dates fall through") << QVariantMap { { "paid", qint64(7) },
                                                                  { "date_time", QVariant::fromValue(nullptr) },
                                                                  { "created_at", " " },
                                                                  { "memo_date", "2026-03-05" } }
                                                 << "7" << 7.0 << ""
                                                 << "2026-03-05";
        // When both are set, date_time is taken ahead of created_at.
        QTest::newRow("server time first")
            << QVariantMap { { "date_time", "2026-01-02 10:00" }, { "created_at", "2026-03-05T10:00:00" } } << "" << 0.0
            << ""
            << "2026-01-02 10:00";
    }
    void savedMemoReadsFiguresAndDatesAsHeld()
    {
        QFETCH(QVariantMap, record);
        const SavedMemo memo = SavedMemo::fromRecord(record);
        QTEST(memo.paid.heldText(), "paidText");
        QTEST(memo.paid.value(), "paid");
        QTEST(memo.shownMemoNumber(), "number");
        QTEST(memo.previewDateSource(), "dateSource");
        // shownDate must be exactly formatDateTime of the preview source, so the list and the
        // preview never show two different dates.
        QCOMPARE(Rules::shownDate(memo), Rules::formatDateTime(memo.previewDateSource()));
    }

    void columnWidthsTakeTheWidestTextPlusTen()
    {
        // Every character 7 wide: "Qty" is 21, "12.345678" is 63.
        const auto measure = [](const QString& t) { return int(t.size()) * 7; };
        // Qty texts are "1" and "1000.5" (6 characters, 42). Up has only "12.345678" (63), since
        // the second item lacks up. Tp texts are "5.0" and "12.0" (4 characters, 28).
        const QList<QVariantMap> items { { { "qty", qint64(1) }, { "up", 12.345678 }, { "tp", 5.0 } },
                                         { { "qty", 1000.5 }, { "tp", 12.0 } } };
        const Rules::ColumnWidths w = Rules::columnWidths(SavedMemoItem::listOf(items), measure);
        // Each column is its widest text plus 10: qty 42 + 10 = 52, up 63 + 10 = 73, tp 28 + 10 =
        // 38.
        QCOMPARE(w.qty, 6 * 7 + 10);
        QCOMPARE(w.up, 9 * 7 + 10);
        QCOMPARE(w.tp, 4 * 7 + 10);
        const Rules::ColumnWidths empty = Rules::columnWidths({}, measure);
        // With no items only the three-character headers count: 21 + 10 = 31. raw() gives the
        // widths as doubles.
        QCOMPARE(empty.qty, 31);
        QCOMPARE(empty.raw().value("tp"), 31.0);
    }

    void searchMatchesFieldsAndShownDates()
    {
        const SavedMemo memo = SavedMemo::fromRecord({ { "memo_id", "OWNER-00007" },
                                                       { "customer_mobile", "01711000001" },
                                                       { "customer_name", "Rahim" },
                                                       { "memo_date", "2026-03-05" },
                                                       { "created_at", "2026-03-05T21:07:00" } });
        // The search is case-insensitive and matches the shown created_at date ("9:07 pm",
        // "05-03-2026"), the id and part of the mobile.
        QVERIFY(Rules::matchesSearch(memo, "9:07 pm"));
        QVERIFY(Rules::matchesSearch(memo, "05-03-2026"));
        QVERIFY(Rules::matchesSearch(memo, "owner-00007"));
        QVERIFY(Rules::matchesSearch(memo, "000001"));
        QVERIFY(!Rules::matchesSearch(memo, "rahim")); // the name is not a searched field
        QVERIFY(Rules::matchesLoadedFilter(memo, "rahim"));
        // A memo with a shown date does not match "no date". The second memo has only a memo_date,
        // yet the search sees it as undated and it does match.
        QVERIFY(!Rules::matchesSearch(memo, "no date"));
        const SavedMemo undated = SavedMemo::fromRecord({ { "memo_id", "X-1" }, { "memo_date", "2026-03-05" } });
        QVERIFY(Rules::matchesSearch(undated, "no date"));
    }

    void pagesComeInTenAtATimeAndServerMemosAreStoredOnce()
    {
        QJsonArray headers;
        // Twenty-three headers, S-01 to S-23, dated 03-02 to 03-24 at 10:00, each with a
        // downloadable memo; zero-padded ids keep the text order equal to the date order.
        for (int i = 1; i <= 23; ++i) {
            const QString id = QString("S-%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString at = QDateTime(QDate(2026, 3, 1).addDays(i), QTime(10, 0)).toString(Qt::ISODate);
            headers.append(FakeSalesRecordsBackend::header(id, at));
            m_backend->memos.insert(id, FakeSalesRecordsBackend::memo(at));
        }
        m_backend->headers = headers;
        MemoArchive archive(*m_backend);
        // The archive counts as loading from construction until its first load ends.
        QCOMPARE(archive.isLoading(), true);
        QCoro::waitFor(archive.loadMemos());
        QCOMPARE(archive.masterList().size(), 23);
        // The master list holds all 23 entries, but only the newest ten (S-23 down to S-14) are
        // loaded, each one downloaded as its page is reached.
        QCOMPARE(archive.loadedList().size(), 10);
        QVERIFY(archive.hasMore());
        QVERIFY(!archive.isLoading());
        QCOMPARE(archive.loadedList().first().memoId, QString("S-23"));
        QVERIFY(!archive.selectedMemo()); // nothing selected after a load
        QCoro::waitFor(archive.loadMore());
        QCOMPARE(archive.loadedList().size(), 20);
        QVERIFY(archive.hasMore());
        QCoro::waitFor(archive.loadMore());
        QCOMPARE(archive.loadedList().size(), 23);
        QVERIFY(!archive.hasMore());
        QCOMPARE(m_backend->memoCalls.size(), 23);
        // Over three pages (10, 10, 3) each memo is requested exactly once: 23 calls, 23 distinct
        // ids.
        QCOMPARE(QSet<QString>(m_backend->memoCalls.begin(), m_backend->memoCalls.end()).size(), 23);

        const auto stored = FinalMemoDB::getFinalMemoByMemoId(kOwner, "S-05");
        QVERIFY(stored);
        // S-05 is dated 03-01 plus 5 days = 03-06T10:00. The stored memo_date is that downloaded
        // memo's date, and the account and a default shop text are filled in.
        QCOMPARE(stored->value("memo_date").toString(), QString("2026-03-06T10:00:00"));
        QCOMPARE(stored->value("uid").toString(), kOwner);
        QCOMPARE(stored->value("shop_info").toString(), QString("Shop Info,\nTap to edit."));

        // On the next load every memo is local and nothing is downloaded again.
        QCoro::waitFor(archive.loadMemos());
        for (const SavedMemo& m : archive.masterList())
            QCOMPARE(sourceOf(m), QString("local"));
        QCOMPARE(m_backend->memoCalls.size(), 23);
    }

    void failedDownloadIsSkippedAndThePageGoesOn()
    {
        QJsonArray headers;
        for (int i = 1; i <= 12; ++i) {
            const QString id = QString("S-%1").arg(i);
            const QString at = QDateTime(QDate(2026, 3, 1).addDays(i), QTime(10, 0)).toString(Qt::ISODate);
            headers.append(FakeSalesRecordsBackend::header(id, at));
            m_backend->memos.insert(id, FakeSalesRecordsBackend::memo(at));
        }
        m_backend->headers = headers;
        // Of the first page, S-12 down to S-03, S-11 fails with an error and S-10 has no memo to
        // answer with.
        m_backend->memoErrors.insert("S-11", "network down");
        m_backend->memos.remove("S-10"); // null answer: "Memo not found"
        MessageLogCapture log({ "corvanta.salesrecords" });
        MemoArchive archive(*m_backend);
        QCoro::waitFor(archive.loadMemos());
        // Both failures are skipped, so 8 memos are shown. nextIndex still moves past all ten
        // entries, and S-02 and S-01 remain for the next page.
        QCOMPARE(archive.loadedList().size(), 8);
        QCOMPARE(archive.nextIndex(), 10);
        QVERIFY(archive.hasMore());
        QVERIFY(log.contains("PAGE DATABASE MEMO FAILED: S-11 -> network down"));
        QVERIFY(log.contains("PAGE DATABASE MEMO FAILED: S-10 -> Memo not found"));
        QVERIFY(log.contains("PAGE LOAD -> DATABASE FULL MEMO: S-12"));
        // The failed memo is not stored, so a later load will try it again.
        QVERIFY(!FinalMemoDB::getFinalMemoByMemoId(kOwner, "S-11"));
    }

    // Local records come into view whole (customer, derived items) when their page is reached; one deleted on this
    // computer after the list was made is left out without a failure.
    void localRecordsComeInWholeAndOneDeletedMeanwhileIsLeftOut()
    {
        for (int i = 1; i <= 12; ++i) {
            // Twelve local memos A-01 to A-12, dated 03-02 to 03-13, each with its own customer
            // name.
            FinalMemo m = counterMemo(QString("A-%1").arg(i, 2, 10, QLatin1Char('0')),
                                      QDate(2026, 3, 1).addDays(i).toString(Qt::ISODate));
            m.customerName = QString("Customer %1").arg(i);
            FinalMemoDB::saveFinalMemo(m);
        }
        MemoArchive archive(*m_backend);
        QSignalSpy notices(&archive, &MemoArchive::notice);
        QCoro::waitFor(archive.loadMemos());
        QCOMPARE(archive.masterList().size(), 12);
        QCOMPARE(ids(archive.loadedList()).first(), QString("A-12"));
        const SavedMemo first = archive.loadedList().first();
        QCOMPARE(first.customerName, QString("Customer 12"));
        QCOMPARE(sourceOf(first), QString("local"));
        const QList<SavedMemoItem> items = first.items;
        QCOMPARE(items.size(), 1);
        // The first page loads records whole from the store. The customer is filled in, and the
        // items are derived as in listedCopy: bmp 20 / qty 2 = 10.
        QCOMPARE(items.first().oneQtyBmp.value(), 10.0); // derived: bmp 20 over qty 2

        // Deleted after the master list was built, so the second page still finds A-01 in the list
        // but not in the store.
        FinalMemoDB::deleteMemo(kOwner, "A-01");
        QCoro::waitFor(archive.loadMore());
        // The second page shows only A-02 and drops A-01 quietly: no notice, and no more pages
        // remain.
        QCOMPARE(ids(archive.loadedList()).mid(10), QStringList { "A-02" });
        QVERIFY(!archive.hasMore());
        QVERIFY(notices.isEmpty());
    }

    void failedHeaderLoadClearsTheListsAndTellsTheUser()
    {
        // A local memo exists, but a failed header request still empties the loaded list.
        FinalMemoDB::saveFinalMemo(counterMemo("A-1", "2026-03-05"));
        m_backend->headersError = "server down";
        MemoArchive archive(*m_backend);
        QSignalSpy notices(&archive, &MemoArchive::notice);
        QCoro::waitFor(archive.loadMemos());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QString("Failed to load saved memos: server down"));
        QVERIFY(archive.loadedList().isEmpty());
        QVERIFY(!archive.isLoading());

        // With no owner set, the second load fails too, and its error comes through the same
        // notice prefix.
        m_backend->owner.clear();
        QCoro::waitFor(archive.loadMemos());
        QCOMPARE(notices.last().first().toString(), QString("Failed to load saved memos: User not logged in"));
    }

    // This computer's memos need not wait for a slow server: they show first, and the server's newer memos join
    // them when its list arrives, each memo listed once and ten to a page.
    void ownMemosShowBeforeTheServerListsItsOwn()
    {
        // Twelve local memos dated 03-02 to 03-13, and three server memos dated 03-21 to 03-23,
        // all newer than any local one.
        for (int i = 1; i <= 12; ++i)
            FinalMemoDB::saveFinalMemo(counterMemo(QString("A-%1").arg(i, 2, 10, QLatin1Char('0')),
                                                   QDate(2026, 3, 1).addDays(i).toString(Qt::ISODate)));
        QJsonArray headers;
        for (int i = 1; i <= 3; ++i) {
            const QString id = QString("S-%1").arg(i);
            const QString at = QDateTime(QDate(2026, 3, 20).addDays(i), QTime(10, 0)).toString(Qt::ISODate);
            headers.append(FakeSalesRecordsBackend::header(id, at));
            m_backend->memos.insert(id, FakeSalesRecordsBackend::memo(at));
        }
        m_backend->headers = headers;
        // The backend holds back its header answer, so the local memos must be shown without
        // waiting for it.
        m_backend->holdHeaders = true;
        MemoArchive archive(*m_backend);
        QCoro::Task<> load = archive.loadMemos();
        // Ten local memos appear and the load counts as finished while the one header request is
        // still pending.
        QTRY_COMPARE(archive.loadedList().size(), 10);
        QCOMPARE(ids(archive.loadedList()).first(), QString("A-12"));
        QVERIFY(!archive.isLoading());
        QVERIFY(archive.hasMore());
        QCOMPARE(m_backend->headerCalls, 1);

        m_backend->holdHeaders = false;
        QCoro::waitFor(std::move(load));
        QCOMPARE(archive.masterList().size(), 15);
        const QStringList shown = ids(archive.loadedList());
        // Once the headers arrive, the three newer server memos go on top, 3 + 12 = 15 in the
        // master list.
        QCOMPARE(shown.mid(0, 4), QStringList({ "S-3", "S-2", "S-1", "A-12" }));
        // Ten in view, as pages bring them: the own memos the server's pushed down wait behind "Load More".
        QCOMPARE(shown.size(), 10);
        // The view keeps ten: S-3, S-2, S-1 and then A-12 down to A-06. The five own memos pushed
        // below wait for the next page.
        QCOMPARE(shown.last(), QString("A-06"));
        QCOMPARE(archive.nextIndex(), 10);
        QCoro::waitFor(archive.loadMore());
        const QStringList all = ids(archive.loadedList());
        QCOMPARE(all.size(), 15);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 15);
        QCOMPARE(all.last(), QString("A-01"));
        QVERIFY(!archive.hasMore());
        // The next page brings the last five with no duplicates, and only the three server memos
        // were ever downloaded.
        QCOMPARE(m_backend->memoCalls.size(), 3);
    }

    // Pages brought in while the server's list was awaited stay in view, over the whole list.
    void ownPagesBroughtInMeanwhileStayInView()
    {
        // Twenty-five local memos dated 01-02 to 01-26, all older than the one server memo dated
        // 03-20.
        for (int i = 1; i <= 25; ++i)
            FinalMemoDB::saveFinalMemo(counterMemo(QString("A-%1").arg(i, 2, 10, QLatin1Char('0')),
                                                   QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate)));
        const QString at = QDateTime(QDate(2026, 3, 20), QTime(10, 0)).toString(Qt::ISODate);
        m_backend->headers = QJsonArray { FakeSalesRecordsBackend::header("S-1", at) };
        m_backend->memos.insert("S-1", FakeSalesRecordsBackend::memo(at));
        m_backend->holdHeaders = true;
        MemoArchive archive(*m_backend);
        QCoro::Task<> load = archive.loadMemos();
        QTRY_COMPARE(archive.loadedList().size(), 10);
        // A second page is loaded while the headers are still held back, so twenty are in view
        // before the server's list exists.
        QCoro::waitFor(archive.loadMore());
        QCOMPARE(archive.loadedList().size(), 20);
        m_backend->holdHeaders = false;
        QCoro::waitFor(std::move(load));
        const QStringList shown = ids(archive.loadedList());
        QCOMPARE(shown.size(), 20);
        QCOMPARE(shown.first(), QString("S-1"));
        // The twenty already in view stay twenty: S-1 leads, followed by A-25 down to A-07.
        QCOMPARE(shown.last(), QString("A-07"));
        QCOMPARE(archive.nextIndex(), 20);
        // nextIndex stays at 20, and A-06 to A-01 remain for the next page.
        QVERIFY(archive.hasMore());
    }

    // A failed server list takes back what was shown meanwhile, as any failed load does.
    void ownMemosShownMeanwhileGoWhenTheServerListFails()
    {
        FinalMemoDB::saveFinalMemo(counterMemo("A-1", "2026-03-05"));
        m_backend->headersError = "server down";
        m_backend->holdHeaders = true;
        MemoArchive archive(*m_backend);
        QSignalSpy notices(&archive, &MemoArchive::notice);
        QCoro::Task<> load = archive.loadMemos();
        // The local memo is already in view while the header request is held back, before it
        // fails.
        QTRY_COMPARE(archive.loadedList().size(), 1);
        m_backend->holdHeaders = false;
        QCoro::waitFor(std::move(load));
        QCOMPARE(notices.size(), 1);
        // The failure takes the memo shown meanwhile back out and sends exactly one notice.
        QVERIFY(archive.loadedList().isEmpty());
        QVERIFY(!archive.isLoading());
    }

    void searchSelectsTheFirstMatch()
    {
        FinalMemoDB::saveFinalMemo(counterMemo("OWNER-00001", "2026-03-01"));
        FinalMemo second = counterMemo("OWNER-00002", "2026-03-05");
        // Only the second memo has a mobile starting 0181; its date 03-05 makes it the newer of
        // the two.
        second.customerMobile = "01811000002";
        FinalMemoDB::saveFinalMemo(second);
        MemoArchive archive(*m_backend);
        QCoro::waitFor(archive.loadMemos());
        // A search for "0" alone leaves nothing shown and nothing selected, even though both memos
        // hold that digit.
        archive.onSearchChanged("0");
        QVERIFY(archive.shownList().isEmpty());
        QVERIFY(!archive.selectedMemo());
        // The padded search text is trimmed. The first match is selected, with its items loaded.
        archive.onSearchChanged(" 0181 ");
        QCOMPARE(ids(archive.shownList()), QStringList({ "OWNER-00002" }));
        QCOMPARE(archive.selectedMemo()->memoId, QString("OWNER-00002"));
        QCOMPARE(archive.selectedMemo()->items.size(), 1);
        // "01-03-2026" matches only the first memo's shown date.
        archive.onSearchChanged("01-03-2026");
        QCOMPARE(ids(archive.shownList()), QStringList({ "OWNER-00001" }));
        archive.onSearchChanged("zz");
        QVERIFY(archive.shownList().isEmpty());
        QVERIFY(!archive.selectedMemo());
        // An empty search shows both memos again and selects the first, the newer OWNER-00002.
        archive.onSearchChanged("");
        QCOMPARE(archive.shownList().size(), 2);
        QCOMPARE(archive.selectedMemo()->memoId, QString("OWNER-00002"));
    }

    void tapAndPageLoadStoringTheSameMemoBothSucceed()
    {
        const QString at = "2026-03-05T10:00:00";
        m_backend->headers = QJsonArray { FakeSalesRecordsBackend::header("S-1", at) };
        m_backend->memos.insert("S-1", FakeSalesRecordsBackend::memo(at));
        MemoArchive archive(*m_backend);
        QCoro::waitFor(archive.loadMemos());
        // The first load downloaded and stored S-1, but its master entry still reads "database".
        QCOMPARE(sourceOf(archive.masterList().first()), QString("database"));
        // Deleting the stored copy means both the tap and the page below must download S-1 again.
        FinalMemoDB::deleteMemo(kOwner, "S-1");

        // The tap asks first; the page load's download answers first and stores the memo.
        m_backend->memoDelayMs.insert("S-1", 80);
        QSignalSpy notices(&archive, &MemoArchive::notice);
        auto tap = archive.selectMemo(archive.masterList().first());
        m_backend->memoDelayMs.insert("S-1", 10);
        auto page = archive.prepareDatabaseMemoForLocal(archive.masterList().first());
        QCoro::waitFor(page);
        QCoro::waitFor(tap);
        // Storing the same memo twice gives no failure notice, the tap still selects S-1, and the
        // store holds a single copy.
        QCOMPARE(notices.size(), 0);
        QVERIFY(archive.selectedMemo());
        QCOMPARE(archive.selectedMemo()->memoId, QString("S-1"));
        QCOMPARE(FinalMemoDB::getAllFinalMemos(kOwner).size(), 1);
    }

    // A page's downloads are stored in one write; a memo that a tap stored while the page was downloading is
    // shown as the tap stored it, and the page's other memos are stored beside it.
    void aPageStoresItsDownloadsTogetherBesideAMemoATapStored()
    {
        class TappingBackend : public FakeSalesRecordsBackend
        {
        public:
            std::function<void(const QString&)> asked;
            // Wraps every memo request so a test can act at the moment a given id is asked for,
            // before the answer comes.
            QCoro::Task<QJsonValue> sellHistoryMemoById(QString memoId) override
            {
                if (asked)
                    asked(memoId);
                return FakeSalesRecordsBackend::sellHistoryMemoById(memoId);
            }
        } backend;
        backend.owner = kOwner;
        QJsonArray headers;
        for (int i = 1; i <= 10; ++i) {
            const QString id = QString("S-%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString at = QDateTime(QDate(2026, 3, 1).addDays(i), QTime(10, 0)).toString(Qt::ISODate);
            headers.append(FakeSalesRecordsBackend::header(id, at));
            backend.memos.insert(id, FakeSalesRecordsBackend::memo(at));
        }
        backend.headers = headers;
        // S-10 is downloaded first; by the time the page asks for S-01, a tap has stored S-10 itself.
        backend.asked = [](const QString& id) {
            if (id != "S-01")
                return;
            FinalMemo tapped = counterMemo("S-10", "2026-03-11T10:00:00");
            tapped.customerName = "stored by the tap";
            FinalMemoDB::saveFinalMemo(tapped);
        };
        int commits = 0;
        // The commit hook counts every commit on the store's SQLite handle. Returning 0 lets each
        // commit go ahead.
        sqlite3_commit_hook(
            FinalMemoDB::database().handle(),
            [](void* count) {
                ++*static_cast<int*>(count);
                return 0;
            },
            &commits);
        MessageLogCapture log({ "corvanta.salesrecords" });
        MemoArchive archive(backend);
        QCoro::waitFor(archive.loadMemos());
        // The hook is removed once the load ends, so later writes are not counted and the local
        // counter is not touched after the test.
        sqlite3_commit_hook(FinalMemoDB::database().handle(), nullptr, nullptr);

        // Two commits: the tap's own save, and one transaction for all ten of the page's
        // downloads.
        QCOMPARE(commits, 2); // the tap's, and the page's ten
        QCOMPARE(backend.memoCalls.size(), 10);
        QCOMPARE(FinalMemoDB::getAllFinalMemos(kOwner).size(), 10);
        QCOMPARE(archive.loadedList().size(), 10);
        QCOMPARE(ids(archive.loadedList()).first(), QString("S-10"));
        // S-10 keeps the record the tap stored (its customer name), while the other nine are
        // stored beside it without any logged failure.
        QCOMPARE(archive.loadedList().first().customerName, QString("stored by the tap"));
        QVERIFY(!log.hasLineStartingWith("PAGE DATABASE MEMO FAILED"));
    }

    void openingAMemoOfAnotherAccountFailsAndKeepsTheSelection()
    {
        FinalMemoDB::saveFinalMemo(counterMemo("OWNER-00001", "2026-03-01"));
        m_backend->headers = QJsonArray { FakeSalesRecordsBackend::header("S-1", "2026-03-05T10:00:00") };
        // The only server memo names the account "another", so opening it must fail.
        m_backend->memos.insert("S-1", FakeSalesRecordsBackend::memo("2026-03-05T10:00:00", 1, 5, 5, "another"));
        MemoArchive archive(*m_backend);
        QCoro::waitFor(archive.loadMemos());
        // An empty search selects the first shown memo, the local OWNER-00001, giving a selection
        // the failed open must leave alone.
        archive.onSearchChanged("");
        QCOMPARE(archive.selectedMemo()->memoId, QString("OWNER-00001"));
        QSignalSpy notices(&archive, &MemoArchive::notice);
        QCoro::waitFor(archive.selectMemo(archive.masterList().first()));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QString("Failed to open memo: Memo belongs to another account."));
        // The refused memo leaves the earlier selection in place.
        QCOMPARE(archive.selectedMemo()->memoId, QString("OWNER-00001"));
        QVERIFY(!FinalMemoDB::getFinalMemoByMemoId("another", "S-1"));
        // Nothing is stored under either account, so a refused memo never reaches the store.
        QVERIFY(!FinalMemoDB::getFinalMemoByMemoId(kOwner, "S-1"));
    }

private:
    // Made in init and released in cleanup. The TestEnv holds the environment the store is opened
    // in for each test.
    std::unique_ptr<TestEnv> m_env;
    // Each test sets this backend's headers, memos, errors and delays before it builds a
    // MemoArchive on it.
    std::unique_ptr<FakeSalesRecordsBackend> m_backend;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstMemoArchiveRules)
#include "tst_memo_archive_rules.moc"
