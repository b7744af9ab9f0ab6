#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "local_backend/local_backend.h"
#include "task_error.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

class TstSalesRecordProcedures : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void headersListTheCallersMemosWithReturnMemosNewestFirst()
    {
        QCOMPARE(call(m_client, "save_sell_history_and_memo", memoArgs("OWNER-00001", { "h1", "h2" })), QString());
        QCOMPARE(call(m_client, "save_sell_history_and_memo", memoArgs("OWNER-00001r", { "r1" }, "01811")), QString());
        SupabaseClient* other = m_fx->client("other");
        m_fx->signedIn(other, "other@example.com");
        QCOMPARE(call(other, "save_sell_history_and_memo", memoArgs("B-00001", { "b1" })), QString());

        const QJsonArray headers
            = answer(m_client, "get_sell_history_memos", { { "p_uid", m_shop.uid }, { "p_all", false } }).toArray();
        QCOMPARE(headers.size(), 2);
        const QJsonObject returned = headers.at(0).toObject();
        QCOMPARE(returned.value("memo_id").toString(), QString("OWNER-00001r"));
        QCOMPARE(returned.value("mobile").toString(), QString("01811"));
        const QJsonObject sale = headers.at(1).toObject();
        QCOMPARE(sale.value("memo_id").toString(), QString("OWNER-00001"));
        QCOMPARE(sale.value("display_memo_id").toString(), QString("OWNER-00001"));
        QCOMPARE(sale.value("uid").toString(), m_shop.uid);
        QCOMPARE(sale.value("mobile").toString(), QString("01711"));
        // The counter's "dd-MM-yyyy hh:mm AP" comes back as ISO-8601 local time.
        QCOMPARE(sale.value("date_time").toString(), QString("2025-03-04T22:15:00"));
        QCOMPARE(answer(m_client, "get_sell_history_memos", { { "p_uid", m_shop.uid }, { "p_all", true } }),
                 QJsonValue(headers));

        // Another account's headers are not the caller's to read.
        const QString refused
            = call(m_client, "get_sell_history_memos", { { "p_uid", m_fx->signedIn(other, "other@example.com") } });
        QVERIFY2(refused.contains("another account"), qPrintable(refused));
    }

    void memoByIdAnswersItemsAsStoredAndTotals()
    {
        QCOMPARE(call(m_client, "save_sell_history_and_memo", memoArgs("OWNER-00002", { "h1", "h2" })), QString());
        const QJsonObject memo
            = answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", " OWNER-00002 " } }).toObject();
        QCOMPARE(memo.value("uid").toString(), m_shop.uid);
        QCOMPARE(memo.value("sub_total").toDouble(), 100.0);
        QCOMPARE(memo.value("disc").toDouble(), 10.0);
        QCOMPARE(memo.value("prev_due").toDouble(), 5.5);
        QCOMPARE(memo.value("payable").toDouble(), 95.5);
        QCOMPARE(memo.value("paid").toDouble(), 80.0);
        QCOMPARE(memo.value("due").toDouble(), 15.5);
        QCOMPARE(memo.value("customer_name").toString(), QString("Rahim"));
        QCOMPARE(memo.value("customer_mobile").toString(), QString("01711"));
        QCOMPARE(memo.value("date_time").toString(), QString("2025-03-04T22:15:00"));
        const QJsonArray items = memo.value("items").toArray();
        QCOMPARE(items.size(), 2);
        const QJsonObject first = items.first().toObject();
        QCOMPARE(first.value("name").toString(), QString("Napa h1"));
        QCOMPARE(first.value("history_id").toString(), QString("h1"));
        QCOMPARE(first.value("qty").toDouble(), 2.0);
        QCOMPARE(first.value("bby").toDouble(), 8.0);
        QCOMPARE(first.value("bmp").toDouble(), 10.0);
        QCOMPARE(first.value("csp").toDouble(), 9.5);
    }

    void memoOfAnotherAccountOrUnknownIsNull()
    {
        SupabaseClient* other = m_fx->client("other");
        m_fx->signedIn(other, "other@example.com");
        QCOMPARE(call(other, "save_sell_history_and_memo", memoArgs("B-00001", { "b1" })), QString());
        QVERIFY(answer(other, "get_sell_history_memo_by_id", { { "p_memo_id", "B-00001" } }).isObject());
        QVERIFY(answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", "B-00001" } }).isNull());
        QVERIFY(answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", "NOPE-1" } }).isNull());
        QVERIFY(answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", "" } }).isNull());
    }

    void demoShopPastSalesAgreeWithStockCashAndDues()
    {
        // A fixture of its own: the demo shop with its past sales.
        m_client = nullptr;
        m_backend = nullptr;
        m_fx = std::make_unique<ClientBackendFixture>(true);
        QVERIFY(m_fx->started);
        m_client = m_fx->signInDemoShop();
        m_backend = m_fx->server.get();
        m_shop = m_fx->demoShop;

        const QJsonArray headers
            = answer(m_client, "get_sell_history_memos", { { "p_uid", m_shop.uid }, { "p_all", false } }).toArray();
        QVERIFY2(headers.size() >= 30, qPrintable(QString::number(headers.size())));
        const QDate today = QDate::currentDate();
        double paid = 0;
        QHash<QString, double> sold;
        int withCustomer = 0;
        int withDiscount = 0;
        for (const QJsonValue& h : headers) {
            const QString id = h.toObject().value("memo_id").toString();
            const QJsonObject memo
                = answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", id } }).toObject();
            const QDate day = QDateTime::fromString(memo.value("date_time").toString(), Qt::ISODate).date();
            QVERIFY2(day.isValid() && day < today && day >= today.addDays(-61), qPrintable(id));
            paid += memo.value("paid").toDouble();
            withCustomer += memo.value("customer_mobile").toString().isEmpty() ? 0 : 1;
            withDiscount += memo.value("disc").toDouble() > 0 ? 1 : 0;
            for (const QJsonValue& i : memo.value("items").toArray())
                sold[i.toObject().value("item_id").toString()] += i.toObject().value("qty").toDouble();
        }
        QVERIFY(withCustomer > 0);
        QVERIFY(withDiscount > 0);
        // The memo counter goes on from the seeded memos.
        const QJsonArray counter
            = m_backend->rows("total_other_record", { { "owner_uid", m_shop.uid }, { "chart", "memo_count" } });
        QCOMPARE(counter.first().toObject().value("cnta").toDouble(), double(headers.size()));
        const QJsonArray cash
            = m_backend->rows("client_payment_method", { { "uid", m_shop.uid }, { "method_key", "cash" } });
        // The demo cash outs and ins are booked in cash too: their net is the sum of the persons' balances.
        double cashOutIn = 0;
        for (const QJsonValue& p : m_backend->rows("cash_outin", { { "uid", m_shop.uid } }))
            cashOutIn += p.toObject().value("amount").toDouble();
        QVERIFY(cashOutIn != 0);
        // So are the cash shares of the demo other costs (money out), booked under their keys.
        double costsInCash = 0;
        for (const QJsonValue& v : m_backend->rows("applied_step_key", { { "owner_uid", m_shop.uid } })) {
            const QJsonObject step = v.toObject();
            const QJsonObject args = step.value("args").toObject();
            if (step.value("step_key").toString().startsWith("demo-cost:")
                && step.value("procedure").toString() == "increment_client_payment_method"
                && args.value("p_method_key").toString() == "cash")
                costsInCash += args.value("p_amount").toDouble();
        }
        QVERIFY(costsInCash < 0);
        QCOMPARE(cash.first().toObject().value("amount").toDouble(),
                 std::round((paid + cashOutIn + costsInCash) * 1000) / 1000);
        // Stock went down by what was sold (against the same shop seeded without sales), and the per-item totals
        // saw the same quantities.
        ClientBackendFixture fresh;
        QVERIFY(fresh.started);
        const localbackend::DemoShop plain = fresh.server->seedDemo();
        for (auto it = sold.constBegin(); it != sold.constEnd(); ++it) {
            const double before
                = fresh.server->rows("all_client_data", { { "owner_uid", plain.uid }, { "item_id", it.key() } })
                      .first()
                      .toObject()
                      .value("htl")
                      .toDouble();
            const QJsonObject item
                = m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", it.key() } })
                      .first()
                      .toObject();
            double lfst = 0;
            for (const QJsonValue& r :
                 m_backend->rows("lfst_item_sell", { { "owner_uid", m_shop.uid }, { "item_id", it.key() } }))
                lfst += r.toObject().value("qty").toDouble();
            QCOMPARE(lfst, it.value());
            QCOMPARE(item.value("htl").toDouble(), before - it.value());
        }
        QVERIFY(!m_backend->rows("customer_due", { { "uid", m_shop.uid }, { "customer", "person" } }).isEmpty());
        const QJsonArray counted
            = m_backend->rows("total_other_record", { { "owner_uid", m_shop.uid }, { "chart", "chart_counta" } });
        QCOMPARE(counted.first().toObject().value("cnth").toDouble(), double(headers.size()));
    }

private:
    static QString call(SupabaseClient* client, const char* name, const QJsonObject& args)
    {
        return taskError(client->rpc(QString::fromLatin1(name), args));
    }

    static QJsonValue answer(SupabaseClient* client, const char* name, const QJsonObject& args)
    {
        return awaitOk(client->rpc(QString::fromLatin1(name), args));
    }

    static QJsonObject memoArgs(const QString& memoId, const QStringList& historyIds, const QString& mobile = "01711")
    {
        QJsonArray items;
        for (const QString& h : historyIds)
            items.append(QJsonObject { { "item_id", "napa" + h },
                                       { "history_id", h },
                                       { "sell_date", "2025-03-04" },
                                       { "name", "Napa " + h },
                                       { "company", "Beximco" },
                                       { "date_time", "04-03-2025 10:15 PM" },
                                       { "qty", 2 },
                                       { "bby", 8 },
                                       { "bmp", 10 },
                                       { "csp", 9.5 },
                                       { "snm", "owner" } });
        return { { "p_items", items },       { "p_memo_id", memoId }, { "p_adj_date", "" },
                 { "p_sub_total", "100.0" }, { "p_disc", "10.0" },    { "p_prev_due", "5.5" },
                 { "p_payable", "95.5" },    { "p_paid", "80.0" },    { "p_due", "15.5" },
                 { "p_mobile", mobile },     { "p_name", "Rahim" },   { "p_date_time", "04-03-2025 10:15 PM" } };
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    SupabaseClient* m_client = nullptr;
};

QTEST_MAIN(TstSalesRecordProcedures)
#include "tst_sales_record_procedures.moc"
