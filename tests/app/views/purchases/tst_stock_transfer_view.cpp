// The Transfer Stock page against the in-process demo shop ("Cash", plus a "Bank" method added here): the lines it
// writes, the live item values written back into them (one queue with adds, deletes and the save; paged reads;
// the stream ended on dispose), the transfer's payment split dialog, the checks of Save Transfer, the save with its
// bookings and counter rows, a double press, and a save failing at each step and finished by Save again.
#include "answer_watch.h"
#include "client_backend_fixture.h"
#include "common/sqlite_db.h"
#include "db/line_list_store.h"
#include "fake_purchase_backend.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "message_log_capture.h"
#include "platform/clock.h"
#include "purchases/picked_item.h"
#include "purchases/transfer_lines.h"
#include "shared/item_record.h"
#include "shared/operation_step_log.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "views/purchases/stock_transfer_view.h"
#include "views/purchases/transfer_totals_part.h"
#include "views/widgets/item_card.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

// Topic of the realtime channel that streams item rows; `disposeLeavesNoChannelJoined` counts how
// many channels on the server are joined to it.
const QString kStreamTopic = QStringLiteral("realtime:stream-all_client_data");

// Builds the JSON data blob of one item. `isr` gets "zq" before the id, and that is the text
// `addThroughPanel` types into the search box. `ans` holds the id, and the lines' full name is
// built from it with `str`, `bfs` and `unt`: alpha gives "alpha 10mg Tablet (Box)".
QJsonObject itemData(const QString& id, double dpr, double sfx, const QString& company)
{
    QJsonObject data { { "isr", "zq" + id }, { "ans", id },  { "str", "10mg" }, { "bfs", "Tablet" },
                       { "unt", "Box" },     { "dpr", dpr }, { "sfx", sfx },    { "hal", 0 } };
    // The company goes in only when it is given. Without one, as with gamma, the line's
    // `percent_text` becomes "0".
    if (!company.isEmpty())
        data.insert("bbg", company);
    return data;
}

} // namespace

