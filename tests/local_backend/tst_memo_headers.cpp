/*
 * Checks how memo headers get their time and how the shop's memo list is built, on a demo shop
 * that init starts and cleanup stops around each test. A data-driven test feeds
 * MemoHeaders::isoMoment a written time and an insert time. The counter shape becomes a local ISO
 * moment, an impossible value falls back to the insert time in local time, ISO text is kept, and
 * with no insert time the written text stands. The list test writes sell_history lines straight
 * into the store, reads them through get_sell_history_memos over the client and in process, and
 * then checks who is refused.
 */
#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/memo_headers.h"
#include "task_error.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

class TstMemoHeaders : public QObject
{
    Q_OBJECT
private slots:
    // The fixture fills the backend, client and shop members that every test uses; a failed start
    // fails the test before its body runs.
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void momentOfAHeader_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected");
        const QString created = QStringLiteral("2025-03-04T10:00:00Z");
        // The expected answer for every rejected text is the insert time moved to the machine's
        // local time, so these rows pass in any time zone.
        const QString createdLocal = QDateTime::fromString(created, Qt::ISODate).toLocalTime().toString(Qt::ISODate);
        // 10:15 PM reads as hour 22, written with no zone, whatever the insert time says.
        QTest::newRow("counter, evening") << "04-03-2025 10:15 PM" << created << "2025-03-04T22:15:00";
        // 12 AM is hour 00 and 12 PM is hour 12, the two edges of the AM/PM reading.
        QTest::newRow("counter, just after midnight") << "04-03-2025 12:05 AM" << created << "2025-03-04T00:05:00";
        QTest::newRow("counter, just after noon") << "04-03-2025 12:05 PM" << created << "2025-03-04T12:05:00";
        QTest::newRow("counter, leap day") << "29-02-2024 09:07 AM" << created << "2024-02-29T09:07:00";
        QTest::newRow("counter, blanks around") << "  04-03-2025 09:07 AM " << created << "2025-03-04T09:07:00";
        // This row and the next two are shaped right but name no real moment: 2025 has no 29
        // February, hour 13 is beyond PM and minute 60 is out of range. So each falls back to the
        // insert time.
        QTest::newRow("no such day") << "29-02-2025 09:07 AM" << created << createdLocal;
        QTest::newRow("hour 13 with PM") << "04-03-2025 13:07 PM" << created << createdLocal;
        QTest::newRow("minute 60") << "04-03-2025 09:60 AM" << created << createdLocal;
        QTest::newRow("ISO stays") << "2025-03-04T08:00:00" << created << "2025-03-04T08:00:00";
        QTest::newRow("nothing written") << "" << created << createdLocal;
        // With neither a readable time nor an insert time, the written text is returned as it
        // came.
        QTest::newRow("junk, no insert time") << "junk"
                                              << ""
                                              << "junk";
        // Shapes the quick reading leaves to the general one must read as they always did.
        for (const char* odd : { "04-03-2025 10:15 pm", "4-3-2025 9:07 PM", "04-03-2025 00:15 AM" }) {
            // Qt's own reading of the format computes the expectation at run time, so the quick
            // reading must agree with it whether Qt accepts or rejects the shape.
            const QDateTime general = QDateTime::fromString(QString::fromLatin1(odd), "dd-MM-yyyy hh:mm AP");
            QTest::newRow(odd) << odd << created << (general.isValid() ? general.toString(Qt::ISODate) : createdLocal);
        }
    }

    void momentOfAHeader()
    {
        QFETCH(QString, written);
        QFETCH(QString, createdAt);
        QFETCH(QString, expected);
        QCOMPARE(MemoHeaders::isoMoment(written, createdAt), expected);
    }

    void oneHeaderPerMemoFromItsFirstLineTheLastSavedFirst()
    {
        LocalStore& store = m_backend->store();
        // Writes one line of a memo for the demo shop; only the memo id, line id, mobile and
        // payable vary between calls.
        const auto line = [&](const QString& memo, const QString& history, const QJsonValue& mobile, double payable) {
            store.insertRow("sell_history",
                            { { "woner_uid", m_shop.uid },
                              { "memo_id", memo },
                              { "history_id", history },
                              { "date_time", "04-03-2025 10:15 PM" },
                              { "mobile", mobile },
                              { "customer_name", "Rahim \"R\" Uddin" },
                              { "payable", payable } });
        };
        line("M-1", "a", "01711", 95.5);
        line("M-1", "b", "01999", 1); // a later line of the same memo names nothing of its header
        line("M-2", "a", QJsonValue(), 100);
        line("  ", "a", "01711", 5); // a memo without an id is no memo of the list
        line("M-1r", "a", "01811", 20);
        // A memo of another owner, which the shop's list must not show.
        store.insertRow("sell_history",
                        { { "woner_uid", "someone-else" }, { "memo_id", "X-1" }, { "history_id", "a" } });

        const QJsonArray headers
            = awaitOk(m_client->rpc("get_sell_history_memos", { { "p_uid", m_shop.uid } })).toArray();
        QStringList ids;
        for (const QJsonValue& h : headers)
            ids << h.toObject().value("memo_id").toString();
        // Three memos come back, the last saved first; the blank id and the other owner's memo are
        // left out.
        QCOMPARE(ids, QStringList({ "M-1r", "M-2", "M-1" }));
        // M-1's header takes its mobile and payable from its first line a, not b, and its time in
        // the ISO form that isoMoment gives.
        const QJsonObject first = headers.at(2).toObject();
        QCOMPARE(first,
                 QJsonObject({ { "memo_id", "M-1" },
                               { "display_memo_id", "M-1" },
                               { "uid", m_shop.uid },
                               { "date_time", "2025-03-04T22:15:00" },
                               { "mobile", "01711" },
                               { "customer_name", "Rahim \"R\" Uddin" },
                               { "payable", 95.5 } }));
        QVERIFY(headers.at(1).toObject().value("mobile").isNull());
        QCOMPARE(headers.at(1).toObject().value("payable"), QJsonValue(100));

        // The in-process call reads the same list through the writer's connection.
        QCOMPARE(m_backend->callProcedure("get_sell_history_memos", {}, m_shop.uid), QJsonValue(headers));
        // A failure injected into the procedure still answers as a refusal.
        m_backend->injectError("get_sell_history_memos", "list unavailable", 503);
        QVERIFY(
            taskError(m_client->rpc("get_sell_history_memos", { { "p_uid", m_shop.uid } })).contains("unavailable"));
    }

    void anotherAccountOrNoAccountIsRefused()
    {
        SupabaseClient* other = m_fx->client("other");
        // A second account signed in on its own client; the main client asking for this uid is
        // refused.
        const QString otherUid = m_fx->signedIn(other, "other@example.com");
        QVERIFY(
            taskError(m_client->rpc("get_sell_history_memos", { { "p_uid", otherUid } })).contains("another account"));
        // The anonymous key has no account to list.
        SupabaseClient* anonymous = m_fx->client("anonymous");
        QVERIFY(!taskError(anonymous->rpc("get_sell_history_memos", {})).isEmpty());
    }

private:
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
};

QTEST_MAIN(TstMemoHeaders)
#include "tst_memo_headers.moc"
