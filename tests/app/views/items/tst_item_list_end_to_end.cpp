// The item list against the in-process local backend and its demo shop: search an item, open it, change its MRP
// and update (the success bar, the new MRP in the list and on the backend row); an item without a barcode gets
// one, and a picture of the barcode box reads back as that code with a barcode reader. CTest runs it offscreen;
// scripts/e2e-item-list.sh runs it on a real X display and keeps screenshots.
#include "barcode_reader.h"
#include "end_to_end_fixture.h"
#include "platform/clock.h"
#include "ui/common/snack_bar.h"
#include "views/items/all_items_view.h"
#include "views/widgets/item_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

namespace {

const e2e::Screenshots kItemListShots("CORVANTA_ITEM_LIST_SCREENSHOTS", "item-list-", 50);

} // namespace

class TstItemListEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    SupabaseClient* m_client = nullptr;

    static ItemCard* cardOf(AllItemsView& view, const QString& idPrefix)
    {
        for (auto* card : view.findChildren<ItemCard*>("itemListCard")) {
            const int at = card->property("recordIndex").toInt();
            if (view.records().value(at).id.startsWith(idPrefix))
                return card;
        }
        return nullptr;
    }

    QJsonObject storedData(const QString& id) const
    {
        return m_fx->server->rows("all_client_data", { { "owner_uid", m_fx->demoShop.uid }, { "item_id", id } })
            .first()
            .toObject()
            .value("data")
            .toObject();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<EndToEndFixture>();
        m_client = m_fx->signIn();
        QVERIFY(m_client);
    }
    void cleanup()
    {
        m_client = nullptr;
        m_fx.reset();
    }

    void searchOpenChangeTheMrpAndUpdate()
    {
        AllItemsView view(m_client, Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        QCOMPARE(view.records().size(), 10);
        kItemListShots.save(view, "first-page");

        QTest::keyClicks(view.findChild<QLineEdit*>("itemSearchInput"), "napa");
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        QCOMPARE(view.records().size(), 3);
        ItemCard* card = cardOf(view, "napa500mgtablet");
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(view.isPanelOpen());
        const QString id = view.selectedRecord()->id;
        auto* mrp = view.findChild<QLineEdit*>("editMrp");
        QCOMPARE(mrp->text(), QString("1.2"));
        QCOMPARE(view.findChild<QLineEdit*>("editStock")->text(), QString("850"));
        QTRY_COMPARE(view.barcodeText(), QString("8941100500019")); // the item's own, without a request
        kItemListShots.save(view, "panel");
        // At the narrowest window the open panel takes the page, and closing it brings the list back.
        view.resize(420, 800);
        QTRY_VERIFY(!view.findChild<QWidget*>("itemListPane")->isVisible());
        kItemListShots.save(view, "panel-narrow");
        view.resize(1000, 800);
        QTRY_VERIFY(view.findChild<QWidget*>("itemListPane")->isVisible());

        mrp->selectAll();
        QTest::keyClicks(mrp, "1.5");
        QTest::mouseClick(view.findChild<QPushButton*>("itemUpdateButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isSaving(), 10000);
        QVERIFY(SnackBar::shown(&view));
        QCOMPARE(SnackBar::shown(&view)->text(), QString("Item Updated Successfully\nPMRP: 255")); // 0.3 x 850
        QVERIFY(!view.isPanelOpen());
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(view.searchText(), QString("napa"));
        card = cardOf(view, id);
        QVERIFY(card);
        QVERIFY(card->findChild<QLabel*>("cardPrice")->text().startsWith("1.5 Tk"));
        QCOMPARE(storedData(id).value("dpr").toDouble(), 1.5);
        kItemListShots.save(view, "updated");

        view.resize(420, 800);
        kItemListShots.save(view, "narrow");
    }

    void anItemWithoutBarcodeGetsOne()
    {
        if (!BarcodeReader::available())
            QSKIP("zbarimg is not installed (scripts/install-deps.sh installs it)");
        AllItemsView view(m_client, Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        QTest::keyClicks(view.findChild<QLineEdit*>("itemSearchInput"), "napasyrup");
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        ItemCard* card = cardOf(view, "napasyrup");
        QVERIFY(card);
        const QString id = view.records().value(card->property("recordIndex").toInt()).id;
        QVERIFY(storedData(id).value("barcode").toString().isEmpty());
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isBarcodeBusy(), 10000);
        const QString code = view.barcodeText();
        QVERIFY(!code.isEmpty());
        QCOMPARE(storedData(id).value("barcode").toString(), code);
        kItemListShots.save(view, "barcode");

        QWidget* box = view.findChild<QWidget*>("itemBarcodeBox");
        QVERIFY(box && box->isVisible());
        QTemporaryDir dir;
        QCOMPARE(BarcodeReader::read(box->grab().toImage(), dir.path()), code);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstItemListEndToEnd)
#include "tst_item_list_end_to_end.moc"