// Each test gets a fresh demo shop from `init`, writes lines straight into StockTransferDB or adds
// them through the page, then checks the page, the stored rows and the server's rows and call log.
// `m_data` mirrors each item's data blob, so `setPrice` can send the whole blob back with only the
// prices changed.
class TstStockTransferView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;
    // The in-process server. Rows are inserted, updated and read through it, and it holds the call
    // log, the injected delays and errors, and the realtime channel count.
    localbackend::LocalBackend* m_server = nullptr;
    // Client connected to `m_server`. The real backend and the fake's stream are built on it, and
    // the lost-answer test changes its timeout.
    backend::SupabaseClient* m_client = nullptr;
    localbackend::DemoShop m_shop;
    // Used only when `build(true)`. Its search rows, delays and recorded queries stand in for the
    // server's search.
    FakePurchaseBackend m_fake;
    std::unique_ptr<StockTransferView> m_view;
    // Last data blob written for each item id. `setPrice` reads it, so it must be kept in step
    // with every insert of an item.
    QHash<QString, QJsonObject> m_data;

    // Inserts an item row with `htl` set to the given stock. The blob is recorded in `m_data`
    // first, so the inserted row and the mirror hold the same object.
    void addItem(const QString& id, double stock, double dpr, double sfx, const QString& company = "Acme Pharma")
    {
        m_data.insert(id, itemData(id, dpr, sfx, company));
        m_server->insertRow("all_client_data",
                            { { "owner_uid", m_shop.uid },
                              { "item_id", id },
                              { "htl", stock },
                              { "jfx", "" },
                              { "data", m_data.value(id) } });
    }
    /// A price change as another client (or the server) would make it.
    void setPrice(const QString& id, double dpr, double sfx)
    {
        // Starts from the mirrored blob so the other fields stay as they were: `updateRows`
        // replaces the whole `data` value, not single keys.
        QJsonObject data = m_data.value(id);
        data.insert("dpr", dpr);
        data.insert("sfx", sfx);
        m_data.insert(id, data);
        m_server->updateRows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", id } },
                             { { "data", data } });
    }
    QJsonObject item(const QString& id)
    {
        // First row of the item for this shop. Callers read its `htl` (stock) or its data blob.
        return m_server->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", id } }).first().toObject();
    }
    /// A line as the page writes it, from the item's current backend row.
    void storeLine(const QString& id, const QString& qty)
    {
        // Builds the stored line from the row as it is now, so a line stored before `build`
        // carries the backend's current stock and prices.
        const QJsonObject row = item(id);
        const QJsonObject data = row.value("data").toObject();
        QVariantMap record = data.toVariantMap();
        record.insert("iid", id);
        // Numbers are turned into text the way a search record carries them: stock 50 becomes "50"
        // and sfx 7.25 becomes "7.25".
        record.insert("htl", QString::number(row.value("htl").toDouble()));
        record.insert("dpr", QString::number(data.value("dpr").toDouble()));
        record.insert("sfx", QString::number(data.value("sfx").toDouble()));
        // Goes through the same `entry` conversion the page uses, so the stored row has the page's
        // MRP and buy values: alpha with qty "2" stores `tbuy` 14.5 (2 × 7.25) and an MRP value of
        // 20 (2 × 10).
        StockTransferDB::insertItem(TransferLines::entry(PickedItem::fromSearch(StockItem::fromRecord(record)), qty));
    }
    void build(bool fake = false)
    {
        // With `fake` set, the view uses `m_fake` through a pointer. Otherwise it owns a
        // SupabasePurchaseBackend built on `m_client`.
        m_view = fake
            ? std::make_unique<StockTransferView>(&m_fake, Clock::real())
            : std::make_unique<StockTransferView>(std::make_unique<SupabasePurchaseBackend>(m_client), Clock::real());
        m_view->resize(1000, 800);
        m_view->show();
        // Tests start only once the page reports it has loaded, allowing up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->isLoaded(), 10000);
    }
    /// The live values of `count` listed items arrived and were written into the lines.
    void waitLive(int count)
    {
        // Both conditions are needed. The values can have arrived while writing them into the
        // lines is still queued.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->liveValues().size() == count && m_view->isQueueIdle(), 10000);
    }
    /// The stored row of item `id`, while the page shows the lines the store holds; empty otherwise.
    QVariantMap lineOf(const QString& id)
    {
        // Returns a row only when the store and the page show the same lines. A `QTRY` on `lineOf`
        // therefore waits until a live write has reached both.
        const QList<QVariantMap> stored = StockTransferDB::getItems();
        if (StockListLine::fromRows(stored) != m_view->lineRows())
            return {};
        for (const QVariantMap& row : stored)
            if (row.value("item_id").toString() == id)
                return row;
        return {};
    }
    MessageDialog* visibleDialog(const QString& title)
    {
        // Looks among the view's children first, then at top-level windows, because a dialog may
        // be shown either way. Only a visible dialog with the exact title counts.
        for (auto* d : m_view->findChildren<MessageDialog*>())
            if (d->isVisible() && d->title() == title)
                return d;
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<MessageDialog*>(w); d && d->isVisible() && d->title() == title)
                return d;
        return nullptr;
    }
    PaymentMethodDialog* openMethodDialog()
    {
        // Presses the payment box and polls for up to 5 s. `d` is reset on each pass so the last
        // visible dialog wins. Returns nullptr if none shows, and callers check for that.
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferPaymentBox"), Qt::LeftButton);
        PaymentMethodDialog* d = nullptr;
        if (!QTest::qWaitFor(
                [this, &d] {
                    d = nullptr;
                    for (auto* c : m_view->findChildren<PaymentMethodDialog*>())
                        if (c->isVisible())
                            d = c;
                    return d != nullptr;
                },
                5000))
            return nullptr;
        return d;
    }
    QString snack()
    {
        auto* s = SnackBar::shown(m_view.get());
        // Empty text when no snack bar is shown, which `failureThenSaveAgain` relies on to wait
        // for one.
        return s ? s->text() : QString();
    }
    QString label(const char* name) { return m_view->findChild<QLabel*>(QLatin1String(name))->text(); }
    // Amount booked so far on one payment method of the shop. The tests compare it before and
    // after a save to see what was booked.
    double methodAmount(const QString& key)
    {
        return m_server->rows("client_payment_method", { { "uid", m_shop.uid }, { "method_key", key } })
            .first()
            .toObject()
            .value("amount")
            .toDouble();
    }
    QJsonObject productCounter()
    {
        // Running counter row of transfers (`cntc`) and their buy value (`cntb`). When there is
        // none, the empty object reads 0 for both.
        const QJsonArray rows = m_server->rows(
            "total_other_record", { { "owner_uid", m_shop.uid }, { "chart", "product" }, { "record_date", "total" } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }
    int calls(const QString& name)
    {
        int n = 0;
        // Each matching entry adds 1, because the bool comparison converts to 0 or 1.
        for (const auto& call : m_server->callLog())
            n += call.name == name;
        return n;
    }
    QJsonObject lastCallArgs(const QString& name)
    {
        QJsonObject args;
        // Keeps overwriting, so the arguments of the last matching call are returned, or an empty
        // object if there was none.
        for (const auto& call : m_server->callLog())
            if (call.name == name)
                args = call.args.toObject();
        return args;
    }
    // Full save path: press Save, accept the "Complete Transfer" confirmation, wait up to 10 s for
    // the save to end, then wait for the expected snack text.
    void pressSave(const QString& expectSnack)
    {
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Complete Transfer")) != nullptr);
        confirm->accept();
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isSaveBusy(), 10000);
        QTRY_COMPARE(snack(), expectSnack);
    }
    /// Picks the item by its search key and adds `qty` of it through the line panel.
    void addThroughPanel(const QString& search, const QString& qty)
    {
        // The search is by the `isr` key, so "zq" is put in front of the item id, the same way
        // `itemData` builds it.
        auto* box = m_view->findChild<QLineEdit*>("purchaseSearchInput");
        box->setText("zq" + search);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isSearchBusy() && !m_view->results().isEmpty(), 10000);
        QTRY_VERIFY(!m_view->findChildren<ItemCard*>().isEmpty());
        QTest::mouseClick(m_view->findChildren<ItemCard*>().first(), Qt::LeftButton);
        QTRY_VERIFY(m_view->isPanelShown());
        auto* panel = m_view->panel();
        QTest::keyClicks(panel->findChild<QLineEdit*>("panelQtyInput"), qty);
        // Counted before the press, so the wait below needs exactly one new line, whatever was
        // listed before.
        const int before = m_view->lineRows().size();
        QTest::mouseClick(panel->findChild<QPushButton*>("panelAddButton"), Qt::LeftButton);
        QTRY_COMPARE(m_view->lineRows().size(), before + 1);
        QTRY_VERIFY(!m_view->isPanelShown());
    }

