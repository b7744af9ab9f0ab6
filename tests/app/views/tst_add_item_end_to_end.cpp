// Adding an item on the Add Product page against the in-process local backend and its demo shop: the supplier's
// percent fills Use and the buy price by itself, the save answers the stock's totals, the counter's search finds
// the new item, and adding it again is refused. CTest runs it offscreen; scripts/e2e-add-item.sh runs it on a real
// X display and keeps screenshots.
#include "client_backend_fixture.h"
#include "counter/counter_search.h"
#include "counter/supabase_counter_backend.h"
#include "platform/preferences.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/add_items_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TstAddItemEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;

    static void saveScreenshot(QWidget& view, const QString& stage)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_ADD_ITEM_SCREENSHOTS");
        if (!folder.isEmpty())
            QVERIFY(view.grab().save(folder + "/add-item-" + stage + ".png"));
    }

    static void fill(AddItemsView& view)
    {
        const auto type = [&view](const char* name, const QString& text) {
            auto* edit = view.findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY2(edit, name);
            edit->setFocus();
            edit->selectAll(); // the name field keeps its search text after a save
            QTest::keyClicks(edit, text);
        };
        type("addItemName", "Omenix");
        type("addItemStrength", "20mg");
        type("addItemForm", "Capsule");
        type("addItemMrp", "7");
        type("addItemStock", "30");
        type("addItemUnit", "pcs");
        type("addItemExpiry", "202708");
        type("addItemCategory", "Medicine, Gastro");
        type("addItemCompany", "Square");
        type("addItemGeneric", "Omeprazole");
        // Enter in Generic Name leaves the field and closes its suggestion list.
        QTest::keyClick(view.findChild<QLineEdit*>("addItemGeneric"), Qt::Key_Return);
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<ClientBackendFixture>();
        QVERIFY(m_fx->started);
        Preferences::instance().clear();
        m_fx->signInDemoShop();
    }
    void cleanup() { m_fx.reset(); }

    void addFindAndRefuseAgain()
    {
        AddItemsView view;
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.businessCategory(), QStringLiteral("pharmacy"));

        fill(view);
        auto* use = view.findChild<QLineEdit*>("addItemUse");
        auto* byp = view.findChild<QLineEdit*>("addItemByp");
        // The demo shop's Square gives 12 % on the MRP.
        QTRY_COMPARE(use->text(), QStringLiteral("12"));
        QCOMPARE(byp->text(), QStringLiteral("6.16"));
        QCOMPARE(view.itemId(), QStringLiteral("omenix20mgcapsulepcs"));
        QCOMPARE(view.findChild<QLineEdit*>("addItemExpiry")->text(), QStringLiteral("2027-08-31"));
        saveScreenshot(view, "form-1000");
        view.resize(420, 800);
        QTest::qWait(50);
        saveScreenshot(view, "form-420");
        view.resize(1000, 800);

        QTest::mouseClick(view.findChild<QPushButton*>("addItemButton"), Qt::LeftButton);
        QTRY_VERIFY(SnackBar::shown(&view));
        QTRY_COMPARE(SnackBar::shown(&view)->text(),
                     QStringLiteral("Item Added Successfully\nItem ID: omenix20mgcapsulepcs\nImages: 0\n"
                                    "TMRP: 210 | TBYP: 184.8"));
        QTRY_VERIFY(!view.isBusy());
        saveScreenshot(view, "saved");

        const QString uid = m_fx->demoShop.uid;
        const QJsonArray stored
            = m_fx->server->rows("all_client_data", { { "owner_uid", uid }, { "item_id", "omenix20mgcapsulepcs" } });
        QCOMPARE(stored.size(), 1);
        const QJsonObject data = stored.first().toObject().value("data").toObject();
        QCOMPARE(data.value("bbg").toString(), QStringLiteral("Square"));
        QCOMPARE(data.value("cdt").toString(), QStringLiteral("2027-08-31"));
        QCOMPARE(data.value("bis_cat").toString(), QStringLiteral("pharmacy"));

        // The counter's search finds the new item under its id.
        SupabaseCounterBackend counter;
        const QJsonArray found = awaitOk(counter.searchItems(uid, CounterSearch::cleanQuery("omenix 20")));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().toObject().value("item_id").toString(), QStringLiteral("omenix20mgcapsulepcs"));

        // A change of the account record reaches the page: the next item carries the new business category.
        m_fx->server->updateRows(
            "control_client", { { "uid", uid } },
            { { "pplan", QJsonObject { { "extra4", "Corvanta Demo Pharmacy" }, { "extra6", "grocery" } } } });
        QTRY_COMPARE(view.businessCategory(), QStringLiteral("grocery"));

        // Use stays for the next item of the same supplier; the same item again is refused.
        QCOMPARE(use->text(), QStringLiteral("12"));
        fill(view);
        QTest::mouseClick(view.findChild<QPushButton*>("addItemButton"), Qt::LeftButton);
        QTRY_VERIFY(view.findChild<MessageDialog*>());
        auto* dialog = view.findChild<MessageDialog*>();
        QCOMPARE(dialog->title(), QStringLiteral("Item Already Added"));
        QCOMPARE(dialog->message(), QStringLiteral("This item is already added."));
        saveScreenshot(view, "duplicate");
        saveScreenshot(*dialog, "duplicate-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOkButton"), Qt::LeftButton);
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(m_fx->server->rows("all_client_data", { { "owner_uid", uid }, { "item_id", "omenix20mgcapsulepcs" } })
                     .size(),
                 1);
    }
};

QTEST_MAIN(TstAddItemEndToEnd)
#include "tst_add_item_end_to_end.moc"
