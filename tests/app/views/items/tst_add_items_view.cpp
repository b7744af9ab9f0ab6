/*
 * Checks the add-item form field by field on a shown AddItemsView. It covers derived values such
 * as the alert level, buy price and item id, the input filters, suggestion lists and company
 * percent lookups, the Use calculator and the expiry field. It also follows the save path through
 * validation, the existence check, the add call and the supplier row. Each test starts from init
 * with a fake backend, a fixed mock clock, fresh preferences and a one-row catalogue, and reaches
 * the view only through object-named widgets and its public accessors. The fake can delay replies
 * per key, which several tests use to show that answers to older requests are dropped.
 */
#include "catalogue/medicine_catalogue.h"
#include "fake_items_backend.h"
#include "mock_clock.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "utils/sqlite_database_helper.h"
#include "views/items/add_items_view.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

class TstAddItemsView : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Preferences> prefs;
    // A fixed clock, milliseconds included, so the supplier row's time stamp can be compared
    // exactly.
    std::unique_ptr<MockClock> clock;
    std::unique_ptr<FakeItemsBackend> backend;
    std::unique_ptr<SQLiteDatabaseHelper> catalogue;
    std::unique_ptr<AddItemsView> view;

    // Writes the one-row catalogue only when the file is missing, so a second newView in the same
    // test reuses the same asset.
    QString catalogueAsset()
    {
        const QString path = env->path() + "/catalogue.db";
        if (!QFile::exists(path))
            catalogue::write(path,
                             { catalogue::makeRow("Napa", "500mg", "Tab.", "", "1.5", "Paracetamol", "Beximco") });
        return path;
    }

    QLineEdit* edit(const char* name) { return view->findChild<QLineEdit*>(QLatin1String(name)); }
    void type(const char* name, const QString& text) { QTest::keyClicks(edit(name), text); }
    // Texts of the shared suggestion list, whichever field it is serving at the time.
    QStringList suggestions()
    {
        QStringList out;
        auto* list = view->findChild<QListWidget*>("addItemSuggestions");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    MessageDialog* dialog() { return view->findChild<MessageDialog*>(); }
    // Joins the open dialog's title and message with "|", or returns an empty string when no
    // dialog is open, so one comparison checks both parts.
    QString dialogText()
    {
        auto* d = dialog();
        return d ? d->title() + u'|' + d->message() : QString();
    }
    // Presses OK on every open dialog and waits until all are gone, so later steps and cleanup
    // never meet a leftover dialog.
    void closeDialogs()
    {
        for (auto* d : view->findChildren<MessageDialog*>()) {
            if (auto* ok = d->findChild<QPushButton*>("dialogOkButton"))
                QTest::mouseClick(ok, Qt::LeftButton);
        }
        QTRY_VERIFY(view->findChildren<MessageDialog*>().isEmpty());
    }
    void newView()
    {
        view.reset();
        // A small medicine catalogue of its own, so the page opens one without a failure bar.
        catalogue = std::make_unique<SQLiteDatabaseHelper>(
            SQLiteDatabaseHelper::Options { env->documentsDir(), catalogueAsset() });
        view = std::make_unique<AddItemsView>(backend.get(), prefs.get(), *clock, catalogue.get());
        view->resize(1000, 800);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // Fills every field the save requires with values that pass validation, plus strength and
    // form, which also go into the item id.
    void fillValid()
    {
        type("addItemName", "Napa");
        type("addItemStrength", "500mg");
        type("addItemForm", "Tablet");
        type("addItemMrp", "1.5");
        type("addItemByp", "1.2");
        type("addItemStock", "100");
        type("addItemUnit", "pcs");
    }
    // Clicks the page's add button, which starts validation and then the save.
    void pressAdd() { QTest::mouseClick(view->findChild<QPushButton*>("addItemButton"), Qt::LeftButton); }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        prefs = std::make_unique<Preferences>(env->path() + "/prefs.json");
        // This fixed time reappears, milliseconds included, as the supplier row's updated_at.
        clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7, 250)));
        backend = std::make_unique<FakeItemsBackend>();
        // The plan's extra6 value is what the page reports as its business category.
        backend->plan = QJsonObject { { "extra6", "pharmacy" } };
        newView();
    }
    void cleanup()
    {
        view.reset();
        catalogue.reset();
        backend.reset();
        clock.reset();
        prefs.reset();
        env.reset();
    }

    // The alert level follows the stock. Stock 44 gives 11 and stock 500 gives 125, a quarter of
    // the stock, while stock 39 and later stock 12.8 both give 10.
    void alertFollowsTheStock()
    {
        type("addItemStock", "39");
        QCOMPARE(edit("addItemAlert")->text(), QStringLiteral("10"));
        edit("addItemStock")->clear();
        type("addItemStock", "44");
        QCOMPARE(edit("addItemAlert")->text(), QStringLiteral("11"));
        // Two backspaces remove the typed stock before 500 is entered.
        type("addItemStock", "\b\b500");
        QCOMPARE(edit("addItemAlert")->text(), QStringLiteral("125"));
        // Emptying the stock leaves the level; a hand-typed level lasts until the stock changes again.
        edit("addItemStock")->selectAll();
        QTest::keyClick(edit("addItemStock"), Qt::Key_Backspace);
        QCOMPARE(edit("addItemAlert")->text(), QStringLiteral("125"));
        edit("addItemAlert")->clear();
        type("addItemAlert", "7");
        // Typing a stock again replaces the hand-typed level of 7.
        type("addItemStock", "12.8");
        QCOMPARE(edit("addItemAlert")->text(), QStringLiteral("10"));
    }

    // Strength drops parentheses and MRP drops letters as they are typed, so each field holds only
    // what its filter lets through.
    void inputRulesDropCharacters()
    {
        type("addItemStrength", "500mg (sr)");
        QCOMPARE(edit("addItemStrength")->text(), QStringLiteral("500mg sr"));
        type("addItemMrp", "1a2.5");
        QCOMPARE(edit("addItemMrp")->text(), QStringLiteral("12.5"));
    }

    // The item id is the lowercased join of name, strength, form and unit with blanks removed. It
    // is updated both on typing and when a suggestion is taken.
    void itemIdFollowsTypedAndTakenTexts()
    {
        type("addItemName", "Napa Extra");
        type("addItemStrength", "500mg");
        type("addItemForm", "Tab");
        // Taking "Tablet" from the list recomputes the id too.
        auto* list = view->findChild<QListWidget*>("addItemSuggestions");
        QVERIFY(list->isVisible());
        // "Tab" matches exactly one form suggestion.
        QCOMPARE(suggestions(), QStringList { "Tablet" });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(edit("addItemForm")->text(), QStringLiteral("Tablet"));
        // Taking a form suggestion moves focus on to the MRP field.
        QVERIFY(edit("addItemMrp")->hasFocus());
        type("addItemUnit", "pcs");
        QCOMPARE(view->itemId(), QStringLiteral("napaextra500mgtabletpcs"));
        edit("addItemName")->selectAll();
        type("addItemName", "Ace");
        // Replacing the name gives "ace" + "500mg" + "tablet" + "pcs".
        QCOMPARE(view->itemId(), QStringLiteral("ace500mgtabletpcs"));
    }

    // Category suggestions match the typed text anywhere in an entry, ignoring case. Company
    // suggestions keep repeated entries.
    void suggestionLists()
    {
        edit("addItemCategory")->setFocus();
        type("addItemCategory", "acc");
        QCOMPARE(suggestions(),
                 QStringList({ "Mobile, Accessories", "Computer, Accessories", "Electronics, Accessories",
                               "Watch, Accessories" }));
        edit("addItemCategory")->clear();
        type("addItemCategory", "medicine");
        // "medicine" matches nine category entries.
        QCOMPARE(suggestions().size(), 9);
        type("addItemCompany", "sam");
        QCOMPARE(suggestions(), QStringList({ "Samsung", "Samsung" }));
    }

    // Typing a company asks the backend for its percent once per text, lowercased. Taking a
    // suggestion fills the field without starting another read.
    void takenCompanyRunsNoLookup()
    {
        type("addItemCompany", "Sq");
        QCOMPARE(backend->percentReads, QStringList { "sq" });
        auto* list = view->findChild<QListWidget*>("addItemSuggestions");
        QCOMPARE(suggestions(), QStringList { "Square" });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(edit("addItemCompany")->text(), QStringLiteral("Square"));
        QTRY_COMPARE(backend->percentsAnswered.size(), backend->percentReads.size()); // every read begun has ended
        // The only read is still the one for the typed text.
        QCOMPARE(backend->percentReads, QStringList { "sq" });
    }

    // A company's stored percent fills an empty Use field, and the buy price follows from it.
    void percentLookup()
    {
        backend->percents.insert("square", 12.5);
        backend->percents.insert("beximco", 0);
        type("addItemMrp", "100");
        type("addItemCompany", "S");
        // A single letter starts no percent read.
        QVERIFY(backend->percentReads.isEmpty());
        type("addItemCompany", "quare");
        QTRY_COMPARE(edit("addItemUse")->text(), QStringLiteral("12.5"));
        // 100 less 12.5 % gives 87.5.
        QCOMPARE(edit("addItemByp")->text(), QStringLiteral("87.5"));
        // A percent already there is never replaced; a stored 0 fills nothing.
        edit("addItemCompany")->clear();
        type("addItemCompany", "Beximco");
        QTRY_COMPARE(backend->percentsAnswered.size(), backend->percentReads.size());
        QCOMPARE(edit("addItemUse")->text(), QStringLiteral("12.5"));
        edit("addItemUse")->clear();
        edit("addItemCompany")->clear();
        // Counting reads from here shows that retyping the company started a new one.
        const int before = backend->percentReads.size();
        type("addItemCompany", "Beximco");
        QTRY_VERIFY(backend->percentReads.size() > before);
        QTRY_COMPARE(backend->percentsAnswered.size(), backend->percentReads.size());
        QCOMPARE(edit("addItemUse")->text(), QString());
    }

    void latePercentAnswerIsDropped()
    {
        // "Sq" answers slowly; by then the field holds "Square", whose own read found nothing.
        backend->percents.insert("sq", 30);
        backend->percentDelayMs.insert("sq", 150);
        type("addItemCompany", "Sq");
        type("addItemCompany", "uare");
        QTRY_VERIFY(backend->percentsAnswered.contains("sq"));
        // Every read has answered, the delayed one last.
        QCOMPARE(backend->percentsAnswered.size(), backend->percentReads.size());
        // The late answer was for a text the field no longer holds, so Use stays empty.
        QCOMPARE(edit("addItemUse")->text(), QString());
    }

    // The buy price is worked out from MRP and Use only when both are present.
    void buyFillRules()
    {
        type("addItemMrp", "7");
        QCOMPARE(edit("addItemByp")->text(), QString()); // Use empty: BYP alone
        type("addItemUse", "12.3");
        // 7 less 12.3 % is 6.139, shown rounded to 6.14.
        QCOMPARE(edit("addItemByp")->text(), QStringLiteral("6.14"));
        edit("addItemUse")->selectAll();
        QGuiApplication::clipboard()->setText("150");
        // Pasting 150 replaces Use, but the buy price keeps its last value.
        QTest::keyClick(edit("addItemUse"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit("addItemUse")->text(), QStringLiteral("150"));
        QCOMPARE(edit("addItemByp")->text(), QStringLiteral("6.14"));
    }

    // The calculator dialog works out the Use percent from a total MRP and a total buy price. It
    // writes the result into the page's Use field and keeps both totals in the preferences.
    void calculatorWorksOutThePercentAndRemembersItsInputs()
    {
        type("addItemMrp", "100");
        type("addItemByp", "90");
        QDialog* d = view->showUseHelpDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Use (%) Information"));
        auto* mrp = d->findChild<QLineEdit*>("useCalcTotalMrp");
        auto* byp = d->findChild<QLineEdit*>("useCalcTotalByp");
        QTest::keyClicks(mrp, "1000");
        QTest::keyClicks(byp, "880");
        // (1000 − 880) / 1000 is 12 %, written with two decimals.
        QCOMPARE(edit("addItemUse")->text(), QStringLiteral("12.00"));
        QCOMPARE(d->findChild<QLabel*>("useCalcResult")->text(), QStringLiteral("Calculated Use: 12.00 %"));
        // The page's own buy price stays as typed.
        QCOMPARE(edit("addItemByp")->text(), QStringLiteral("90"));
        byp->clear();
        QTest::keyClicks(byp, "1100");
        // A total buy price above the total MRP gives a negative percent: (1000 − 1100) / 1000 is
        // −10 %.
        QCOMPARE(edit("addItemUse")->text(), QStringLiteral("-10.00"));
        // Return in the dialog closes it.
        QTest::keyClick(byp, Qt::Key_Return);
        QTRY_VERIFY(!d->isVisible());
        // The total MRP is stored under discount_mrp and read back by the next page.
        QCOMPARE(prefs->stringOr("discount_mrp"), QStringLiteral("1000"));
        // A new page (a restart) shows the same inputs.
        newView();
        QDialog* again = view->showUseHelpDialog();
        QCOMPARE(again->findChild<QLineEdit*>("useCalcTotalMrp")->text(), QStringLiteral("1000"));
        QCOMPARE(again->findChild<QLineEdit*>("useCalcTotalByp")->text(), QStringLiteral("1100"));
    }

    // Without a total MRP nothing is worked out, and the total buy price is not stored.
    void calculatorWithoutTotalMrpStoresNothing()
    {
        QDialog* d = view->showUseHelpDialog();
        QTest::keyClicks(d->findChild<QLineEdit*>("useCalcTotalByp"), "880");
        QCOMPARE(edit("addItemUse")->text(), QString());
        QVERIFY(!prefs->contains("discount_byp"));
    }

    // Typed digits are laid out with dashes, and a month on its own completes to its last day. A
    // digit that cannot begin a valid month or day is refused, leaving a partial text that does
    // not validate.
    void expiryKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("valid");
        QTest::newRow("full date") << "20260820"
                                   << "2026-08-20" << true;
        QTest::newRow("month 13 refused") << "202613"
                                          << "2026-1" << false;
        QTest::newRow("month 00 refused") << "202600"
                                          << "2026-0" << false;
        // No February day begins with 3, so the 3 is refused and the completed last day stays.
        QTest::newRow("february completes, 3 refused") << "2026023"
                                                       << "2026-02-28" << true;
        QTest::newRow("29 refused in 2026") << "20260229"
                                            << "2026-02-2" << false;
        // The 29th of February passes only in a leap year.
        QTest::newRow("29 accepted in 2028") << "20280229"
                                             << "2028-02-29" << true;
        QTest::newRow("april 31 refused") << "20260431"
                                          << "2026-04-3" << false;
        // A completed month leaves its day selected, so the next digit replaces that day.
        QTest::newRow("5 over the selected day") << "2026085"
                                                 << "2026-08-05" << true;
        QTest::newRow("letter refused") << "2026x"
                                        << "2026" << false;
    }
    void expiryKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(bool, valid);
        edit("addItemExpiry")->setFocus();
        type("addItemExpiry", keys);
        QCOMPARE(edit("addItemExpiry")->text(), shown);
        QCOMPARE(view->expireDateValid(), valid);
    }

    void expiryBackspaceAndClear()
    {
        type("addItemExpiry", "202608");
        QCOMPARE(edit("addItemExpiry")->text(), QStringLiteral("2026-08-31"));
        // The completed day is left selected.
        QCOMPARE(edit("addItemExpiry")->selectedText(), QStringLiteral("31"));
        QTest::keyClick(edit("addItemExpiry"), Qt::Key_Backspace);
        // Backspace with only the completed day selected keeps the text unchanged.
        QCOMPARE(edit("addItemExpiry")->text(), QStringLiteral("2026-08-31"));
        edit("addItemExpiry")->selectAll();
        QTest::keyClick(edit("addItemExpiry"), Qt::Key_Backspace);
        QCOMPARE(edit("addItemExpiry")->text(), QString());
        // An empty expiry field counts as valid.
        QVERIFY(view->expireDateValid());
        // Pasting the digits lays them out; a text with "/" is refused whole.
        QGuiApplication::clipboard()->setText("20260820");
        QTest::keyClick(edit("addItemExpiry"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit("addItemExpiry")->text(), QStringLiteral("2026-08-20"));
        edit("addItemExpiry")->selectAll();
        QGuiApplication::clipboard()->setText("2026/08/21");
        QTest::keyClick(edit("addItemExpiry"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit("addItemExpiry")->text(), QStringLiteral("2026-08-20"));
    }

    // Empty required fields are reported before any value check, even with MRP 0 typed.
    void checkOrderAndEmptyFieldsFirst()
    {
        type("addItemMrp", "0");
        QVERIFY(!view->validateInputs());
        QCOMPARE(dialogText(), QStringLiteral("Input Error|Name, MRP, Buy, Stock and Unit Type cannot be empty."));
    }

    // In table mode, reached through index 1 and the activated signal, there is always at least
    // one details row. Deleting the only row keeps one, and deleting the first of two leaves the
    // second row's property.
    void detailsKeepOneRow()
    {
        QCOMPARE(view->details().rows.size(), 1);
        view->findChild<QComboBox*>("itemDetailsMode")->setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated, which Qt raises only for user
        // interaction, so the signal is emitted by hand for the view to react.
        emit view->findChild<QComboBox*>("itemDetailsMode")->activated(1);
        QTest::mouseClick(view->findChild<QPushButton*>("itemDetailsDelete0"), Qt::LeftButton);
        QCOMPARE(view->details().rows.size(), 1);
        QTest::mouseClick(view->findChild<QPushButton*>("itemDetailsAddRow"), Qt::LeftButton);
        QCOMPARE(view->details().rows.size(), 2);
        QTest::keyClicks(view->findChild<QLineEdit*>("itemDetailsProperty1"), "Color");
        // Waits until a delete button for the first row exists again before clicking it.
        QTRY_VERIFY(view->findChild<QPushButton*>("itemDetailsDelete0"));
        QTest::mouseClick(view->findChild<QPushButton*>("itemDetailsDelete0"), Qt::LeftButton);
        QCOMPARE(view->details().rows.size(), 1);
        QCOMPARE(view->details().rows[0].property, QStringLiteral("Color"));
    }

    // Stock 0 fails validation, so neither the existence read nor the add call is made, and the
    // page leaves its busy state.
    void stockZeroSendsNothing()
    {
        fillValid();
        edit("addItemStock")->setText("0");
        pressAdd();
        QTRY_COMPARE(dialogText(), QStringLiteral("Input Error|Stock must be greater than 0."));
        QVERIFY(backend->addCalls.isEmpty());
        QVERIFY(backend->existenceReads.isEmpty());
        QTRY_VERIFY(!view->isBusy());
    }

    // Follows a full save: the parameters sent to the add procedure, the supplier row written for
    // the company, and which fields the form keeps afterwards.
    void saveSendsTheParametersAndKeepsSomeFields()
    {
        // Waits for the plan read, so the business category is among the sent parameters.
        QTRY_COMPARE(view->businessCategory(), QStringLiteral("pharmacy"));
        fillValid();
        type("addItemMinSell", "");
        // Three backspaces remove the alert level worked out from stock 100 before 25 is typed.
        type("addItemAlert", "\b\b\b25");
        type("addItemLocation", "A-1");
        type("addItemCompany", "P&G");
        // The fake's answer to the add call.
        backend->addAnswer = { { "item_id", "napa500mgtabletpcs" }, { "tmrp", 150 }, { "tbyp", 120 } };
        pressAdd();
        QTRY_COMPARE(backend->addCalls.size(), 1);
        const QJsonObject p = backend->addCalls.first();
        QCOMPARE(p.value("p_item_id").toString(), QStringLiteral("napa500mgtabletpcs"));
        QCOMPARE(p.value("p_hal").toString(), QStringLiteral("25"));
        // The alert level is sent as a string, not a number.
        QVERIFY(p.value("p_hal").isString());
        QCOMPARE(p.value("p_min_sell").toDouble(), 0.0);
        QCOMPARE(p.value("p_bis_cat").toString(), QStringLiteral("pharmacy"));
        QCOMPARE(p.value("p_details").toObject().value("mode").toString(), QStringLiteral("plain"));
        QTRY_COMPARE(backend->supplierRows.size(), 1);
        // The supplier row keys the company by its lowercased name. Its percent is 0 because Use
        // was left empty, and its time stamp comes from the mock clock.
        QCOMPARE(backend->supplierRows.first().value("comid").toString(), QStringLiteral("p&g"));
        QCOMPARE(backend->supplierRows.first().value("percents").toDouble(), 0.0);
        QCOMPARE(backend->supplierRows.first().value("updated_at").toString(),
                 QStringLiteral("2026-03-10T09:05:07.250"));
        QTRY_VERIFY(!view->isBusy());
        auto* bar = view->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        Q_UNUSED(bar);
        // Kept: Use, Min Sell, Location; emptied: the rest, the details back to one plain row.
        QCOMPARE(edit("addItemLocation")->text(), QStringLiteral("A-1"));
        QCOMPARE(edit("addItemMrp")->text(), QString());
        QCOMPARE(edit("addItemCompany")->text(), QString());
        QCOMPARE(view->itemId(), QString());
        QCOMPARE(edit("addItemName")->text(), QStringLiteral("Napa"));
        // Saving the same item again: dialog, no procedure call.
        fillValid();
        edit("addItemName")->clear();
        type("addItemName", "Napa");
        pressAdd();
        // A second save with the same fields is stopped with this dialog and makes no second add
        // call.
        QTRY_COMPARE(dialogText(), QStringLiteral("Item Already Added|This item is already added."));
        QCOMPARE(backend->addCalls.size(), 1);
        closeDialogs();
        QTRY_VERIFY(!view->isBusy());
    }

    // Without a company the save writes no supplier row.
    void noCompanyNoSupplierRow()
    {
        fillValid();
        pressAdd();
        QTRY_COMPARE(backend->addCalls.size(), 1);
        QTRY_VERIFY(!view->isBusy());
        QVERIFY(backend->supplierRows.isEmpty());
    }

    // An add error carrying the unique-key code 23505 is shown as the already-added dialog. No
    // supplier row is written, and the form keeps its values.
    void uniqueViolationShowsTheDialog()
    {
        backend->addError = "duplicate key value violates unique constraint (23505)";
        fillValid();
        type("addItemCompany", "Square");
        pressAdd();
        QTRY_COMPARE(dialogText(), QStringLiteral("Item Already Added|This item is already added."));
        QVERIFY(backend->supplierRows.isEmpty());
        QCOMPARE(edit("addItemMrp")->text(), QStringLiteral("1.5"));
        closeDialogs();
        QTRY_VERIFY(!view->isBusy());
    }

    // The business category comes from the account plan and is read again on each account update
    // through the owner's channel. A plan without extra6 gives an empty category and a missing
    // plan gives "Medicine". An older read that answers late is dropped, and destroying the page
    // stops the channel.
    void businessCategoryReads()
    {
        // The channel name carries the fake backend's owner id.
        QCOMPARE(backend->channelName, QStringLiteral("control_client_owner-1"));
        QTRY_COMPARE(view->businessCategory(), QStringLiteral("pharmacy"));
        backend->plan = QJsonObject { { "extra4", "x" } };
        backend->onAccountUpdate(QJsonObject { { "uid", "owner-1" } });
        QTRY_COMPARE(view->businessCategory(), QString());
        // A row-less account keeps "Medicine".
        backend->plan.reset();
        const int plansBefore = backend->planReads;
        newView();
        QTRY_VERIFY(backend->planReads > plansBefore && backend->plansAnswered == backend->planReads);
        QCOMPARE(view->businessCategory(), QStringLiteral("Medicine"));
        // An older read answering after a newer one does not overwrite it.
        backend->plan = QJsonObject { { "extra6", "grocery" } };
        // Only this first read is delayed; the next one answers at once.
        backend->planDelayMs = 100;
        backend->onAccountUpdate({});
        backend->planDelayMs = 0;
        backend->plan = QJsonObject { { "extra6", "pharmacy" } };
        backend->onAccountUpdate({});
        QTRY_COMPARE(view->businessCategory(), QStringLiteral("pharmacy"));
        QTRY_COMPARE(backend->plansAnswered, backend->planReads); // the older read has answered too
        QCOMPARE(view->businessCategory(), QStringLiteral("pharmacy"));
        const int stopped = backend->channelsStopped;
        view.reset();
        QVERIFY(backend->channelsStopped > stopped);
    }

    // Destroying the page while the save waits does not stop the add call, but no supplier row
    // follows it.
    void closedPageStillSavesButWritesNoSupplier()
    {
        fillValid();
        type("addItemCompany", "Square");
        pressAdd();
        view.reset(); // closed while the existence read waits
        QTRY_COMPARE(backend->addCalls.size(), 1);
        QTRY_COMPARE(backend->addsAnswered, 1);
        QVERIFY(backend->supplierRows.isEmpty());
    }

    // Enter in Min Sell moves focus to Stock, while Enter in Generic hands focus to the page
    // itself.
    void enterTargets()
    {
        edit("addItemMinSell")->setFocus();
        QTest::keyClick(edit("addItemMinSell"), Qt::Key_Return);
        QVERIFY(edit("addItemStock")->hasFocus());
        edit("addItemGeneric")->setFocus();
        QTest::keyClick(edit("addItemGeneric"), Qt::Key_Return);
        QVERIFY(!edit("addItemGeneric")->hasFocus());
        QVERIFY(view->hasFocus());
    }

    // Each failure is shown as a snack bar. With no signed-in owner the save stops before the add
    // call, and an id with no characters left after cleaning stops it too. Any other add error
    // appears after one call, with an "Error: " prefix.
    void saveFailureBars_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("addError");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("calls");
        QTest::newRow("nobody signed in") << ""
                                          << "Napa"
                                          << ""
                                          << "User not authenticated" << 0;
        QTest::newRow("punctuation-only id") << "owner-1"
                                             << "--"
                                             << ""
                                             << "Invalid item id" << 0;
        QTest::newRow("other failure") << "owner-1"
                                       << "Napa"
                                       << "connection reset"
                                       << "Error: connection reset" << 1;
    }
    void saveFailureBars()
    {
        QFETCH(QString, owner);
        QFETCH(QString, name);
        QFETCH(QString, addError);
        QFETCH(QString, bar);
        QFETCH(int, calls);
        backend->owner = owner;
        backend->addError = addError;
        type("addItemName", name);
        type("addItemMrp", "1.5");
        type("addItemByp", "1.2");
        type("addItemStock", "100");
        // With name "--", unit "()" and no strength or form, no id character remains.
        type("addItemUnit", name == "--" ? "()" : "pcs");
        pressAdd();
        QTRY_VERIFY(SnackBar::shown(view.get()));
        QCOMPARE(SnackBar::shown(view.get())->text(), bar);
        QTRY_VERIFY(!view->isBusy());
        QCOMPARE(backend->addCalls.size(), calls);
        QCOMPARE(edit("addItemMrp")->text(), QStringLiteral("1.5")); // the form keeps what was typed
    }

    // In search mode every keystroke in the name field emits searchTextEdited. After showItemName
    // the field edits the item name, which feeds the id, and searches nothing; a click returns it
    // to search mode.
    void nameModes()
    {
        QSignalSpy searches(view.get(), &AddItemsView::searchTextEdited);
        type("addItemName", "Nex");
        // One emission for each typed character.
        QCOMPARE(searches.size(), 3);
        view->showItemName("Nexum");
        QVERIFY(!view->nameInSearchMode());
        // The shown name becomes the field's placeholder.
        QCOMPARE(edit("addItemName")->placeholderText(), QStringLiteral("Nexum"));
        type("addItemUnit", "pcs");
        QCOMPARE(view->itemId(), QStringLiteral("nexumpcs"));
        // Typing in edit mode changes the name and id, searches nothing.
        type("addItemName", "X");
        // "X" is appended to the shown name, giving "nexumx" in the id.
        QCOMPARE(view->itemId(), QStringLiteral("nexumxpcs"));
        QCOMPARE(searches.size(), 3);
        // A tap returns to search mode with the name as search text, cursor at its end, no new search.
        QTest::mouseClick(edit("addItemName"), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(view->nameInSearchMode());
        QCOMPARE(edit("addItemName")->text(), QStringLiteral("NexumX"));
        // The cursor sits after all six characters.
        QCOMPARE(edit("addItemName")->cursorPosition(), 6);
        QCOMPARE(searches.size(), 3);
    }

    // Checks the guide dialog's title, the opening of its text and a later heading.
    void guide()
    {
        QDialog* d = view->showItemGuideDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Item Entry Guide"));
        const QString text = d->findChild<QTextEdit*>("itemGuideText")->toPlainText();
        QVERIFY(text.startsWith(QString::fromUtf8("Product Name:\n→ Product এর পূর্ণ নাম।\n\nStrength:")));
        QVERIFY(text.contains(QString::fromUtf8("Details:\n→ Product সম্পর্কে")));
    }
};

#include "test_main.h"
// Expands to the test program's main function for this class.
CORVANTA_TEST_MAIN(TstAddItemsView)
#include "tst_add_items_view.moc"