private slots:
    void init()
    {
        // Each test runs on a new demo shop, so stock, method amounts, counters and the call log
        // start from the same values.
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        StockTransferDB::clearAll();
        m_data.clear();
        // Assigning a fresh fake clears searches, rows and delays left by an earlier test. Its
        // stream still uses the real client, so a fake-backed page gets live rows too.
        m_fake = FakePurchaseBackend();
        m_fake.owner = m_shop.uid;
        m_fake.streamClient = m_client;
        // Adds a second payment method with nothing booked, so splits can use two methods.
        m_server->insertRow("client_payment_method",
                            { { "uid", m_shop.uid },
                              { "method_key", "bank" },
                              { "method_name", "Bank" },
                              { "amount", 0 },
                              { "count", 0 } });
        // alpha: stock 50, dpr 10, sfx 7.25. beta: stock 20, dpr 30, sfx 20. gamma: stock 8, dpr
        // 4, sfx 2, with no company. The worked totals in the tests below come from these numbers.
        addItem("alpha", 50, 10, 7.25, "Acme Pharma");
        addItem("beta", 20, 30, 20, "Beta Labs Ltd.");
        addItem("gamma", 8, 4, 2, QString());
    }
    void cleanup()
    {
        // The view goes first, while the client its backend and stream were built on still exists.
        // The fixture is reset last.
        m_view.reset();
        OperationStepLog::close();
        StockTransferDB::store().close();
        m_fx.reset();
    }

    void aLongMethodEndsInAnEllipsisInTheBox_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        // One name made of words and one without any space, both cut to 300 characters. The
        // unbroken one (34 characters × 9 = 306, cut to 300) can only be shortened, never wrapped
        // at a space.
        const QString words
            = QStringLiteral("Mobile Banking Wallet Merchant Account for Counter Payments ").repeated(6).left(300);
        const QString unbroken = QStringLiteral("MobileBankingWalletMerchantAccount").repeated(9).left(300);
        QTest::newRow("420, words") << 420 << words;
        QTest::newRow("420, unbroken") << 420 << unbroken;
        QTest::newRow("1000, words") << 1000 << words;
        QTest::newRow("1000, unbroken") << 1000 << unbroken;
    }

    void aLongMethodEndsInAnEllipsisInTheBox()
    {
        // The transfer paid by a long-named method: the box keeps to the page, the name ends in an ellipsis with
        // the whole name as its tooltip, the amount stays beside it, and a press on the name opens the split.
        QFETCH(int, width);
        QFETCH(QString, name);
        build();
        m_view->resize(width, 800);
        // Puts a split straight into the totals part with the long name, without going through the
        // dialog.
        m_view->findChild<TransferTotalsPart*>()->showPayment({ { "bank", 12.5 } }, name, false, 12.5);
        auto* box = m_view->findChild<QPushButton*>("transferPaymentBox");
        auto* method = box->findChild<WrapLabel*>("transferMethodLabel");
        QVERIFY(method);
        auto* amount = box->findChild<QLabel*>("transferMethodTotal");
        // The box ends inside the page, the name and the amount end inside the box, and the amount
        // is wide enough for its whole text.
        const auto fits = [&] {
            const int right = box->mapTo(m_view.get(), QPoint(box->width(), 0)).x();
            return right <= m_view->width() && method->mapTo(box, QPoint(method->width(), 0)).x() <= box->width()
                && amount->mapTo(box, QPoint(amount->width(), 0)).x() <= box->width()
                && amount->width() >= amount->fontMetrics().horizontalAdvance(amount->text());
        };
        QTRY_VERIFY(fits());
        QCOMPARE(method->text(), name);
        QVERIFY(method->isCut());
        // The first shown line ends in the ellipsis character (U+2026).
        QVERIFY(method->shownLines(method->width()).first().endsWith(QChar(0x2026)));
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), method->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(method, &help);
        // Spaces and line breaks are removed on both sides, because the tooltip may wrap the name
        // differently from how it was given.
        QTRY_COMPARE(QToolTip::text().remove(u'\n').remove(u' '), QString(name).remove(u' '));
        QToolTip::hideText();
        // Clicks inside the name label itself, so the test shows that a press on the name reaches
        // the box and opens the split dialog.
        QTest::mouseClick(method, Qt::LeftButton, {}, QPoint(5, method->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                for (auto* d : m_view->findChildren<PaymentMethodDialog*>())
                    if (d->isVisible())
                        return true;
                return false;
            }(),
            5000);
    }

    void linesHoldTheirValuesAndSupplierKeys()
    {
        build();
        QCOMPARE(m_view->totalBuyText(), QString("0.000"));
        QVERIFY(m_view->paymentSplit().isEmpty());
        QCOMPARE(m_view->findChild<QPushButton*>("transferSaveButton")->text(), QString("Save Transfer"));

        // alpha × 2.5: the MRP value is 2.5 × 10 = "25.00" and `tbuy` is 2.5 × 7.25 = "18.125".
        // The company "Acme Pharma" becomes the key "acmepharma".
        addThroughPanel("alpha", "2.5");
        QCOMPARE(snack(), QString("Item added to transfer list."));
        const QVariantMap a = lineOf("alpha");
        QCOMPARE(a.value("qty").toString(), QString("2.5"));
        QCOMPARE(a.value("dialog_mrp").toString(), QString("25.00"));
        QCOMPARE(a.value("tbuy").toString(), QString("18.125"));
        QCOMPARE(a.value("pmrp").toString(), QString("0.00"));
        QCOMPARE(a.value("percent_text").toString(), QString("acmepharma"));
        QCOMPARE(a.value("full_name").toString(), QString("alpha 10mg Tablet (Box)"));
        QCOMPARE(m_view->totalBuyText(), QString("18.125"));
        QCOMPARE(label("transferTotalBuy"), QString("Total Buy Price : 18.125"));
        // With one line and no split chosen, the whole Total Buy is on cash.
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 18.125 } }));
        QCOMPARE(label("transferMethodLabel"), QString("Cash"));

        // Another supplier on the same list, and an item without a company.
        addThroughPanel("beta", "1");
        addThroughPanel("gamma", "3");
        QCOMPARE(lineOf("beta").value("percent_text").toString(), QString("betalabsltd"));
        QCOMPARE(lineOf("gamma").value("percent_text").toString(), QString("0"));
        QCOMPARE(m_view->lineRows().first().itemId, QString("gamma")); // newest first
        QCOMPARE(m_view->totalMrpText(), QString("67.00"));
        QCOMPARE(m_view->totalBuyText(), QString("44.125"));

        // A listed item is refused before the panel opens; deleted, it can be added again.
        auto* box = m_view->findChild<QLineEdit*>("purchaseSearchInput");
        // Searching for alpha again while it is listed: clicking its card shows "Item Already
        // Added" and no panel opens.
        box->setText("zqalpha");
        QTRY_VERIFY(!m_view->findChildren<ItemCard*>().isEmpty() && !m_view->isSearchBusy());
        QTest::mouseClick(m_view->findChildren<ItemCard*>().first(), Qt::LeftButton);
        QTRY_VERIFY(visibleDialog("Item Already Added"));
        visibleDialog("Item Already Added")->accept();
        QVERIFY(!m_view->isPanelShown());
        m_view->deleteLine(lineOf("alpha").value("id").toLongLong());
        QTRY_VERIFY(lineOf("alpha").isEmpty());
        // With alpha deleted, Total Buy is beta 20 plus gamma 6, so 26.000.
        QCOMPARE(m_view->totalBuyText(), QString("26.000"));
    }

    void aLineAddedBeforeTheReReadAnswersRaisesNoProblem()
    {
        build();
        auto* box = m_view->findChild<QLineEdit*>("purchaseSearchInput");
        box->setText("zqalpha");
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isSearchBusy() && !m_view->findChildren<ItemCard*>().isEmpty(), 10000);
        // The call log is cleared only after the search has answered, so `calls` counts just the
        // re-read that clicking the card sets off.
        m_server->clearCallLog();
        AnswerWatch answers(m_client);
        // Holds each `all_client_data` answer for 400 ms, so the panel is used and closed before
        // the re-read comes back.
        m_server->injectDelay("all_client_data", 400);
        QTest::mouseClick(m_view->findChildren<ItemCard*>().first(), Qt::LeftButton);
        QVERIFY(m_view->isPanelShown()); // at once, before the re-read answers
        QTest::keyClicks(m_view->panel()->findChild<QLineEdit*>("panelQtyInput"), "1");
        QTest::mouseClick(m_view->panel()->findChild<QPushButton*>("panelAddButton"), Qt::LeftButton);
        QTRY_COMPARE(m_view->lineRows().size(), 1);
        // The re-read answers after the panel has closed.
        QTRY_VERIFY_WITH_TIMEOUT(calls("all_client_data") >= 1 && m_view->isQueueIdle(), 10000);
        // Every re-read sent has been answered, so a late answer had its chance to raise "Dialog
        // Open Problem".
        QTRY_COMPARE_WITH_TIMEOUT(answers.count("all_client_data"), calls("all_client_data"), 10000);
        QVERIFY(!visibleDialog("Dialog Open Problem"));
    }

    void overtakenSearchNeverReplacesTheNewer()
    {
        build(true);
        m_fake.searchRows.insert(
            "alp",
            QJsonArray {
                QJsonObject { { "item_id", "old" }, { "htl", 1 }, { "data", QJsonObject { { "ans", "old" } } } } });
        // The older query is held for 300 ms, so its answer comes after the newer one's.
        m_fake.searchDelayMs.insert("alp", 300);
        m_fake.searchRows.insert(
            "alph",
            QJsonArray {
                QJsonObject { { "item_id", "new" }, { "htl", 1 }, { "data", QJsonObject { { "ans", "new" } } } } });
        auto* box = m_view->findChild<QLineEdit*>("purchaseSearchInput");
        // Both texts are trimmed and lower-cased into the queries "alp" and "alph". Each is sent
        // at once with a limit of 20.
        box->setText("  ALP");
        box->setText("  ALPH");
        QCOMPARE(m_fake.searches, (QStringList { "alp", "alph" }));
        QCOMPARE(m_fake.searchLimits, (QList<int> { 20, 20 }));
        QTRY_VERIFY(!m_view->isSearchBusy());
        QTRY_VERIFY(m_fake.answered.contains("alp")); // the older answer arrives and is dropped
        QCOMPARE(m_view->results().size(), 1);
        QCOMPARE(m_view->results().first().id, QString("new"));
    }

    void liveChangesRewriteListedLines()
    {
        // alpha × 2 (buy 14.5, MRP 20) and beta × 1 (buy 20, MRP 30) give Total Buy 34.500.
        storeLine("alpha", "2");
        storeLine("beta", "1");
        build();
        waitLive(2);
        QCOMPARE(m_view->totalBuyText(), QString("34.500"));

        // A split of the user's own: all on Bank.
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        d->findChild<QLineEdit*>("methodInput_cash")->setText("0");
        d->findChild<QLineEdit*>("methodInput_bank")->setText("34.5");
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(m_view->methodLabel(), QString("Bank"));

        // An MRP change alone rewrites the line's MRP value and keeps the split.
        QSignalSpy applied(m_view.get(), &StockTransferView::liveValuesApplied);
        // Only dpr changes: alpha's MRP value becomes 2 × 12 = 24.00 and Total MRP becomes 24 + 30
        // = 54.00, while `tbuy` and the user's split stay.
        setPrice("alpha", 12, 7.25);
        QTRY_COMPARE_WITH_TIMEOUT(lineOf("alpha").value("dialog_mrp").toString(), QString("24.00"), 10000);
        QCOMPARE(lineOf("alpha").value("current_dpr").toString(), QString("12.0"));
        QCOMPARE(m_view->totalMrpText(), QString("54.00"));
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "bank", 34.5 } }));

        // An unlisted item's change reaches the page and changes nothing.
        const int before = applied.size();
        setPrice("gamma", 5, 3);
        QTRY_VERIFY_WITH_TIMEOUT(applied.size() > before && m_view->isQueueIdle(), 10000);
        QCOMPARE(m_view->totalBuyText(), QString("34.500"));
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "bank", 34.5 } }));

        // A unit buy price change rewrites the line and Total Buy, and puts the split back on cash.
        setPrice("alpha", 12, 8);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->totalBuyText(), QString("36.000"), 10000);
        QCOMPARE(lineOf("alpha").value("tbuy").toString(), QString("16.000"));
        QCOMPARE(lineOf("alpha").value("current_sfx").toString(), QString("8.0"));
        // The rewrite changes the two stored rows in place and adds none.
        QCOMPARE(StockTransferDB::getItems().size(), 2);
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 36.0 } }));
        QCOMPARE(m_view->methodLabel(), QString("Cash"));
    }

    void keptLinesShowAtOnceAndTheFirstDeliveryRefreshesThem()
    {
        // A line stored with old values: `tbuy` 4 and an MRP value of 10, which do not match
        // alpha's backend prices.
        LineListEntry stale;
        stale.itemId = "alpha";
        stale.fullName = "alpha";
        stale.qty = "2";
        stale.dialogMrp = "10.00";
        stale.tbuy = "4.000";
        stale.percentText = "acmepharma";
        stale.currentHtl = "3";
        stale.currentDpr = "5";
        stale.currentSfx = "2";
        StockTransferDB::insertItem(stale);
        build();
        QCOMPARE(m_view->lineRows().size(), 1);
        // Before any delivery the page shows the stored values, so the split is cash 4.0.
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 4.0 } }));
        waitLive(1);
        // The first delivery rewrites the line from the backend row: MRP value 2 × 10 = 20.00,
        // `tbuy` 2 × 7.25 = 14.500, stock 50, and cash moves to 14.5.
        QTRY_COMPARE_WITH_TIMEOUT(lineOf("alpha").value("dialog_mrp").toString(), QString("20.00"), 10000);
        QCOMPARE(lineOf("alpha").value("tbuy").toString(), QString("14.500"));
        QCOMPARE(lineOf("alpha").value("current_htl").toString(), QString("50"));
        QCOMPARE(lineOf("alpha").value("current_dpr").toString(), QString("10.0"));
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 14.5 } }));
    }

    void aBurstOfDeliveriesWithAddsAndDeletesEndsOnTheLastDelivery()
    {
        storeLine("alpha", "2");
        storeLine("beta", "1");
        build();
        waitLive(2);
        const StockItem gamma = StockItem::fromRecord(
            { { "iid", "gamma" }, { "ans", "gamma" }, { "htl", "8" }, { "dpr", "4" }, { "sfx", "2" } });
        // Thirty price changes of alpha mixed with page edits. Every third pass adds gamma. The
        // pass after an add deletes gamma if it is still listed.
        for (int i = 1; i <= 30; ++i) {
            setPrice("alpha", 10 + i, 7 + i);
            if (i % 3 == 0) {
                m_view->selectItem(gamma);
                m_view->handlePerform("1", "4", "0", false);
            } else if (i % 3 == 1 && !lineOf("gamma").isEmpty()) {
                m_view->deleteLine(lineOf("gamma").value("id").toLongLong());
            }
            QTest::qWait(5); // deliveries land between the edits, not after all of them
        }
        // The last change (i = 30) sets dpr 40 and sfx 37. Waiting for sfx "37.0" means the queue
        // has written the last delivery.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->isQueueIdle() && lineOf("alpha").value("current_sfx").toString() == "37.0",
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->isQueueIdle(), 5000);
        // The store and the page agree, and both totals match what the stored rows give.
        const QList<QVariantMap> stored = StockTransferDB::getItems();
        QCOMPARE(StockListLine::fromRows(stored), m_view->lineRows());
        // alpha × 2 at the last prices: `tbuy` 2 × 37 = 74.000, MRP value 2 × 40 = 80.00.
        QCOMPARE(lineOf("alpha").value("tbuy").toString(), QString("74.000"));
        QCOMPARE(lineOf("alpha").value("dialog_mrp").toString(), QString("80.00"));
        QCOMPARE(m_view->totalBuyText(), TransferLines::totalBuyText(StockListLine::fromRows(stored)));
        QCOMPARE(m_view->totalMrpText(), TransferLines::totalMrpText(StockListLine::fromRows(stored)));
        // Through all the adds and deletes, alpha is still stored as exactly one line.
        int alphaLines = 0;
        for (const QVariantMap& row : stored)
            alphaLines += row.value("item_id").toString() == "alpha";
        QCOMPARE(alphaLines, 1);
    }

    void aListedItemBeyondTheRowCapUpdates()
    {
        // 1,500 more items; the listed one sorts last, beyond the first 1,000 rows the server sends in one read.
        localbackend::LocalStore::Transaction tx(m_server->store());
        // 1,500 items inserted straight into the store inside one transaction. Ids are zero-padded
        // to four digits, so "zz-1499" sorts after every other id, including the three items from
        // `init`.
        for (int i = 0; i < 1500; ++i) {
            const QString id = QStringLiteral("zz-%1").arg(i, 4, 10, QLatin1Char('0'));
            m_data.insert(id, itemData(id, 10, 5, "Acme Pharma"));
            m_server->store().insertRow("all_client_data",
                                        { { "owner_uid", m_shop.uid },
                                          { "item_id", id },
                                          { "htl", 5 },
                                          { "jfx", "" },
                                          { "data", m_data.value(id) } });
        }
        tx.commit();
        storeLine("zz-1499", "3");
        build();
        waitLive(1);
        setPrice("zz-1499", 11, 6);
        // After the change to dpr 11 and sfx 6, qty 3 gives `tbuy` 3 × 6 = 18.000 and an MRP value
        // of 3 × 11 = 33.00.
        QTRY_COMPARE_WITH_TIMEOUT(lineOf("zz-1499").value("tbuy").toString(), QString("18.000"), 15000);
        QCOMPARE(lineOf("zz-1499").value("dialog_mrp").toString(), QString("33.00"));
    }

    void disposeLeavesNoChannelJoined()
    {
        build();
        // The page starts a stream only while lines are listed.
        QVERIFY(!m_view->isStreaming()); // no lines: no stream
        // The line is stored after `build`, so it is `loadSqliteItems` that picks it up and starts
        // the stream.
        storeLine("alpha", "1");
        m_view->loadSqliteItems();
        QVERIFY(m_view->isStreaming());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->realtimeChannelCount(kStreamTopic), 1, 10000);
        // A reload replaces the subscription: still one.
        m_view->loadSqliteItems();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->realtimeChannelCount(kStreamTopic), 1, 10000);
        // Waits until the values have been applied once, so dispose comes after a live delivery.
        waitLive(1);
        m_view->dispose();
        QVERIFY(!m_view->isStreaming());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->realtimeChannelCount(kStreamTopic), 0, 10000);
        // The page changes nothing more.
        setPrice("alpha", 99, 99);
        QTest::qWait(300); // the change has no channel left to come by, so nothing tells of it: wait out a delivery
        // alpha's `current_dpr` stays at its first delivered value, 10.
        QCOMPARE(lineOf("alpha").value("current_dpr").toString(), QString("10.0"));
    }

    void splitDialog_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QString>("methodLabel");
        QTest::addColumn<bool>("marked");
        // Rows, against a Total Buy of 1000: 900 is short, so OK is disabled; 1200 on cash alone
        // is allowed and the box is marked; 600 + 400 uses two methods, with no mark.
        QTest::newRow("less than Total Buy") << "900"
                                             << "0" << false << "" << false;
        QTest::newRow("more than Total Buy") << "1200"
                                             << "0" << true << "Cash" << true;
        QTest::newRow("two methods") << "600"
                                     << "400" << true << "Multiple" << false;
    }
    void splitDialog()
    {
        QFETCH(QString, cash);
        QFETCH(QString, bank);
        QFETCH(bool, okEnabled);
        QFETCH(QString, methodLabel);
        QFETCH(bool, marked);
        // bulk × 100 at sfx 7.25 gives 725, and beta × 13.75 at sfx 20 gives 275. Together they
        // make Total Buy 1000.
        addItem("bulk", 500, 10, 7.25);
        storeLine("bulk", "100"); // Total Buy 725
        storeLine("beta", "13.75"); // + 275
        build();
        QCOMPARE(m_view->totalBuyText(), QString("1000.000"));
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        QCOMPARE(d->width(), 350);
        // The dialog opens with the whole Total Buy on cash and nothing on bank.
        QCOMPARE(d->findChild<QLineEdit*>("methodInput_cash")->text(), QString("1000.0"));
        QCOMPARE(d->findChild<QLineEdit*>("methodInput_bank")->text(), QString("0.0"));
        QCOMPARE(d->findChild<QLabel*>("dialogTotalBuy")->text(), QString("1000.0"));
        d->findChild<QLineEdit*>("methodInput_cash")->setText(cash);
        d->findChild<QLineEdit*>("methodInput_bank")->setText(bank);
        auto* ok = d->findChild<QPushButton*>("dialogOk");
        // The OK button and the error label switch as soon as the inputs change, before any press.
        QCOMPARE(ok->isEnabled(), okEnabled);
        QCOMPARE(d->findChild<QLabel*>("dialogError")->isVisible(), !okEnabled);
        if (!okEnabled) {
            QCOMPARE(d->findChild<QLabel*>("dialogError")->text(), QString("Cannot be less than Total Buy Price."));
            QCOMPARE(d->findChild<QLabel*>("dialogMethodTotal")->text(), QString("900.0"));
            // Ticking "no amount" makes the 900 acceptable: OK is enabled, the cash input is
            // locked, and the page's flag is set at once.
            d->findChild<QCheckBox*>("dialogNoAmount")->setChecked(true);
            QVERIFY(ok->isEnabled());
            QVERIFY(!d->findChild<QLineEdit*>("methodInput_cash")->isEnabled());
            QVERIFY(m_view->transferWithNoAmount()); // at once, before OK
            ok->click();
            QVERIFY(m_view->paymentSplit().isEmpty());
            QCOMPARE(label("transferMethodLabel"), QString("Not Paid"));
        } else {
            ok->click();
            QCOMPARE(m_view->methodLabel(), methodLabel);
            QCOMPARE(m_view->findChild<QPushButton*>("transferPaymentBox")->property("marked").toBool(), marked);
        }
        m_view->findChild<QLineEdit*>("transferForInput")->setText("Branch-2");
        pressSave("Stock transferred successfully.");
        // Each method grows by exactly what was entered, 1200 included. With "no amount" nothing
        // is booked.
        QCOMPARE(methodAmount("cash"), cashBefore + (okEnabled ? cash.toDouble() : 0));
        QCOMPARE(methodAmount("bank"), bankBefore + (okEnabled ? bank.toDouble() : 0));
        // After a successful save the flag is cleared and the box is back on "Cash".
        QVERIFY(!m_view->transferWithNoAmount());
        QCOMPARE(m_view->methodLabel(), QString("Cash"));
    }

    void aTotalOfZeroNeedsNoSplit()
    {
        // An item with sfx 0, so two of them make a Total Buy of 0.000.
        addItem("free", 5, 10, 0);
        storeLine("free", "2");
        build();
        QCOMPARE(m_view->totalBuyText(), QString("0.000"));
        QVERIFY(m_view->paymentSplit().isEmpty());
        // The dialog opens with cash "0.0" and still allows OK.
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        QCOMPARE(d->findChild<QLineEdit*>("methodInput_cash")->text(), QString("0.0"));
        QVERIFY(d->findChild<QPushButton*>("dialogOk")->isEnabled());
        d->findChild<QPushButton*>("dialogOk")->click();
        const double cash = methodAmount("cash");
        m_view->findChild<QLineEdit*>("transferForInput")->setText("Self Use");
        m_server->clearCallLog();
        pressSave("Stock transferred successfully.");
        // A zero transfer books nothing on any method, but the stock is still taken off: 5 − 2 =
        // 3.
        QCOMPARE(calls("increment_client_payment_method"), 0);
        QCOMPARE(methodAmount("cash"), cash);
        QCOMPARE(item("free").value("htl").toDouble(), 3.0);
    }

    void noAmountTickedAndCancelledBooksNothing()
    {
        MessageLogCapture log({ "corvanta.purchases" });
        // alpha × 4 gives a Total Buy of 4 × 7.25 = 29.
        storeLine("alpha", "4"); // 29
        build();
        // A split of two methods first.
        PaymentMethodDialog* d = openMethodDialog();
        d->findChild<QLineEdit*>("methodInput_cash")->setText("20");
        d->findChild<QLineEdit*>("methodInput_bank")->setText("9");
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(m_view->methodLabel(), QString("Multiple"));

        // Ticked, then cancelled: the flag stays.
        d = openMethodDialog();
        // Ticking sets the flag right away (see `splitDialog`), so Cancel does not undo it.
        d->findChild<QCheckBox*>("dialogNoAmount")->setChecked(true);
        d->findChild<QPushButton*>("dialogCancel")->click();
        QVERIFY(m_view->transferWithNoAmount());
        QCOMPARE(label("transferMethodLabel"), QString("Not Paid"));

        // Cleared, then cancelled: the split is back on cash for the whole Total Buy.
        d = openMethodDialog();
        QVERIFY(d->findChild<QCheckBox*>("dialogNoAmount")->isChecked());
        d->findChild<QCheckBox*>("dialogNoAmount")->setChecked(false);
        d->reject();
        QVERIFY(!m_view->transferWithNoAmount());
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 29.0 } }));
        QCOMPARE(label("transferMethodLabel"), QString("Cash"));

        // Ticked again and saved: nothing booked, the skip line written.
        d = openMethodDialog();
        d->findChild<QCheckBox*>("dialogNoAmount")->setChecked(true);
        d->reject();
        const double cash = methodAmount("cash");
        m_view->findChild<QLineEdit*>("transferForInput")->setText("Box to pcs");
        m_server->clearCallLog();
        pressSave("Stock transferred successfully.");
        // The transfer is sent once. With the flag on, no method is booked and the log records
        // why.
        QCOMPARE(calls("apply_transfer_stock"), 1);
        QCOMPARE(calls("increment_client_payment_method"), 0);
        QCOMPARE(methodAmount("cash"), cash);
        QVERIFY(log.contains("TRANSFER PAYMENT METHOD SKIPPED: NO AMOUNT"));
    }

    void saveChecks()
    {
        build();
        m_server->clearCallLog();
        // With no lines, Save stops at the snack. The destination is not checked and no
        // confirmation opens.
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        QCOMPARE(snack(), QString("Please add at least one item."));
        QVERIFY(!m_view->hasTransferForError());
        QVERIFY(!visibleDialog("Complete Transfer"));

        storeLine("alpha", "1");
        m_view->loadSqliteItems();
        auto* forInput = m_view->findChild<QLineEdit*>("transferForInput");
        // A destination of spaces only counts as empty.
        forInput->setText("   ");
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        QVERIFY(m_view->hasTransferForError());
        QVERIFY(m_view->findChild<QLabel*>("transferForError")->isVisible());
        QCOMPARE(label("transferForError"), QString("Please enter transfer destination."));
        QVERIFY(!visibleDialog("Complete Transfer"));
        QTest::keyClicks(forInput, "Branch-2");
        // The error mark is cleared only by the next Save press, not by typing.
        QVERIFY(m_view->hasTransferForError()); // typing leaves the mark
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        QVERIFY(!m_view->hasTransferForError());
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Complete Transfer")) != nullptr);
        confirm->reject(); // "Cancel": nothing is sent
        QTRY_VERIFY(!m_view->isSaveBusy());
        QCOMPARE(calls("apply_transfer_stock"), 0);

        // A quantity that is no number: its error, nothing sent, the list kept.
        LineListEntry bad;
        bad.itemId = "beta";
        bad.fullName = "beta";
        bad.qty = "two";
        bad.dialogMrp = "0.00";
        bad.tbuy = "0.000";
        StockTransferDB::insertItem(bad);
        m_view->loadSqliteItems();
        pressSave("Invalid double");
        QCOMPARE(calls("apply_transfer_stock"), 0);
        QCOMPARE(m_view->lineRows().size(), 2);
    }

    void saveTakesTheStockOffOnceAndCountsTheTransfer()
    {
        storeLine("alpha", "4");
        storeLine("beta", "1.5");
        build();
        waitLive(2);
        const QJsonObject before = productCounter();
        // The spaces around the destination are trimmed before it is sent.
        m_view->findChild<QLineEdit*>("transferForInput")->setText("  Branch-2 ");
        m_server->clearCallLog();
        // Holds the transfer's answer for 500 ms so the extra presses below fall inside the save.
        m_server->injectDelay("apply_transfer_stock", 500);
        auto* save = m_view->findChild<QPushButton*>("transferSaveButton");
        QTest::mouseClick(save, Qt::LeftButton);
        // The busy state and the disabled button come with the first press, before the
        // confirmation is answered.
        QVERIFY(m_view->isSaveBusy());
        QVERIFY(!save->isEnabled());
        save->click(); // a second press before the answer sends nothing
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Complete Transfer")) != nullptr);
        confirm->accept();
        // Sent while the transfer is under way; the single `apply_transfer_stock` call checked
        // below shows it sends nothing.
        save->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isSaveBusy(), 10000);
        QTRY_COMPARE(snack(), QString("Stock transferred successfully."));
        QCOMPARE(calls("apply_transfer_stock"), 1);

        const QJsonObject args = lastCallArgs("apply_transfer_stock");
        QCOMPARE(args.value("p_owner_uid").toString(), m_shop.uid);
        QCOMPARE(args.value("p_transfer_for").toString(), QString("Branch-2"));
        const QJsonArray items = args.value("p_items").toArray();
        QCOMPARE(items.size(), 2);
        const QJsonObject first = items.at(0).toObject();
        // Key order is alphabetical, because QJsonObject keeps its keys sorted.
        QCOMPARE(first.keys(), (QStringList { "comid", "item_id", "name", "qty", "tbuy", "tmrp" }));
        QCOMPARE(first.value("item_id").toString(), QString("beta")); // newest first
        QCOMPARE(first.value("comid").toString(), QString("betalabsltd"));
        // beta × 1.5 gives `tbuy` 1.5 × 20 = 30 and `tmrp` 1.5 × 30 = 45.
        QCOMPARE(first.value("qty").toDouble(), 1.5);
        QCOMPARE(first.value("tbuy").toDouble(), 30.0);
        QCOMPARE(first.value("tmrp").toDouble(), 45.0);

        // Stock comes off once: alpha 50 − 4 = 46, beta 20 − 1.5 = 18.5.
        QCOMPARE(item("alpha").value("htl").toDouble(), 46.0);
        QCOMPARE(item("beta").value("htl").toDouble(), 18.5);
        const QJsonObject after = productCounter();
        QCOMPARE(after.value("cntc").toDouble(), before.value("cntc").toDouble() + 1);
        // The counter grows by one transfer and by its buy value: alpha 29 + beta 30 = 59.
        QCOMPARE(after.value("cntb").toDouble(), before.value("cntb").toDouble() + 59.0);
        QVERIFY(m_view->lineRows().isEmpty());
        QCOMPARE(m_view->totalBuyText(), QString("0.000"));
        QCOMPARE(m_view->totalMrpText(), QString("0.00"));
        QVERIFY(m_view->findChild<QLineEdit*>("transferForInput")->text().isEmpty());
        QVERIFY(m_view->paymentSplit().isEmpty());
        QVERIFY(!m_view->isStreaming());
        // A finished save leaves no recorded steps for this shop's transfer.
        QVERIFY(OperationStepLog::ids("transfer@" + m_shop.uid).isEmpty());
    }

    void changesDuringTheSaveWaitForIt()
    {
        storeLine("alpha", "2");
        build();
        waitLive(1);
        m_view->findChild<QLineEdit*>("transferForInput")->setText("Branch-2");
        m_server->clearCallLog();
        m_server->injectDelay("apply_transfer_stock", 600);
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Complete Transfer")) != nullptr);
        confirm->accept();
        // Waits until the save is in the queue, so the edits below are queued behind it.
        QTRY_VERIFY(!m_view->isQueueIdle());
        // While the transfer is on its way: a line added and a price changed.
        m_view->selectItem(StockItem::fromRecord(
            { { "iid", "gamma" }, { "ans", "gamma" }, { "htl", "8" }, { "dpr", "4" }, { "sfx", "2" } }));
        // gamma × 3 is added and alpha is repriced to dpr 50, sfx 40 while the transfer is still
        // unanswered.
        m_view->handlePerform("3", "4", "0", false);
        setPrice("alpha", 50, 40);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isSaveBusy(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->isQueueIdle(), 10000);
        // Only the line listed when the save started went out, at the values it had then; the new line stays.
        const QJsonArray items = lastCallArgs("apply_transfer_stock").value("p_items").toArray();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).toObject().value("item_id").toString(), QString("alpha"));
        // alpha went out at the `tbuy` it had when the save started, 2 × 7.25 = 14.5, not 2 × 40.
        QCOMPARE(items.at(0).toObject().value("tbuy").toDouble(), 14.5);
        QCOMPARE(m_view->lineRows().size(), 1);
        QCOMPARE(lineOf("gamma").value("qty").toString(), QString("3"));
        // Only alpha was cleared. gamma stays listed, and its stock is not taken off.
        QCOMPARE(item("gamma").value("htl").toDouble(), 8.0);
    }

    void aLostAnswerThenALivePriceChangeStillDeductsOnce()
    {
        storeLine("alpha", "4");
        build();
        waitLive(1);
        m_view->findChild<QLineEdit*>("transferForInput")->setText("Branch-2");
        // The server applies the transfer, but its answer comes after the client has given up.
        m_client->setDefaultTimeoutMs(300);
        m_server->injectAnswerHold("apply_transfer_stock", 1000);
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Complete Transfer")) != nullptr);
        confirm->accept();
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isSaveBusy(), 10000);
        QVERIFY(m_view->isTransferPending());
        QTRY_COMPARE_WITH_TIMEOUT(item("alpha").value("htl").toDouble(), 46.0, 10000);
        m_client->setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        m_server->clearInjections();

        // A live price change rewrites the line before Save is pressed again.
        setPrice("alpha", 12, 9);
        // alpha × 4 at sfx 9 gives `tbuy` 36.000. The live rewrite still happens while the
        // transfer is pending.
        QTRY_COMPARE_WITH_TIMEOUT(lineOf("alpha").value("tbuy").toString(), QString("36.000"), 10000);
        // An add is refused while the sent transfer is unfinished: it would be cleared with it.
        m_view->selectItem(StockItem::fromRecord(
            { { "iid", "gamma" }, { "ans", "gamma" }, { "htl", "8" }, { "dpr", "4" }, { "sfx", "2" } }));
        // Refused while pending, so the list still holds only alpha.
        m_view->handlePerform("1", "4", "0", false);
        QCOMPARE(m_view->lineRows().size(), 1);

        pressSave("Stock transferred successfully.");
        // The second save finishes the pending transfer without taking alpha's stock off again: it
        // stays at 46.
        QCOMPARE(item("alpha").value("htl").toDouble(), 46.0);
        QVERIFY(m_view->lineRows().isEmpty());
        QVERIFY(!m_view->isTransferPending());
    }

    void failureThenSaveAgain_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("stockApplied");
        // Where the save fails: at the stock step, at the booking named by the row, or while
        // clearing the stored list. Only in the first case was no stock taken off.
        QTest::newRow("stock step") << "apply_transfer_stock" << false;
        QTest::newRow("first booking") << "booking1" << true;
        QTest::newRow("second booking") << "booking2" << true;
        QTest::newRow("clearing the list") << "clear" << true;
    }
    void failureThenSaveAgain()
    {
        QFETCH(QString, where);
        QFETCH(bool, stockApplied);
        // 29 + 20 = 49, split below as 30 on cash and 19 on bank.
        storeLine("alpha", "4"); // 29
        storeLine("beta", "1"); // 20
        build();
        PaymentMethodDialog* d = openMethodDialog();
        d->findChild<QLineEdit*>("methodInput_cash")->setText("30");
        d->findChild<QLineEdit*>("methodInput_bank")->setText("19");
        d->findChild<QPushButton*>("dialogOk")->click();
        m_view->findChild<QLineEdit*>("transferForInput")->setText("Branch-2");
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        if (where == "apply_transfer_stock")
            m_server->injectError(where, "stock is locked", 409);
        else if (where == "booking1")
            m_server->injectError("increment_client_payment_method", "method locked", 409, 1);
        else if (where == "booking2")
            m_server->injectError("increment_client_payment_method", "method locked", 409, 2);
        else
            StockTransferDB::database().exec("PRAGMA query_only = ON");
        QTest::mouseClick(m_view->findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Complete Transfer")) != nullptr);
        confirm->accept();
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isSaveBusy(), 10000);
        QTRY_VERIFY(!snack().isEmpty());
        QVERIFY(snack() != "Stock transferred successfully.");
        // The transfer is pending exactly when its stock step went through. The lines and the
        // destination are kept either way.
        QCOMPARE(m_view->isTransferPending(), stockApplied);
        QCOMPARE(m_view->lineRows().size(), 2);
        QCOMPARE(m_view->findChild<QLineEdit*>("transferForInput")->text(), QString("Branch-2"));
        QCOMPARE(item("alpha").value("htl").toDouble(), stockApplied ? 46.0 : 50.0);
        const PaymentSplit captured { { "cash", 30.0 }, { "bank", 19.0 } };
        if (where.startsWith("booking")) {
            // A live price change rewrites the line; the box keeps the split the unfinished transfer books.
            setPrice("alpha", 12, 9);
            QTRY_COMPARE_WITH_TIMEOUT(lineOf("alpha").value("tbuy").toString(), QString("36.000"), 10000);
            QCOMPARE(m_view->paymentSplit(), captured);
            QCOMPARE(label("transferMethodLabel"), QString("Multiple"));
            QVERIFY(!m_view->transferWithNoAmount());
            // Its split cannot be changed: a new one would never be booked.
            QTest::mouseClick(m_view->findChild<QPushButton*>("transferPaymentBox"), Qt::LeftButton);
            QTRY_VERIFY(snack().startsWith("This transfer was sent and did not finish."));
            // The press shows the snack and opens no dialog; the split is unchanged.
            for (auto* d : m_view->findChildren<PaymentMethodDialog*>())
                QVERIFY(!d->isVisible());
            QCOMPARE(m_view->paymentSplit(), captured);
        }

        m_server->clearInjections();
        // The store accepts writes again before the second save.
        StockTransferDB::database().exec("PRAGMA query_only = OFF");
        pressSave("Stock transferred successfully.");
        // Stock and bookings come out once in every row: alpha 46, beta 20 − 1 = 19, cash + 30,
        // bank + 19, even when a booking or the stock step had already gone through before the
        // failure.
        QCOMPARE(item("alpha").value("htl").toDouble(), 46.0);
        QCOMPARE(item("beta").value("htl").toDouble(), 19.0);
        QCOMPARE(methodAmount("cash"), cash + 30);
        QCOMPARE(methodAmount("bank"), bank + 19);
        QVERIFY(m_view->lineRows().isEmpty());
        QVERIFY(!m_view->isTransferPending());
        QVERIFY(OperationStepLog::ids("transfer@" + m_shop.uid).isEmpty());
    }
};

#include "test_main.h"
// Supplies `main` for this test class.
CORVANTA_TEST_MAIN(TstStockTransferView)
#include "tst_stock_transfer_view.moc"
