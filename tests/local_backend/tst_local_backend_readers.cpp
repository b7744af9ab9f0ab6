#include "backend_fixture.h"

#include "local_backend/local_store.h"

#include <QTest>

using namespace localbackend;

// Table reads are answered beside the writer, each on a connection of its own: they see what was committed, never a
// write still under way, keep every caller to its own rows, and leave the server whole when it stops under them.
class TstLocalBackendReaders : public QObject
{
    Q_OBJECT

private slots:
    void readsSeeOnlyCommittedRows()
    {
        BackendFixture fx;
        const QString uid = fx.backend->createUser("a@example.com", "secret-123");
        const QString token = fx.backend->issueAccessToken(uid);
        const QByteArray target = "/rest/v1/all_client_data?select=item_id&owner_uid=eq." + uid.toLatin1();
        LocalStore& store = fx.backend->store();

        auto tx = std::make_unique<LocalStore::Transaction>(store);
        store.insertRow("all_client_data", { { "owner_uid", uid }, { "item_id", "pending" }, { "htl", 1 } });
        // The write holds the file; the read is answered all the same, without the row not yet committed.
        const HttpAnswer during = fx.get(target, token);
        QCOMPARE(during.status, 200);
        QCOMPARE(during.array(), QJsonArray());
        tx->commit();
        tx.reset();

        const HttpAnswer after = fx.get(target, token);
        QCOMPARE(after.status, 200);
        const QJsonArray expected { QJsonObject { { "item_id", "pending" } } };
        QCOMPARE(after.array(), expected);
        // Counted reads answer the committed total too, and a read right after a write through the wire sees it.
        QCOMPARE(fx.post("/rest/v1/all_client_data",
                         QJsonObject { { "owner_uid", uid }, { "item_id", "second" }, { "htl", 2 } }, fx.serviceKey())
                     .status,
                 201);
        const HttpAnswer counted = fx.get(target + "&limit=1", token, { { "Prefer", "count=exact" } });
        QCOMPARE(counted.status, 206);
        QCOMPARE(counted.header("Content-Range"), QByteArray("0-0/2"));
    }

    void manyReadsAtOnceKeepEachCallerToItsOwnRows()
    {
        BackendFixture fx;
        QStringList uids;
        QStringList tokens;
        for (const char* email : { "a@example.com", "b@example.com" }) {
            const QString uid = fx.backend->createUser(email, "secret-123");
            uids << uid;
            tokens << fx.backend->issueAccessToken(uid);
            for (int i = 0; i < 30; ++i)
                fx.backend->insertRow(
                    "all_client_data",
                    { { "owner_uid", uid }, { "item_id", QStringLiteral("i%1").arg(i) }, { "htl", i } });
        }

        // Several connections per caller, all in flight together, some asking for what they may not read.
        QNetworkAccessManager nets[4];
        QList<QNetworkReply*> replies;
        QList<int> callerOf;
        for (int r = 0; r < 48; ++r) {
            const int who = r % 2;
            const QByteArray filter = r % 3 == 0 ? "owner_uid=eq." + uids.at(1 - who).toLatin1() : "htl=gte.0";
            QNetworkRequest request(QUrl(fx.backend->url() + "/rest/v1/all_client_data?select=owner_uid&" + filter));
            request.setRawHeader("apikey", fx.backend->anonKey().toLatin1());
            request.setRawHeader("Authorization", "Bearer " + tokens.at(who).toLatin1());
            replies << nets[r % 4].get(request);
            callerOf << who;
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(), [](auto* r) { return r->isFinished(); }),
                                 20000);
        for (qsizetype r = 0; r < replies.size(); ++r) {
            QNetworkReply* reply = replies.at(r);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
            QCOMPARE(rows.size(), r % 3 == 0 ? 0 : 30);
            for (const QJsonValue& row : rows)
                QCOMPARE(row.toObject().value("owner_uid").toString(), uids.at(callerOf.at(r)));
            reply->deleteLater();
        }
    }

    void stoppingUnderRunningReadsLeavesTheServerWhole()
    {
        BackendFixture fx;
        const QString uid = fx.backend->createUser("a@example.com", "secret-123");
        const QString token = fx.backend->issueAccessToken(uid);
        for (int i = 0; i < 200; ++i)
            fx.backend->insertRow("all_client_data", { { "owner_uid", uid }, { "item_id", QString::number(i) } });
        QNetworkAccessManager net;
        QList<QNetworkReply*> replies;
        for (int r = 0; r < 12; ++r) {
            QNetworkRequest request(QUrl(fx.backend->url() + "/rest/v1/all_client_data?select=*"));
            request.setRawHeader("apikey", fx.backend->anonKey().toLatin1());
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            replies << net.get(request);
        }
        // Let the first requests reach the server, then stop it under them and start it again on the same folder.
        QTRY_VERIFY(fx.backend->callLog().size() >= 1);
        fx.restart();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(), [](auto* r) { return r->isFinished(); }),
                                 20000);
        qDeleteAll(replies);
        const HttpAnswer again = fx.get("/rest/v1/all_client_data?select=item_id&limit=5", token);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.array().size(), 5);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendReaders)
#include "tst_local_backend_readers.moc"
