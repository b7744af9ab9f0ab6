// The stock transfer's save against the in-process local backend and its demo shop ("Cash" and "Bank"): the stock
// taken off, the split booked as money in, a transfer with no amount booking nothing, and a save failing at each of
// its steps and then run again, counted on the backend: the stock deducted once, each method booked once.
#include "client_backend_fixture.h"
#include "local_backend/local_backend.h"
#include "message_log_capture.h"
#include "purchases/transfer_save.h"
#include "save_failures.h"
#include "shared/operation_step_log.h"
#include "shop_rows.h"
#include "task_error.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

/// A line as the store's row gives it: the figures arrive as texts.
StockListLine line(const QString& id, const QString& qty, const QString& tbuy, const QString& mrp)
{
    return StockListLine::fromRow({ { "item_id", id },
                                    { "full_name", id },
                                    { "qty", qty },
                                    { "dialog_mrp", mrp },
                                    { "tbuy", tbuy },
                                    { "percent_text", "0" } });
}

} // namespace

class TstTransferSave : public QObject
{
    Q_OBJECT

    double methodAmount(const QString& key) { return shoprows::methodAmount(*m_server, m_shop.uid, key); }
    double stock(const QString& id) { return shoprows::stockOf(*m_server, m_shop.uid, id); }
    double transferCount()
    {
        const QJsonArray rows = m_server->rows(
            "total_other_record", { { "owner_uid", m_shop.uid }, { "chart", "product" }, { "record_date", "total" } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value("cntc").toDouble();
    }
    QList<StockListLine> lines() const
    {
        return { line("alpha", "4", "80.000", "120.00"), line("beta", "1.5", "30", "45") };
    }
    TransferSave::Hooks hooks()
    {
        TransferSave::Hooks h;
        h.client = m_client;
        h.clearList = [this] {
            if (m_failClear)
                throw std::runtime_error("list is read-only");
            ++m_cleared;
        };
        return h;
    }
    QString save(const PaymentSplit& split, bool noAmount = false)
    {
        return taskError(TransferSave::run(
            TransferSave::entryOf(m_shop.uid, " Branch-2 ", lines(), split, noAmount, QDate(2019, 3, 4)), hooks()));
    }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        shoprows::ensureBankMethod(*m_server, m_shop.uid);
        shoprows::addStockedItems(*m_server, m_shop.uid, { { "alpha", 10 }, { "beta", 2 } });
        m_cleared = 0;
        m_failClear = false;
    }
    void cleanup()
    {
        OperationStepLog::close();
        m_fx.reset();
    }

    void paidTransferTakesStockAndBooksMoneyIn()
    {
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        const double count = transferCount();
        QCOMPARE(save({ { "cash", 600 }, { "bank", 400 } }), QString());
        QCOMPARE(stock("alpha"), 6.0);
        QCOMPARE(stock("beta"), 0.5);
        QCOMPARE(methodAmount("cash"), cash + 600);
        QCOMPARE(methodAmount("bank"), bank + 400);
        QCOMPARE(transferCount(), count + 1);
        QCOMPARE(m_cleared, 1);
        QVERIFY(OperationStepLog::ids(TransferSave::kKind + '@' + m_shop.uid).isEmpty());
    }

    void moreThanTheTotalIsBookedAsItStands()
    {
        const double cash = methodAmount("cash");
        QCOMPARE(save({ { "cash", 1200 }, { " ", 50 }, { "bank", 0 } }), QString());
        QCOMPARE(methodAmount("cash"), cash + 1200);
    }

    void noAmountBooksNothing()
    {
        const double cash = methodAmount("cash");
        MessageLogCapture log({ "corvanta.purchases" });
        QCOMPARE(save({ { "cash", 110 } }, true), QString());
        QVERIFY(log.contains("TRANSFER PAYMENT METHOD SKIPPED: NO AMOUNT"));
        QCOMPARE(methodAmount("cash"), cash);
        QCOMPARE(stock("alpha"), 6.0);
    }

    void aLineThatIsNoNumberSendsNothing()
    {
        QList<StockListLine> bad = lines();
        bad[1] = line("beta", "1,5", "30", "45");
        try {
            TransferSave::entryOf(m_shop.uid, "Branch-2", bad, { { "cash", 110 } }, false, QDate(2019, 3, 4));
            QFAIL("a list with a quantity that is no number was captured");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Invalid double"));
        }
        QVERIFY(!TransferSave::pending(m_client));
        QCOMPARE(stock("alpha"), 10.0);
    }

    void failureThenSaveAgain_data() { savefailures::addRows("apply_transfer_stock", false); }
    void failureThenSaveAgain()
    {
        QFETCH(QString, where);
        QFETCH(bool, stockApplied);
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        if (!savefailures::inject(*m_server, where))
            m_failClear = true;
        QVERIFY(!save({ { "cash", 600 }, { "bank", 400 } }).isEmpty());
        QCOMPARE(stock("alpha"), stockApplied ? 6.0 : 10.0);
        // A refused stock step sent nothing: no save is left to finish.
        const auto pending = TransferSave::pending(m_client);
        QCOMPARE(pending.has_value(), stockApplied);
        if (pending)
            QVERIFY(TransferSave::stockApplied(*pending));

        m_server->clearInjections();
        m_failClear = false;
        // Save again: when the stock went out, the captured save is finished even if the split changed since.
        const PaymentSplit again
            = stockApplied ? PaymentSplit { { "cash", 1000 } } : PaymentSplit { { "cash", 600 }, { "bank", 400 } };
        QCOMPARE(save(again), QString());
        QCOMPARE(stock("alpha"), 6.0);
        QCOMPARE(stock("beta"), 0.5);
        QCOMPARE(methodAmount("cash"), cash + 600);
        QCOMPARE(methodAmount("bank"), bank + 400);
        QCOMPARE(m_cleared, 1);
        QVERIFY(!TransferSave::pending(m_client));
    }

    void anotherAccountsUnfinishedSaveIsLeftAlone()
    {
        // The owner's transfer took the stock off; its first booking failed.
        m_server->injectError("increment_client_payment_method", "method locked", 409, 1);
        QVERIFY(!save({ { "cash", 600 }, { "bank", 400 } }).isEmpty());
        m_server->clearInjections();
        const auto owners = TransferSave::pending(m_client, m_shop.uid);
        QVERIFY(owners && TransferSave::mustFinish(*owners));

        // Another account's save on this machine is its own, never the owner's with its bookings: its stock step
        // gets no answer, and it stays unfinished for that account alone.
        QVERIFY(!TransferSave::pending(m_client, "other-account"));
        m_server->injectError("apply_transfer_stock", "Request timed out", 504, 1);
        QVERIFY(!taskError(TransferSave::run(TransferSave::entryOf("other-account", "Branch-3",
                                                                   { line("gamma", "1", "5", "6") }, { { "cash", 5 } },
                                                                   false, QDate(2019, 3, 4)),
                                             hooks()))
                     .isEmpty());
        m_server->clearInjections();
        const auto other = TransferSave::pending(m_client, "other-account");
        QVERIFY(other && TransferSave::mustFinish(*other));
        QVERIFY(other->operationId != owners->operationId);
        QCOMPARE(other->entry.values.value("args").toObject().value("p_owner_uid").toString(),
                 QString("other-account"));
        QCOMPARE(other->entry.amounts, (PaymentSplit { { "cash", 5.0 } }));
        QCOMPARE(TransferSave::pending(m_client, m_shop.uid)->operationId, owners->operationId);

        // The owner's save is still there for the owner, and finishes once.
        const double cash = methodAmount("cash");
        QCOMPARE(save({ { "cash", 1000 } }), QString());
        QCOMPARE(stock("alpha"), 6.0);
        QCOMPARE(methodAmount("cash"), cash + 600);
        QVERIFY(!TransferSave::pending(m_client, m_shop.uid));
        QVERIFY(TransferSave::pending(m_client, "other-account"));
    }

private:
    std::unique_ptr<ClientBackendFixture> m_fx;
    localbackend::LocalBackend* m_server = nullptr;
    backend::SupabaseClient* m_client = nullptr;
    localbackend::DemoShop m_shop;
    int m_cleared = 0;
    bool m_failClear = false;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstTransferSave)
#include "tst_transfer_save.moc"
