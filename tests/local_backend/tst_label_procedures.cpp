/*
 * Tests the ensure_item_barcode procedure of the local backend. Each slot builds its own TestEnv
 * and BackendFixture and signs up accounts. It writes item rows straight into all_client_data,
 * then calls the procedure over HTTP with a bearer token and reads the stored row back. One slot
 * covers making, keeping, trimming and per-account scoping of a code, plus the error statuses; the
 * other checks that forty fresh codes in one account are twelve characters long and all different.
 */
#include "backend_fixture.h"
#include "test_env.h"

#include <QSet>
#include <QTest>

using namespace localbackend;

namespace {

// A barcode key is added only for a non-null string: the default {} leaves the key out, while ""
// stores an empty barcode, which the procedure must replace.
QJsonObject item(const QString& owner, const QString& id, const QString& barcode = {})
{
    QJsonObject data { { "isr", id }, { "ans", id } };
    if (!barcode.isNull())
        data.insert("barcode", barcode);
    return { { "owner_uid", owner }, { "item_id", id }, { "htl", 5 }, { "data", data } };
}

// Takes the first row matching owner and id, so the row must exist; a row whose data has no
// barcode reads back as an empty string.
QString storedBarcode(LocalBackend& backend, const QString& owner, const QString& id)
{
    const QJsonArray rows = backend.rows("all_client_data", { { "owner_uid", owner }, { "item_id", id } });
    return rows.first().toObject().value("data").toObject().value("barcode").toString();
}

} // namespace

class TstLabelProcedures : public QObject
{
    Q_OBJECT
private slots:
    void ensureItemBarcodeMakesStoresAndKeepsACode()
    {
        TestEnv env;
        BackendFixture f;
        const auto [uid, token] = f.signUp("shop@example.com");
        const auto [otherUid, otherToken] = f.signUp("other@example.com");
        // "napa" exists under both accounts with an empty code, to show the call touches only the
        // caller's row; "ace" holds a code padded with spaces.
        f.backend->insertRow("all_client_data", item(uid, "napa", ""));
        f.backend->insertRow("all_client_data", item(uid, "ace", "  8901234567890 "));
        f.backend->insertRow("all_client_data", item(otherUid, "napa", ""));
        const auto ensure = [&](const QString& id, const QString& bearer) {
            return f.post("/rest/v1/rpc/ensure_item_barcode", QJsonObject { { "p_item_id", id } }, bearer);
        };

        const HttpAnswer made = ensure("napa", token);
        QCOMPARE(made.status, 200);
        const QString code = made.object().value("barcode").toString();
        QVERIFY(!code.isEmpty());
        QCOMPARE(storedBarcode(*f.backend, uid, "napa"), code);
        // Other keys of the item's data are kept.
        QCOMPARE(f.backend->rows("all_client_data", { { "owner_uid", uid }, { "item_id", "napa" } })
                     .first()
                     .toObject()
                     .value("data")
                     .toObject()
                     .value("ans")
                     .toString(),
                 QString("napa"));
        // Asked again, the item keeps its code; an item that had one answers it trimmed.
        QCOMPARE(ensure("napa", token).object().value("barcode").toString(), code);
        QCOMPARE(ensure("ace", token).object().value("barcode").toString(), QString("8901234567890"));
        // The other account's item of the same id is not touched by this account's call.
        QCOMPARE(storedBarcode(*f.backend, otherUid, "napa"), QString());

        // An id with no row for the caller is answered 400; a call with no bearer only has to fail
        // with some 4xx.
        QCOMPARE(ensure("missing", token).status, 400);
        QVERIFY(ensure("napa", QString()).status >= 400);
    }

    void codesAreUniqueWithinTheAccount()
    {
        TestEnv env;
        BackendFixture f;
        const auto [uid, token] = f.signUp("shop@example.com");
        QSet<QString> codes;
        // Each item is inserted without a barcode key, so every call has to make a new code.
        for (int i = 0; i < 40; ++i) {
            const QString id = QString("item-%1").arg(i);
            f.backend->insertRow("all_client_data", item(uid, id));
            const QString code = f.post("/rest/v1/rpc/ensure_item_barcode", QJsonObject { { "p_item_id", id } }, token)
                                     .object()
                                     .value("barcode")
                                     .toString();
            QCOMPARE(code.size(), 12);
            codes.insert(code);
        }
        // The set drops duplicates, so forty entries means no code repeated within the account.
        QCOMPARE(codes.size(), 40);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLabelProcedures)
#include "tst_label_procedures.moc"
