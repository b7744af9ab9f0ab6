// The add-item page's catalogue search: the two catalogues merged and de-duplicated, the search delay and its
// limits, failures, overtaken searches, the hit list's keys and how a picked hit fills the form.
#include "catalogue/medicine_catalogue.h"
#include "fake_items_backend.h"
#include "items/add_item_search.h"
#include "message_log_capture.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "ui/common/snack_bar.h"
#include "utils/sqlite_database_helper.h"
#include "views/items/add_items_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

QJsonObject globalRow(const QString& id, const QString& name, const QString& strength, const QString& form,
                      const QJsonValue& details = QJsonValue::Null)
{
    return { { "item_id", id },
             { "item_name", name },
             { "strength", strength },
             { "form_name", form },
             { "size_name", "" },
             { "generic_name", "Paracetamol" },
             { "company_name", "Beximco" },
             { "unit_type", "box" },
             { "category_name", "Medicine, Pain Killer" },
             { "mrp", 12 },
             { "buy_price", 10.5 },
             { "details", details } };
}

} // namespace

// Drives a shown AddItemsView against a fake items backend and a small local SQLite catalogue,
// checking the hit list that the name field's search produces and what picking a hit writes into
// the form.
class TstAddItemsSearch : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Preferences, backend and catalogue helper are created in init and handed to the view by raw
    // pointer, so cleanup destroys them only after the view.
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FakeItemsBackend> backend;
    std::unique_ptr<SQLiteDatabaseHelper> catalogue;
    std::unique_ptr<AddItemsView> view;

    // Looks a form field up by object name; an unknown name yields null.
    QLineEdit* edit(const char* name) { return view->findChild<QLineEdit*>(QLatin1String(name)); }
    // Hit names in list order, so a whole list can be compared in one QCOMPARE.
    QStringList names() const
    {
        QStringList out;
        for (const AddItemHit& hit : view->hits())
            out << hit.item.name;
        return out;
    }
    // Focuses, clears and types into the name field key by key, so each keystroke goes through the
    // view's own edit handling and search delay.
    void search(const QString& text)
    {
        edit("addItemName")->setFocus();
        edit("addItemName")->clear();
        QTest::keyClicks(edit("addItemName"), text);
    }
    // Waits for exactly one more backend search than before and then for a non-empty hit list. A
    // search expected to list nothing would time out here, so those cases call search instead.
    void searchAndWait(const QString& text)
    {
        const qsizetype before = backend->globalSearches.size();
        search(text);
        QTRY_COMPARE(backend->globalSearches.size(), before + 1);
        QTRY_VERIFY(!view->hits().isEmpty());
    }
    // Focus is set first so the key event reaches the widget whose shortcut or arrow handling is
    // under test.
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
    }
    // Rebuilds the page on a given catalogue asset. The documents folder defaults to the
    // environment's, and passing another lets a test open a catalogue with no copy there.
    void newView(const QString& asset, const QString& documents = {})
    {
        // The old view goes first, so it never outlives the catalogue helper it was given when the
        // next line replaces that helper.
        view.reset();
        catalogue = std::make_unique<SQLiteDatabaseHelper>(
            SQLiteDatabaseHelper::Options { documents.isEmpty() ? env->documentsDir() : documents, asset });
        view = std::make_unique<AddItemsView>(backend.get(), prefs.get(), Clock::real(), catalogue.get());
        view->resize(1000, 800);
        view->show();
        // Key and mouse tests need a mapped window, so the test fails here if the window is never
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

private slots:
    // Each test gets a fresh temporary environment, preference file and fake backend, plus a
    // catalogue asset written from the rows below.
    void init()
    {
        env = std::make_unique<TestEnv>();
        prefs = std::make_unique<Preferences>(env->path() + "/prefs.json");
        backend = std::make_unique<FakeItemsBackend>();
        const QString asset = env->path() + "/catalogue.db";
        // Four rows share the searched prefix. Their forms are written as abbreviations or in
        // mixed case, and one row has no MRP and no company, which exercises form normalization
        // and merging.
        QList<catalogue::Row> rows {
            catalogue::makeRow("Napa", "500mg", "Tab.", "", "12.00", "Paracetamol", "Beximco"),
            catalogue::makeRow("Napa Extra", "665mg", "TAB", "", "20.00", "Paracetamol", "Beximco"),
            catalogue::makeRow("Napa Rapid", "500mg", "supp", "", "", "Paracetamol", QString()),
            catalogue::makeRow("Napadol", "500mg", "Sachet", "10's", "8.00", "Paracetamol", "Beximco"),
        };
        // Seventy more rows under another name give enough hits to test the 60-hit limit and a
        // list that has to scroll.
        for (int i = 0; i < 70; ++i)
            rows << catalogue::makeRow(QStringLiteral("Zinex %1").arg(i), "20mg", "Tab", "", "3.00", "Zinc", "Acme");
        catalogue::write(asset, rows);
        newView(asset);
    }
    // Tears down in reverse order of use: the view before the helpers it points to, and the
    // environment last so its files outlive everything that reads them.
    void cleanup()
    {
        view.reset();
        catalogue.reset();
        backend.reset();
        prefs.reset();
        env.reset();
    }

    // Known abbreviations map to a full form name whatever their case, trailing dot or leading
    // blank. Full words and unknown forms come back exactly as given, blanks and case included.
    void normalizesLocalForms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("shown");
        QTest::newRow("TAB.") << "TAB."
                              << "Tablet";
        QTest::newRow(" tab") << " tab"
                              << "Tablet";
        QTest::newRow("Cap.") << "Cap."
                              << "Capsule";
        QTest::newRow("supp") << "supp"
                              << "Suppository";
        QTest::newRow("suppository stays") << "suppository"
                                           << "suppository";
        QTest::newRow("Sachet stays") << "Sachet"
                                      << "Sachet";
        QTest::newRow("unknown keeps blanks and case") << " Inhaler "
                                                       << " Inhaler ";
        QTest::newRow("Susp") << "Susp"
                              << "Suspension";
        QTest::newRow("Drop") << "Drop"
                              << "Drops";
    }
    void normalizesLocalForms()
    {
        QFETCH(QString, form);
        QFETCH(QString, shown);
        QCOMPARE(AddItemSearch::normalizeForm(form), shown);
    }

    // The backend's rows are listed first. A local row is dropped when its id equals a backend id,
    // or when its name, strength, form and size all equal a backend row's under another id.
    void mergesBackendFirstWithoutRepeats()
    {
        MessageLogCapture log({ "corvanta.items" });
        // Napa under the catalogue's own id; Napa Extra equal in name, strength, form and size under another.
        backend->globalRows = {
            globalRow("napa500mgtablet", "Napa", "500mg", "Tablet"),
            globalRow("napaextra665mgtabletbox", "Napa Extra", "665mg", "Tablet"),
            globalRow("napa500mgcapsulebox", "Napa", "500mg", "Capsule"),
        };
        searchAndWait("Napa");
        // The backend is asked with the search text lowercased.
        QCOMPARE(backend->globalSearches.last(), QStringLiteral("napa"));
        // Local rows come in the catalogue's key order.
        QCOMPARE(names(), (QStringList { "Napa", "Napa Extra", "Napa", "Napadol", "Napa Rapid" }));
        QCOMPARE(view->hits().at(0).item.unit, QStringLiteral("box")); // the backend's rows won
        // The second hit keeps the backend's id, not the catalogue id of the equal local row it
        // displaced.
        QCOMPARE(view->hits().at(1).item.id, QStringLiteral("napaextra665mgtabletbox"));
        // The local "supp" form is listed in its normalized form.
        QCOMPARE(view->hits().at(4).item.form, QStringLiteral("Suppository"));
        // After a search the first hit is highlighted without being picked.
        QCOMPARE(view->selectedHit(), 0);
        QVERIFY(edit("addItemStrength")->text().isEmpty()); // highlighted only, nothing filled
        // Before de-duplication: 3 backend rows and the 3 local rows the id filter kept.
        QTRY_VERIFY(log.contains("FINAL RESULT COUNT = 6"));
        QVERIFY(log.contains("SEARCHING => napa"));
        // FOUND counts the backend rows only.
        QVERIFY(log.contains("FOUND => 3"));
        // The subtitle shows the highlighted hit's company, generic name and MRP from the backend
        // row. The MRP prints without decimals because the row holds the integer 12.
        QCOMPARE(view->findChild<QLabel*>("addItemHitSubtitle")->text(),
                 QStringLiteral("Company: Beximco   |   Generic: Paracetamol   |   MRP: 12"));
    }

    // The 15 backend rows plus 70 local rows give 85 candidates, and the list is cut to 60. The
    // backend rows lead, and the first local row is expected at index 10.
    void listsAtMostSixtyHits()
    {
        for (int i = 0; i < 15; ++i)
            backend->globalRows << globalRow(QStringLiteral("zinexg%1").arg(i), QStringLiteral("Zinex G%1").arg(i),
                                             "20mg", "Tablet");
        searchAndWait("zinex");
        QCOMPARE(view->hits().size(), 60);
        QCOMPARE(names().first(), QStringLiteral("Zinex G0"));
        QCOMPARE(names().at(10), QStringLiteral("Zinex 0"));
    }

    // Only texts of two or more cleaned characters are searched, and only once typing pauses for
    // longer than the delay.
    void searchesTwoCharactersAfterTheDelay()
    {
        searchAndWait("na");
        QCOMPARE(backend->globalSearches, QStringList { "na" });
        // Quick typing: one search, for the last text only.
        QTest::keyClicks(edit("addItemName"), "pa");
        QTRY_COMPARE(backend->globalSearches.size(), 2);
        QCOMPARE(backend->globalSearches.last(), QStringLiteral("napa"));
        // One cleaned character: the list empties at once and nothing is searched.
        search("n-");
        QVERIFY(view->hits().isEmpty());
        QCOMPARE(view->selectedHit(), -1);
        // The empty-state widget is shown in place of the list.
        QVERIFY(view->findChild<QWidget*>("addItemHitEmpty")->isVisible());
        QTest::qWait(300); // past the page's search delay (180 ms): nothing is searched
        QCOMPARE(backend->globalSearches.size(), 2);
    }

    // A name in Bengali script is sent to the backend unchanged. The listed hit comes from the
    // backend, since every local row is in Latin script.
    void bengaliSearchesTheBackendOnly()
    {
        backend->globalRows
            = { globalRow(QString::fromUtf8("নাপা500mgtablet"), QString::fromUtf8("নাপা"), "500mg", "Tablet") };
        // Typed as one text, as an input method delivers it.
        edit("addItemName")->setFocus();
        // Key_unknown carries no key code, so the view can act only on the event's text.
        QTest::sendKeyEvent(QTest::Press, edit("addItemName"), Qt::Key_unknown, QString::fromUtf8("নাপা"),
                            Qt::NoModifier);
        QTRY_COMPARE(backend->globalSearches.size(), 1);
        QTRY_VERIFY(!view->hits().isEmpty());
        QCOMPARE(backend->globalSearches.last(), QString::fromUtf8("নাপা"));
        QCOMPARE(names(), QStringList { QString::fromUtf8("নাপা") });
    }

    // A backend failure is only logged: the local hits are still listed and no snack bar appears.
    void backendFailureListsLocalHitsQuietly()
    {
        MessageLogCapture log({ "corvanta.items" });
        backend->globalError = "Failed host lookup";
        searchAndWait("napa");
        // Without backend rows the local hits keep their own order, which differs from the merged
        // order of the first test.
        QCOMPARE(names(), (QStringList { "Napa", "Napadol", "Napa Extra", "Napa Rapid" }));
        QVERIFY(!SnackBar::shown(view.get()));
        QVERIFY(log.contains("GLOBAL ERROR => Failed host lookup"));
    }

    void catalogueFailureShowsSearchError()
    {
        // The asset path does not exist and the documents folder is a fresh one, so there is no
        // catalogue to open and the page shows a load-failure bar as soon as it opens.
        newView(env->path() + "/missing.db", env->path() + "/other");
        QTRY_VERIFY(SnackBar::shown(view.get()));
        QVERIFY(SnackBar::shown(view.get())->text().startsWith("SQLite DB load failed: SQLite asset not found."));
        backend->globalRows = { globalRow("napa500mgtablet", "Napa", "500mg", "Tablet") };
        search("napa");
        // Each later search reports the catalogue error as well and lists nothing, even though the
        // backend has a matching row.
        QTRY_VERIFY(SnackBar::shown(view.get())->text().startsWith("Search error: SQLite asset not found."));
        QVERIFY(view->hits().isEmpty());
        QCOMPARE(view->selectedHit(), -1);
    }

    void overtakenSearchIsDropped()
    {
        // The first search's backend answer comes late, after a later search listed its own hits.
        backend->globalDelayMs.insert("napa", 400);
        backend->globalRows = { globalRow("napa500mgtablet", "Napa", "500mg", "Tablet") };
        search("napa");
        QTRY_COMPARE(backend->globalSearches.size(), 1);
        // One more letter starts a second search, whose text matches a single local row.
        QTest::keyClicks(edit("addItemName"), "d");
        QTRY_COMPARE(names(), QStringList { "Napadol" });
        QTRY_VERIFY(backend->globalAnswered.contains("napa")); // the first search's answer lands late
        // The late answer for the older text must not replace the list built for the newer one.
        QCOMPARE(names(), QStringList { "Napadol" });
    }

    // Ctrl with a digit picks the hit at that 1-based position, Up and Down step through the list,
    // and picking fills the form.
    void keysMoveThroughTheHits()
    {
        searchAndWait("napa");
        QCOMPARE(view->hits().size(), 4);
        // Ctrl+5 with four hits does nothing.
        press(view.get(), Qt::Key_5, Qt::ControlModifier);
        QVERIFY(edit("addItemStrength")->text().isEmpty());
        QCOMPARE(view->selectedHit(), 0);
        // Numeric-pad Ctrl+2 picks the second.
        press(view.get(), Qt::Key_2, Qt::ControlModifier | Qt::KeypadModifier);
        // Picking the second hit moves the selection there and fills name and size from its row.
        // It also takes the name field out of search mode and gives the page that hit's id.
        QCOMPARE(view->selectedHit(), 1);
        QCOMPARE(edit("addItemName")->text(), QStringLiteral("Napadol"));
        QCOMPARE(edit("addItemSize")->text(), QStringLiteral("10's"));
        QVERIFY(!view->nameInSearchMode());
        QCOMPARE(view->itemId(), QStringLiteral("napadol500mgsachet10s"));
        QCOMPARE(view->hits().at(1).item.id, view->itemId());
        // Down to the last, and Down there keeps it.
        press(view.get(), Qt::Key_Down);
        press(view.get(), Qt::Key_Down);
        press(view.get(), Qt::Key_Down);
        // From the second hit, three Down presses reach the fourth and last hit, and the third
        // press leaves it there.
        QCOMPARE(view->selectedHit(), 3);
        QCOMPARE(edit("addItemName")->text(), QStringLiteral("Napa Rapid"));
        QCOMPARE(edit("addItemForm")->text(), QStringLiteral("Suppository"));
        // An arrow typed in Strength reaches Strength and moves the selection too.
        int strengthKeys = 0;
        // Counts key presses reaching the Strength field. Returning false lets each event go on to
        // the field, so both the field and the view react to the same press.
        struct Counter : QObject
        {
            int* count;
            explicit Counter(int* c)
                : count(c)
            {
            }
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress)
                    ++*count;
                return false;
            }
        } counter(&strengthKeys);
        edit("addItemStrength")->installEventFilter(&counter);
        press(edit("addItemStrength"), Qt::Key_Up);
        QCOMPARE(strengthKeys, 1);
        // The Up pressed in Strength moved the selection from the fourth hit to the third.
        QCOMPARE(view->selectedHit(), 2);
        edit("addItemStrength")->removeEventFilter(&counter);
    }

    void upWithoutSelectionPicksTheFirst()
    {
        searchAndWait("napa");
        // A save clears the selection but keeps the hits.
        view->findChild<QLineEdit*>("addItemName")->clear();
        QMetaObject::invokeMethod(view.get(), [this] { press(view.get(), Qt::Key_Down); });
        // One Down press moves the selection to the second hit.
        QTRY_COMPARE(view->selectedHit(), 1);
        press(view.get(), Qt::Key_Up);
        press(view.get(), Qt::Key_Up);
        // A second Up at the first hit stays on it.
        QCOMPARE(view->selectedHit(), 0);
        QCOMPARE(edit("addItemName")->text(), QStringLiteral("Napa"));
    }

    void pickingALocalHitClearsBackendOnlyFields()
    {
        // The search runs before a backend row is set, so every listed hit is local.
        searchAndWait("napa");
        // Fields a backend hit filled before: a local hit empties them, then the buy price follows MRP and Use.
        backend->globalRows = { globalRow("napa500mgtablet", "Napa", "500mg", "Tablet") };
        QTest::keyClicks(edit("addItemUse"), "10");
        edit("addItemUnit")->setText("box");
        edit("addItemCategory")->setText("Medicine");
        edit("addItemByp")->setText("99");
        // Ctrl+1 picks the first local hit. Its row has MRP 12.00 and no unit or category, so the
        // typed unit and category are emptied.
        press(view.get(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(edit("addItemUnit")->text(), QString());
        QCOMPARE(edit("addItemCategory")->text(), QString());
        QCOMPARE(edit("addItemMrp")->text(), QStringLiteral("12.00"));
        // The buy price is worked out from MRP and Use: 12.00 less 10 % is 10.8, which replaces
        // the typed 99.
        QCOMPARE(edit("addItemByp")->text(), QStringLiteral("10.8"));
        QCOMPARE(edit("addItemForm")->text(), QStringLiteral("Tablet"));
        QCOMPARE(edit("addItemCompany")->text(), QStringLiteral("Beximco"));
        QCOMPARE(edit("addItemUse")->text(), QStringLiteral("10")); // kept
        // After a pick, focus goes back to the view. This is checked only while the window is
        // active, since focus is not given otherwise.
        QVERIFY(view->hasFocus() || !view->isActiveWindow());
    }

    // Covers the details shapes a backend row can carry: plain text; a table, where a null value
    // shows as an empty cell; a table whose rows are not a list, which shows one empty row; and a
    // non-object value, which leaves an empty plain text.
    void detailsFollowTheHit_data()
    {
        QTest::addColumn<QJsonValue>("details");
        QTest::addColumn<bool>("table");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("plain") << QJsonValue(QJsonObject { { "mode", "plain" }, { "text", "Take after meals" } })
                               << false << QStringList { "Take after meals" };
        QTest::newRow("table") << QJsonValue(
            QJsonObject { { "mode", "table" },
                          { "rows",
                            QJsonArray { QJsonObject { { "property", "Generic" }, { "value", "Paracetamol" } },
                                         QJsonObject { { "property", "Pack" }, { "value", QJsonValue::Null } } } } })
                               << true << QStringList { "Generic", "Paracetamol", "Pack", "" };
        QTest::newRow("table without a list")
            << QJsonValue(QJsonObject { { "mode", "table" }, { "rows", "none" } }) << true << QStringList { "", "" };
        QTest::newRow("other details left alone") << QJsonValue("just text") << false << QStringList { "" };
    }
    void detailsFollowTheHit()
    {
        QFETCH(QJsonValue, details);
        QFETCH(bool, table);
        QFETCH(QStringList, cells);
        backend->globalRows = { globalRow("napa500mgtabletbox", "Napa", "500mg", "Tablet", details) };
        searchAndWait("napa");
        press(view.get(), Qt::Key_1, Qt::ControlModifier);
        // A backend hit fills unit and buy price straight from its row instead of working the
        // price out.
        QCOMPARE(edit("addItemUnit")->text(), QStringLiteral("box"));
        QCOMPARE(edit("addItemByp")->text(), QStringLiteral("10.5"));
        QCOMPARE(view->details().mode == ItemDetails::Mode::Table, table);
        QStringList got;
        if (table) {
            for (const ItemDetails::Row& row : view->details().rows)
                got << row.property << row.value;
        } else {
            got << view->details().plainText;
        }
        QCOMPARE(got, cells);
    }

    // Two backend rows share one id. Picking the second fills its fields, but the highlight goes
    // to the first hit with that id, and only that tile is checked for the return icon.
    void sharedIdHighlightsTheFirst()
    {
        backend->globalRows
            = { globalRow("dup", "Napa Alpha", "1mg", "Tablet"), globalRow("dup", "Napa Beta", "2mg", "Tablet") };
        searchAndWait("dup");
        QCOMPARE(names(), (QStringList { "Napa Alpha", "Napa Beta" }));
        press(view.get(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(edit("addItemName")->text(), QStringLiteral("Napa Beta"));
        QCOMPARE(view->selectedHit(), 0);
        QVERIFY(view->findChild<QWidget*>("addItemHit0")->findChild<QLabel*>("addItemHitReturnIcon"));
    }

    void clickPicksAndListScrollsToTheHit()
    {
        searchAndWait("zinex");
        auto* scroll = view->findChild<QScrollArea*>("addItemHitScroll");
        // Waits until the 60 tiles are laid out tall enough for the list to scroll.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QWidget* tile = view->findChild<QWidget*>("addItemHit10");
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(view->selectedHit(), 10);
        QCOMPARE(edit("addItemName")->text(), view->hits().at(10).item.name);
        // The expected offset is capped at the scroll bar's maximum, since the list cannot scroll
        // past its end.
        QTRY_COMPARE(scroll->verticalScrollBar()->value(), qMin(10 * 73 - 20, scroll->verticalScrollBar()->maximum()));
    }
};

#include "test_main.h"
// Expands to the test program's main function for this class.
CORVANTA_TEST_MAIN(TstAddItemsSearch)
#include "tst_add_items_search.moc"
