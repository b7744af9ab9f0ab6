// Adding an item on the Add Product page against the in-process local backend and its demo shop: the supplier's
// percent fills Use and the buy price by itself, the save answers the stock's totals, the counter's search finds
// the new item, and adding it again is refused. CTest runs it offscreen; scripts/e2e-add-item.sh runs it on a real
// X display and keeps screenshots.
#include "answer_watch.h"
#include "catalogue/medicine_catalogue.h"
#include "client_backend_fixture.h"
#include "core/app_paths.h"
#include "counter/counter_search.h"
#include "counter/supabase_counter_backend.h"
#include "items/items_backend.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/items/add_items_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TstAddItemEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;
    backend::SupabaseClient* m_client = nullptr;
    QTemporaryDir m_prefsDir;
    std::unique_ptr<Preferences> m_prefs;

    static void saveScreenshot(QWidget& view, const QString& stage)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_ADD_ITEM_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(50); // a resized page is laid out and drawn on the event loop's next passes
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
        type("addItemCompany", "Square Pharmaceuticals PLC");
        type("addItemGeneric", "Omeprazole");
        // Enter in Generic Name leaves the field and closes its suggestion list.
        QTest::keyClick(view.findChild<QLineEdit*>("addItemGeneric"), Qt::Key_Return);
    }

    // A brand that both catalogues carry: the shared catalogue holds one of its rows under the local row's own id,
    // and the local catalogue holds more of its strengths and forms.
    static QString brandInBothCatalogues()
    {
        const QList<catalogue::Row> rows = catalogue::generate(catalogue::kShippedSeed, catalogue::kShippedRows);
        const QJsonArray shared = catalogue::dictionaryRows(rows, catalogue::kShippedSeed, 300);
        for (const catalogue::Row& row : rows) {
            if (row.iid == shared.first().toObject().value("item_id").toString())
                return row.ans;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // The catalogue the program ships, beside the module as in an installed program.
        AppPaths::setDataDir(QCoreApplication::applicationDirPath() + "/data");
        QVERIFY(QFile::exists(AppPaths::asset("assets/database/myitems.db")));
    }
    void init()
    {
        m_fx = std::make_unique<ClientBackendFixture>(ClientBackendFixture::Start::DemoShop);
        QVERIFY(m_fx->started);
        m_prefs = std::make_unique<Preferences>(m_prefsDir.filePath("page-prefs.json"));
        m_client = m_fx->signInDemoShop();
    }
    void cleanup()
    {
        m_client = nullptr;
        m_prefs.reset();
        QFile::remove(m_prefsDir.filePath("page-prefs.json"));
        m_fx.reset();
    }

    void addFindAndRefuseAgain()
    {
        AddItemsView view(std::make_shared<SupabaseItemsBackend>(m_client), m_prefs.get(), Clock::real());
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
        QCOMPARE(data.value("bbg").toString(), QStringLiteral("Square Pharmaceuticals PLC"));
        QCOMPARE(data.value("cdt").toString(), QStringLiteral("2027-08-31"));
        QCOMPARE(data.value("bis_cat").toString(), QStringLiteral("pharmacy"));

        // The counter's search finds the new item under its id.
        SupabaseCounterBackend counter(m_client);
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

    void pickACatalogueHitAndAdd()
    {
        AddItemsView view(std::make_shared<SupabaseItemsBackend>(m_client), m_prefs.get(), Clock::real());
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString brand = brandInBothCatalogues();
        QVERIFY(!brand.isEmpty());

        auto* name = view.findChild<QLineEdit*>("addItemName");
        name->setFocus();
        QTest::keyClicks(name, brand);
        QTRY_VERIFY(view.hits().size() >= 2);
        int fromBackend = 0;
        for (const AddItemHit& hit : view.hits())
            fromBackend += hit.item.unit.isEmpty() ? 0 : 1;
        QVERIFY(fromBackend > 0);
        QVERIFY(fromBackend < view.hits().size());
        QCOMPARE(view.selectedHit(), 0);
        saveScreenshot(view, "hits-1000");
        view.resize(420, 800);
        saveScreenshot(view, "hits-420");
        view.resize(1000, 800);

        view.setFocus();
        QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
        const AddItemHit picked = view.hits().at(1);
        QCOMPARE(view.selectedHit(), 1);
        QCOMPARE(name->text(), picked.item.name);
        const auto type = [&view](const char* field, const QString& text) {
            auto* edit = view.findChild<QLineEdit*>(QLatin1String(field));
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        if (view.findChild<QLineEdit*>("addItemMrp")->text().isEmpty())
            type("addItemMrp", "10");
        if (view.findChild<QLineEdit*>("addItemUnit")->text().isEmpty())
            type("addItemUnit", "pcs");
        if (view.findChild<QLineEdit*>("addItemByp")->text().isEmpty())
            type("addItemByp", "8");
        type("addItemStock", "40");
        const QString itemId = view.itemId();
        QVERIFY(itemId.startsWith(CounterSearch::cleanQuery(brand)));
        saveScreenshot(view, "picked");

        QTest::mouseClick(view.findChild<QPushButton*>("addItemButton"), Qt::LeftButton);
        QTRY_VERIFY(SnackBar::shown(&view) && SnackBar::shown(&view)->text().startsWith("Item Added Successfully"));
        QTRY_VERIFY(!view.isBusy());
        const QJsonArray stored
            = m_fx->server->rows("all_client_data", { { "owner_uid", m_fx->demoShop.uid }, { "item_id", itemId } });
        QCOMPARE(stored.size(), 1);
        const QJsonObject data = stored.first().toObject().value("data").toObject();
        QCOMPARE(data.value("ans").toString(), picked.item.name);
        QCOMPARE(data.value("bfs").toString(), picked.item.form);
        QCOMPARE(stored.first().toObject().value("htl").toDouble(), 40.0);
    }

    void overtakenSearchAgainstTheBackend()
    {
        AddItemsView view(std::make_shared<SupabaseItemsBackend>(m_client), m_prefs.get(), Clock::real());
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString brand = brandInBothCatalogues();
        // The first search's shared-catalogue answer comes only after the second search listed its hits.
        AnswerWatch answers(m_client);
        const auto asked = [this] {
            int n = 0;
            for (const auto& call : m_fx->server->callLog())
                n += call.name == "global_item_dictionary" ? 1 : 0;
            return n;
        };
        const int before = asked();
        m_fx->server->injectDelay("global_item_dictionary", 800);
        auto* name = view.findChild<QLineEdit*>("addItemName");
        QTest::keyClicks(name, "zz");
        QTRY_COMPARE(asked(), before + 1); // its timer fires; the request waits on the backend
        m_fx->server->clearInjections();
        name->clear();
        QTest::keyClicks(name, brand);
        QTRY_VERIFY(!view.hits().isEmpty());
        const QList<AddItemHit> hits = view.hits();
        // Every request has been answered, the first search's late one included.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count("global_item_dictionary"), asked() - before, 10000);
        QCOMPARE(view.hits(), hits);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAddItemEndToEnd)
#include "tst_add_item_end_to_end.moc"
