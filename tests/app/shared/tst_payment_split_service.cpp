// The payment-method routines against the in-process local backend and its demo shop.
#include "core/log_categories.h"
#include "demo_shop_session.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "message_log_capture.h"
#include "shared/amounts.h"
#include "shared/operation_step_log.h"
#include "shared/payment_split_service.h"
#include "shared/resumable_operation.h"
#include "task_error.h"
#include "test_env.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {
// Every service call below gets this clean rule; the rows expect it to round to three decimals, so
// 12.3456 becomes 12.346, 150.0004 becomes 150.0 and 0.0004 becomes 0.
const PaymentSplitService::CleanRule kSale = &Amounts::cleanSale;
// The booking rows check p_day, p_month and p_year against this date, so a booking run on any
// other day still shows it takes its day from this value.
const QDateTime kMemoTime(QDate(2024, 3, 31), QTime(23, 58));
} // namespace

// Each slot runs against a fresh test folder and demo shop session, built in init and torn down in
// cleanup.
class TstPaymentSplitService : public QObject
{
    Q_OBJECT
private slots:
    // Adds bkash and card rows for the shop's uid. A cash row already exists at this point, as
    // loadsMethodsAndCreatesTheCashRow checks before deleting it.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_session = std::make_unique<DemoShopSession>(m_env->path());
        // Stops the test at once with the session's own error text if the demo shop could not be
        // set up.
        QVERIFY2(m_session->isReady(), qPrintable(m_session->error()));
        const QString uid = m_session->shop().uid;
        m_session->backend().insertRow("client_payment_method",
                                       { { "uid", uid }, { "method_key", "bkash" }, { "method_name", "bKash" } });
        m_session->backend().insertRow("client_payment_method",
                                       { { "uid", uid }, { "method_key", "card" }, { "method_name", "Card" } });
        // Drops the inserts above from the call log, so rpcCalls in each test sees only calls the
        // test itself caused.
        m_session->backend().clearCallLog();
    }
    void cleanup()
    {
        OperationStepLog::close(); // bookings keep their sent arguments in the step log of this test's folder
        // The session is reset before the environment whose path it was built on.
        m_session.reset();
        m_env.reset();
    }

    // A split with no entry above zero labels as Cash. One such entry takes its method_name, or
    // the bare key when no method lists it. Two or more give Multiple; in "one listed", the zero
    // cash entry does not count.
    void label_data()
    {
        QTest::addColumn<PaymentSplit>("split");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << PaymentSplit {} << "Cash";
        QTest::newRow("all zero") << PaymentSplit { { "cash", 0 }, { "bkash", 0 } } << "Cash";
        QTest::newRow("one listed") << PaymentSplit { { "cash", 0 }, { "bkash", 50 } } << "bKash";
        QTest::newRow("one not listed") << PaymentSplit { { "nagad", 20 } } << "nagad";
        QTest::newRow("two") << PaymentSplit { { "cash", 100 }, { "bkash", 50 } } << "Multiple";
    }
    void label()
    {
        QFETCH(PaymentSplit, split);
        QFETCH(QString, label);
        // Card is left out of this list, and nagad is never in it, so the fallback to the raw key
        // can be shown.
        const QList<QVariantMap> methods { { { "method_key", "cash" }, { "method_name", "Cash" } },
                                           { { "method_key", "bkash" }, { "method_name", "bKash" } } };
        QCOMPARE(PaymentSplitService::label(split, methods), label);
    }

    // Unreadable text counts as 0 and surrounding spaces are ignored, so "abc" and " 20 " total
    // 20. The total is cleaned with kSale, so 150.0004 lands on 150.0 and still allows OK, while
    // 150.01 does not.
    void fieldTotal_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("exact") << QStringList { "100.0", "50" } << 150.0 << 150.0 << true;
        QTest::newRow("a cent over") << QStringList { "100.01", "50" } << 150.0 << 150.01 << false;
        QTest::newRow("over by less than the rounding") << QStringList { "150.0004" } << 150.0 << 150.0 << true;
        QTest::newRow("not a number counts 0") << QStringList { "abc", " 20 " } << 150.0 << 20.0 << true;
        QTest::newRow("empty") << QStringList {} << 0.0 << 0.0 << true;
    }
    void fieldTotal()
    {
        QFETCH(QStringList, texts);
        QFETCH(double, payable);
        QFETCH(double, total);
        QFETCH(bool, okEnabled);
        const double t = PaymentSplitService::fieldTotal(texts, kSale);
        QCOMPARE(t, total);
        // fieldTotal never sees payable; whether OK is allowed is this comparison of the cleaned
        // total against it.
        QCOMPARE(t <= payable, okEnabled);
    }

    // Zeta is put first so any sorting would show, and alpha keeps its zero. A JSON array or
    // broken text throws std::runtime_error. String amounts are read and cleaned, and a word reads
    // as 0.
    void splitKeepsItsOrderThroughJson()
    {
        const PaymentSplit split { { "zeta", 10 }, { "cash", 2.5 }, { "alpha", 0 } };
        const QString json = PaymentSplitService::toJson(split);
        QCOMPARE(PaymentSplitService::fromJson(json, kSale), split);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PaymentSplitService::fromJson("[1,2]", kSale));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PaymentSplitService::fromJson("{oops", kSale));
        QCOMPARE(PaymentSplitService::fromJson(R"({"cash":"12.3456","x":"word"})", kSale),
                 (PaymentSplit { { "cash", 12.346 }, { "x", 0 } }));
    }

    void booking_data()
    {
        QTest::addColumn<QString>("paidText");
        QTest::addColumn<double>("paidAmount");
        QTest::addColumn<PaymentSplit>("split");
        QTest::addColumn<int>("sign");
        QTest::addColumn<double>("cap");
        QTest::addColumn<QStringList>("calls"); // "key=amount"
        // The paid text "150" is readable, so it wins over paidAmount 0, and an empty split books
        // the whole sum as cash.
        QTest::newRow("empty split books cash")
            << "150" << 0.0 << PaymentSplit {} << 1 << -1.0 << QStringList { "cash=150" };
        QTest::newRow("two methods in order") << "150.0" << 150.0 << PaymentSplit { { "cash", 100 }, { "bkash", 50 } }
                                              << 1 << -1.0 << QStringList { "cash=100", "bkash=50" };
        // The split sums to 150 but 200 was paid, so the split is ignored and all 200 goes to
        // cash.
        QTest::newRow("mismatch books all as cash")
            << "200.0" << 200.0 << PaymentSplit { { "cash", 100 }, { "bkash", 50 } } << 1 << -1.0
            << QStringList { "cash=200" };
        // Counting the blank key, the split would sum to 80 against 70 paid and fall back to cash.
        // Getting bkash=70 shows the blank and zero entries are dropped before the sum is checked.
        QTest::newRow("zero and blank keys dropped, keys trimmed")
            << "70" << 0.0 << PaymentSplit { { "cash", 0 }, { "   ", 10 }, { " bkash ", 70 } } << 1 << -1.0
            << QStringList { "bkash=70" };
        QTest::newRow("paid 0 books nothing")
            << "0" << 0.0 << PaymentSplit { { "cash", 10 } } << 1 << -1.0 << QStringList {};
        QTest::newRow("negative paid text books nothing")
            << "-5" << 0.0 << PaymentSplit {} << 1 << -1.0 << QStringList {};
        // "abc" cannot be read, so paidAmount 40 is what gets booked.
        QTest::newRow("unreadable text takes the amount")
            << "abc" << 40.0 << PaymentSplit {} << 1 << -1.0 << QStringList { "cash=40" };
        // 500 paid with a cap of 180 books only 180.
        QTest::newRow("paid above payable is capped")
            << "500" << 500.0 << PaymentSplit {} << 1 << 180.0 << QStringList { "cash=180" };
        // The sign column turns into PaymentSplitService::Sign; -1 books money going out as a
        // negative amount, card=-75.
        QTest::newRow("money out is negative")
            << "75" << 75.0 << PaymentSplit { { "card", 75 } } << -1 << -1.0 << QStringList { "card=-75" };
    }
    void booking()
    {
        QFETCH(QString, paidText);
        QFETCH(double, paidAmount);
        QFETCH(PaymentSplit, split);
        QFETCH(int, sign);
        QFETCH(double, cap);
        QFETCH(QStringList, calls);
        // A negative cap column stands for no cap at all.
        const std::optional<double> capValue = cap < 0 ? std::nullopt : std::optional<double>(cap);
        // taskError gives an empty string when the booking task finishes without throwing.
        QCOMPARE(taskError(PaymentSplitService::book(&m_session->client(), paidText, paidAmount, split, kMemoTime,
                                                     PaymentSplitService::Sign(sign), kSale, capValue)),
                 QString());
        // Rebuilds "key=amount" in call order; QString::number prints 100.0 as "100", which
        // matches the expected strings.
        QStringList made;
        for (const QJsonObject& args : m_session->rpcCalls("increment_client_payment_method")) {
            made << args.value("p_method_key").toString() + "=" + QString::number(args.value("p_amount").toDouble());
            // The memo's own date, not the moment of booking.
            QCOMPARE(args.value("p_day").toString(), QString("2024-03-31"));
            QCOMPARE(args.value("p_month").toString(), QString("2024-03"));
            QCOMPARE(args.value("p_year").toString(), QString("2024"));
        }
        QCOMPARE(made, calls);
        // Checks that the first booking reached the stored row. This holds only because each fresh
        // session's row starts with no prior amount, and row.first() needs the row to exist.
        if (!calls.isEmpty()) {
            const QString key = calls.first().section('=', 0, 0);
            const auto row = m_session->backend().rows("client_payment_method",
                                                       { { "uid", m_session->shop().uid }, { "method_key", key } });
            QCOMPARE(row.first().toObject().value("amount").toDouble(), calls.first().section('=', 1).toDouble());
        }
    }

    // bookEntries has no paid text to fall back on. It books the entries themselves, here always
    // as MoneyOut, so every amount comes out negative.
    void bookEntries_data()
    {
        QTest::addColumn<PaymentSplit>("split");
        QTest::addColumn<QStringList>("calls"); // "key=amount"
        QTest::newRow("empty split books nothing") << PaymentSplit {} << QStringList {};
        QTest::newRow("entries as they stand, no cash fallback")
            << PaymentSplit { { "cash", 500 }, { "bkash", 450 } } << QStringList { "cash=-500", "bkash=-450" };
        // 12.3456 cleans to 12.346. 0.0004 cleans to 0 and, like -3, is not above 0, so both are
        // dropped along with the blank key.
        QTest::newRow("keys trimmed, blank and not above 0 dropped, amounts cleaned")
            << PaymentSplit { { " card ", 12.3456 }, { "", 5 }, { "cash", 0.0004 }, { "bkash", -3 } }
            << QStringList { "card=-12.346" };
    }
    void bookEntries()
    {
        QFETCH(PaymentSplit, split);
        QFETCH(QStringList, calls);
        QStringList marked;
        PaymentSplitService::BookingLedger ledger;
        // Nothing ever adds "done-before", so this ledger never reports a method as booked and
        // every valid entry is sent.
        ledger.isBooked = [&marked](const QString& key) { return key == "bkash" && marked.contains("done-before"); };
        ledger.markBooked = [&marked](const QString& key) { marked << key; };
        // Each call must carry this key for its method as p_idempotency_key, as checked in the
        // loop below.
        ledger.idempotencyKey = [](const QString& key) { return "purchase:P1:pay:" + key; };
        QCOMPARE(taskError(PaymentSplitService::bookEntries(&m_session->client(), split, QDate(2024, 3, 31),
                                                            PaymentSplitService::MoneyOut, kSale, ledger)),
                 QString());
        QStringList made;
        for (const QJsonObject& args : m_session->rpcCalls("increment_client_payment_method")) {
            made << args.value("p_method_key").toString() + "=" + QString::number(args.value("p_amount").toDouble());
            QCOMPARE(args.value("p_day").toString(), QString("2024-03-31"));
            QCOMPARE(args.value("p_idempotency_key").toString(),
                     "purchase:P1:pay:" + args.value("p_method_key").toString());
        }
        QCOMPARE(made, calls);
        // markBooked runs once per booking sent and never for a dropped entry.
        QCOMPARE(marked.size(), calls.size());
    }

    // Booked through an operation's ledger, each method's booking is one line named from its step, in the order
    // booked, in the category of the feature that books (a purchase here, not the checkout).
    void aLedgersBookingsAreStepLinesInTheCallersCategory()
    {
        backend::SupabaseClient* client = &m_session->client();
        // A "purchase" operation on the live client. bookingLedger("pay") below ties each method's
        // booking to a step named "pay:<key>".
        ResumableOperation op("purchase", client);
        op.setLogCategory(&lcPurchases);
        const PaymentSplit split { { "cash", 100 }, { "bkash", 50 } };
        const ResumableOperation::Body body = [client, split](ResumableOperation& running) {
            return PaymentSplitService::bookEntries(client, split, QDate(2024, 3, 31), PaymentSplitService::MoneyOut,
                                                    kSale, running.bookingLedger("pay"));
        };
        // Only the purchases category is captured, so lines logged under checkout would not appear
        // here.
        MessageLogCapture log({ "corvanta.purchases" });
        // The entry is subject "P-1", the split, total 150 and no extra values; run yields true
        // once every step has finished.
        QVERIFY(QCoro::waitFor(op.run({ "P-1", split, 150, {} }, body)));
        const QString id = op.current().operationId;
        // Each step line starts with the operation's id, followed by the steps in split order.
        QCOMPARE(log.lines(), (QStringList { id + " step pay:cash done", id + " step pay:bkash done" }));
    }

    // Cash is already in the ledger, so only bkash is sent, and markBooked then appends it after
    // cash.
    void bookEntriesSkipsWhatTheLedgerKnows()
    {
        QStringList booked { "cash" };
        PaymentSplitService::BookingLedger ledger;
        ledger.isBooked = [&booked](const QString& key) { return booked.contains(key); };
        ledger.markBooked = [&booked](const QString& key) { booked << key; };
        const PaymentSplit split { { "cash", 100 }, { "bkash", 50 } };
        QCOMPARE(taskError(PaymentSplitService::bookEntries(&m_session->client(), split, QDate(2024, 3, 31),
                                                            PaymentSplitService::MoneyOut, kSale, ledger)),
                 QString());
        const auto made = m_session->rpcCalls("increment_client_payment_method");
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().value("p_method_key").toString(), QString("bkash"));
        QCOMPARE(booked, (QStringList { "cash", "bkash" }));
    }

    void bookingStopsAtTheFirstFailure()
    {
        auto& backend = m_session->backend();
        // From here on this handler answers the RPC, so these calls change no rows. Only bkash is
        // refused, with a 400 fault.
        backend.registerRpc("increment_client_payment_method", [](CallContext&, const QJsonObject& args) -> QJsonValue {
            if (args.value("p_method_key").toString() == "bkash")
                throw Fault(400, "bKash is closed");
            return QJsonObject { { "ok", true } };
        });
        const PaymentSplit split { { "cash", 50 }, { "bkash", 50 }, { "card", 50 } };
        // Paid 150 matches the split sum, so the split is booked in order. The fault's message
        // becomes the task's error text.
        QCOMPARE(taskError(PaymentSplitService::book(&m_session->client(), "150", 150, split, kMemoTime,
                                                     PaymentSplitService::MoneyIn, kSale)),
                 QString("bKash is closed"));
        const auto made = m_session->rpcCalls("increment_client_payment_method");
        // Two calls mean booking stopped at bkash and card was never sent; cash, already sent, is
        // not called again.
        QCOMPARE(made.size(), 2);
        QCOMPARE(made.at(0).value("p_method_key").toString(), QString("cash"));
        QCOMPARE(made.at(1).value("p_method_key").toString(), QString("bkash"));
    }

    void loadsMethodsAndCreatesTheCashRow()
    {
        auto& backend = m_session->backend();
        const QString uid = m_session->shop().uid;
        QCOMPARE(backend.rows("client_payment_method", { { "uid", uid }, { "method_key", "cash" } }).size(), 1);
        // With cash gone, loadMethods must recreate the row and not just read what is there.
        backend.store().deleteRows("client_payment_method", { { "uid", uid }, { "method_key", "cash" } });
        const auto methods = QCoro::waitFor(PaymentSplitService::loadMethods(&m_session->client()));
        QVERIFY(methods.has_value());
        QCOMPARE(backend.rows("client_payment_method", { { "uid", uid }, { "method_key", "cash" } }).size(), 1);
        QStringList keys;
        for (const auto& m : *methods)
            keys << m.value("method_key").toString();
        // Cash comes first, then the methods in the order init inserted them.
        QCOMPARE(keys, (QStringList { "cash", "bkash", "card" }));
    }

    void anAnswerThatIsNotAListIsALoadError()
    {
        m_session->backend().registerRpc("get_client_payment_methods",
                                         [](CallContext&, const QJsonObject&) -> QJsonValue {
                                             // An object where a list is expected.
                                             return QJsonObject { { "cash", "Cash" } };
                                         });
        // The prefix passed below is only message text; the line is still expected under the
        // checkout category.
        MessageLogCapture log({ "corvanta.checkout" });
        QVERIFY(!QCoro::waitFor(
                     PaymentSplitService::loadMethods(&m_session->client(), "Purchase payment method load error: "))
                     .has_value());
        QVERIFY(log.hasLineStartingWith("Purchase payment method load error: "));
        // fetchMethods reports the same bad answer by throwing, and taskError turns that into this
        // message.
        QCOMPARE(taskError(PaymentSplitService::fetchMethods(&m_session->client())),
                 QString("get_client_payment_methods did not answer a list"));
    }

private:
    // Declared before m_session, so by default the environment is destroyed after the session
    // built on its path.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<DemoShopSession> m_session;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstPaymentSplitService)
#include "tst_payment_split_service.moc"
